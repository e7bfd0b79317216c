// Element: drawing the model elements in the 3-D view, through the views' matrices and
// clipping slab, and clipped in the hidden colour.
#include <GL/glew.h>

#include <glm/gtc/type_ptr.hpp>

#include <array>
#include <optional>

#include "atlas/Element.h"
#include "render/ComplexObject.h"
#include "render/GLHelpers.h"
#include "render/Shader.h"

// Draws the elements' models through fixed-function vertex arrays, with uniforms for highlight and
// sides when a shader is current. A pass runs BeginDrawing, then the elements under ElementLock,
// then EndDrawing. DrawAll and DrawAllTransformed draw what is shown or highlighted, and
// DrawLayerHidden draws the rest of one layer. The uniform locations are shared by all passes and
// belong to one program, so that program must be current before BeginDrawing and stay so until the
// pass ends.
int32_t HighlightLocation = -1;
int32_t ShowLeftSideLocation = -1;
int32_t ShowRightSideLocation = -1;

namespace {

using Rgba = std::array<uint8_t, 4>;

constexpr Rgba HighlightColor = {25, 25, 255, 255};
constexpr Rgba HiddenHighlightColor = {255, 0, 0, 255};
constexpr Rgba HiddenColor = {0, 0, 255, 255};

bool ShaderCurrent() {
    return ShadersEnabled && CurrentShader != nullptr;
}

void SetUniforms(bool highlight, bool showLeft, bool showRight) {
    // All three locations must be known: a program that lacks one of these uniforms gets none of
    // them set.
    if (!ShaderCurrent() || HighlightLocation < 0 || ShowLeftSideLocation < 0 || ShowRightSideLocation < 0)
        return;
    glUniform1i(HighlightLocation, highlight ? 1 : 0);
    glUniform1i(ShowLeftSideLocation, showLeft ? 1 : 0);
    glUniform1i(ShowRightSideLocation, showRight ? 1 : 0);
}

// The end of every draw-all: what BeginDrawing set is undone.
void EndDrawing() {
    // The flag mirrors the GL state, so the two change together here and in BeginDrawing.
    PrimitiveRestartFlag = false;
    glDisable(GL_PRIMITIVE_RESTART);
    GL::PopClientAttrib();
}

// The colour of an element's models in Draw and DrawTransformed (with its uniforms set); none
// when nothing is drawn.
std::optional<Rgba> ModelDrawColor(const Element& element) {
    // One visible side is enough. With only the left shown and no highlight, the uniforms become
    // 0, 1, 0 and the element's own colour is used.
    if (element.shownLeft || element.shownRight) {
        SetUniforms(element.highlighted, element.shownLeft, element.shownRight);
        if (element.highlighted)
            return HighlightColor;
        return Rgba{element.color.red, element.color.green, element.color.blue, element.color.alpha};
    }
    // A highlighted structure is drawn even when it is off on both sides, in a colour of its own.
    if (element.highlighted) {
        SetUniforms(true, false, false);
        return HiddenHighlightColor;
    }
    return std::nullopt;
}

// Holds the lock for the whole walk, so the layers cannot change under it. The draw functions take
// the lock again for each element, which works because it is re-entrant.
template <class DrawOne> void DrawEveryModelElement(DrawOne drawOne) {
    Element::BeginDrawing();
    {
        ScopedLock lock(ElementLock());
        for (const auto& layer : ElementLayers())
            for (Element* element : layer)
                drawOne(element);
    }
    EndDrawing();
}

} // namespace

// Each call pushes client state that must be popped once. EndDrawing is local to this file, so
// callers elsewhere must undo the state themselves.
void Element::BeginDrawing() {
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnable(GL_PRIMITIVE_RESTART);
    // This index ends one primitive and starts the next, so no vertex can use it.
    glPrimitiveRestartIndex(0xFFFFFFFFu);
    PrimitiveRestartFlag = true;
    if (ShaderCurrent()) {
        HighlightLocation = CurrentShader->GetUniformLocation("Highlight");
        ShowLeftSideLocation = CurrentShader->GetUniformLocation("ShowLeftSide");
        ShowRightSideLocation = CurrentShader->GetUniformLocation("ShowRightSide");
    }
}

void Element::DrawAll() {
    DrawEveryModelElement([](Element* element) { Draw(element); });
}

void Element::DrawAllTransformed(ClipPlaneSet& planes, const glm::dmat4& matrix) {
    DrawEveryModelElement([&](Element* element) { DrawTransformed(planes, matrix, element); });
}

void Element::DrawLayerHidden(int32_t layer, ClipPlaneSet& planes, const glm::dmat4& matrix) {
    ScopedLock lock(ElementLock());
    const auto& layers = ElementLayers();
    // Tested before BeginDrawing, so the early return leaves no pushed state behind.
    if (layer < 0 || size_t(layer) >= layers.size())
        return;
    BeginDrawing();
    for (Element* element : layers[size_t(layer)])
        DrawHidden(element, planes, matrix);
    EndDrawing();
}

namespace {

// Draws each model of a shown element in its colour, under the element lock.
template <typename DrawModel> void DrawModelsOf(Element* element, DrawModel drawModel) {
    if (element == nullptr)
        return;
    ScopedLock lock(ElementLock());
    if (element->models.empty())
        return;
    // This also sets the uniforms, so it has to come right before the models are drawn.
    const std::optional<Rgba> color = ModelDrawColor(*element);
    if (!color)
        return;
    for (const auto& model : element->models)
        if (model)
            drawModel(*model, color->data());
}

} // namespace

void Element::Draw(Element* element) {
    DrawModelsOf(element, [](ComplexObject& model, const uint8_t* color) { model.DrawMesh(color); });
}

void Element::DrawTransformed(ClipPlaneSet& planes, const glm::dmat4& matrix, Element* element) {
    DrawModelsOf(element, [&](ComplexObject& model, const uint8_t* color) {
        model.DrawCappedWithMatrix(color, planes, glm::value_ptr(matrix));
    });
}

void Element::DrawHidden(Element* element, ClipPlaneSet& planes, const glm::dmat4& matrix) {
    if (element == nullptr)
        return;
    ScopedLock lock(ElementLock());
    // Exactly the elements for which ModelDrawColor gives no colour pass this test, so an element
    // is drawn either here or by Draw and DrawTransformed, not by both.
    if (element->models.empty() || element->shownLeft || element->shownRight || element->highlighted)
        return;
    SetUniforms(true, false, false);
    for (const auto& model : element->models)
        if (model)
            model->DrawClipped(HiddenColor.data(), planes, glm::value_ptr(matrix));
}
