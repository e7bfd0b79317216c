// The atlas view's 3-D frame with dual depth peeling beside VTK's depth peeling of the same
// model meshes: the sample head and neck with every structure shown at 800 x 600, the
// structures at the default 3-D opacity. Ours draws through the atlas view (its update and
// BodyArea::Draw3D); atlas_frame_vtk_peer (built beside this benchmark) renders the sample's
// ellipsoid meshes with vtkRenderer's depth peeling in its own process. 5 warm-up frames, then
// 50 frames each ended by glFinish; medians and 90th percentiles are printed on one line.
#include <GL/glew.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchSummary.h"
#include "PeerFrames.h"
#include "RaycastPhantom.h"
#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "atlas/DualPeeling.h"
#include "atlas/Element.h"
#include "foundation/Paths.h"
#include "foundation/Sha.h"
#include "foundation/TaskQueue.h"
#include "gui/DisplayState.h"
#include "gui/GLWindow.h"
#include "gui/Projection.h"
#include "render/ComplexObject.h"
#include "render/DrawSettings.h"
#include "render/ShaderManager.h"
#include "resources/ProgramResources.h"
#include "tools/atlasgen/SampleAtlas.h"

using raycast_phantom::FrameTimes;
using raycast_phantom::Summarise;

namespace {

constexpr int32_t Width = 800;
constexpr int32_t Height = 600;
constexpr int32_t WarmUpFrames = 5;
constexpr int32_t TimedFrames = 50;

bool OculentFrames(FrameTimes& result, float& opacity, std::string& digest, int32_t& passes) {
    auto* view = new DataSynk;
    AtlasView = view;
    view->LoadScene(1);
    const auto area = view->GetBodyArea();
    const auto settings = view->GetDrawSettings();
    if (area == nullptr || settings == nullptr || !ModelsLoaded)
        return false;
    settings->Enabled2D = false;
    settings->Enabled3D = true;
    opacity = settings->Opacity3DBezier;
    for (Element* element : AllElements())
        element->shownLeft = element->shownRight = true;
    ++VisibilityCounter;
    view->OnUpdate();
    if (!PeelingTargetsExist())
        return false;
    std::vector<double> times;
    for (int32_t frame = 0; frame < WarmUpFrames + TimedFrames; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        // The draw pass's queued GL work, as the program runs it each frame: it makes the
        // structures' model buffers, without which the models would not be drawn at all.
        RunDrawPassTasks(true);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        view->OnUpdate();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        UpdatePerspective();
        glMatrixMode(GL_MODELVIEW);
        area->Draw3D();
        glFinish();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (frame >= WarmUpFrames)
            times.push_back(ms);
    }
    // A frame that shows nothing would time nothing.
    std::vector<unsigned char> pixels(size_t(Width) * Height * 4);
    glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    size_t lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
        lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 8 ? 1 : 0;
    if (glGetError() != GL_NO_ERROR || lit < pixels.size() / 4 / 100)
        return false;
    // The picture itself: a change that keeps this digest draws the same frame.
    SHA1 sha;
    sha.UpdateBytes(pixels);
    sha.Final();
    digest = sha.GetHex();
    passes = LastPeelPassCount();
    // The peer draws the model meshes; a frame without them would time less than the atlas shows.
    for (Element* element : AllElements())
        for (const auto& model : element->models)
            if (model != nullptr && model->VertexArray() == 0)
                return false;
    result = Summarise(times);
    AtlasView = nullptr;
    delete view;
    ReleasePeelingTargets();
    return true;
}

bool PeerFrames(FrameTimes& result, float opacity) {
    return bench::PeerFrames("atlas_frame_vtk_peer", {std::to_string(opacity)}, result);
}

} // namespace

int main() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "oculent_atlas_frame_bench";
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (sample_atlas::WriteSampleAtlas(folder.string(), true).result != sample_atlas::SampleAtlasResult::Written) {
        std::fprintf(stderr, "atlas_frame: the sample atlas was not written\n");
        return 1;
    }
    WorkingDirectory = folder.string();
    RegisterProgramResources();
    FullScreen = false;
    StereoMode = 0;
    if (!GL::CreateGLWindow("Atlas Frame", Width, Height, 32) || !LoadShaders()) {
        std::fprintf(stderr, "atlas_frame: no GL window or shaders\n");
        return 1;
    }
    ViewportSize = {Width, Height};
    GuiSize = ViewportSize;
    ConfiguredWidth = Width;
    ConfiguredHeight = Height;
    ResizeScene(Width, Height);
    glViewport(0, 0, Width, Height);
    FrameTimes ours;
    float opacity = 0.75f;
    std::string digest;
    int32_t passes = 0;
    const bool oursOk = OculentFrames(ours, opacity, digest, passes);
    ShaderManagerInstance.reset();
    GL::DeleteMainContext();
    GL::KillGLWindow();
    std::filesystem::remove_all(folder, error);
    if (!oursOk) {
        std::fprintf(stderr, "atlas_frame: the atlas view did not draw its peeled scene\n");
        return 1;
    }
    FrameTimes peer;
    if (!PeerFrames(peer, opacity)) {
        std::fprintf(stderr, "atlas_frame: atlas_frame_vtk_peer did not report\n");
        return 1;
    }
    std::printf("atlas 3-D frame, head and neck at 800x600 (llvmpipe): oculent dual peeling %.2f ms (p90 %.2f), "
                "VTK depth peeling %.2f ms (p90 %.2f)\n",
                ours.median, ours.p90, peer.median, peer.p90);
    std::printf("frame digest (SHA-1 of the RGBA pixels) %s, %d peel passes\n", digest.c_str(), passes);
    PrintSummaryRow("head and neck 3-D frame, 800x600", SummaryText("%.0f ms", ours.median),
                    SummaryText("VTK depth peeling %.0f ms", peer.median), ours.median / peer.median, "<= 1.00",
                    ours.median <= peer.median);
    return 0;
}
