// The body area on screen: the 2-D frame and axial view, the 3-D scene of slices and models
// and its three paths, the element program's uniforms and the lighting every atlas draw uses.
#include <GL/glew.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>

#include "atlas/AtlasFrameRules.h"
#include "atlas/AtlasHooks.h"
#include "atlas/AtlasSwitches.h"
#include "atlas/AtlasViewState.h"
#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "atlas/DualPeeling.h"
#include "atlas/Element.h"
#include "foundation/ProgramSwitches.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/Form.h"
#include "gui/Projection.h"
#include "gui/ToolWindows.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"
#include "render/Camera.h"
#include "render/DrawSettings.h"
#include "render/FrameBufferObject.h"
#include "render/GLHelpers.h"
#include "render/RenderObject.h"
#include "render/SegmentManager.h"
#include "render/Shader.h"
#include "render/VolumeTexture.h"

namespace {

// Draws the area in immediate-mode OpenGL from the shared settings, camera and volume set. Draw
// runs the 2-D and 3-D paths: Draw2D turns the cursor depth into a slice number for DrawAxial, and
// Draw3D picks volume rendering, a plain pass or dual peeling. DrawScene3D holds the slices and
// models, while DrawVolumes3D adds the scans and stores the matrices that picking needs. DrawCut
// is the common body of the coronal and sagittal views and keeps a cached span list for each.
// Element uniforms go to the program in use, so a shader has to be bound before SetElementUniforms
// is called.
constexpr ColorRGBA HoverCrosshairColor{255, 128, 0, 255};

// Falls back to the global set when there is no atlas view. The result can be null, so callers
// test it; the returned shared pointer keeps the set alive while they draw.
std::shared_ptr<VolumeTexture> CurrentAtlasVolume() {
    return AtlasView != nullptr ? AtlasView->GetVolume() : AtlasVolumeSet;
}

void MultMatrix(const glm::dmat4& matrix) {
    glMultMatrixd(glm::value_ptr(matrix));
}

// Index 0 is the lighted program and 1 the unlighted one, as Draw3D uses them. Null means shaders
// are switched off; UseShader and UseNoShader accept that and leave the fixed pipeline in charge.
Shader* ElementShader(size_t index) {
    return ShadersEnabled ? ElementShaders()[index].get() : nullptr;
}

void UseShader(Shader* shader) {
    if (shader != nullptr)
        shader->Use();
}

void UseNoShader(Shader* shader) {
    if (shader != nullptr)
        shader->UseNone();
}

// The identity modelview with the camera applied.
void LoadCamera() {
    // Replaces the modelview instead of multiplying onto it, so any earlier shift is dropped.
    // Draw3D relies on this between the scene and the scans.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (SharedCamera != nullptr)
        SharedCamera->Apply();
    // Selected again so that the callers' translations reach the modelview whatever matrix mode
    // the camera leaves behind.
    glMatrixMode(GL_MODELVIEW);
}

// Centres in x alone: a text 30 wide asked for at x = 100 starts at 85. The y value is passed on
// unchanged.
void DrawCentredText(const Font& font, const std::string& text, double x, double y) {
    font.DrawText(text, x - font.GetTextWidth(text) / 2.0, y);
}

} // namespace

void SetElementUniforms(float opacity, float left, float right, bool withMass) {
    // Uniforms belong to a program and keep their values between draws, so each call writes the
    // full set to the current shader. With shaders off or none in use, nothing is written.
    Shader* shader = ShadersEnabled ? CurrentShader : nullptr;
    if (shader == nullptr)
        return;
    const auto location = [shader](const char* name) { return shader->GetUniformLocation(name); };
    glUniform1i(location("Highlight"), 1);
    glUniform1i(location("ShowLeftSide"), 1);
    glUniform1i(location("ShowRightSide"), 1);
    glUniform1f(location("Opacity"), opacity);
    glUniform1f(location("LeftOpacity"), left);
    glUniform1f(location("RightOpacity"), right);
    glUniform1f(location("DepthScale"), GlobalDepthScale);
    glUniform1f(location("Midline"), Midline);
    const BodyArea* area = AtlasView != nullptr ? AtlasView->GetBodyArea().get() : nullptr;
    const glm::vec3 size = area != nullptr ? glm::vec3(area->ScaleX, area->ScaleY, area->ScaleZ) : glm::vec3(1.0f);
    const auto& hook = GetAtlasHooks().displacement;
    const std::optional<DisplacementState> state = hook ? hook() : std::nullopt;
    // The displacement applies only with a hook that returns an enabled state and with an area to
    // convert its centre into body coordinates. Without mass, the position and size are still set
    // but both strengths are zero, which the outlines, crosshairs and scans ask for.
    if (state && state->enabled && area != nullptr) {
        const glm::vec3 position(area->ToBodyCoordinates(state->centre.x, state->centre.y, state->centre.z));
        glUniform3f(location("DisplacementPosition"), position.x, position.y, position.z);
        glUniform3f(location("VolumeSize"), size.x, size.y, size.z);
        glUniform1f(location("Mass"), withMass ? state->mass : 0.0f);
        glUniform1f(location("Infil"), withMass ? std::sqrt(state->infiltration) : 0.0f);
        return;
    }
    // Off means neutral: a mass left from a displaced frame would go on deforming around the
    // body origin.
    glUniform3f(location("DisplacementPosition"), 0.0f, 0.0f, 0.0f);
    glUniform3f(location("VolumeSize"), size.x, size.y, size.z);
    glUniform1f(location("Mass"), 0.0f);
    glUniform1f(location("Infil"), 0.0f);
}

