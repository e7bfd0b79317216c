// The slice passes of the axial and 3-D views: reference outlines, layer groups and the tools'
// drawings and outlines.
#include <GL/glew.h>

#include <glm/common.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>

#include "atlas/AtlasFrameRules.h"
#include "atlas/AtlasSwitches.h"
#include "atlas/AtlasViewState.h"
#include "atlas/BezierObject.h"
#include "atlas/BodyArea.h"
#include "atlas/BodyAreaSlice.h"
#include "atlas/DualPeeling.h"
#include "atlas/Element.h"
#include "render/DrawSettings.h"
#include "render/GLHelpers.h"

// The first outline of the list is drawn last; PickStructure tests the list starting from that
// same outline.
void SliceLayer::DrawAxial() const {
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        if (*it != nullptr)
            (*it)->Draw();
}

namespace {

// Whether everything the object draws (its outline and fill) lands outside the window.
bool OutsideWindow(const BezierObject& object, const glm::dmat4& clipFromLocal, const std::array<int32_t, 4>& viewport,
                   const std::array<int32_t, 4>& window) {
    // The box starts inside out, so the first point taken sets both corners.
    glm::vec2 low(INFINITY), high(-INFINITY);
    const auto take = [&](const std::vector<glm::vec2>& points) {
        for (const glm::vec2& p : points) {
            low = glm::min(low, p);
            high = glm::max(high, p);
        }
    };
    take(object.outline);
    for (const TessPrimitive& primitive : object.fillPrimitives)
        take(primitive.vertices);
    // With no points the box is still inside out and nothing would be drawn, which counts as
    // outside.
    if (!(low.x <= high.x && low.y <= high.y))
        return true;
    return RectangleOutsideWindow(clipFromLocal, glm::dvec2(low), glm::dvec2(high), viewport, window);
}

} // namespace

void SliceLayer::Draw3D() const {
    // In the peel passes an outline that lands wholly outside the part of the targets ever read
    // skips its draws (colour and uniforms still set, so what follows sees the same state).
    const std::optional<std::array<int32_t, 4>>& window = PeelPassWindow();
    glm::dmat4 clipFromLocal(1.0);
    std::array<int32_t, 4> viewport{};
    // The matrices are the same for the whole group, so they are read once here, and only when a
    // window is set, since reading GL state back can stall. They must be read after the caller's
    // per-group shift to match what the outlines are drawn with.
    if (window) {
        glm::dmat4 projection(1.0), modelview(1.0);
        glGetDoublev(GL_PROJECTION_MATRIX, glm::value_ptr(projection));
        glGetDoublev(GL_MODELVIEW_MATRIX, glm::value_ptr(modelview));
        glGetIntegerv(GL_VIEWPORT, viewport.data());
        clipFromLocal = projection * modelview;
    }
    // The argument tells the outline to skip its draws; without a window it is false and the
    // bounds are not computed.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        if (*it != nullptr)
            (*it)->Draw3D(window && OutsideWindow(**it, clipFromLocal, viewport, *window));
}

