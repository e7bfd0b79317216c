/*
 * Keeps the process-wide registry of atlas elements: a table by id, plus lists and sets of raw
 * pointers to the same objects, guarded by ElementLock. Lookup enters an element and Destroy takes
 * it out of each container. Outlines hang on their element in a flat list and, when they carry a
 * key, in a two-level index as well. Changes to visibility and highlighting raise counters, and
 * UpdateVisibleSet compares one of them with its last value to decide whether a rebuild is due.
 */
#include "atlas/Element.h"

#include <algorithm>

#include "atlas/AtlasHooks.h"
#include "atlas/BezierObject.h"
#include "atlas/DiagnosticInfo.h"
#include "atlas/ScrambledTable.h"
#include "atlas/StructureNames.h"
#include "foundation/Log.h"
#include "render/Shader.h"

int32_t MaxLayer = 0;
std::atomic<int32_t> VisibilityCounter{0};
std::atomic<int32_t> HighlightCounter{0};

namespace {

// VisibilityCounter as of the last rebuild of VisibleElements.
std::atomic<int32_t> VisibleSetCounter{0};

// Removes at most one entry, keeps the order of the rest and does nothing if the element is
// absent. The caller holds ElementLock.
template <class List> void EraseFirst(List& list, Element* element) {
    const auto found = std::find(list.begin(), list.end(), element);
    if (found != list.end())
        list.erase(found);
}

// Relaxed order is enough for a change signal: the containers themselves are guarded by
// ElementLock, not by this counter.
void RaiseCounter(std::atomic<int32_t>& counter) {
    counter.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// Never destroyed: the navigation worker may still hold the lock or read the lists while the
// process exits.
CriticalSection& ElementLock() {
    static auto* lock = new CriticalSection;
    return *lock;
}

// Returns the bare container without locking, as do the accessors below, so the caller must hold
// ElementLock while using the reference.
std::unordered_map<int32_t, Element*>& ElementTable() {
    static auto* table = new std::unordered_map<int32_t, Element*>;
    return *table;
}

std::vector<Element*>& AllElements() {
    static auto* elements = new std::vector<Element*>;
    return *elements;
}

std::vector<Element*>& ModelElements() {
    static auto* elements = new std::vector<Element*>;
    return *elements;
}

std::vector<std::vector<Element*>>& ElementLayers() {
    static auto* layers = new std::vector<std::vector<Element*>>;
    return *layers;
}

std::unordered_set<Element*>& VisibleElements() {
    static auto* elements = new std::unordered_set<Element*>;
    return *elements;
}

std::unordered_set<Element*>& HighlightedElements() {
    static auto* elements = new std::unordered_set<Element*>;
    return *elements;
}

// With create false an unknown id gives null. A new element goes into both the table and
// AllElements under one lock, so the two stay in step.
Element* Element::Lookup(int32_t id, bool create) {
    ScopedLock lock(ElementLock());
    auto& table = ElementTable();
    Element* element = nullptr;
    const auto found = table.find(id);
    if (found != table.end()) {
        element = found->second;
    } else if (create) {
        element = new Element;
        element->id = id;
        table.emplace(id, element);
        AllElements().push_back(element);
    }
    // Elements made before the diagnostic information was loaded pick their record up here.
    if (element != nullptr && element->diagnosticInfo == nullptr)
        element->diagnosticInfo = GetDiagnosticRecord(id);
    return element;
}

// Takes the element out of the registry and empties its lists but does not free it, so pointers
// held elsewhere still lead to an Element.
void Element::Destroy(Element* element) {
    if (element == nullptr)
        return;
    {
        ScopedLock lock(ElementLock());
        auto& table = ElementTable();
        const auto found = table.find(element->id);
        // The id may by now belong to a different element, whose entry must stay.
        if (found != table.end() && found->second == element)
            table.erase(found);
        EraseFirst(AllElements(), element);
        EraseFirst(ModelElements(), element);
        VisibleElements().erase(element);
        HighlightedElements().erase(element);
        auto& layers = ElementLayers();
        // LoadLayers sets the layer number without sizing ElementLayers, so the number can lie
        // outside the list.
        if (element->layer >= 0 && static_cast<size_t>(element->layer) < layers.size())
            EraseFirst(layers[static_cast<size_t>(element->layer)], element);
    }
    element->models.clear();
    element->outlineIndex.clear();
    element->outlines.clear();
}

// The first outline of an element without a name record supplies one. outlineNameRecord owns it
// and nameRecord merely points at it, so the owner must last as long as the pointer is used; later
// outlines leave it as it is.
void Element::AddOutline(Element* element, BezierObject* outline) {
    if (element == nullptr || outline == nullptr)
        return;
    ScopedLock lock(ElementLock());
    if (element->nameRecord == nullptr) {
        element->outlineNameRecord = std::make_shared<StructureNameRecord>();
        StructureNameRecord& record = *element->outlineNameRecord;
        record.id = outline->structureId;
        record.searchable = true;
        record.name = outline->name;
        record.searchName = outline->name;
        record.element = element;
        element->nameRecord = &record;
    }
    element->outlines.push_back(outline);
    // With chainKey 5 and linkKey 0 the outline is filed under [5][0]; with both keys 0 it is in
    // the flat list alone.
    if (outline->chainKey != 0 || outline->linkKey != 0)
        element->outlineIndex[outline->chainKey][outline->linkKey].push_back(outline);
}

// Relies on outline->element, which AddOutline does not set, and on keys unchanged since the
// outline was added; with other keys its index entry would not be found.
void Element::RemoveOutline(BezierObject* outline) {
    if (outline == nullptr || outline->element == nullptr)
        return;
    ScopedLock lock(ElementLock());
    Element* element = outline->element;
    std::erase(element->outlines, outline);
    const auto chain = element->outlineIndex.find(outline->chainKey);
    if (chain == element->outlineIndex.end())
        return;
    const auto link = chain->second.find(outline->linkKey);
    if (link == chain->second.end())
        return;
    std::erase(link->second, outline);
    // Emptied levels are dropped, so a key present in the index has at least one outline.
    if (link->second.empty())
        chain->second.erase(link);
    if (chain->second.empty())
        element->outlineIndex.erase(chain);
}

// Only the references go: neither the outlines nor the elements' name records are deleted.
void Element::ClearAllOutlines() {
    ScopedLock lock(ElementLock());
    for (Element* element : AllElements()) {
        element->outlines.clear();
        element->outlineIndex.clear();
    }
}

// Without a hoverText hook nothing happens, not even the flag. Highlighting twice adds no second
// entry but raises the counter again. The hooks run with ElementLock held.
void Element::Highlight(Element* element, bool showName) {
    ScopedLock lock(ElementLock());
    const AtlasHooks& hooks = GetAtlasHooks();
    if (element == nullptr || !hooks.hoverText)
        return;
    element->highlighted = true;
    if (showName && element->nameRecord != nullptr) {
        hooks.hoverText(element->nameRecord->name);
        if (hooks.keyFormText)
            hooks.keyFormText(element->nameRecord->name);
    }
    HighlightedElements().insert(element);
    RaiseCounter(HighlightCounter);
}

// Passing false lets a caller make further changes and signal them all with one raise.
void Element::ClearHighlights(bool raiseCounter) {
    ScopedLock lock(ElementLock());
    const AtlasHooks& hooks = GetAtlasHooks();
    if (!hooks.hoverText)
        return;
    hooks.hoverText(std::string());
    if (hooks.keyFormText)
        hooks.keyFormText(std::string());
    auto& highlighted = HighlightedElements();
    // Only members of the set are visited, so the flag must not be set on an element without
    // inserting it too.
    for (Element* element : highlighted)
        element->highlighted = false;
    highlighted.clear();
    if (raiseCounter)
        RaiseCounter(HighlightCounter);
}

// Leaves the highlighted flags and their set alone. VisibleElements still holds the old members
// until the next UpdateVisibleSet sees the raised counter.
void Element::ResetAll() {
    ScopedLock lock(ElementLock());
    for (Element* element : AllElements()) {
        element->shownLeft = false;
        element->shownRight = false;
        element->color = element->defaultColor;
    }
    RaiseCounter(HighlightCounter);
    RaiseCounter(VisibilityCounter);
}

void Element::UpdateVisibleSet() {
    const int32_t counter = VisibilityCounter.load(std::memory_order_relaxed);
    if (counter == VisibleSetCounter.load(std::memory_order_relaxed))
        return;
    // Stores the value read at the start, not a fresh one. If the counter goes from 7 to 8 during
    // the rebuild, 7 is stored and the next call rebuilds again.
    VisibleSetCounter.store(counter, std::memory_order_relaxed);
    ScopedLock lock(ElementLock());
    auto& visible = VisibleElements();
    visible.clear();
    for (Element* element : AllElements()) {
        if (element->shownLeft || element->shownRight)
            visible.insert(element);
    }
}

// Unknown ids get a new element, and for a repeated id the last pair wins. If the table does not
// open, the layers stay as they were.
void Element::LoadLayers() {
    LogEnter("Layers: Initializing");
    ScrambledTableReader reader("L.tss");
    if (reader.IsOpen()) {
        int32_t count = 0;
        reader.Skip(8);
        reader.Int32(count);
        // The pairs are stored plain; a short file ends the loop at its end.
        for (int32_t i = 0; i < count && reader.Good(); ++i) {
            int32_t id = 0;
            int32_t layer = 0;
            // Stops before a half-read pair can be applied.
            if (!reader.PlainInt32(id) || !reader.PlainInt32(layer))
                break;
            Element* element = Lookup(id, true);
            ScopedLock lock(ElementLock());
            element->layer = layer;
        }
    }
    LogLeave("Layers: Initializing");
}

// Unlike Destroy this frees the elements, so no pointer to one may be used afterwards.
void ResetElementTableForTesting() {
    ScopedLock lock(ElementLock());
    for (Element* element : AllElements())
        delete element;
    ElementTable().clear();
    AllElements().clear();
    ModelElements().clear();
    ElementLayers().clear();
    VisibleElements().clear();
    HighlightedElements().clear();
    MaxLayer = 0;
    ModelsLoaded = false;
    ElementShaders() = {};
    HighlightLocation = ShowLeftSideLocation = ShowRightSideLocation = -1;
    // Marks the emptied visible set as current, so no rebuild follows until the counter is raised
    // again.
    VisibleSetCounter.store(VisibilityCounter.load());
}