void SetElementLighting(const float ambient[4], const float diffuse[4], const float position[4],
                        const float specular[4], float shininess, bool enable) {
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    // OpenGL transforms a light position by the modelview current at this call, so the same values
    // light differently depending on which matrices were multiplied before.
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT, GL_SHININESS, shininess);
    // The tracked material is chosen before colour material is enabled; enabling first would let
    // the current colour overwrite the default tracked properties.
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    if (enable) {
        glEnable(GL_COLOR_MATERIAL);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
    }
}

void SetFlatLighting() {
    // Full ambient with black diffuse and specular leaves the current colour unshaded in
    // fixed-function lighting, whatever the normal or light position.
    static constexpr float Ambient[4] = {1, 1, 1, 1};
    static constexpr float Diffuse[4] = {0, 0, 0, 1};
    static constexpr float Position[4] = {0, 0, 0, 1};
    static constexpr float Specular[4] = {0, 0, 0, 1};
    SetElementLighting(Ambient, Diffuse, Position, Specular, 2.0f, true);
}

void DrawCrosshair3D(const glm::dvec3& point, const ColorRGBA& color, double maximumOpacity) {
    // The smaller opacity wins: alpha 128 is about 0.5, so a maximum of 0.3 gives 0.3, drawn with
    // an alpha byte of 76.
    const double opacity = std::min(color.alpha / 255.0, maximumOpacity);
    SetElementUniforms(float(opacity), float(opacity), float(opacity), false);
    // The width follows the colour's own alpha, not the capped opacity: 255 gives 2.5 and 102
    // gives 1.0, so fading the view does not thin the lines.
    glLineWidth(float(color.alpha * 2.5 / 255.0));
    glColor4ub(color.red, color.green, color.blue, uint8_t(std::clamp(opacity, 0.0, 1.0) * 255.0));
    constexpr double Half = 25.0;
    glBegin(GL_LINES);
    for (int axis = 0; axis < 3; ++axis) {
        glm::dvec3 from = point;
        glm::dvec3 to = point;
        from[axis] -= Half;
        to[axis] += Half;
        glVertex3d(from.x, from.y, from.z);
        glVertex3d(to.x, to.y, to.z);
    }
    glEnd();
}

glm::dvec3 BodyArea::ToBodyCoordinates(double x, double y, double z) const {
    // The w of 1 makes the translation count. The inverse is worked out at each call and needs an
    // invertible body transform, so none of its scales may be zero.
    return glm::dvec3(glm::inverse(bodyTransform) * glm::dvec4(x, y, z, 1.0));
}

void BodyArea::DrawBoundingBox(double opacity) const {
    const DrawSettings* settings = SharedDrawSettings.get();
    if (settings == nullptr || !settings->ShowBoundingBox)
        return;
    SetElementUniforms(float(opacity), float(opacity), float(opacity), false);
    glColor4ub(255, 255, 255, uint8_t(std::clamp(opacity, 0.0, 1.0) * 255.0));
    const double w = ScaleX, h = ScaleY, d = ScaleZ;
    // Corners run from the body origin to the scaled size, not around the centre, so the caller
    // must have multiplied the body transform already. Six loops of four edges make 24 segments
    // for 12 edges, so each edge is drawn twice.
    const double faces[6][4][3] = {
        {{0, 0, 0}, {w, 0, 0}, {w, h, 0}, {0, h, 0}}, {{0, 0, d}, {w, 0, d}, {w, h, d}, {0, h, d}},
        {{0, 0, 0}, {w, 0, 0}, {w, 0, d}, {0, 0, d}}, {{0, h, 0}, {w, h, 0}, {w, h, d}, {0, h, d}},
        {{0, 0, 0}, {0, h, 0}, {0, h, d}, {0, 0, d}}, {{w, 0, 0}, {w, h, 0}, {w, h, d}, {w, 0, d}}};
    for (const auto& face : faces) {
        glBegin(GL_LINE_LOOP);
        for (const auto& corner : face)
            glVertex3dv(corner);
        glEnd();
    }
}

