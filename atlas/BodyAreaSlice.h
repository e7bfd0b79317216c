// BodyAreaSlice: one slice of a body area with its outlines, its reference outlines and its
// outlines grouped by layer (SliceLayer), and the tools' members: the free-hand drawing, the
// area being drawn with its outline, and the drill outline. The slices only refer to outlines;
// the program-wide object list owns them.
#pragma once

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "atlas/DrawMode.h"
#include "atlas/ReportEntry.h"
#include "gui/GuiTheme.h"

class BezierObject;
class BodyArea;
class Contour;
class Probe;
class Sphere;
struct Element;
struct MouseEventArgs;
class TiXmlElement;
class vtkPolyData;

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

    // --- Tools (BodyAreaTools.cpp, Drill.cpp, DrawFile.cpp; main thread) ---
    // A new empty area drawing in the current DrawColor.
    void ResetAreaDrawing();
    // The area drawing's current piece becomes the area outline (layer 999); with fewer than 3
    // points nothing is made and the drawing stays.
    void FinalizeDrawnElement();
    // Appends the structures the area outline meets to the area report list.
    void CollectAreaStructures();
    // Appends "Slice" with the free-hand drawing.
    void WriteXml(TiXmlElement& parent) const;
    // Replaces the drill outline by one through the points (x, y); none with no points.
    void SetDrillOutline(const ColorRGBA& color, const std::vector<glm::dvec3>& points);
    // The drill outline from the probe's (marker's) cuts at this slice's faces.
    void CutProbe(const Probe* probe);
    void CutMarker(const Sphere* marker);
    // Appends the structures the drill outline meets to the drill report list.
    void CollectDrillStructures();

    // The free-hand drawing; yellow until BodyArea::SetDrawColor.
    DrawMode drawing;
    std::unique_ptr<DrawMode> areaDrawing;
    // Private records, never entered in the element table (ids 0 and 1).
    std::unique_ptr<Element> areaElement;
    std::unique_ptr<Element> drillElement;
    // Owned by the program-wide object list; freed with DeleteBezierObject.
    BezierObject* areaOutline = nullptr;
    BezierObject* drillOutline = nullptr;

  private:
    enum class PickAction { Hover, Click, ContextMenu };
    void PickStructure(MouseEventArgs& event, PickAction action);
    // The area tool: a held left button extends the area, its release finishes it.
    void AreaInput(MouseEventArgs& event);
};

// Under the element lock: the first element of layer list `layer` (highlighted, shown, or of
// layer 1) whose models meet the segment a-b or lie around it.
Element* PickLayerElements(int32_t layer, const glm::dvec3& a, const glm::dvec3& b);

// Every outline of the groups (last group first) within limit of point records its element
// with the smaller of the stored and the new distance.
void CollectNearbyOutlines(const std::vector<SliceLayer*>& layers, const glm::dvec3& point, double limit,
                           std::map<Element*, double>& nearby);
// The same with the outlines' distances taken with that midline and cursor slice, the outlines
// lying at the given depth.
void CollectNearbyOutlines(const std::vector<SliceLayer*>& layers, const glm::dvec3& point, double limit,
                           std::map<Element*, double>& nearby, float midline, int32_t cursorSlice, double outlineDepth);

// A tool outline on the slice ("New Object", structure id 0, layer 999, depth at the slice
// number) for the slice's private element, which is shown on both sides at layer 999 and takes
// the colour when one is given; raises VisibilityCounter. Owned by the program-wide list.
BezierObject* MakeToolOutline(BodyAreaSlice& slice, Element& element, const ColorRGBA* color);
// BezierObject::Overlap of the structure's outline with a tool outline, with the structure's
// diagnostic record when the tables were loaded after its element was made.
ReportEntry OverlapEntry(BezierObject& object, BezierObject& tool);
// A tool outline's mesh extruded along z by the thickness and centred on the depth; into is
// overwritten.
void ExtrudeToolPrism(vtkPolyData* outline, double thickness, double depth, vtkPolyData* into);
// The outline's mesh extruded by the thickness around its depth and handed to the model hit
// test; any exception is logged with the failure text and ends the step.
void CollectPrismModelHits(BezierObject& outline, double thickness, std::vector<ReportEntry>& report,
                           const char* failure);

// The outline AddObject saw last (program-wide); BodyArea::CleanUp forgets it.
extern BezierObject* PreviousAddedOutline;
