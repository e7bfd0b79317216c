// Element: one anatomical structure of the atlas, keyed by its structure id, with its side
// visibility, colour, highlight, drawing layer, names, diagnostic record, outlines and models;
// and the process-wide element table with its lists, sets, lock and change counters.
//
// Lock order: ElementLock is taken after FocusLock, GuiTreeLock and HoverLock (mouse handlers
// and the draw pass hold those when they reach elements), never the other way round.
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

#include "foundation/Locks.h"
#include "gui/GuiTheme.h"

class BezierObject;
class ComplexObject;
struct DiagnosticRecord;
struct StructureNameRecord;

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

// Tests only: deletes every element and empties the lists and sets.
void ResetElementTableForTesting();
