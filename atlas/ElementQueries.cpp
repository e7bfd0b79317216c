// Element: the geometric questions asked of the models (distance, ray picks, segment tests,
// report hits by side) and the structures' spans on the sagittal and coronal cuts.
#include <glm/geometric.hpp>

#include <limits>

#include "atlas/AtlasViewState.h"
#include "atlas/BezierObject.h"
#include "atlas/DiagnosticInfo.h"
#include "atlas/Element.h"
#include "atlas/StructureNames.h"
#include "render/ComplexObject.h"
#include "render/DrawSettings.h"

namespace {

// Stands for no surface found. As the largest double it loses to any measured distance in
// std::min.
constexpr double NoDistance = std::numeric_limits<double>::max();

// The box holds its low x, y, z and then its high x, y, z. One axis with a gap is enough to part
// the boxes, while touching counts as meeting: box x 0 to 10 and model x 10 to 12 meet on that
// axis.
bool BoxesMeet(const std::array<double, 6>& box, const ComplexObject& model) {
    const glm::dvec3 low = model.BoundsMin();
    const glm::dvec3 high = model.BoundsMax();
    for (int axis = 0; axis < 3; ++axis)
        if (high[axis] < box[size_t(axis)] || low[axis] > box[size_t(axis) + 3])
            return false;
    return true;
}

bool AnyModelMeetsBox(const Element& element, const std::array<double, 6>& box) {
    for (const auto& model : element.models)
        if (model && BoxesMeet(box, *model))
            return true;
    return false;
}

// A hidden structure can still be cut while it is highlighted or while wireframe drawing is on.
// Cut calls this under ElementLock, which guards the shown flags.
bool Cuttable(const Element& element) {
    if (element.shownLeft || element.shownRight || element.highlighted)
        return true;
    // The local copy keeps the settings object alive while it is read, even if the shared pointer
    // is replaced meanwhile.
    const std::shared_ptr<DrawSettings> settings = SharedDrawSettings;
    return settings && settings->DrawWireframe;
}

// Adds the element's spans to its entry in the map, or to a new entry. The list owns the entries
// and the map only points at them, so an entry dropped from the list must leave the map too.
void Cut(Element* element, float at, bool alongX, SpanMap& map, SpanList& list) {
    if (element == nullptr)
        return;
    ScopedLock lock(ElementLock());
    if (!Cuttable(*element))
        return;
    const auto found = map.find(element);
    SpanEntry* entry = found != map.end() ? found->second : nullptr;
    std::unique_ptr<SpanEntry> fresh;
    if (entry == nullptr) {
        fresh = std::make_unique<SpanEntry>();
        fresh->element = element;
        entry = fresh.get();
    }
    for (const BezierObject* outline : element->outlines) {
        if (outline == nullptr)
            continue;
        if (alongX)
            outline->CutAtX(at, *entry);
        else
            outline->CutAtY(at, *entry);
    }
    // A new entry is kept only if some outline produced a span; otherwise it is freed here and the
    // element appears in neither container.
    if (fresh && !fresh->spans.empty()) {
        // The map must take the pointer before the move, which leaves fresh null. The entry itself
        // does not move in memory, so the stored pointer stays good.
        map.emplace(element, fresh.get());
        list.push_back(std::move(fresh));
    }
}

} // namespace

// Gives the smallest distance over the models that report one for this radius. A null element, or
// no such model, gives NoDistance.
double Element::MinDistance(Element* element, const glm::dvec3& point, double radius) {
    double nearest = NoDistance;
    if (element == nullptr)
        return nearest;
    for (const auto& model : element->models) {
        double distance = NoDistance;
        if (model && model->ClosestPointDistance(point, radius, distance))
            nearest = std::min(nearest, distance);
    }
    return nearest;
}

void Element::CollectNearby(std::map<Element*, double>& nearby, const std::array<double, 4>& query) {
    // The query is x, y, z and then the radius.
    const glm::dvec3 point(query[0], query[1], query[2]);
    const double radius = query[3];
    // The main thread rebuilds the set every frame while navigation asks from its worker.
    ScopedLock lock(ElementLock());
    for (Element* element : VisibleElements()) {
        if (element->models.empty())
            continue;
        const double distance = MinDistance(element, point, radius);
        if (distance > radius)
            continue;
        // The map may hold results of earlier queries, and the smaller distance wins: with 5.0
        // stored, 3.5 replaces it and 7.0 does not.
        const auto [entry, added] = nearby.emplace(element, distance);
        if (!added && distance < entry->second)
            entry->second = distance;
    }
}

