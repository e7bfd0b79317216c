// The atlas frame benchmark's peer: the scene the atlas view's 3-D frame shows, drawn by VTK with
// its depth peeling at 800 x 600: the sample head and neck's model meshes (the ellipsoids of area
// 1), every slice's outlines (filled areas filled, every outline drawn as a line) at the
// structures' opacity, and the sample scan by VTK's GPU ray caster at the scan's opacity. The
// scene file the benchmark writes gives the opacities, the number of peels (the atlas's dual
// peeling passes, each peeling a front and a back layer as VTK's dual peels do) and the camera:
// the projection and the model-view matrices of the meshes, of slice 0's outlines and of the
// scan. Prints "<median> <p90>" in ms. Options after the scene file: "--meshes-only" draws the
// meshes alone (the comparison this benchmark first made); "--picture PATH" writes the last
// frame there as a binary PPM.
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkColorTransferFunction.h>
#include <vtkImageImport.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkOpenGLGPUVolumeRayCastMapper.h>
#include <vtkPiecewiseFunction.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkUnsignedCharArray.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AtlasFrameScene.h"
#include "PpmPicture.h"
#include "RaycastPhantom.h"
#include "render/BasicVolumeTexture.h"
#include "tools/atlasgen/SampleScans.h"
#include "tools/atlasgen/SampleShapes.h"

namespace {

constexpr int32_t Area = 1;
constexpr int32_t Width = 800;
constexpr int32_t Height = 600;

using Scene = bench::AtlasFrameScene;

vtkSmartPointer<vtkMatrix4x4> Matrix(const std::array<double, 16>& columnMajor, double zShift = 0.0) {
    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            matrix->SetElement(row, column, columnMajor[size_t(column * 4 + row)]);
    // Post-multiplied by a translation along z.
    for (int row = 0; row < 4; ++row)
        matrix->SetElement(row, 3, matrix->GetElement(row, 3) + matrix->GetElement(row, 2) * zShift);
    return matrix;
}

void AddMeshes(vtkRenderer& renderer, const Scene& scene) {
    for (const sample_atlas::Ellipsoid& ellipsoid : sample_atlas::SampleEllipsoids(Area)) {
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
        actor->GetProperty()->SetOpacity(scene.opacity);
        actor->SetUserMatrix(Matrix(scene.meshes));
        renderer.AddActor(actor);
    }
}

// One actor per slice: its filled areas as coloured triangles, every outline as a black line.
void AddSlices(vtkRenderer& renderer, const Scene& scene) {
    const sample_atlas::SampleArea* area = sample_atlas::FindSampleArea(Area);
    for (int32_t slice = area->sliceStart; slice <= area->sliceEnd; ++slice) {
        vtkNew<vtkPoints> points;
        vtkNew<vtkCellArray> polygons;
        vtkNew<vtkCellArray> lines;
        vtkNew<vtkUnsignedCharArray> colours;
        colours->SetNumberOfComponents(3);
        std::vector<std::array<unsigned char, 3>> polygonColours;
        for (const sample_atlas::SliceOutline& outline : sample_atlas::SampleSliceOutlines(*area, slice)) {
            const auto shade = static_cast<unsigned char>(64 + (outline.structureId * 37) % 192);
            if (outline.kind == 0)
                for (const auto& triangle : outline.triangles) {
                    vtkIdType ids[3];
                    for (size_t i = 0; i < 3; ++i)
                        ids[i] = points->InsertNextPoint(triangle[i].x, triangle[i].y, 0.0);
                    polygons->InsertNextCell(3, ids);
                    polygonColours.push_back({shade, static_cast<unsigned char>(255 - shade), 128});
                }
            if (outline.points.size() < 2)
                continue;
            std::vector<vtkIdType> ids;
            for (const auto& p : outline.points)
                ids.push_back(points->InsertNextPoint(p.x, p.y, 0.0));
            if (outline.kind != 3)
                ids.push_back(ids.front());
            lines->InsertNextCell(vtkIdType(ids.size()), ids.data());
        }
        // Cell data runs over the lines first, then the polygons.
        for (vtkIdType i = 0; i < lines->GetNumberOfCells(); ++i)
            colours->InsertNextTypedTuple(std::array<unsigned char, 3>{0, 0, 0}.data());
        for (const auto& colour : polygonColours)
            colours->InsertNextTypedTuple(colour.data());
        vtkNew<vtkPolyData> polyData;
        polyData->SetPoints(points);
        polyData->SetLines(lines);
        polyData->SetPolys(polygons);
        polyData->GetCellData()->SetScalars(colours);
        vtkNew<vtkPolyDataMapper> mapper;
        mapper->SetInputData(polyData);
        mapper->SetColorModeToDirectScalars();
        vtkNew<vtkActor> actor;
        actor->SetMapper(mapper);
        actor->GetProperty()->SetOpacity(scene.opacity);
        actor->GetProperty()->SetLineWidth(1.5f);
        actor->SetUserMatrix(Matrix(scene.slices, slice * scene.thickness));
        renderer.AddActor(actor);
    }
}

// The scan at the slices' depths; grey, a constant opacity per sample wherever there is tissue.
void AddScan(vtkRenderer& renderer, const Scene& scene, std::vector<float>& voxels) {
    const sample_atlas::SampleArea* area = sample_atlas::FindSampleArea(Area);
    const std::shared_ptr<BasicVolumeTexture> scan = sample_atlas::MakeSampleScan(*area);
    voxels = scan->voxels;
    vtkNew<vtkImageImport> import;
    import->SetImportVoidPointer(voxels.data());
    import->SetDataScalarTypeToFloat();
    import->SetNumberOfScalarComponents(1);
    import->SetWholeExtent(0, scan->width - 1, 0, scan->height - 1, 0, scan->depth - 1);
    import->SetDataExtentToWholeExtent();
    import->SetDataSpacing(scan->spacing.x, scan->spacing.y, scan->spacing.z);
    import->SetDataOrigin(scan->spacing.x / 2, scan->spacing.y / 2, scan->spacing.z / 2);
    import->Update();
    vtkNew<vtkOpenGLGPUVolumeRayCastMapper> mapper;
    mapper->SetInputConnection(import->GetOutputPort());
    mapper->SetAutoAdjustSampleDistances(0);
    // The atlas draws the scan as view-aligned slices 2 apart.
    constexpr double SampleDistance = 2.0;
    mapper->SetSampleDistance(float(SampleDistance));
    vtkNew<vtkColorTransferFunction> colour;
    colour->AddRGBPoint(0.0, 0.0, 0.0, 0.0);
    colour->AddRGBPoint(1.0, 1.0, 1.0, 1.0);
    vtkNew<vtkPiecewiseFunction> opacity;
    opacity->AddPoint(0.0, 0.0);
    opacity->AddPoint(0.01, scene.scanOpacity * 0.5);
    opacity->AddPoint(1.0, scene.scanOpacity * 0.5);
    vtkNew<vtkVolumeProperty> property;
    property->SetColor(colour);
    property->SetScalarOpacity(opacity);
    property->SetScalarOpacityUnitDistance(SampleDistance);
    property->SetInterpolationTypeToLinear();
    vtkNew<vtkVolume> volume;
    volume->SetMapper(mapper);
    volume->SetProperty(property);
    volume->SetUserMatrix(Matrix(scene.scan));
    renderer.AddVolume(volume);
}

} // namespace

