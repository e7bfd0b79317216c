/*
 * Converts primitives into VTK triangle cells: each one becomes its own poly data with points at z
 * 0, several are appended into one, and a triangle filter yields the result. The helper settles
 * the winding and drops incomplete triangles, so nothing after it needs to know a primitive's
 * kind.
 */
#include "render/TessPolyData.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

namespace {

vtkSmartPointer<vtkPolyData> PrimitiveToPolyData(const TessPrimitive& primitive) {
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (const auto& v : primitive.vertices)
        points->InsertNextPoint(v.x, v.y, 0.0);
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    const auto n = static_cast<vtkIdType>(primitive.vertices.size());
    auto add = [&cells](vtkIdType a, vtkIdType b, vtkIdType c) {
        const vtkIdType ids[3] = {a, b, c};
        cells->InsertNextCell(3, ids);
    };
    switch (primitive.kind) {
    case TessTriangles:
        // A rest of one or two vertices gives no cell: seven vertices give (0, 1, 2) and (3, 4,
        // 5), and vertex 6 stays an unused point.
        for (vtkIdType k = 0; k + 2 < n; k += 3)
            add(k, k + 1, k + 2);
        break;
    case TessTriangleStrip:
        // Every second triangle of a strip turns the other way round.
        for (vtkIdType k = 0; k + 2 < n; ++k)
            if (k % 2 == 0)
                add(k, k + 1, k + 2);
            else
                add(k + 1, k, k + 2);
        break;
    case TessTriangleFan:
    case TessPolygon:
        // Five vertices give (0, 1, 2), (0, 2, 3) and (0, 3, 4).
        for (vtkIdType k = 1; k + 1 < n; ++k)
            add(0, k, k + 1);
        break;
    default:
        break;
    }
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetPolys(cells);
    return polyData;
}

} // namespace

vtkSmartPointer<vtkPolyData> TessPrimitivesToPolyData(const std::vector<TessPrimitive>& primitives) {
    if (primitives.empty())
        return vtkSmartPointer<vtkPolyData>::New();
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    if (primitives.size() == 1) {
        triangles->SetInputData(PrimitiveToPolyData(primitives.front()));
    } else {
        auto append = vtkSmartPointer<vtkAppendPolyData>::New();
        for (const auto& primitive : primitives)
            append->AddInputData(PrimitiveToPolyData(primitive));
        append->Update();
        triangles->SetInputData(append->GetOutput());
    }
    triangles->Update();
    // The smart pointer takes its own reference before the filter, which owns the output, goes
    // away.
    vtkSmartPointer<vtkPolyData> result = triangles->GetOutput();
    return result;
}
