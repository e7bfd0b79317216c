// The ray-cast benchmark's peer: the same phantom, camera, grey ramp and shading rendered by
// VTK's GPU ray-cast mapper in a 512 x 512 render window. Prints "<median> <p90>" in ms.
#include <GL/gl.h>

#include <vtkCamera.h>
#include <vtkColorTransferFunction.h>
#include <vtkImageImport.h>
#include <vtkNew.h>
#include <vtkOpenGLGPUVolumeRayCastMapper.h>
#include <vtkPiecewiseFunction.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkVolume.h>
#include <vtkVolumeProperty.h>

#include <chrono>
#include <cstdio>

#include "RaycastPhantom.h"

using namespace raycast_phantom;

// Renders the shared phantom off screen, times the frames and prints one line that the parent
// benchmark parses, so nothing else may go to standard output. Voxels pass from the vector through
// the importer and mapper to the volume, which the renderer draws with the camera set here. A
// frame that is nearly empty ends in a non-zero exit code, which makes the parent discard the
// result.
int main() {
    // The importer is given this buffer's address, so the vector must stay alive and keep its size
    // while the pipeline uses it.
    std::vector<float> voxels = MakePhantom();
    const double spacing = Spacing();
    vtkNew<vtkImageImport> import;
    import->SetImportVoidPointer(voxels.data());
    import->SetDataScalarTypeToFloat();
    import->SetNumberOfScalarComponents(1);
    import->SetWholeExtent(0, Side - 1, 0, Side - 1, 0, Side - 1);
    import->SetDataExtentToWholeExtent();
    import->SetDataSpacing(spacing, spacing, spacing);
    // Voxel centres where the oculent volume has them: the unit box centred at the origin.
    import->SetDataOrigin(spacing / 2 - 0.5, spacing / 2 - 0.5, spacing / 2 - 0.5);
    import->Update();

    vtkNew<vtkOpenGLGPUVolumeRayCastMapper> mapper;
    mapper->SetInputConnection(import->GetOutputPort());
    // Left on, VTK could lengthen the ray step to gain speed, and the timings would no longer be
    // for a fixed amount of work.
    mapper->SetAutoAdjustSampleDistances(0);
    // 0.4 of a voxel is 0.0015625, or 640 samples along one edge of the unit box.
    mapper->SetSampleDistance(static_cast<float>(0.4 * spacing));

    vtkNew<vtkColorTransferFunction> colour;
    colour->AddRGBPoint(0.0, 0.0, 0.0, 0.0);
    colour->AddRGBPoint(1.0, 1.0, 1.0, 1.0);
    vtkNew<vtkPiecewiseFunction> opacity;
    opacity->AddPoint(0.0, 0.0);
    // Opacity rises linearly from here to 0.75: soft tissue at 0.35 gets 0.2, while bone at 0.8 is
    // fully opaque.
    opacity->AddPoint(0.25, 0.0);
    opacity->AddPoint(0.75, 1.0);
    opacity->AddPoint(1.0, 1.0);
    vtkNew<vtkVolumeProperty> property;
    property->SetColor(colour);
    property->SetScalarOpacity(opacity);
    property->SetInterpolationTypeToLinear();
    property->ShadeOn();

    vtkNew<vtkVolume> volume;
    volume->SetMapper(mapper);
    volume->SetProperty(property);
    vtkNew<vtkRenderer> renderer;
    renderer->AddVolume(volume);
    renderer->SetBackground(0.0, 0.0, 0.0);
    vtkCamera* camera = renderer->GetActiveCamera();
    camera->SetPosition(0.0, 0.0, EyeDistance());
    camera->SetFocalPoint(0.0, 0.0, 0.0);
    camera->SetViewUp(0.0, 1.0, 0.0);
    camera->SetViewAngle(ViewAngle);
    // Comes after the volume and camera are set, since the near and far planes are computed from
    // both.
    renderer->ResetCameraClippingRange();

    vtkNew<vtkRenderWindow> window;
    window->SetOffScreenRendering(1);
    window->SetSize(FrameSize, FrameSize);
    window->AddRenderer(renderer);

    std::vector<double> times;
    for (int32_t frame = 0; frame < WarmUpFrames + TimedFrames; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        window->Render();
        // Waits for the drawing to finish; without it the clock could stop while commands are
        // still queued.
        glFinish();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (frame >= WarmUpFrames)
            times.push_back(ms);
    }
    // A frame that shows nothing would time nothing.
    float* pixels = window->GetRGBAPixelData(0, 0, FrameSize - 1, FrameSize - 1, 0);
    size_t covered = 0;
    // Red alone is enough, as the ramp is grey on black. A null buffer leaves the count at 0 and
    // fails the check below.
    for (size_t i = 0; pixels && i < static_cast<size_t>(FrameSize) * FrameSize; ++i)
        covered += pixels[i * 4] > 0.0f ? 1 : 0;
    delete[] pixels;
    // The limit is 1 % of the frame, 2621 of 262,144 pixels.
    if (covered < static_cast<size_t>(FrameSize) * FrameSize / 100) {
        std::fprintf(stderr, "raycast_vtk_peer: the frame shows no phantom\n");
        return 1;
    }
    const FrameTimes summary = Summarise(times);
    std::printf("%.2f %.2f\n", summary.median, summary.p90);
    return 0;
}