int main(int argc, char** argv) {
    Scene scene;
    if (argc < 2 || !bench::ReadAtlasFrameScene(argv[1], scene)) {
        std::fprintf(stderr, "atlas_frame_vtk_peer: no scene file\n");
        return 1;
    }
    bool meshesOnly = false;
    const char* picture = nullptr;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--meshes-only")
            meshesOnly = true;
        else if (std::string(argv[i]) == "--picture" && i + 1 < argc)
            picture = argv[++i];
    }
    vtkNew<vtkRenderer> renderer;
    AddMeshes(*renderer, scene);
    std::vector<float> voxels;
    if (!meshesOnly) {
        AddSlices(*renderer, scene);
        AddScan(*renderer, scene, voxels);
    }
    renderer->SetUseDepthPeeling(1);
    // VTK reads 0 as no limit.
    renderer->SetMaximumNumberOfPeels(std::max(1, scene.peels));
    renderer->SetOcclusionRatio(1.0 / 200.0);
    // The atlas's camera: its model-view matrices are on the actors, so VTK's own view is the
    // identity (the eye at the origin looking down -z) and its projection the atlas's.
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetPosition(0.0, 0.0, 0.0);
    camera->SetFocalPoint(0.0, 0.0, -1.0);
    camera->SetViewUp(0.0, 1.0, 0.0);
    camera->SetExplicitProjectionTransformMatrix(Matrix(scene.projection));
    camera->SetUseExplicitProjectionTransformMatrix(true);
    vtkNew<vtkRenderWindow> window;
    window->SetSize(Width, Height);
    window->SetAlphaBitPlanes(1);
    window->SetMultiSamples(0);
    window->AddRenderer(renderer);
    window->SetOffScreenRendering(0);
    std::vector<double> times;
    for (int frame = 0; frame < 55; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        window->Render();
        window->WaitForCompletion();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (frame >= 5)
            times.push_back(ms);
    }
    if (picture != nullptr) {
        unsigned char* pixels = window->GetPixelData(0, 0, Width - 1, Height - 1, 1);
        testing_support::WritePpm(picture, Width, Height, [&](int32_t x, int32_t y) {
            const unsigned char* pixel = pixels + (size_t(Height - 1 - y) * Width + size_t(x)) * 3;
            return std::array<unsigned char, 3>{pixel[0], pixel[1], pixel[2]};
        });
        delete[] pixels;
    }
    const raycast_phantom::FrameTimes result = raycast_phantom::Summarise(times);
    std::printf("%.3f %.3f\n", result.median, result.p90);
    return 0;
}
