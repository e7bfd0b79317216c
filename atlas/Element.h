// Element: one anatomical structure of the atlas, keyed by its structure id, with its side
// visibility, colour, highlight, drawing layer, names, diagnostic record, outlines and models;
// and the process-wide element table with its lists, sets, lock and change counters.
//
// Lock order: ElementLock is taken after FocusLock, GuiTreeLock and HoverLock (mouse handlers
// and the draw pass hold those when they reach elements), never the other way round.
// A model's own lock is taken inside ElementLock (the nearby walk queries the models of the
// visible set under it), never the other way round.
// VisibilityCounter and HighlightCounter are read without a lock, from the main thread and
// from workers; readers only compare them with the value they saw last.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "atlas/ReportEntry.h"
#include "foundation/Locks.h"
#include "gui/GuiTheme.h"
#include "render/ClipPlanes.h"

class BezierObject;
class ComplexObject;
class Menu;
class Shader;
class vtkPolyData;
struct DiagnosticRecord;
struct MouseEventArgs;
struct SpanEntry;
struct StructureNameRecord;

// One edge of a drawn area or drill prism, as the model hit tests walk it.
struct SegmentRecord {
    glm::dvec3 farStart{0.0};
    glm::dvec3 start{0.0};
    glm::dvec3 middle{0.0};
    glm::dvec3 end{0.0};
    glm::dvec3 farEnd{0.0};
};

// A structure's spans on a cut: the list owns the entries, the map finds an element's entry.
using SpanList = std::vector<std::unique_ptr<SpanEntry>>;
using SpanMap = std::unordered_map<Element*, SpanEntry*>;

// The largest single-precision float, stored as a double: the bounds of a structure without
// geometry.
inline constexpr double EmptyBound = 3.4028234663852886e38;

struct Element {
    int32_t id = 0;
    bool shownLeft = false;
    bool shownRight = false;
    // -1 until L.tss or an outline gives one.
    int32_t layer = -1;
    ColorRGBA color{168, 168, 168, 255};
    // The colour ResetAll restores.
    ColorRGBA defaultColor{255, 255, 255, 255};
    bool highlighted = false;
    // Kind of the structure's outlines, copied from the last outline added.
    int32_t outlineKind = 0;
    DiagnosticRecord* diagnosticInfo = nullptr;
    StructureNameRecord* nameRecord = nullptr;
    // Not owned: the body area's slices own the outlines.
    std::vector<BezierObject*> outlines;
    // Outlines by chain key, then by link key.
    std::map<int32_t, std::map<int32_t, std::vector<BezierObject*>>> outlineIndex;
    std::vector<std::shared_ptr<ComplexObject>> models;
    // The name record made from an outline's name when the structure has none in StructureNames.
    std::shared_ptr<StructureNameRecord> outlineNameRecord;
    std::array<double, 3> boundsMin{EmptyBound, EmptyBound, EmptyBound};
    std::array<double, 3> boundsMax{-EmptyBound, -EmptyBound, -EmptyBound};

    // The element of id; with create a missing one is made and owned by the table. A returned
    // element without a diagnostic record gets the id's record when one is loaded by now.
    static Element* Lookup(int32_t id, bool create);
    // Removes the element from the table, the lists and the sets, then drops its models and
    // outlines. The caller deletes the record.
    static void Destroy(Element* element);
    // Only while the root document exists (the hover-text hook is set): flags the element,
    // shows its name when asked and it has one, and raises HighlightCounter.
    static void Highlight(Element* element, bool showName);
    // Only while the root document exists: empties both highlight texts and the highlighted
    // set; raises HighlightCounter when asked.
    static void ClearHighlights(bool raiseCounter);
    // Every element off on both sides and back to its default colour; highlights stay. Raises
    // both counters.
    static void ResetAll();
    // Once per frame: rebuilds VisibleElements when VisibilityCounter moved since the last
    // rebuild.
    static void UpdateVisibleSet();
    // Under the lock; a null outline changes nothing. Gives the element a name record from the
    // outline when it has none, and indexes chained outlines by chain and link key.
    static void AddOutline(Element* element, BezierObject* outline);
    // Under the lock: the outline leaves its element's lists (a deleted outline must not stay
    // listed).
    static void RemoveOutline(BezierObject* outline);
    // Under the lock: every element's outline list and index emptied.
    static void ClearAllOutlines();
    // Layers from "L.tss".
    static void LoadLayers();
    // Names from "snames2.tss" while none are loaded, then links every record to its element.
    static void LoadStructureNames();
    static std::string GetStructureName(int32_t id);
    static std::string GetStructureSearchName(int32_t id);

    // --- Pointing (ElementPointing.cpp; main thread) ---
    // Unless handled: the element alone highlighted with its name shown; handled.
    static void OnHover(Element* element, MouseEventArgs& event);
    // Unless handled: the modifier reactions (Shift a side, Ctrl the page, Caps Lock the info
    // panel, Alt the colour picker) and their log line; handled.
    static void OnClicked(Element* element, MouseEventArgs& event);

    // --- Models and scene set-up (ElementModels.cpp) ---
    // Reads a model file ("Z<n>.zip.tiny") and attaches its meshes. False only when the file
    // or its plaintext is shorter than 32 bytes; true when models are ignored.
    static bool LoadElements(const std::string& path);
    // After the models: layers, element programs, tubes, ModelElements, ElementLayers, colours.
    static void InitElements();
    // Every element's outlines, outline index and models emptied (main thread, no lock).
    static void ClearSceneData();
    static void AddModel(Element* element, const std::shared_ptr<ComplexObject>& model);
    // Tubes through the chained outlines of an element that has no models.
    static void BuildTubes(Element* element);