void BodyArea::Draw() {
    const DrawSettings* settings = SharedDrawSettings.get();
    if (settings == nullptr)
        return;
    GL::ScopedAttrib attributes(GL_ALL_ATTRIB_BITS);
    glEnable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    const auto draw3D = [&] {
        // The 3-D view form's own drawing replaces this one while it is shown.
        if (!settings->Enabled3D)
            return;
        if (const Form* form = FindToolForm("BodyAreaTextureForm"); form && !form->IsHidden())
            return;
        // Draw2D may have run first and left its orthographic projection, so the perspective is
        // built afresh from the identity.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        UpdatePerspective();
        glMatrixMode(GL_MODELVIEW);
        Draw3D();
    };
    // The 2-D view draws without a depth test, so the order decides what lies on top: the 2-D view
    // covers the 3-D one normally, and with stereo separation the 3-D view comes last.
    if (StereoSeparation > 0.0f) {
        Draw2D();
        draw3D();
    } else {
        draw3D();
        Draw2D();
    }
}

void BodyArea::Draw2D() {
    const DrawSettings* settings = SharedDrawSettings.get();
    GL::ScopedAttrib attributes(GL_ALL_ATTRIB_BITS);
    const int32_t s = GetSliceAtDepth(CursorPoint.z);
    // Matrices are not part of an attribute push, so the projection set here outlasts this method,
    // even when the 2-D view is disabled and the method returns early.
    SetOrthoProjection();
    glLoadIdentity();
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    if (settings == nullptr || !settings->Enabled2D)
        return;
    GL::ScopedMatrix view;
    glTranslated(settings->TranslateX2D, settings->TranslateY2D, 0.0);
    MultMatrix(viewTransform2D);
    if (TextFont != nullptr && TextFont->IsUsable()) {
        GL::ScopedMatrix letters;
        glColor4ub(255, 255, 255, 128);
        const Font& font = *TextFont;
        DrawCentredText(font, std::to_string(s), 10.0, 0.0);
        // The prone and left-right settings swap their own pair of letters independently. Only the
        // labels change here; the picture itself is turned by the matrices.
        DrawCentredText(font, settings->DrawProne ? "P" : "A", ScaleX / 2, 0.0);
        DrawCentredText(font, settings->DrawProne ? "A" : "P", ScaleX / 2, ScaleY - font.lineHeight);
        DrawCentredText(font, settings->ReverseLeftRight ? "L" : "R", 10.0, ScaleY / 2);
        DrawCentredText(font, settings->ReverseLeftRight ? "R" : "L", ScaleX - 10.0, ScaleY / 2);
    }
    // Multiplied after the letters' matrix scope has ended, so the frame letters and slice number
    // stay put while the picture under them is rotated.
    MultMatrix(rotationTransform2D);
    // DrawAxial expects the origin at the area's centre and starts by moving back half the size;
    // this shift cancels that one.
    glTranslated(ScaleX / 2, ScaleY / 2, 0.0);
    DrawAxial(s);
}

