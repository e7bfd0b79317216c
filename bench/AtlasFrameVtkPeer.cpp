// The atlas frame benchmark's peer: the sample head and neck's model meshes (the ellipsoids of
// area 1) in a vtkRenderer with depth peeling at 800 x 600 and the given opacity. Prints
// "<median> <p90>" in ms.
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "RaycastPhantom.h"
#include "tools/atlasgen/SampleShapes.h"

int main(int argc, char** argv) {
    const double opacity = argc > 1 ? std::atof(argv[1]) : 0.75;
    vtkNew<vtkRenderer> renderer;
    for (const sample_atlas::Ellipsoid& ellipsoid : sample_atlas::SampleEllipsoids(1)) {
        const sample_atlas::TriangleMesh mesh = sample_atlas::EllipsoidMesh(ellipsoid);
        vtkNew<vtkPoints> points;
        for (const auto& p : mesh.points)
            points->InsertNextPoint(p[0], p[1], p[2]);
        vtkNew<vtkCellArray> triangles;
        for (const auto& t : mesh.triangles) {
            const vtkIdType ids[3] = {t[0], t[1], t[2]};
            triangles->InsertNextCell(3, ids);
        }
        vtkNew<vtkPolyData> polyData;
        polyData->SetPoints(points);
        polyData->SetPolys(triangles);
        vtkNew<vtkPolyDataMapper> mapper;
        mapper->SetInputData(polyData);
        vtkNew<vtkActor> actor;
        actor->SetMapper(mapper);
        actor->GetProperty()->SetOpacity(opacity);
        renderer->AddActor(actor);
    }
    renderer->SetUseDepthPeeling(1);
    renderer->SetMaximumNumberOfPeels(12);
    renderer->SetOcclusionRatio(1.0 / 200.0);
    vtkNew<vtkRenderWindow> window;
    window->SetSize(800, 600);
    window->SetAlphaBitPlanes(1);
    window->SetMultiSamples(0);
    window->AddRenderer(renderer);
    window->SetOffScreenRendering(0);
    renderer->ResetCamera();
    std::vector<double> times;
    for (int frame = 0; frame < 55; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        window->Render();
        window->WaitForCompletion();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (frame >= 5)
            times.push_back(ms);
    }
    const raycast_phantom::FrameTimes result = raycast_phantom::Summarise(times);
    std::printf("%.3f %.3f\n", result.median, result.p90);
    return 0;
}
