// BodyAreaSlice: one slice of a body area with its outlines, its reference outlines and its
// outlines grouped by layer (SliceLayer). The slices only refer to outlines; the program-wide
// object list owns them.
#pragma once

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <vector>

class BezierObject;
class BodyArea;
struct Element;
struct MouseEventArgs;

struct SliceLayer {
    int32_t areaNumber = 0;
    int32_t sliceNumber = 0;
    int32_t layerIndex = 0;
    // By draw-order key once the area is loaded.
    std::vector<BezierObject*> objects;

    // The group's outlines, last first.
    void DrawAxial() const;
    void Draw3D() const;
};

class BodyAreaSlice {
  public:
    BodyAreaSlice(BodyArea* owner, int32_t areaNumber, int32_t sliceNumber);
    ~BodyAreaSlice();
    BodyAreaSlice(const BodyAreaSlice&) = delete;
    BodyAreaSlice& operator=(const BodyAreaSlice&) = delete;

    void ClearLayers();
    // Outlines arrive by ascending layer while an area loads: a change of layer grows the group
    // list to layer + 1, and the outline joins the last group.
    void AddObject(BezierObject* object);
    bool ContainsElement(int32_t structureId) const;

    // The slice's outlines with the view's GL state set up by the body-area drawing; the
    // drawing tools' members join these later at their places.
    void DrawAxial();
    void Draw3D();
    // The reference outlines in OutlineColor (3-D scene, the cursor's slice).
    void DrawReservedOutlines();

    // The axial view's mouse, the event in body coordinates (z the depth): the structure under
    // it (models first, then outlines, top layer first) gets the hover, click or menu.
    void OnHover(MouseEventArgs& event);
    void OnClick(MouseEventArgs& event);
    void OnContextClick(MouseEventArgs& event);
    void OnDrag(MouseEventArgs& event);

    BodyArea* owner = nullptr;
    std::vector<BezierObject*> objects;
    std::vector<BezierObject*> reservedObjects;
    int32_t areaNumber = 0;
    int32_t sliceNumber = 0;
    std::vector<SliceLayer*> layers;

  private:
    enum class PickAction { Hover, Click, ContextMenu };
    void PickStructure(MouseEventArgs& event, PickAction action);
};

// Under the element lock: the first element of layer list `layer` (highlighted, shown, or of
// layer 1) whose models meet the segment a-b or lie around it.
Element* PickLayerElements(int32_t layer, const glm::dvec3& a, const glm::dvec3& b);

// Every outline of the groups (last group first) within limit of point records its element
// with the smaller of the stored and the new distance.
void CollectNearbyOutlines(const std::vector<SliceLayer*>& layers, const glm::dvec3& point, double limit,
                           std::map<Element*, double>& nearby);
// The same with the outlines' distances taken with that midline and cursor slice.
void CollectNearbyOutlines(const std::vector<SliceLayer*>& layers, const glm::dvec3& point, double limit,
                           std::map<Element*, double>& nearby, float midline, int32_t cursorSlice);

// The outline AddObject saw last (program-wide); BodyArea::CleanUp forgets it.
extern BezierObject* PreviousAddedOutline;
