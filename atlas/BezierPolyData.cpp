// The mesh of a Bezier object: the only file of the object that uses VTK.
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "atlas/BezierObject.h"
#include "render/TessPolyData.h"

void BezierObject::ReleaseMesh(vtkPolyData* mesh) {
    if (mesh != nullptr)
        mesh->Delete();
}

// Prefers the stored triangles and falls back to the fill primitives. Once built, the mesh is
// returned as it is, so later changes to either source do not reach it.
vtkPolyData* BezierObject::GetPolyData() {
    if (mesh_ != nullptr)
        return mesh_;
    vtkSmartPointer<vtkPolyData> polyData;
    if (!triangles.empty()) {
        auto points = vtkSmartPointer<vtkPoints>::New();
        auto cells = vtkSmartPointer<vtkCellArray>::New();
        vtkIdType next = 0;
        for (const auto& triangle : triangles) {
            // Corners are not shared: each triangle adds three points of its own, so the second
            // one uses ids 3, 4 and 5.
            vtkIdType ids[3];
            for (int i = 0; i < 3; ++i) {
                points->InsertNextPoint(triangle[size_t(i)].x, triangle[size_t(i)].y, 0.0);
                ids[i] = next++;
            }
            cells->InsertNextCell(3, ids);
        }
        polyData = vtkSmartPointer<vtkPolyData>::New();
        polyData->SetPoints(points);
        polyData->SetPolys(cells);
    } else {
        int32_t triangleTotal = 0;
        for (const TessPrimitive& primitive : fillPrimitives)
            triangleTotal += primitive.TriangleCount();
        if (triangleTotal > 0)
            polyData = TessPrimitivesToPolyData(fillPrimitives);
    }
    if (polyData == nullptr)
        return nullptr;
    mesh_ = polyData;
    // Takes a reference for the cache, which keeps the mesh alive when the smart pointer goes;
    // ReleaseMesh gives it back.
    mesh_->Register(nullptr);
    return mesh_;
}
