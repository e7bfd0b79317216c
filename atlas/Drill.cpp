// The drill tool: a marker or a probe in the body area's drill objects and the drill outline
// it leaves on every slice it reaches, and the structures those outlines meet.
#include "atlas/Drill.h"

#include <GL/glew.h>

#include <glm/geometric.hpp>

#include <utility>

#include "atlas/AtlasViewState.h"
#include "atlas/BezierObject.h"
#include "atlas/BodyArea.h"
#include "atlas/BodyAreaSlice.h"
#include "atlas/DiagnosticInfo.h"
#include "atlas/Element.h"
#include "atlas/ToolSignals.h"
#include "foundation/Log.h"
#include "render/DrawSettings.h"

namespace {

constexpr size_t ReportReserve = 8192;
constexpr ColorRGBA DrillOutlineColor{0, 255, 0, 255};

Rgba ToRgba(const ColorRGBA& color) {
    return Rgba{color.red, color.green, color.blue, color.alpha};
}

// The slice's lower face, centre and upper face: where the 3-D pass places slice n.
struct SlicePlanes {
    glm::dvec3 points[3];
    glm::dvec3 normals[3];
};

SlicePlanes PlanesOf(const BodyAreaSlice& slice) {
    const double thickness = slice.owner != nullptr ? slice.owner->thickness : 1.0;
    // Slice 3 with a thickness of 2 has its centre at 6 and its faces at 5 and 7. A slice without
    // an owner counts as 1 thick.
    const double centre = slice.sliceNumber * thickness;
    SlicePlanes planes;
    planes.points[0] = glm::dvec3(0.0, 0.0, centre - thickness / 2.0);
    planes.normals[0] = glm::dvec3(0.0, 0.0, 1.0);
    planes.points[1] = glm::dvec3(0.0, 0.0, centre);
    planes.normals[1] = glm::dvec3(0.0, 0.0, 1.0);
    planes.points[2] = glm::dvec3(0.0, 0.0, centre + thickness / 2.0);
    // Points down, so that the normals of both faces point into the slice.
    planes.normals[2] = glm::dvec3(0.0, 0.0, -1.0);
    return planes;
}

} // namespace

Probe::Probe(const glm::dvec3& from, const glm::dvec3& to, double probeRadius, const Rgba& color)
    : start(from), end(to), radius(probeRadius) {
    const glm::dvec3 along = start - end;
    const double length = glm::length(along);
    // The direction runs from end to start. When both points coincide there is no direction to
    // normalise, and the z axis stands in to avoid dividing by zero.
    const glm::dvec3 u = length > 0.0 ? along / length : glm::dvec3(0.0, 0.0, 1.0);
    tube = std::make_shared<Tube>(color, start, end, radius);
    // The second point lies one radius beyond the tube's end. With start z 10, end z 0 and radius
    // 2, the caps are given z -2 here and z 12 below.
    endCap = std::make_shared<Hemisphere>(end, end - u * radius, color, radius);
    startCap = std::make_shared<Hemisphere>(start, start + u * radius, color, radius);
}

void Probe::Draw2D() {
    tube->Draw2D();
    endCap->Draw2D();
    startCap->Draw2D();
}

void Probe::Draw3D() {
    tube->Draw3D();
    endCap->Draw3D();
    startCap->Draw3D();
}

// Cuts the tube and both caps separately and joins the points as they come, without sorting them
// or removing duplicates.
std::shared_ptr<Contour> Probe::Cut(const glm::dvec3& planePoint, const glm::dvec3& planeNormal) const {
    const auto tubeCut = IntersectContourWithPlane(*tube->contour, planePoint, planeNormal);
    const auto startCut = IntersectContourWithPlane(*startCap->contour, planePoint, planeNormal);
    const auto endCut = IntersectContourWithPlane(*endCap->contour, planePoint, planeNormal);
    return MergeContours(tubeCut.get(), startCut.get(), endCut.get());
}

// Null parts are skipped and the result is never null, only empty, which is why callers read its
// points without a check.
std::shared_ptr<Contour> MergeContours(const Contour* a, const Contour* b, const Contour* c) {
    auto merged = std::make_shared<Contour>(GL_TRIANGLE_FAN);
    size_t total = 0;
    for (const Contour* part : {a, b, c})
        total += part != nullptr ? part->points.size() : 0;
    merged->points.reserve(total);
    for (const Contour* part : {a, b, c})
        if (part != nullptr)
            merged->points.insert(merged->points.end(), part->points.begin(), part->points.end());
    merged->UpdateBounds();
    return merged;
}

void BodyAreaSlice::SetDrillOutline(const ColorRGBA& color, const std::vector<glm::dvec3>& points) {
    // The old outline goes first, so a cut without points leaves the slice with no outline instead
    // of a stale one.
    DeleteBezierObject(drillOutline);
    if (points.empty() || drillElement == nullptr)
        return;
    drillOutline = MakeToolOutline(*this, *drillElement, &color);
    // Dropping z lays the cuts of all three planes over each other in the slice's own 2-D plane.
    for (const glm::dvec3& point : points)
        drillOutline->controlPoints.Append(glm::vec2(float(point.x), float(point.y)));
    // An outline that cannot be built is deleted again below, so the slice does not keep one that
    // is unfinished.
    if (drillOutline->Build()) {
        drillOutline->UpdateBounds();
        DrillChanged()();
        return;
    }
    try {
        DeleteBezierObject(drillOutline);
    } catch (...) {
        Log("Something broke in Drill destruction!");
    }
}