    // --- Drawing (ElementDrawing.cpp; main thread, GL context current) ---
    static void BeginDrawing();
    static void DrawAll();
    static void DrawAllTransformed(ClipPlaneSet& planes, const glm::dmat4& matrix);
    static void DrawLayerHidden(int32_t layer, ClipPlaneSet& planes, const glm::dmat4& matrix);
    static void Draw(Element* element);
    static void DrawTransformed(ClipPlaneSet& planes, const glm::dmat4& matrix, Element* element);
    static void DrawHidden(Element* element, ClipPlaneSet& planes, const glm::dmat4& matrix);

    // --- Model queries (ElementQueries.cpp, ElementModelHits.cpp) ---
    // The largest double when no model point lies within the radius.
    static double MinDistance(Element* element, const glm::dvec3& point, double radius);
    // query: x, y, z and the radius.
    static void CollectNearby(std::map<Element*, double>& nearby, const std::array<double, 4>& query);
    static bool PickClosest(Element* element, const glm::dvec3& rayStart, const glm::dvec3& rayEnd, glm::dvec3& best);
    static bool SegmentHitsModels(Element* element, const glm::dvec3& start, const glm::dvec3& end);
    static bool SegmentInsideModel(Element* element, const glm::dvec3& farStart, const glm::dvec3& start,
                                   const glm::dvec3& end, const glm::dvec3& farEnd);
    // box: minimum x, y, z, then maximum x, y, z.
    static ReportEntry TestSegments(const std::array<double, 6>& box, Element* element,
                                    const std::vector<SegmentRecord>& segments);
    // Each edge of the mesh's polygons and strips once as a segment (coincident points count as
    // one), zero-length edges left out; the hit tests read neither their order nor direction.
    static std::vector<SegmentRecord> EdgeSegments(vtkPolyData* polyData);
    static void CollectModelHits(vtkPolyData* polyData, std::vector<ReportEntry>& report);
    static void CutSagittal(Element* element, float x, SpanMap& map, SpanList& list);
    static void CutCoronal(Element* element, float y, SpanMap& map, SpanList& list);

    // --- The context menu (ElementContextMenu.cpp; main thread) ---
    // Makes the program-wide "ElementContextMenu" with its eight entries when it does not exist.
    static void BuildContextMenu();
    // The entries' actions: the item's text and the menu's user value, the Element the menu was
    // opened for (null: nothing happens). Structure id 0 is ignored by all but "Text".
    static void OnMenuText(std::string text, void* userData);
    static void OnMenuFindSlice(std::string text, void* userData);
    static void OnMenuToggle(std::string text, void* userData);
    static void OnMenuFindInInfoPanel(std::string text, void* userData);
    static void OnMenuChangeColor(std::string text, void* userData);
    static void OnMenuImageSearch(std::string text, void* userData);
    static void OnMenuLiteratureSearch(std::string text, void* userData);
    static void OnMenuWebSearch(std::string text, void* userData);
};

// Re-entrant; guards the table, the lists, the sets and the flags of every element.
CriticalSection& ElementLock();

// Never destroyed, so no exit-time destructor runs while a worker still reads them.
std::unordered_map<int32_t, Element*>& ElementTable();
// Every element in creation order.
std::vector<Element*>& AllElements();
// The elements with models, sorted by layer once the scene's models are built.
std::vector<Element*>& ModelElements();
// Entry n: the model elements of layer n, 0 ... MaxLayer.
std::vector<std::vector<Element*>>& ElementLayers();
extern int32_t MaxLayer;
// Elements switched on for either side, as of the last UpdateVisibleSet.
std::unordered_set<Element*>& VisibleElements();
std::unordered_set<Element*>& HighlightedElements();

extern std::atomic<int32_t> VisibilityCounter;
extern std::atomic<int32_t> HighlightCounter;

// True when the last model file read held at least one model.
extern bool ModelsLoaded;

// "Solid Lighted", "Solid Unlighted", "Solid Depth Only", "Solid Cross Section": fetched once,
// kept for the run; an entry stays empty when the manager has no such program.
std::array<std::shared_ptr<Shader>, 4>& ElementShaders();
// Locations of "Highlight", "ShowLeftSide" and "ShowRightSide" in the program current at the
// last BeginDrawing; -1 when unknown.
extern int32_t HighlightLocation;
extern int32_t ShowLeftSideLocation;
extern int32_t ShowRightSideLocation;

bool CompareElementLayers(const Element* a, const Element* b);
bool CompareCutLayers(const SpanEntry& a, const SpanEntry& b);
bool CompareCutLayers(const std::unique_ptr<SpanEntry>& a, const std::unique_ptr<SpanEntry>& b);

// The element context menu ("ElementContextMenu") Element::BuildContextMenu made, null before;
// kept for the rest of the run (ElementContextMenu.cpp).
Menu* ElementContextMenu();
// Tests: puts their own menu in the slot (not owned; null empties it).
void SetElementContextMenu(Menu* menu);
// Opens the element context menu at the current mouse event with the element as its user
// value; nothing without the menu.
void OpenElementContextMenu(Element* element);

// Fills the volume sets' ElementHooks with this table's look-up and drawing; start-up calls it
// once, before any volume set draws elements.
void InstallElementHooks();

// Tests only: deletes every element and empties the lists and sets.
void ResetElementTableForTesting();
