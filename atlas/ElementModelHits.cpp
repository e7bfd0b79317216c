// Element::CollectModelHits: the structures whose models an extruded area or drill prism
// touches, with the sides of the body on which it touches them.
#include <vtkCellArray.h>
#include <vtkExtractEdges.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>

#include "atlas/Element.h"

namespace {

constexpr double FarDistance = 1000000.0;
constexpr size_t ReservedSegments = 1500;

std::vector<SegmentRecord> EdgeSegments(vtkPolyData* polyData) {
    auto edges = vtkSmartPointer<vtkExtractEdges>::New();
    edges->SetInputData(polyData);
    edges->Update();
    vtkPolyData* output = edges->GetOutput();
    std::vector<SegmentRecord> segments;
    segments.reserve(ReservedSegments);
    vtkCellArray* lines = output->GetLines();
    lines->InitTraversal();
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    while (lines->GetNextCell(count, ids)) {
        if (count < 2)
            continue;
        double s[3];
        double e[3];
        output->GetPoint(ids[0], s);
        output->GetPoint(ids[1], e);
        SegmentRecord segment;
        segment.start = {s[0], s[1], s[2]};
        segment.end = {e[0], e[1], e[2]};
        const glm::dvec3 along = segment.end - segment.start;
        const double length = std::sqrt(along.x * along.x + along.y * along.y + along.z * along.z);
        // A zero-length edge has no direction to extend along.
        if (!(length > 0.0) || !std::isfinite(length))
            continue;
        const glm::dvec3 unit = along / length;
        segment.middle = (segment.start + segment.end) / 2.0;
        segment.farStart = segment.start - unit * FarDistance;
        segment.farEnd = segment.end + unit * FarDistance;
        segments.push_back(segment);
    }
    return segments;
}

} // namespace

void Element::CollectModelHits(vtkPolyData* polyData, std::vector<ReportEntry>& report) {
    if (polyData == nullptr || ModelElements().empty())
        return;
    const std::vector<SegmentRecord> segments = EdgeSegments(polyData);
    std::array<double, 6> box{1e299, 1e299, 1e299, -1e299, -1e299, -1e299};
    if (polyData->GetNumberOfPoints() > 0) {
        double bounds[6];
        polyData->GetBounds(bounds);
        for (size_t axis = 0; axis < 3; ++axis) {
            box[axis] = std::min(box[axis], bounds[2 * axis]);
            box[axis + 3] = std::max(box[axis + 3], bounds[2 * axis + 1]);
        }
    }
    for (Element* element : ModelElements()) {
        ReportEntry entry = TestSegments(box, element, segments);
        if (entry.sides != 0)
            report.push_back(std::move(entry));
    }
}
