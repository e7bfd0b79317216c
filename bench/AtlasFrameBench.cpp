// The atlas view's 3-D frame with dual depth peeling beside VTK's depth peeling of the same
// scene: the sample head and neck with every structure shown at 800 x 600, the structures at the
// default 3-D opacity. Ours draws through the atlas view (its update and BodyArea::Draw3D);
// atlas_frame_vtk_peer (built beside this benchmark) renders in its own process, with VTK's
// depth peeling and GPU ray caster, what that frame shows: the structures' model meshes, every
// slice's outlines and fills and the sample scan, through the same camera and with as many
// peels as our frame took. 5 warm-up frames, then 50 frames each ended by glFinish; medians and
// 90th percentiles are printed on one line, with VTK drawing the meshes alone for reference (not
// the goal). With OCULENT_BENCH_PICTURES set to a folder, both last frames are written there as
// PPM pictures to compare.
#include <GL/glew.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "AtlasFrameScene.h"
#include "BenchSummary.h"
#include "PeerFrames.h"
#include "PpmPicture.h"
#include "RaycastPhantom.h"
#include "atlas/AtlasViewState.h"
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
#include "render/Camera.h"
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

// The model-view matrices as BodyArea::Draw3D sets them up for the models, the slices' outlines
// (slice s a further s * thickness along z) and the scan.
bench::AtlasFrameScene SceneOf(const BodyArea& area, const DrawSettings& settings) {
    bench::AtlasFrameScene scene;
    scene.opacity = settings.Opacity3DBezier;
    scene.scanOpacity = settings.Opacity3DScan;
    scene.thickness = area.thickness;
    glGetDoublev(GL_PROJECTION_MATRIX, scene.projection.data());
    glm::dmat4 camera(1.0);
    {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        if (SharedCamera != nullptr)
            SharedCamera->Apply();
        glGetDoublev(GL_MODELVIEW_MATRIX, glm::value_ptr(camera));
        glPopMatrix();
    }
    const glm::dmat4 centred = glm::translate(camera, glm::dvec3(-area.ScaleX / 2, -area.ScaleY / 2, -area.ScaleZ / 2));
    const glm::dvec4 cursor = area.bodyTransform * glm::dvec4(area.CursorPoint.x, area.CursorPoint.y, 0.0, 1.0);
    const glm::dmat4 slices =
        glm::translate(centred, glm::dvec3(0.0, 0.0, settings.Translate3DOffsetZ - cursor.z)) * area.bodyTransform;
    const auto copy = [](const glm::dmat4& from, std::array<double, 16>& to) {
        std::copy_n(glm::value_ptr(from), 16, to.begin());
    };
    copy(centred * area.bodyTransform, scene.meshes);
    copy(slices, scene.slices);
    copy(centred, scene.scan);
    return scene;
}

void WritePicture(const std::vector<unsigned char>& rgba, const std::filesystem::path& path) {
    // GL's rows run from the bottom.
    testing_support::WritePpm(path.string(), Width, Height, [&](int32_t x, int32_t y) {
        const unsigned char* pixel = &rgba[(size_t(Height - 1 - y) * Width + size_t(x)) * 4];
        return std::array<unsigned char, 3>{pixel[0], pixel[1], pixel[2]};
    });
}

bool OculentFrames(FrameTimes& result, bench::AtlasFrameScene& scene, std::string& digest,
                   const std::filesystem::path& picturesFolder) {
    auto* view = new DataSynk;
    AtlasView = view;
    view->LoadScene(1);
    const auto area = view->GetBodyArea();
    const auto settings = view->GetDrawSettings();
    if (area == nullptr || settings == nullptr || !ModelsLoaded)
        return false;
    settings->Enabled2D = false;
    settings->Enabled3D = true;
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
    if (!picturesFolder.empty())
        WritePicture(pixels, picturesFolder / "atlas_frame_oculent.ppm");
    // The picture itself: a change that keeps this digest draws the same frame.
    SHA1 sha;
    sha.UpdateBytes(pixels);
    sha.Final();
    digest = sha.GetHex();
    // The peer draws the model meshes; a frame without them would time less than the atlas shows.
    for (Element* element : AllElements())
        for (const auto& model : element->models)
            if (model != nullptr && model->VertexArray() == 0)
                return false;
    result = Summarise(times);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    UpdatePerspective();
    scene = SceneOf(*area, *settings);
    scene.peels = LastPeelPassCount();
    glMatrixMode(GL_MODELVIEW);
    AtlasView = nullptr;
    delete view;
    ReleasePeelingTargets();
    return true;
}

bool PeerFrames(FrameTimes& result, const bench::AtlasFrameScene& scene, const std::filesystem::path& folder,
                const std::vector<std::string>& options) {
    const std::filesystem::path file = folder / "peer_scene.txt";
    if (!bench::WriteAtlasFrameScene(file.string(), scene))
        return false;
    std::vector<std::string> arguments{file.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return bench::PeerFrames("atlas_frame_vtk_peer", arguments, result);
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
    bench::AtlasFrameScene scene;
    std::string digest;
    const char* pictures = std::getenv("OCULENT_BENCH_PICTURES");
    const std::filesystem::path picturesFolder = pictures != nullptr ? pictures : "";
    const bool oursOk = OculentFrames(ours, scene, digest, picturesFolder);
    ShaderManagerInstance.reset();
    GL::DeleteMainContext();
    GL::KillGLWindow();
    if (!oursOk) {
        std::fprintf(stderr, "atlas_frame: the atlas view did not draw its peeled scene\n");
        return 1;
    }
    FrameTimes peer;
    std::vector<std::string> options;
    if (!picturesFolder.empty())
        options = {"--picture", (picturesFolder / "atlas_frame_vtk.ppm").string()};
    FrameTimes meshesAlone;
    const bool peerOk =
        PeerFrames(peer, scene, folder, options) && PeerFrames(meshesAlone, scene, folder, {"--meshes-only"});
    std::filesystem::remove_all(folder, error);
    if (!peerOk) {
        std::fprintf(stderr, "atlas_frame: atlas_frame_vtk_peer did not report\n");
        return 1;
    }
    std::printf("atlas 3-D frame, head and neck at 800x600 (llvmpipe): oculent dual peeling %.2f ms (p90 %.2f), VTK "
                "depth peeling and ray cast of the same scene %.2f ms (p90 %.2f)\n",
                ours.median, ours.p90, peer.median, peer.p90);
    std::printf("frame digest (SHA-1 of the RGBA pixels) %s, %d peel passes (VTK given as many peels)\n",
                digest.c_str(), scene.peels);
    // Not the goal: the meshes are a small part of what the frame draws (the slices' fills and the
    // scan take most of it).
    std::printf("for reference, VTK drawing the meshes alone: %.2f ms (p90 %.2f)\n", meshesAlone.median,
                meshesAlone.p90);
    PrintSummaryRow("head and neck 3-D frame, 800x600", SummaryText("%.0f ms", ours.median),
                    SummaryText("VTK, same scene %.0f ms", peer.median), ours.median / peer.median, "<= 1.00",
                    ours.median <= peer.median);
    return 0;
}
