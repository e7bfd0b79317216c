// Element::CollectModelHits: the structures whose models an extruded area or drill prism
// touches, with the sides of the body on which it touches them.
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <array>
#include <cmath>
#include <set>
#include <utility>

#include "atlas/Element.h"

namespace {

constexpr double FarDistance = 1000000.0;
constexpr size_t ReservedSegments = 1500;

using Corner = std::array<double, 3>;

// Adds the edge between two of the mesh's points once, whatever its direction and whichever of
// two coincident points it uses; zero-length and non-finite edges are left out.
class EdgeCollector {
  public:
    explicit EdgeCollector(vtkPolyData* polyData) : polyData_(polyData) { segments_.reserve(ReservedSegments); }

    void Add(vtkIdType first, vtkIdType second) {
        const vtkIdType count = polyData_->GetNumberOfPoints();
        if (first < 0 || second < 0 || first >= count || second >= count)
            return;
        Corner a;
        Corner b;
        polyData_->GetPoint(first, a.data());
        polyData_->GetPoint(second, b.data());
        const glm::dvec3 start(a[0], a[1], a[2]);
        const glm::dvec3 end(b[0], b[1], b[2]);
        const glm::dvec3 along = end - start;
        const double length = std::sqrt(along.x * along.x + along.y * along.y + along.z * along.z);
        // A zero-length edge has no direction to extend along.
        if (!(length > 0.0) || !std::isfinite(length))
            return;
        if (!seen_.insert(a < b ? std::pair{a, b} : std::pair{b, a}).second)
            return;
        const glm::dvec3 unit = along / length;
        SegmentRecord segment;
        segment.start = start;
        segment.end = end;
        segment.middle = (start + end) / 2.0;
        segment.farStart = start - unit * FarDistance;
        segment.farEnd = end + unit * FarDistance;
        segments_.push_back(segment);
    }

    std::vector<SegmentRecord> Take() { return std::move(segments_); }

  private:
    vtkPolyData* polyData_;
    std::set<std::pair<Corner, Corner>> seen_;
    std::vector<SegmentRecord> segments_;
};

} // namespace

std::vector<SegmentRecord> Element::EdgeSegments(vtkPolyData* polyData) {
    // The edges VTK's cells define, read straight from the cells: a filter for them would bring
    // VTK's extraction library (and its MPI) into the program's start. The iterators leave the
    // cell arrays' own traversal state alone.
    EdgeCollector edges(polyData);
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    auto polygons = vtk::TakeSmartPointer(polyData->GetPolys()->NewIterator());
    for (polygons->GoToFirstCell(); !polygons->IsDoneWithTraversal(); polygons->GoToNextCell()) {
        polygons->GetCurrentCell(count, ids);
        for (vtkIdType i = 0; i < count; ++i)
            edges.Add(ids[i], ids[(i + 1) % count]);
    }
    // A strip's edges are its outline: the first and last pair, and each point with the one after
    // next between them; the diagonals inside the strip are none.
    auto strips = vtk::TakeSmartPointer(polyData->GetStrips()->NewIterator());
    for (strips->GoToFirstCell(); !strips->IsDoneWithTraversal(); strips->GoToNextCell()) {
        strips->GetCurrentCell(count, ids);
        if (count < 2)
            continue;
        edges.Add(ids[0], ids[1]);
        for (vtkIdType i = 1; i + 1 < count; ++i)
            edges.Add(ids[i - 1], ids[i + 1]);
        edges.Add(ids[count - 2], ids[count - 1]);
    }
    return edges.Take();
}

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
