// The area-of-interest and free-hand tools on the slices of a body area: finishing a drawn area
// as an outline, copying it to the neighbours, and collecting the structures it meets.
#include <vtkLinearExtrusionFilter.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include "atlas/AtlasViewState.h"
#include "atlas/BezierObject.h"
#include "atlas/BodyArea.h"
#include "atlas/BodyAreaSlice.h"
#include "atlas/DiagnosticInfo.h"
#include "atlas/Element.h"
#include "atlas/LogScope.h"
#include "atlas/ToolSignals.h"
#include "foundation/Log.h"
#include "render/DrawSettings.h"

namespace {

// Room the report lists reserve before a collection.
constexpr size_t ReportReserve = 8192;
// Tool outlines hang on the slice directly and stay out of its groups; sent through AddObject,
// this layer would stretch a shorter group list to 1000 entries.
constexpr int32_t ToolLayer = 999;

// A related structure gets no overlap test of its own: it takes the sides of the structure that
// named it. Without a diagnostic record its text is the structure name, so a null element still
// gives a usable entry.
ReportEntry RelatedEntry(int32_t id, Element* element, int32_t sides) {
    ReportEntry entry;
    entry.id = id;
    entry.element = element;
    entry.diagnosticInfo = element != nullptr ? element->diagnosticInfo : nullptr;
    entry.sides = sides;
    entry.text = entry.diagnosticInfo != nullptr ? entry.diagnosticInfo->text : Element::GetStructureName(id);
    return entry;
}

} // namespace

// The outline comes back without points; the caller appends control points and calls Build. It
// only points to the element, which therefore has to outlive it.
BezierObject* MakeToolOutline(BodyAreaSlice& slice, Element& element, const ColorRGBA* color) {
    BezierObject* outline = CreateBezierObject();
    outline->name = "New Object";
    outline->structureId = 0;
    outline->areaNumber = slice.areaNumber;
    outline->sliceNumber = slice.sliceNumber;
    const double thickness = slice.owner != nullptr ? slice.owner->thickness : 1.0;
    const double bodyDepth = slice.owner != nullptr ? slice.owner->ScaleZ : 1.0;
    // Slice 12 at thickness 0.5 has depth 6; in a body of ScaleZ 60 the relative depth is 0.1. A
    // ScaleZ of zero gives 0 and no division.
    outline->depth = slice.sliceNumber * thickness;
    outline->relativeDepth = bodyDepth != 0.0 ? outline->depth / bodyDepth : 0.0;
    outline->layer = ToolLayer;
    outline->element = &element;
    element.layer = ToolLayer;
    element.shownLeft = element.shownRight = true;
    if (color != nullptr)
        element.color = *color;
    ++VisibilityCounter;
    return outline;
}

ReportEntry OverlapEntry(BezierObject& object, BezierObject& tool) {
    // The order of the test below matters: Lookup may attach the record, so the element's
    // diagnosticInfo is read after it. Comparing the found element with the entry's own keeps a
    // record of another element out.
    ReportEntry entry = object.Overlap(tool);
    // The element may predate the diagnostic tables: the look-up attaches its record.
    if (entry.sides != 0 && entry.element != nullptr && entry.diagnosticInfo == nullptr &&
        Element::Lookup(entry.id, false) == entry.element && entry.element->diagnosticInfo != nullptr) {
        entry.diagnosticInfo = entry.element->diagnosticInfo;
        entry.text = entry.diagnosticInfo->text;
    }
    return entry;
}

void ExtrudeToolPrism(vtkPolyData* outline, double thickness, double depth, vtkPolyData* into) {
    auto extrusion = vtkSmartPointer<vtkLinearExtrusionFilter>::New();
    extrusion->SetInputData(outline);
    extrusion->SetExtrusionTypeToVectorExtrusion();
    extrusion->SetVector(0.0, 0.0, 1.0);
    extrusion->SetScaleFactor(thickness);
    auto shift = vtkSmartPointer<vtkTransform>::New();
    // The extrusion runs from the mesh upwards, so half the thickness is taken off: a mesh at z 0
    // with depth 6 and thickness 0.5 ends up between 5.75 and 6.25.
    shift->Translate(0.0, 0.0, depth - thickness / 2.0);
    auto placed = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    placed->SetInputConnection(extrusion->GetOutputPort());
    placed->SetTransform(shift);
    // VTK filters run on demand; without this call the output copied below would be empty.
    placed->Update();
    // A shallow copy shares the reference-counted arrays, so the result stays valid when the
    // filters are released on return.
    into->ShallowCopy(placed->GetOutput());
}

