// The ray caster of a volume set beside VTK's GPU ray-cast mapper on the same machine: a 256^3
// CT-like phantom at 512 x 512, same camera, grey ramp and shading. Ours renders through a
// SeriesVolume in a set and the set's renderer in mode 3; then raycast_vtk_peer (built beside
// this benchmark) renders the same in its own process. 5 warm-up frames, then 50 frames each
// ended by glFinish; medians and 90th percentiles are printed on one line.
#include <GL/glew.h>
#include <itkImage.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "BenchSummary.h"
#include "PeerFrames.h"
#include "RaycastPhantom.h"
#include "gui/DisplayState.h"
#include "gui/GLWindow.h"
#include "platform/Process.h"
#include "render/Camera.h"
#include "render/DrawSettings.h"
#include "render/FrameBufferObject.h"
#include "render/SeriesVolume.h"
#include "render/ShaderManager.h"
#include "render/VolumeRenderer.h"
#include "render/VolumeTexture.h"
#include "resources/ProgramResources.h"

using namespace raycast_phantom;

namespace {

std::shared_ptr<SeriesVolume> PhantomVolume() {
    const std::vector<float> voxels = MakePhantom();
    auto image = FloatVolume::New();
    FloatVolume::RegionType region;
    region.SetSize({{static_cast<itk::SizeValueType>(Side), static_cast<itk::SizeValueType>(Side),
                     static_cast<itk::SizeValueType>(Side)}});
    image->SetRegions(region);
    image->SetSpacing(Spacing());
    image->Allocate();
    std::copy(voxels.begin(), voxels.end(), image->GetBufferPointer());
    auto volume = std::make_shared<SeriesVolume>();
    if (!volume->SetImage("Phantom", image, true))
        return nullptr;
    // The unit box centred at the origin, as the peer places it.
    volume->SetTextureMatrix(glm::dmat4(1.0));
    // The grey ramp: colour = value, opacity 0 below 0.25 rising to 1 at 0.75.
    const auto grey = [](float v) {
        const auto g = static_cast<uint8_t>(v * 255.0f + 0.5f);
        return std::array<uint8_t, 4>{g, g, g, 255};
    };
    volume->SetPresets(
        {MakeTransferFunctionPreset(0.0f, 0.0f, grey(0.0f)), MakeTransferFunctionPreset(0.25f, 0.0f, grey(0.25f)),
         MakeTransferFunctionPreset(0.75f, 1.0f, grey(0.75f)), MakeTransferFunctionPreset(1.0f, 1.0f, grey(1.0f))});
    volume->threshold = 0.0f;
    return volume;
}

bool OculentFrames(FrameTimes& result) {
    auto frameBuffer = std::make_shared<FrameBufferObject>();
    if (!frameBuffer->Create(4, FrameSize, FrameSize))
        return false;
    DepthFrameBuffer = frameBuffer;
    InteractionScale = 1;
    auto settings = std::make_shared<DrawSettings>();
    settings->Rotate3DVerticalDegrees = 90.0;
    settings->Rotate3DHorizontalDegrees = 0.0;
    settings->TranslateZ3D = static_cast<float>(EyeDistance());
    auto camera = std::make_shared<Camera>();
    camera->settings = settings;
    FieldOfView = static_cast<float>(ViewAngle);
    auto set = std::make_shared<VolumeTexture>(camera, settings);
    auto volume = PhantomVolume();
    if (!volume)
        return false;
    set->AddVolume(volume);
    volume->UpdateTransferFunction();
    set->Update();
    auto renderer = set->GetRenderer();
    if (!renderer || !volume->textureReady)
        return false;
    renderer->SetMode(VolumeRenderer::TransferFunction1D);
    glClearColor(0, 0, 0, 0);
    // No scene: texture 2 empty at depth 1.
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer->frameBuffer);
    frameBuffer->BindTarget(2, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, 1.0f);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    std::vector<double> times;
    for (int32_t frame = 0; frame < WarmUpFrames + TimedFrames; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer->frameBuffer);
        frameBuffer->BindTarget(3, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, 1.0f);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        renderer->Draw(volume);
        glFinish();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (frame >= WarmUpFrames)
            times.push_back(ms);
    }
    if (glGetError() != GL_NO_ERROR)
        return false;
    // A frame that shows nothing would time nothing. The body, seen from twice the box diagonal,
    // covers about 3 % of the frame.
    std::vector<float> pixels(static_cast<size_t>(FrameSize) * FrameSize * 4);
    glBindTexture(GL_TEXTURE_2D, frameBuffer->colorTextures[3]);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    size_t covered = 0;
    for (size_t i = 3; i < pixels.size(); i += 4)
        covered += pixels[i] > 0.0f ? 1 : 0;
    if (covered < pixels.size() / 4 / 100)
        return false;
    result = Summarise(times);
    set.reset();
    DepthFrameBuffer.reset();
    return true;
}

bool PeerFrames(FrameTimes& result) {
    return bench::PeerFrames("raycast_vtk_peer", {}, result);
}

} // namespace

int main() {
    RegisterProgramResources();
    FullScreen = false;
    StereoMode = 0;
    if (!GL::CreateGLWindow("Ray Cast", FrameSize, FrameSize, 32) || !LoadShaders()) {
        std::fprintf(stderr, "raycast: no GL window or shaders\n");
        return 1;
    }
    FrameTimes ours;
    const bool oursOk = OculentFrames(ours);
    ShaderManagerInstance.reset();
    GL::DeleteMainContext();
    GL::KillGLWindow();
    if (!oursOk) {
        std::fprintf(stderr, "raycast: the oculent ray caster did not render\n");
        return 1;
    }
    FrameTimes peer;
    if (!PeerFrames(peer)) {
        std::fprintf(stderr, "raycast: raycast_vtk_peer did not report\n");
        return 1;
    }
    std::printf(
        "raycast 256^3 at 512x512 (llvmpipe): oculent %.2f ms (p90 %.2f), VTK GPU ray cast %.2f ms (p90 %.2f)\n",
        ours.median, ours.p90, peer.median, peer.p90);
    const double ratio = ours.median / peer.median;
    PrintSummaryRow("ray cast 256^3 at 512x512", SummaryText("%.1f ms", ours.median),
                    SummaryText("VTK GPU ray cast %.1f ms", peer.median), ratio, "<= 0.50", ratio <= 0.5);
    return 0;
}
