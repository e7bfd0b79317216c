/*
 * Fills, searches and tears down the outline lists of one slice. Each outline handed in goes
 * either to the reference list or to both the flat list and a group picked by layer; the drawing,
 * picking and distance searches then walk those groups. The choice of group leans on a
 * program-wide pointer to the outline added before, so the order of the calls matters. A slice
 * frees its groups, while the outlines in them live on.
 */
#include "atlas/BodyAreaSlice.h"

#include <algorithm>

#include "atlas/AtlasViewState.h"
#include "atlas/BezierObject.h"
#include "atlas/Element.h"
#include "render/DrawSettings.h"

// AddObject reads through this pointer on its next call, so it must be null before the outline it
// points to is freed.
BezierObject* PreviousAddedOutline = nullptr;

namespace {

std::unique_ptr<Element> MakeToolElement(int32_t id, ColorRGBA DrawSettings::*color) {
    auto element = std::make_unique<Element>();
    element->id = id;
    if (const DrawSettings* settings = SharedDrawSettings.get())
        element->color = element->defaultColor = settings->*color;
    return element;
}

} // namespace

BodyAreaSlice::BodyAreaSlice(BodyArea* owner_, int32_t areaNumber_, int32_t sliceNumber_)
    : owner(owner_), areaNumber(areaNumber_), sliceNumber(sliceNumber_),
      areaElement(MakeToolElement(0, &DrawSettings::DrawColor)),
      drillElement(MakeToolElement(1, &DrawSettings::DrillColor)) {
    ResetAreaDrawing();
}

// The tool outlines point to areaElement and drillElement, so they go here, before the members are
// destroyed.
BodyAreaSlice::~BodyAreaSlice() {
    ClearLayers();
    DeleteBezierObject(areaOutline);
    DeleteBezierObject(drillOutline);
}

void BodyAreaSlice::ClearLayers() {
    for (SliceLayer* layer : layers)
        delete layer;
    layers.clear();
}

void BodyAreaSlice::AddObject(BezierObject* object) {
    if (object == nullptr)
        return;
    if (object->structureId == ReservedStructureId) {
        reservedObjects.push_back(object);
        return;
    }
    objects.push_back(object);
    // A first outline on layer 3 makes groups 0 to 3, the lower ones empty, so that a group's
    // index equals its layer. A negative layer counts as 0.
    if (PreviousAddedOutline == nullptr || layers.empty() || object->layer != PreviousAddedOutline->layer) {
        const size_t wanted = size_t(std::max(object->layer, 0)) + 1;
        while (layers.size() < wanted) {
            auto* layer = new SliceLayer;
            layer->areaNumber = areaNumber;
            layer->sliceNumber = sliceNumber;
            layer->layerIndex = int32_t(layers.size());
            layers.push_back(layer);
        }
    }
    // The last group is taken without a look at its index; this is the right one only while layers
    // arrive in ascending order.
    layers.back()->objects.push_back(object);
    PreviousAddedOutline = object;
}

bool BodyAreaSlice::ContainsElement(int32_t structureId) const {
    for (const SliceLayer* layer : layers)
        for (const BezierObject* object : layer->objects)
            if (object->structureId == structureId)
                return true;
    return false;
}

namespace {

template <class Distance>
void CollectOutlines(const std::vector<SliceLayer*>& layers, double limit, std::map<Element*, double>& nearby,
                     const Distance& distanceTo) {
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        for (const BezierObject* object : (*layer)->objects) {
            const double distance = distanceTo(*object);
            if (distance > limit)
                continue;
            // emplace leaves an existing entry alone, so the smaller distance is written by hand:
            // 4.0 followed by 2.5 leaves 2.5. The map is not cleared, so results of several calls
            // add up.
            const auto [entry, added] = nearby.emplace(object->element, distance);
            if (!added && entry->second > distance)
                entry->second = distance;
        }
    }
}

} // namespace

void CollectNearbyOutlines(const std::vector<SliceLayer*>& layers, const glm::dvec3& point, double limit,
                           std::map<Element*, double>& nearby) {
    CollectOutlines(layers, limit, nearby, [&point](const BezierObject& object) { return object.DistanceTo(point); });
}

void CollectNearbyOutlines(const std::vector<SliceLayer*>& layers, const glm::dvec3& point, double limit,
                           std::map<Element*, double>& nearby, float midline, int32_t cursorSlice,
                           double outlineDepth) {
    CollectOutlines(layers, limit, nearby, [&](const BezierObject& object) {
        return object.DistanceTo(point, midline, cursorSlice, outlineDepth);
    });
}
