// The 3-D view's pick: the mouse ray through the last 3-D draw's matrices, tested against the
// models of the shown structures.
#include <GL/glew.h>

#include <GL/glu.h>

#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cfloat>

#include "atlas/AtlasViewState.h"
#include "atlas/BodyArea.h"
#include "atlas/Element.h"
#include "gui/DisplayState.h"
#include "gui/GuiState.h"
#include "render/DrawSettings.h"

// Window depth 0 gives the point on the near plane and depth 1 the one on the far plane; y counts
// from the bottom edge, as OpenGL has it. Each point goes into a local first, so both results stay
// zero unless both calls succeed.
void UnprojectMouse(glm::dvec3& nearPoint, glm::dvec3& farPoint, const glm::dmat4& modelview,
                    const glm::dmat4& projection, const std::array<int32_t, 4>& viewport, double x, double y) {
    const GLint view[4] = {viewport[0], viewport[1], viewport[2], viewport[3]};
    nearPoint = farPoint = glm::dvec3(0.0);
    glm::dvec3 a(0.0), b(0.0);
    if (gluUnProject(x, y, 0.0, glm::value_ptr(modelview), glm::value_ptr(projection), view, &a.x, &a.y, &a.z) !=
            GL_TRUE ||
        gluUnProject(x, y, 1.0, glm::value_ptr(modelview), glm::value_ptr(projection), view, &b.x, &b.y, &b.z) !=
            GL_TRUE)
        return;
    nearPoint = a;
    farPoint = b;
}

Element* PickVisibleElement(const std::vector<Element*>& elements, const glm::dvec3& nearPoint,
                            const glm::dvec3& farPoint, bool wireframe, glm::dvec3& picked) {
    // The start value is so far off that an ordinary hit beats it, and its square, about 1e77,
    // still fits a double. It stays in picked when nothing is hit, so the returned pointer decides
    // whether the point means anything.
    picked = glm::dvec3(-FLT_MAX);
    Element* best = nullptr;
    ScopedLock lock(ElementLock());
    for (Element* element : elements) {
        if (element == nullptr)
            continue;
        // In wireframe mode even hidden elements of layer 0 can be picked.
        const bool candidate =
            element->highlighted || element->shownLeft || element->shownRight || (wireframe && element->layer == 0);
        if (!candidate)
            continue;
        glm::dvec3 hit(FLT_MAX);
        if (!Element::PickClosest(element, nearPoint, farPoint, hit))
            continue;
        // Squared distances from the near point order the hits without a square root: hits 3 and 5
        // units away compare as 9 and 25.
        const glm::dvec3 toHit = hit - nearPoint;
        const glm::dvec3 toPicked = picked - nearPoint;
        // Strictly nearer: of equally near hits the first stays.
        if (glm::dot(toHit, toHit) < glm::dot(toPicked, toPicked)) {
            picked = hit;
            best = element;
        }
    }
    return best;
}

Element* BodyArea::PickElement3D(glm::dvec3& point) const {
    glm::dvec3 nearPoint(0.0), farPoint(0.0);
    const double height = ViewportSize.height;
    // Flips y to count from the bottom: with a height of 600, an event at y 100 is unprojected at
    // 500.
    UnprojectMouse(nearPoint, farPoint, savedModelview3D, savedProjection3D, savedViewport3D, CurrentMouseEvent.x,
                   height - CurrentMouseEvent.y);
    // The ray goes into the models' space and the hit comes back through bodyTransform below.
    // Dropping w after the product needs that matrix to be affine.
    const glm::dmat4 inverse = glm::inverse(bodyTransform);
    nearPoint = glm::dvec3(inverse * glm::dvec4(nearPoint, 1.0));
    farPoint = glm::dvec3(inverse * glm::dvec4(farPoint, 1.0));
    std::vector<Element*> visible;
    {
        // The visible set in creation order, so equal hits resolve the same way every time.
        ScopedLock lock(ElementLock());
        // The lock ends with this block; PickVisibleElement takes it anew.
        const auto& set = VisibleElements();
        for (Element* element : AllElements())
            if (set.count(element) != 0)
                visible.push_back(element);
    }
    const DrawSettings* settings = SharedDrawSettings.get();
    glm::dvec3 picked(0.0);
    Element* element = PickVisibleElement(visible, nearPoint, farPoint, settings != nullptr && settings->DrawWireframe,
                                          picked);
    point = glm::dvec3(bodyTransform * glm::dvec4(picked, 1.0));
    return element;
}