void BodyArea::DrawAxial(int32_t sliceNumber) {
    GL::ScopedMatrix matrix;
    GL::ScopedAttrib lines(GL_LINE_BIT);
    glLineWidth(1.0f);
    glTranslated(-ScaleX / 2, -ScaleY / 2, 0.0);
    const DrawSettings* settings = SharedDrawSettings.get();
    if (settings == nullptr)
        return;
    // g is the scene depth of the slice's middle. With SliceStart 10 and thickness 5, slice 12 has
    // its middle at body z 2 * 5 + 2.5 = 12.5, which the body transform then places in the scene.
    const double t = thickness;
    const double g =
        (bodyTransform * glm::dvec4(CursorPoint.x, CursorPoint.y, (sliceNumber - SliceStart) * t + t / 2, 1.0)).z;
    const auto volume = CurrentAtlasVolume();
    if (volume != nullptr)
        volume->SetReferenceSize(ScaleX, ScaleY, ScaleZ);
    // The scan is drawn as two halves meeting at the middle of the area, each with its own
    // opacity. For a width of 500 the left half ends at x = 250 and the right one begins there;
    // the other bounds reach far outside the area. Both are skipped when neither opacity is above
    // zero.
    if (volume != nullptr && (settings->Opacity2DScanLeft > 0.0f || settings->Opacity2DScanRight > 0.0f)) {
        const double middle = ScaleX / 2;
        volume->DrawAxialSlice({g, settings->Opacity2DScanLeft, -2000, middle, -2000, 2000, -2000, -2000, middle, 2000},
                               nullptr);
        volume->DrawAxialSlice({g, settings->Opacity2DScanRight, middle, 2000, -2000, 2000, middle, -2000, 2000, 2000},
                               nullptr);
    }
    const int32_t index = GetSliceIndex(sliceNumber);
    // A number without a slice still shows the scan drawn above, but no outlines, models, segments
    // or crosshairs.
    if (index < 0 || size_t(index) >= slices.size() || slices[size_t(index)] == nullptr)
        return;
    const float left = settings->Opacity2DBezierLeft;
    const float right = settings->Opacity2DBezierRight;
    glEnable(GL_BLEND);
    // Without a depth test the drawing order is the stacking order: scan, outlines, models, volume
    // objects, segments and finally the crosshairs.
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    Shader* unlighted = ElementShader(1);
    UseShader(unlighted);
    SetElementUniforms(1.0f, left, right, false);
    SetFlatLighting();
    glNormal3d(0.0, 0.0, 0.0);
    const glm::dmat4 identity(1.0);
    // Outlines keep the scan's and the letters' +y, where the view matrix maps the mouse.
    const glm::dmat4 q = glm::translate(identity, glm::dvec3(0.0, 0.0, t / 2 - g));
    // 3-D objects are cut by the clipping slab about the slice's plane, here put at z = 0.
    const glm::dmat4 plane = glm::translate(identity, glm::dvec3(0.0, 0.0, -g));
    {
        GL::ScopedMatrix slice;
        // q takes scene depth g to t / 2, while plane takes it to 0. With g = 12.5 and t = 5 the
        // slice's middle lands at 2.5 here and at 0 for the capped objects.
        MultMatrix(q * bodyTransform);
        slices[size_t(index)]->DrawAxial();
    }
    {
        GL::ScopedMatrix models;
        // The outlines were drawn without the mass; the models get it, so the uniforms are set
        // again before them.
        SetElementUniforms(1.0f, left, right, true);
        if (settings->DrawWireframe)
            Element::DrawLayerHidden(1, clippingSlab, plane * bodyTransform);
        Element::DrawAllTransformed(clippingSlab, plane * bodyTransform);
    }
    if (volume != nullptr) {
        GL::ScopedMatrix objects;
        GL::ScopedAttrib colourAndDepth(GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SetElementUniforms(1.0f, 1.0f, 1.0f, false);
        SetFlatLighting();
        // Volume objects are placed from the area's centre and without the body transform, hence
        // the half-size shift in place of bodyTransform.
        volume->DrawObjectsCapped(clippingSlab,
                                  plane * glm::translate(identity, glm::dvec3(ScaleX / 2, ScaleY / 2, ScaleZ / 2)));
    }
    if (const auto segments = AtlasView != nullptr ? AtlasView->GetSegmentManager() : nullptr) {
        GL::ScopedMatrix matrix;
        GL::ScopedAttrib colourAndDepth(GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SetElementUniforms(1.0f, 1.0f, 1.0f, false);
        SetFlatLighting();
        // A segment's slabs are one slice thick and meet their neighbours' on the slice
        // boundaries: cut half a slice about the plane, only the shown slice's slab is filled.
        const double slice = thickness > 0.0 ? thickness * std::fabs(SZ) : std::max(pixelSizeX, pixelSizeY);
        ClipPlaneSet cut(2);
        // The two planes keep -slice / 4 <= z <= slice / 4. For a slice of 5 that is 1.25 to each
        // side, while the slab reaches 2.5, so a neighbour's slab that starts at 2.5 stays out of
        // the cut.
        cut[0].equation = {0.0, 0.0, 1.0, slice / 4};
        cut[1].equation = {0.0, 0.0, -1.0, slice / 4};
        const glm::dmat4 placed = plane * bodyTransform;
        segments->DrawAll(cut, glm::value_ptr(placed));
    }
    {
        GL::ScopedMatrix crosshairs;
        MultMatrix(q);
        // Crosshairs cross both sides, so they are capped by the mean of the side opacities: 0.4
        // and 0.8 give 0.6.
        const double value = (left + right) / 2.0;
        if (settings->DrawCrosshairs)
            DrawCrosshair3D(CursorPoint, CrosshairColor, value);
        if (settings->DrawHoverCrosshairs)
            DrawCrosshair3D(MousePoint, HoverCrosshairColor, value);
    }
    UseNoShader(unlighted);
}

void BodyArea::Draw3D() {
    const DrawSettings* settings = SharedDrawSettings.get();
    if (settings == nullptr)
        return;
    // Worked out again each frame, so it returns to 1 on the first frame after the left and right
    // buttons are released.
    InteractionScale = (GetAsyncButtonState() & (MK_LBUTTON | MK_RBUTTON)) != 0 ? 2 : 1;
    const float o = settings->Opacity3DBezier;
    Shader* lighted = ElementShader(0);
    Shader* unlighted = ElementShader(1);
    if (lighted != nullptr && unlighted != nullptr) {
        // SetElementUniforms writes to the program in use, so each one is bound in turn to receive
        // the frame's opacity and displacement before any path is chosen.
        for (Shader* shader : {lighted, unlighted}) {
            shader->Use();
            SetElementUniforms(o, o, o, true);
        }
        unlighted->UseNone();
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    GL::ScopedAttrib attributes(GL_ALL_ATTRIB_BITS);
    glLineWidth(0.01f);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const auto volume = CurrentAtlasVolume();
    const glm::dvec3 half(-ScaleX / 2, -ScaleY / 2, -ScaleZ / 2);
    // Volume rendering needs the switch, at least one loaded volume, a working depth frame buffer
    // and shaders. If any of these is absent, the frame falls through to the model or slice paths
    // below.
    if (VolumeRenderingEnabled && volume != nullptr && !volume->GetVolumes().empty() && DepthFrameBuffer != nullptr &&
        DepthFrameBuffer->ok && ShadersEnabled) {
        LoadCamera();
        DrawVolumeRendering();
    } else if (!ModelsLoaded || IgnoreModels) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        UseShader(unlighted);
        LoadCamera();
        glTranslated(half.x, half.y, half.z);
        DrawScene3D();
        UseNoShader(unlighted);
        // Lighting and colour material go off before the scans, so their colours are not shaded by
        // the lights of the scene.
        glDisable(GL_LIGHTING);
        glDisable(GL_COLOR_MATERIAL);
        // DrawVolumes3D makes its own half-size shift. Reloading the camera drops the one made for
        // the scene; otherwise the scans would be moved twice.
        LoadCamera();
        DrawVolumes3D();
    } else {
        GL::ScopedMatrix matrix;
        GL::ScopedAttrib modelAttributes(GL_ALL_ATTRIB_BITS);
        glEnable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        LoadCamera();
        // Peeling starts from the camera matrix alone, whereas the plain path applies the centring
        // shift here. Keep that difference when changing either branch.
        if (PeelingTargetsExist()) {
            DrawDualPeeling(true);
        } else {
            UseShader(lighted);
            glTranslated(half.x, half.y, half.z);
            DrawScene3D();
            UseNoShader(lighted);
        }
        glDisable(GL_LIGHTING);
        glDisable(GL_COLOR_MATERIAL);
        LoadCamera();
        DrawVolumes3D();
    }
}

void BodyArea::DrawScene3D() {
    const DrawSettings* settings = SharedDrawSettings.get();
    if (slices.empty() || settings == nullptr)
        return;
    const glm::dvec3 eye = SharedCamera != nullptr ? SharedCamera->position : glm::dvec3(0.0);
    // The light follows the camera, turned 30 degrees about the negative x axis. An eye at (0, 0,
    // 100) puts it at about (0, 50, 86.6).
    const glm::dvec4 light =
        glm::rotate(glm::dmat4(1.0), glm::radians(30.0), glm::dvec3(-1.0, 0.0, 0.0)) * glm::dvec4(eye, 1.0);
    const float a = settings->ElementLightA, b = settings->ElementLightB, c = settings->ElementLightC;
    const float ambient[4] = {a, a, a, 1.0f};
    const float diffuse[4] = {b, b, b, 1.0f};
    const float position[4] = {float(light.x), float(light.y), float(light.z), float(light.w)};
    const float specular[4] = {c, c, c, 1.0f};
    // Called again in each block because flat lighting is set in between, and because the light
    // position is transformed by the matrices that block has multiplied so far.
    const auto lighting3D = [&] {
        SetElementLighting(ambient, diffuse, position, specular, settings->ElementShininess, true);
    };

    const double t = thickness;
    const int32_t s = GetSliceAtDepth(CursorPoint.z);
    const glm::dmat4 inverse = glm::inverse(bodyTransform);
    // k is the camera's depth as a slice number, truncated. With an identity transform, ScaleZ
    // 300, eye z 100, SliceStart 10 and thickness 5 it is (150 + 100 + 50) / 5 = 60.
    const int32_t k =
        int32_t((inverse * glm::dvec4(CursorPoint.x, CursorPoint.y, ScaleZ / 2 + eye.z + SliceStart * t, 1.0)).z / t);
    const float o = settings->Opacity3DBezier;
    glNormal3d(0.0, 0.0, 1.0);
    {
        GL::ScopedMatrix matrix;
        GL::ScopedAttrib colourAndDepth(GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SetElementUniforms(o, o, o, false);
        SetFlatLighting();
        if (settings->DrawCrosshairs)
            DrawCrosshair3D(CursorPoint, CrosshairColor, o);
        if (settings->DrawHoverCrosshairs)
            DrawCrosshair3D(MousePoint, HoverCrosshairColor, o);
        if (settings->ShowBoundingBox) {
            GL::ScopedMatrix box;
            MultMatrix(bodyTransform);
            DrawBoundingBox(0.5);
        }
        // Takes away the scene depth the body transform gives to body z = 0 at the cursor, then
        // adds the user's offset. It follows the crosshairs and the box, so it moves the slices
        // alone.
        glTranslated(0.0, 0.0,
                     settings->Translate3DOffsetZ -
                         (bodyTransform * glm::dvec4(CursorPoint.x, CursorPoint.y, 0.0, 1.0)).z);
        // Back to front as seen from the camera's slice k.
        std::vector<BodyAreaSlice*> order;
        // Both loops stop at the first slice past k, so slices must be sorted by ascending number.
        // For slices 1 to 5 and k = 3 the order is 1, 2, 3, 5, 4: each side runs towards the
        // camera, as blending needs.
        for (BodyAreaSlice* slice : slices) {
            if (slice == nullptr)
                continue;
            if (slice->sliceNumber > k)
                break;
            order.push_back(slice);
        }
        for (auto it = slices.rbegin(); it != slices.rend(); ++it) {
            if (*it == nullptr)
                continue;
            if ((*it)->sliceNumber <= k)
                break;
            order.push_back(*it);
        }
        for (BodyAreaSlice* slice : order) {
            GL::ScopedMatrix placed;
            MultMatrix(bodyTransform);
            glTranslated(0.0, 0.0, slice->sliceNumber * t);
            // Reserved outlines appear on the cursor's slice alone, and before its other content.
            if (slice->sliceNumber == s && settings->DrawOutlines)
                slice->DrawReservedOutlines();
            slice->Draw3D();
        }
    }
    {
        // Held to the end of the block, so the elements cannot be changed under this lock while
        // they are drawn.
        ScopedLock lock(ElementLock());
        GL::ScopedMatrix matrix;
        GL::ScopedAttrib attributes(GL_ALL_ATTRIB_BITS);
        MultMatrix(bodyTransform);
        SetElementUniforms(o, o, o, true);
        lighting3D();
        glLineWidth(1.5f);
        Element::DrawAll();
    }
    if (const auto volume = CurrentAtlasVolume()) {
        GL::ScopedMatrix matrix;
        GL::ScopedAttrib colourAndDepth(GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SetElementUniforms(o, o, o, false);
        lighting3D();
        glTranslated(ScaleX / 2, ScaleY / 2, ScaleZ / 2);
        volume->DrawObjects();
    }
    {
        GL::ScopedMatrix matrix;
        GL::ScopedAttrib colourAndDepth(GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        MultMatrix(bodyTransform);
        SetElementUniforms(o, o, o, false);
        lighting3D();
        // The member lock guards drillObjects; it must be held for the whole loop, since a change
        // to the vector would invalidate the iteration.
        ScopedLock drillLock(lock);
        for (const auto& object : drillObjects)
            if (object != nullptr)
                object->Draw3D();
    }
    if (const auto segments = AtlasView != nullptr ? AtlasView->GetSegmentManager() : nullptr) {
        GL::ScopedMatrix matrix;
        GL::ScopedAttrib colourAndDepth(GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        MultMatrix(bodyTransform);
        SetElementUniforms(o, o, o, true);
        lighting3D();
        segments->DrawAll();
    }
}

void BodyArea::DrawVolumes3D() {
    const DrawSettings* settings = SharedDrawSettings.get();
    // Returning here leaves the saved matrices and viewport as the last full draw set them.
    if (slices.empty() || settings == nullptr)
        return;
    glTranslated(-ScaleX / 2, -ScaleY / 2, -ScaleZ / 2);
    // Picking reads these whether or not a scan is shown.
    glGetDoublev(GL_PROJECTION_MATRIX, glm::value_ptr(savedProjection3D));
    // Read after the centring shift, so unprojected mouse points have their origin at the area's
    // corner like the scene's own coordinates. Moving the shift below would offset picking by half
    // the area.
    glGetDoublev(GL_MODELVIEW_MATRIX, glm::value_ptr(savedModelview3D));
    glGetIntegerv(GL_VIEWPORT, savedViewport3D.data());
    const auto volume = CurrentAtlasVolume();
    if (volume == nullptr)
        return;
    SetElementUniforms(1.0f, 1.0f, 1.0f, false);
    GL::ScopedMatrix matrix;
    GL::ScopedAttrib attributes(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    volume->DrawAllVolumes(settings->Opacity3DScan, 2.0);
}

void BodyArea::DrawCoronal(double y) {
    DrawCut(y, false);
}

void BodyArea::DrawSagittal(double x) {
    DrawCut(x, true);
}

// The cut view of a key control: the scan's slice at the cut, the structures' spans on it,
// their models' cross-sections and the crosshairs. Drawn in the cut's plane with the depth
// upwards.
void BodyArea::DrawCut(double position, bool sagittal) {
    const DrawSettings* settings = SharedDrawSettings.get();
    const auto volume = CurrentAtlasVolume();
    if (volume != nullptr)
        volume->SetReferenceSize(ScaleX, ScaleY, ScaleZ);
    CutCache& cache = sagittal ? sagittalCut : coronalCut;
    SpanList& spans = sagittal ? sagittalSpans : coronalSpans;
    // The keys are read before the build. A counter that changes while the spans are built then
    // differs from the stored key, and the next draw builds them again.
    const CutKeys keys{position, VisibilityCounter.load(), HighlightCounter.load(), areaNumber,
                       settings != nullptr && settings->ShowReservedOutlines};
    if (!cache.built || !(cache.keys == keys)) {
        // The position is a scene coordinate, while the builders take a body coordinate. If the
        // body transform only moves x by 10, a cut at scene x 60 is built at body x 50.
        const glm::dmat4 inverse = glm::inverse(bodyTransform);
        if (sagittal)
            BuildSagittalCut(float((inverse * glm::dvec4(position, 0.0, 0.0, 1.0)).x));
        else
            BuildCoronalCut(float((inverse * glm::dvec4(0.0, position, 0.0, 1.0)).y));
        // A stable sort keeps entries that compare equal in the order they were built, so
        // overlapping spans of one layer do not change places from one rebuild to the next.
        std::stable_sort(spans.begin(), spans.end(),
                         [](const std::unique_ptr<SpanEntry>& a, const std::unique_ptr<SpanEntry>& b) {
                             return CompareCutLayers(a, b);
                         });
        cache.built = true;
        cache.keys = keys;
        ++cache.rebuilds;
    }
    // The span list is brought up to date before this test, so it matches the keys even when
    // nothing is drawn.
    if (settings == nullptr || (sagittal && AtlasView == nullptr))
        return;
    GL::ScopedMatrix view;
    // Centres the cut: y runs across in the sagittal view and x in the coronal one. After the flip
    // below, with ScaleZ 300, depth 0 lies at y = 150 and depth 300 at -150, so greater depth is
    // higher on a y-down screen.
    glTranslated(-(sagittal ? ScaleY : ScaleX) / 2, ScaleZ / 2, 0.0);
    const uint8_t startupOpacity = GuiTheme.guiAlpha;
    // The side slice quads already run the scan's depth against their y, as the y-down scan
    // views want; drawn before the flip below, the scan's depth rises with the outlines'.
    if (volume != nullptr) {
        const std::array<double, 10> quad{position, startupOpacity / 255.0, -2000, 2000, -2000, 2000,
                                          -2000,    -2000,                  2000,  2000};
        if (sagittal)
            volume->DrawSagittalSlice(quad, nullptr);
        else
            volume->DrawCoronalSlice(quad, nullptr);
    }
    glScaled(1.0, -1.0, 1.0);
    const glm::dmat4 identity(1.0);
    // Moves the cut to zero, then turns it into the view plane: sagittal maps (x, y, z) to (y, z,
    // x) and coronal to (x, z, -y). The half pixel puts the plane in the middle of a pixel:
    // position 100 with pixel size 1 cuts at 100.5.
    const glm::dmat4 v =
        sagittal ? glm::rotate(identity, glm::radians(-90.0), glm::dvec3(0, 0, 1)) *
                       glm::rotate(identity, glm::radians(-90.0), glm::dvec3(0, 1, 0)) *
                       glm::translate(identity, glm::dvec3(-(position + pixelSizeX / 2), 0.0, 0.0))
                 : glm::rotate(identity, glm::radians(-90.0), glm::dvec3(1, 0, 0)) *
                       glm::translate(identity, glm::dvec3(0.0, -(position + pixelSizeY / 2), 0.0));
    GL::ScopedMatrix lineMatrix;
    GL::ScopedAttrib lineAttributes(GL_LINE_BIT);
    const double length = glm::length(glm::dvec3(ScaleX, ScaleY, ScaleZ));
    // The lines thicken as the area gets flatter, to fill the gaps between rows. With sizes 200,
    // 200 and 100 the diagonal is 300, so SZ = 1 gives a width of 2 / (100 / 300) = 6.
    glLineWidth(float(2.0 * SZ / (ScaleZ / length)));
    {
        GL::ScopedMatrix placed;
        MultMatrix(v * bodyTransform);
        // Spans are fainter while reserved outlines are shown: a theme alpha of 200 gives 50 with
        // them and 100 without.
        const uint8_t alpha = settings->ShowReservedOutlines ? uint8_t(startupOpacity >> 2) : uint8_t(startupOpacity >> 1);
        for (const auto& entry : spans) {
            const Element* element = entry->element;
            if (element == nullptr)
                continue;
            ColorRGBA colour{0, 0, 0, alpha};
            bool coloured = true;
            const bool firstOutlineInLayerZero = !element->outlines.empty() && element->outlines.front() != nullptr &&
                                                 element->outlines.front()->layer == 0;
            // A structure shown on either side takes the theme's highlight colour or its own. A
            // hidden one is red when highlighted, or blue when wireframe is on and its first
            // outline lies in layer 0; an empty outline list or null first outline does not count
            // as layer 0.
            if (element->shownLeft || element->shownRight) {
                const ColorRGBA own = element->color;
                const ThemeColor theme = GuiTheme.highlight;
                colour = element->highlighted ? ColorRGBA{theme.red, theme.green, theme.blue, alpha}
                                              : ColorRGBA{own.red, own.green, own.blue, alpha};
            } else if ((settings->DrawWireframe && firstOutlineInLayerZero) || element->highlighted) {
                colour = element->highlighted ? ColorRGBA{255, 0, 0, alpha} : ColorRGBA{0, 0, 255, alpha};
            } else {
                coloured = false;
            }
            if (coloured)
                glColor4ub(colour.red, colour.green, colour.blue, colour.alpha);
            glBegin(GL_LINES);
            for (const auto& span : entry->spans) {
                // A span holds two end points, each as a position along the cut followed by its
                // depth. The coordinate across the cut becomes view depth through v, so zero is
                // enough for it.
                if (sagittal) {
                    glVertex3d(0.0, span[0], span[1]);
                    glVertex3d(0.0, span[2], span[3]);
                } else {
                    glVertex3d(span[0], 0.0, span[1]);
                    glVertex3d(span[2], 0.0, span[3]);
                }
            }
            glEnd();
        }
    }
    GL::ScopedMatrix scene;
    GL::ScopedAttrib sceneAttributes(GL_POLYGON_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_VIEWPORT_BIT |
                                     GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
    Shader* unlighted = ElementShader(1);
    // The spans above were drawn before this program was bound; it has to be in use before the
    // uniforms for the models are set.
    UseShader(unlighted);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    {
        GL::ScopedMatrix models;
        SetElementUniforms(1.0f, 1.0f, 1.0f, true);
        if (settings->DrawWireframe)
            Element::DrawLayerHidden(1, clippingSlab, v * bodyTransform);
        // v has put the cut at z = 0, where the clipping slab lies, so the models show just their
        // cross-section there, as in the axial view.
        Element::DrawAllTransformed(clippingSlab, v * bodyTransform);
    }
    if (volume != nullptr) {
        GL::ScopedMatrix objects;
        GL::ScopedAttrib colourAndDepth(GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SetElementUniforms(1.0f, 1.0f, 1.0f, false);
        SetFlatLighting();
        volume->DrawObjectsCapped(clippingSlab,
                                  v * glm::translate(identity, glm::dvec3(ScaleX / 2, ScaleY / 2, ScaleZ / 2)));
    }
    {
        GL::ScopedMatrix crosshairs;
        // The crosshairs take v without the body transform, since their points are given in the
        // scene; the models above needed both.
        MultMatrix(v);
        const double value = (settings->Opacity2DBezierLeft + settings->Opacity2DBezierRight) / 2.0;
        if (settings->DrawCrosshairs)
            DrawCrosshair3D(CursorPoint, CrosshairColor, value);
        if (settings->DrawHoverCrosshairs)
            DrawCrosshair3D(MousePoint, HoverCrosshairColor, value);
    }
    UseNoShader(unlighted);
}