void CollectPrismModelHits(BezierObject& outline, double thickness, std::vector<ReportEntry>& report,
                           const char* failure) {
    try {
        vtkPolyData* polyData = outline.GetPolyData();
        // Fewer than three points enclose no area, so the outline adds nothing and nothing is
        // logged.
        if (polyData == nullptr || polyData->GetNumberOfPoints() <= 2)
            return;
        auto prism = vtkSmartPointer<vtkPolyData>::New();
        ExtrudeToolPrism(polyData, thickness, outline.depth, prism);
        Element::CollectModelHits(prism, report);
    } catch (...) {
        // The exception stops here, so the outline hits collected earlier remain in the report.
        Log(failure);
    }
}

// A fresh object drops all points of the old drawing. Without settings it keeps the colour
// DrawMode starts with.
void BodyAreaSlice::ResetAreaDrawing() {
    areaDrawing = std::make_unique<DrawMode>();
    if (const DrawSettings* settings = SharedDrawSettings.get())
        areaDrawing->color = settings->DrawColor;
}

void BodyAreaSlice::FinalizeDrawnElement() {
    if (areaDrawing == nullptr) {
        Log("NewElement == NULL");
        return;
    }
    if (owner == nullptr) {
        Log("Parent == NULL");
        return;
    }
    if (areaElement == nullptr) {
        Log("AreaOfInterestLookup == NULL");
        return;
    }
    LogScope scope("FinalizeDrawnElement");
    // The points are copied out first, because ResetAreaDrawing below replaces the drawing they
    // come from.
    const std::vector<glm::vec2> points = areaDrawing->GetCurrentPiecePoints();
    DeleteBezierObject(areaOutline);
    // No colour is passed, so the outline keeps the one areaElement already has.
    areaOutline = MakeToolOutline(*this, *areaElement, nullptr);
    for (const glm::vec2& point : points)
        areaOutline->controlPoints.Append(point);
    // On failure the return comes before ResetAreaDrawing, so the drawn points are kept and the
    // stroke can go on.
    if (!areaOutline->Build()) {
        try {
            DeleteBezierObject(areaOutline);
        } catch (...) {
            Log("Something broke in KAR destruction!");
        }
        return;
    }
    areaOutline->UpdateBounds();
    ResetAreaDrawing();
    const DrawSettings* settings = SharedDrawSettings.get();
    if (!areaOutline->outline.empty() && settings != nullptr && settings->AreaOfInterestTriple)
        owner->CopyAreaToNeighbours(this, areaOutline);
    // The first call gives the signal and the second raises it. With copies made to two
    // neighbours, listeners are called three times for one finished area.
    AreasOfInterestChanged()();
}

// Only appends, since the slices share one report list; CollectAreaOfInterestStructures clears it
// before the first slice. Duplicates are kept, so a structure met on several slices appears
// several times.
void BodyAreaSlice::CollectAreaStructures() {
    if (areaOutline == nullptr)
        return;
    std::vector<ReportEntry>& report = AreaReportList();
    for (BezierObject* object : objects) {
        if (object == nullptr)
            continue;
        ReportEntry entry = OverlapEntry(*object, *areaOutline);
        if (entry.sides == 0)
            continue;
        // Related structures go in ahead of the structure that names them. They must be read
        // before the move below, which empties the entry.
        if (entry.diagnosticInfo != nullptr && entry.diagnosticInfo->relatedStructures != nullptr)
            for (int32_t id : entry.diagnosticInfo->relatedStructures->ids)
                report.push_back(RelatedEntry(id, Element::Lookup(id, true), entry.sides));
        report.push_back(std::move(entry));
    }
    bool withModels = false;
    {
        // The lock covers just this look at the list and is released before the slower mesh work,
        // which is skipped when there are no models.
        ScopedLock lock(ElementLock());
        withModels = !ModelElements().empty();
    }
    if (withModels)
        CollectPrismModelHits(*areaOutline, owner != nullptr ? owner->thickness : 1.0, report,
                              "Something broke in KAR tool!");
}