void BodyAreaSlice::DrawAxial() {
    const DrawSettings* settings = SharedDrawSettings.get();
    SetBezierUniformLocations();
    // Missing settings count as on top. The two tests of this flag are opposites, so an area
    // outline is drawn exactly once, either before or after the layer groups.
    const bool onTop = settings == nullptr || settings->AreaOfInterestOnTop;
    if (settings != nullptr && settings->AreaOfInterestEnabled && areaDrawing != nullptr) {
        SetElementUniforms(1.0f, 0.5f, 0.5f, false);
        areaDrawing->Draw(true);
    }
    if (areaOutline != nullptr && !onTop) {
        SetElementUniforms(1.0f, 0.5f, 0.5f, false);
        areaOutline->Draw();
    }
    if (settings != nullptr) {
        // These opacities hold for the reference outlines and stay in force for the layer groups
        // after them.
        SetElementUniforms(1.0f, settings->Opacity2DBezierLeft, settings->Opacity2DBezierRight, false);
        if (settings->ShowReservedOutlines)
            for (auto it = reservedObjects.rbegin(); it != reservedObjects.rend(); ++it)
                if (*it != nullptr)
                    (*it)->Draw();
    }
    for (const SliceLayer* layer : layers)
        if (layer != nullptr)
            layer->DrawAxial();
    if (areaOutline != nullptr && onTop) {
        SetElementUniforms(1.0f, 0.5f, 0.5f, false);
        areaOutline->Draw();
    }
    // The drill outline comes after the structures whatever the on-top setting says; Draw3D has no
    // such step.
    if (drillOutline != nullptr) {
        SetElementUniforms(1.0f, 1.0f, 1.0f, false);
        drillOutline->Draw();
    }
    SetElementUniforms(1.0f, 0.75f, 0.75f, false);
    drawing.Draw(true);
    // Switched off once at the end of the pass, so the vertex array state does not leak into
    // drawing that follows.
    glDisableClientState(GL_VERTEX_ARRAY);
}

void BodyAreaSlice::Draw3D() {
    const DrawSettings* settings = SharedDrawSettings.get();
    SetBezierUniformLocations();
    // In 3-D the outline on top is drawn before the structures, so they cover it.
    const bool onTop = settings == nullptr || settings->AreaOfInterestOnTop;
    if (settings != nullptr && settings->AreaOfInterestEnabled && areaDrawing != nullptr) {
        SetElementUniforms(1.0f, 0.5f, 0.5f, false);
        areaDrawing->Draw(false);
    }
    if (areaOutline != nullptr && onTop) {
        SetElementUniforms(1.0f, 0.5f, 0.5f, false);
        areaOutline->Draw3D();
    }
    // The reference outlines use these fixed values here, while the axial pass gives them the
    // opacities from the settings.
    SetElementUniforms(1.0f, 0.5f, 0.5f, false);
    if (settings != nullptr && settings->ShowReservedOutlines)
        for (auto it = reservedObjects.rbegin(); it != reservedObjects.rend(); ++it)
            if (*it != nullptr)
                (*it)->Draw3D();
    // One opacity serves all three values in 3-D, with full opacity when there are no settings.
    const float o = settings != nullptr ? settings->Opacity3DBezier : 1.0f;
    SetElementUniforms(o, o, o, false);
    {
        // The shifts below add up, so the third group lies 0.015 above the start. The scope
        // restores the matrix afterwards; without it the area outline and the free-hand drawing
        // would be lifted as well, and each further slice would start higher.
        GL::ScopedMatrix matrix;
        for (const SliceLayer* layer : layers) {
            // Later groups a little above the earlier ones, so they win the depth test.
            glTranslated(0.0, 0.0, 0.005);
            if (layer != nullptr)
                layer->Draw3D();
        }
    }
    if (areaOutline != nullptr && !onTop) {
        SetElementUniforms(1.0f, 0.5f, 0.5f, false);
        areaOutline->Draw3D();
    }
    SetElementUniforms(1.0f, 0.75f, 0.75f, false);
    drawing.Draw(false);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void BodyAreaSlice::DrawReservedOutlines() {
    SetBezierUniformLocations();
    {
        GL::ScopedAttrib lines(GL_LINE_BIT);
        // The colour's alpha sets the line width: 255 gives 2 pixels and 128 about 1. The
        // attribute scope puts the old width back.
        glLineWidth(float(OutlineColor.alpha) * 2.0f / 255.0f);
        for (BezierObject* object : reservedObjects) {
            // The element is written to below, so an outline without one cannot be drawn here.
            if (object == nullptr || object->element == nullptr)
                continue;
            // The flag is raised just for this draw, so that DrawPlain meets a highlighted
            // element.
            object->element->highlighted = true;
            object->DrawPlain(OutlineColor);
            object->element->highlighted = false;
        }
    }
    glDisableClientState(GL_VERTEX_ARRAY);
}