// Cuts at both faces as well as the centre, so that a slanting probe's outline takes in where it
// enters and leaves the slice, not just where it crosses the middle.
void BodyAreaSlice::CutProbe(const Probe* probe) {
    if (probe == nullptr)
        return;
    const SlicePlanes planes = PlanesOf(*this);
    const auto lower = probe->Cut(planes.points[0], planes.normals[0]);
    const auto centre = probe->Cut(planes.points[1], planes.normals[1]);
    const auto upper = probe->Cut(planes.points[2], planes.normals[2]);
    SetDrillOutline(DrillOutlineColor, MergeContours(lower.get(), centre.get(), upper.get())->points);
    // SetDrillOutline signals only after a successful build; this call also covers the case where
    // the old outline was merely removed.
    DrillChanged()();
}

void BodyAreaSlice::CutMarker(const Sphere* marker) {
    if (marker == nullptr || marker->contour == nullptr)
        return;
    const SlicePlanes planes = PlanesOf(*this);
    std::shared_ptr<Contour> cuts[3];
    for (int i = 0; i < 3; ++i)
        cuts[i] = IntersectContourWithPlane(*marker->contour, planes.points[i], planes.normals[i]);
    // A marker's outline takes the sphere's own colour, while a probe's outline has the fixed
    // DrillOutlineColor.
    const ColorRGBA color{marker->shapeColor[0], marker->shapeColor[1], marker->shapeColor[2], marker->shapeColor[3]};
    SetDrillOutline(color, MergeContours(cuts[0].get(), cuts[1].get(), cuts[2].get())->points);
    DrillChanged()();
}

void BodyAreaSlice::CollectDrillStructures() {
    if (drillOutline == nullptr)
        return;
    std::vector<ReportEntry>& report = DrillReportList();
    bool withModels = false;
    {
        // The lock is held only for this test and is released before the model hits are collected.
        ScopedLock lock(ElementLock());
        withModels = !ModelElements().empty();
    }
    if (withModels)
        CollectPrismModelHits(*drillOutline, owner != nullptr ? owner->thickness : 1.0, report,
                              "Something broke in Drill Tool!");
    for (BezierObject* object : objects) {
        if (object == nullptr)
            continue;
        ReportEntry entry = OverlapEntry(*object, *drillOutline);
        if (entry.sides == 0)
            continue;
        // Each related structure found gets its own entry ahead of the object that names it. If
        // the list holds ids 12 and 15 and the atlas lacks 15, two entries are added: 12 and then
        // the object itself.
        if (entry.diagnosticInfo != nullptr && entry.diagnosticInfo->relatedStructures != nullptr) {
            for (int32_t id : entry.diagnosticInfo->relatedStructures->ids) {
                // The drill report names only structures the atlas already has.
                Element* element = Element::Lookup(id, false);
                if (element == nullptr)
                    continue;
                ReportEntry related;
                related.id = id;
                related.element = element;
                related.diagnosticInfo = element->diagnosticInfo;
                // Related structures are not tested against the outline themselves; they take over
                // the sides of the object that was hit.
                related.sides = entry.sides;
                related.text =
                    related.diagnosticInfo != nullptr ? related.diagnosticInfo->text : Element::GetStructureName(id);
                report.push_back(std::move(related));
            }
        }
        // Moved last, because the loop above still reads the entry.
        report.push_back(std::move(entry));
    }
}

void BodyArea::SetDrillEndpoint(float radius, const ColorRGBA& color, const glm::dvec3& point) {
    {
        // The lock covers only the changes to drillObjects. The slices are cut in between from the
        // local marker, which joins the list once they are done.
        ScopedLock guard(lock);
        drillObjects.clear();
    }
    const glm::dvec3 body = ToBodyCoordinates(point.x, point.y, point.z);
    const auto marker = std::make_shared<Sphere>(body, ToRgba(color), radius);
    for (BodyAreaSlice* slice : slices)
        slice->CutMarker(marker.get());
    ScopedLock guard(lock);
    drillObjects.push_back(marker);
}

void BodyArea::BuildDrill(float radius, const glm::dvec3& origin, const glm::dvec3& destination) {
    {
        ScopedLock guard(lock);
        drillObjects.clear();
    }
    glm::dvec3 low = origin;
    glm::dvec3 high = destination;
    // Ordering the ends by z before the conversion makes the probe the same whichever end the
    // caller names first.
    if (low.z > high.z)
        std::swap(low, high);
    const glm::dvec3 start = ToBodyCoordinates(low.x, low.y, low.z);
    const glm::dvec3 end = ToBodyCoordinates(high.x, high.y, high.z);
    const DrawSettings* settings = SharedDrawSettings.get();
    // Without shared settings the colour is the default of a fresh DrawSettings. It colours the
    // probe, not the outlines on the slices.
    const ColorRGBA color = settings != nullptr ? settings->DrillColor : DrawSettings{}.DrillColor;
    const auto probe = std::make_shared<Probe>(start, end, radius, ToRgba(color));
    for (BodyAreaSlice* slice : slices)
        slice->CutProbe(probe.get());
    {
        ScopedLock guard(lock);
        drillObjects.push_back(probe);
    }
    DrillChanged()();
}

void BodyArea::ClearDrill() {
    {
        ScopedLock guard(lock);
        drillObjects.clear();
    }
    for (BodyAreaSlice* slice : slices) {
        DeleteBezierObject(slice->drillOutline);
        DrillChanged()();
    }
    DrillChanged()();
}

// Returns the shared report list, not a copy, and the next call empties it. Entries are gathered
// slice by slice without merging, so a structure hit on three slices appears at least three times.
std::vector<ReportEntry>& BodyArea::CollectDrillIntersections() {
    std::vector<ReportEntry>& report = DrillReportList();
    report.clear();
    report.reserve(ReportReserve);
    for (BodyAreaSlice* slice : slices)
        slice->CollectDrillStructures();
    return report;
}