// best is both input and output: the caller sets it to a point to beat, and only a hit nearer to
// rayStart replaces it. True means that some model was hit, even if best did not change.
bool Element::PickClosest(Element* element, const glm::dvec3& rayStart, const glm::dvec3& rayEnd, glm::dvec3& best) {
    if (element == nullptr)
        return false;
    bool hitAny = false;
    for (const auto& model : element->models) {
        glm::dvec3 hit(0.0);
        if (!model || !model->IntersectWithLine(rayStart, rayEnd, hit))
            continue;
        hitAny = true;
        const glm::dvec3 toHit = hit - rayStart;
        const glm::dvec3 toBest = best - rayStart;
        // Squared lengths order the same way as lengths and save the roots: with rayStart at 0, a
        // hit at 4 beats a best at 10 because 16 < 100.
        if (glm::dot(toHit, toHit) < glm::dot(toBest, toBest))
            best = hit;
    }
    return hitAny;
}

bool Element::SegmentHitsModels(Element* element, const glm::dvec3& start, const glm::dvec3& end) {
    if (element == nullptr)
        return false;
    for (const auto& model : element->models) {
        glm::dvec3 hit(0.0);
        if (model && model->IntersectWithLine(start, end, hit))
            return true;
    }
    return false;
}

// Finds a segment enclosed by a closed model whose surface it may not touch. With all four points
// on a line, a shell from 0 to 10 and a segment from 4 to 6, far ends at -5 and 15 cross the walls
// at 0 and 10. Far ends at 2 and 8 would reach neither wall and give false.
bool Element::SegmentInsideModel(Element* element, const glm::dvec3& farStart, const glm::dvec3& start,
                                 const glm::dvec3& end, const glm::dvec3& farEnd) {
    if (element == nullptr)
        return false;
    for (const auto& model : element->models) {
        // An open mesh has no inside. Both crossings must also come from the same model, so walls
        // of two neighbours do not count.
        if (!model || model->IsOpen())
            continue;
        glm::dvec3 hit(0.0);
        if (model->IntersectWithLine(farStart, end, hit) && model->IntersectWithLine(start, farEnd, hit))
            return true;
    }
    return false;
}

ReportEntry Element::TestSegments(const std::array<double, 6>& box, Element* element,
                                  const std::vector<SegmentRecord>& segments) {
    // The cheap tests come first, so the meshes are tried only when a model's bounds meet the box.
    // One of the two records must exist because the text below is taken from it.
    if (element == nullptr || (element->diagnosticInfo == nullptr && element->nameRecord == nullptr) ||
        element->models.empty() || !AnyModelMeetsBox(*element, box))
        return NoHitResult;
    bool left = false;
    bool right = false;
    // Read once, so that all segments are judged against the same midline.
    const double midline = Midline;
    for (const SegmentRecord& segment : segments) {
        if (!SegmentHitsModels(element, segment.start, segment.end) &&
            !SegmentInsideModel(element, segment.farStart, segment.start, segment.end, segment.farEnd))
            continue;
        // A middle lying exactly on the midline counts for both sides and gives sides 1 + 2 = 3.
        // If no segment meets the element, the entry keeps its id with sides 0.
        if (segment.middle.x <= midline)
            left = true;
        if (segment.middle.x >= midline)
            right = true;
        if (left && right)
            break;
    }
    ReportEntry entry;
    entry.id = element->id;
    entry.element = element;
    entry.diagnosticInfo = element->diagnosticInfo;
    entry.sides = (left ? 1 : 0) + (right ? 2 : 0);
    entry.text = element->diagnosticInfo != nullptr ? element->diagnosticInfo->text : element->nameRecord->name;
    return entry;
}

// Cuts at a fixed x, and CutCoronal at a fixed y. Passing the same map and list again extends the
// entries already there, so the two kinds of cut need separate containers.
void Element::CutSagittal(Element* element, float x, SpanMap& map, SpanList& list) {
    Cut(element, x, true, map, list);
}

void Element::CutCoronal(Element* element, float y, SpanMap& map, SpanList& list) {
    Cut(element, y, false, map, list);
}