// The colour is set on the element even when the slice has no outline yet, because
// FinalizeDrawnElement takes the next outline's colour from there. An unfinished drawing changes
// colour at once.
void BodyArea::SetAreaOfInterestColor(const ColorRGBA& color) {
    for (BodyAreaSlice* slice : slices) {
        if (slice->areaElement != nullptr)
            slice->areaElement->color = color;
        if (slice->areaDrawing != nullptr)
            slice->areaDrawing->color = color;
        if (slice->areaOutline != nullptr && slice->areaOutline->element != nullptr)
            slice->areaOutline->element->color = slice->areaOutline->element->defaultColor = color;
    }
}

void BodyArea::SetDrawColor(const ColorRGBA& color) {
    for (BodyAreaSlice* slice : slices)
        slice->drawing.color = color;
}

// Clears the free-hand drawing of the current slice only; the other slices keep theirs.
void BodyArea::ResetDrawn() {
    LogScope scope("Reset Draw");
    if (BodyAreaSlice* slice = GetCurrentSlice())
        slice->drawing.Clear();
}

// The result is the shared list itself, so the next collection overwrites it; a caller that needs
// it longer must copy it.
std::vector<ReportEntry>& BodyArea::CollectAreaOfInterestStructures() {
    std::vector<ReportEntry>& report = AreaReportList();
    report.clear();
    report.reserve(ReportReserve);
    for (BodyAreaSlice* slice : slices)
        slice->CollectAreaStructures();
    return report;
}

// Gives positions in the slice list, not slice numbers. An outline with fewer than three points
// has no area and is left out.
void BodyArea::GetAreaSliceIndexes(std::vector<int32_t>& indexes) const {
    indexes.clear();
    for (size_t i = 0; i < slices.size(); ++i)
        if (slices[i]->areaOutline != nullptr && slices[i]->areaOutline->outline.size() >= 3)
            indexes.push_back(int32_t(i));
}

// The signal is raised once after the loop, and also when no slice had an outline.
void BodyArea::ClearAreasOfInterest() {
    for (BodyAreaSlice* slice : slices)
        DeleteBezierObject(slice->areaOutline);
    AreasOfInterestChanged()();
}

void BodyArea::CopyAreaToNeighbours(BodyAreaSlice* slice, BezierObject* outline) {
    if (slice == nullptr || outline == nullptr)
        return;
    const int32_t index = GetSliceIndex(slice->sliceNumber);
    if (index < 0)
        return;
    // Neighbours are taken by position in the list, so at index 0 the candidate -1 is skipped and
    // only slice 1 gets a copy.
    for (const int32_t neighbour : {index - 1, index + 1}) {
        if (neighbour < 0 || size_t(neighbour) >= slices.size())
            continue;
        BodyAreaSlice* target = slices[size_t(neighbour)];
        if (target == slice)
            continue;
        // An area already drawn on the neighbour is replaced by the copy.
        DeleteBezierObject(target->areaOutline);
        target->areaOutline = CreateBezierObject();
        CopyBezierObject(*target->areaOutline, *outline);
        // The copy outlives the source slice's element when that slice goes first: it takes its
        // own slice's area element, set up like the source's.
        if (target->areaElement != nullptr && outline->element != nullptr) {
            Element& element = *target->areaElement;
            element.layer = outline->element->layer;
            element.shownLeft = outline->element->shownLeft;
            element.shownRight = outline->element->shownRight;
            element.color = outline->element->color;
            element.defaultColor = outline->element->defaultColor;
            target->areaOutline->element = &element;
        }
        AreasOfInterestChanged()();
    }
}
