// The per-outline draws of the axial and 3-D views.
#include <GL/glew.h>

#include "atlas/AtlasFrameRules.h"
#include "atlas/AtlasSwitches.h"
#include "atlas/AtlasViewState.h"
#include "atlas/BezierObject.h"
#include "atlas/Element.h"
#include "render/DrawSettings.h"
#include "render/Shader.h"

namespace {

constexpr ColorRGBA HighlightColor{25, 25, 255, 255};
constexpr ColorRGBA Red{255, 0, 0, 255};
constexpr ColorRGBA Blue{0, 0, 255, 255};
constexpr ColorRGBA Black{0, 0, 0, 255};

// All three locations must be present, so SetSideUniforms writes the uniforms together or not at
// all.
bool LocationsKnown() {
    return ShadersEnabled && CurrentShader != nullptr && HighlightLocation >= 0 && ShowLeftSideLocation >= 0 &&
           ShowRightSideLocation >= 0;
}

void SetSideUniforms(bool highlight, bool left, bool right) {
    if (!LocationsKnown())
        return;
    glUniform1i(HighlightLocation, highlight ? 1 : 0);
    glUniform1i(ShowLeftSideLocation, left ? 1 : 0);
    glUniform1i(ShowRightSideLocation, right ? 1 : 0);
}

} // namespace

void SetBezierUniformLocations() {
    // DrawOutline hands over a vertex pointer without enabling the array, so this has to come
    // first.
    glEnableClientState(GL_VERTEX_ARRAY);
    if (ShadersEnabled && CurrentShader != nullptr) {
        // A location belongs to one program, so this must run again after CurrentShader changes;
        // without a shader the former values stay.
        HighlightLocation = CurrentShader->GetUniformLocation("Highlight");
        ShowLeftSideLocation = CurrentShader->GetUniformLocation("ShowLeftSide");
        ShowRightSideLocation = CurrentShader->GetUniformLocation("ShowRightSide");
    }
}

void BezierObject::DrawBySide(bool wireframeHidden, bool unseen) {
    if (element == nullptr)
        return;
    const Element& e = *element;
    // Only a structure with exactly one side shown can be skipped here. With the left shown and
    // Midline 0, an outline starting at minX 5 is dropped, while one starting at -3 crosses over
    // and is left to the side uniforms.
    if (!e.highlighted && e.shownLeft != e.shownRight) {
        // Wholly on the hidden side.
        if (e.shownLeft && minX > Midline)
            return;
        if (e.shownRight && maxX < Midline)
            return;
    }
    if (e.shownLeft || e.shownRight) {
        SetSideUniforms(e.highlighted, e.shownLeft, e.shownRight);
        DrawFilled(e.highlighted ? HighlightColor : e.color, unseen);
        return;
    }
    // From here on both sides are hidden: a highlighted structure is drawn red, and a layer 0
    // outline blue when the wireframe setting is on and the caller allows it.
    const DrawSettings* settings = SharedDrawSettings.get();
    const bool wireframe = wireframeHidden && settings != nullptr && settings->DrawWireframe && layer == 0;
    if (!DrawHiddenHighlighted || !(wireframe || e.highlighted))
        return;
    const bool sides = kind != OpenLine;
    SetSideUniforms(true, sides, sides);
    DrawPlain(e.highlighted ? Red : Blue, unseen);
}

void BezierObject::Draw() {
    DrawBySide(true, false);
}

void BezierObject::Draw3D(bool unseen) {
    DrawBySide(false, unseen);
}

void BezierObject::DrawOutline(const ColorRGBA& color, bool unseen) {
    if (outline.size() < 2)
        return;
    glColor4ub(color.red, color.green, color.blue, BezierAlpha);
    // With a buffer bound, OpenGL would read the client address below as an offset into that
    // buffer.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexPointer(2, GL_FLOAT, 0, outline.data());
    if (!unseen)
        glDrawArrays(kind == OpenLine ? GL_LINE_STRIP : GL_LINE_LOOP, 0, GLsizei(outline.size()));
}

void BezierObject::DrawFilled(const ColorRGBA& color, bool unseen) {
    if (Chained())
        return;
    // Colours the fill; DrawOutline then sets its own colour for the edge.
    glColor4ub(color.red, color.green, color.blue, BezierAlpha);
    if (kind == FilledArea && !unseen)
        DrawTessPrimitives(fillPrimitives);
    const bool highlighted = element != nullptr && element->highlighted;
    // An open line has no fill to carry the structure's colour, so the line itself takes it.
    if (kind == OpenLine)
        DrawOutline(highlighted ? HighlightColor : color, unseen);
    else
        DrawOutline(highlighted ? Red : Black, unseen);
}

void BezierObject::DrawPlain(const ColorRGBA& color, bool unseen) {
    if (Chained())
        return;
    // Repeated in DrawOutline, but that returns before setting a colour when there are fewer than
    // two points.
    glColor4ub(color.red, color.green, color.blue, BezierAlpha);
    DrawOutline(color, unseen);
}
