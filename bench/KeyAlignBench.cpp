// The alignment tool's cost: the atlas frame over sample area 1 with its scan, drawn with the
// alignment form shown (its four key views) beside the same frame with the form hidden; and a
// hover over the alignment form's axial key (each one saves the alignment) beside a hover over
// the atlas view's own axial view. 10 warm-up rounds, then 200 timed ones each; medians and
// 99th percentiles on one line per pair.
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "atlas/AtlasHooks.h"
#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "atlas_ui/KeyAlignForm.h"
#include "atlas_ui/KeyControl3D.h"
#include "atlas_ui/KeyControlAxial.h"
#include "atlas_ui/KeyControlCoronal.h"
#include "atlas_ui/KeyControlSagittal.h"
#include "foundation/Paths.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/GLWindow.h"
#include "gui/Projection.h"
#include "render/DrawSettings.h"
#include "render/ShaderManager.h"
#include "render/VolumeTexture.h"
#include "resources/ProgramResources.h"
#include "tools/atlasgen/SampleAtlas.h"

namespace {

constexpr int32_t Width = 1024;
constexpr int32_t Height = 768;
constexpr int32_t WarmUp = 10;
constexpr int32_t Timed = 200;

struct Times {
    double median = 0.0;
    double p99 = 0.0;
};

// Runs the step 210 times and keeps the last 200 times. The step is given the overall round
// number, so the timed rounds are 10 to 209.
Times Measure(const std::function<void(int32_t round)>& step) {
    std::vector<double> times;
    for (int32_t round = 0; round < WarmUp + Timed; ++round) {
        const auto start = std::chrono::steady_clock::now();
        step(round);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (round >= WarmUp)
            times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    // Nearest-rank percentile turned into an index: for 200 times, ceil(198) - 1 = 197, the third
    // largest. The median is times[100], the upper of the two middle values.
    const size_t at = std::min(n - 1, static_cast<size_t>(std::ceil(0.99 * static_cast<double>(n))) - 1);
    return {times[n / 2], times[at]};
}

// Draws one whole frame, the atlas view first and the form over it. The form is updated even while
// hidden, so the shown and hidden timings differ by its drawing and by whatever its update does
// when shown.
void Frame(DataSynk& view, KeyAlignForm& form) {
    glViewport(0, 0, Width, Height);
    SetGuiOrthoProjection();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    view.Update();
    view.Draw();
    form.Update();
    if (!form.IsHidden())
        form.Draw();
    // Waits for the GL commands to complete, so the measured time covers the drawing and not just
    // its submission.
    glFinish();
}

} // namespace

int main() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "oculent_key_align_bench";
    std::error_code error;
    // Clears what an earlier run may have left; the error code overload keeps a failed removal
    // from throwing.
    std::filesystem::remove_all(folder, error);
    if (sample_atlas::WriteSampleAtlas(folder.string(), true).result != sample_atlas::SampleAtlasResult::Written) {
        std::fprintf(stderr, "key_align: the sample atlas was not written\n");
        return 1;
    }
    WorkingDirectory = folder.string();
    RegisterProgramResources();
    FullScreen = false;
    StereoMode = 0;
    // The order matters: shaders need the context that the window creates, and the short circuit
    // skips loading them when there is no window.
    if (!GL::CreateGLWindow("Key Align", Width, Height, 32) || !LoadShaders()) {
        std::fprintf(stderr, "key_align: no GL window or shaders\n");
        return 1;
    }
    ViewportSize = {Width, Height};
    GuiSize = ViewportSize;
    ConfiguredWidth = Width;
    ConfiguredHeight = Height;
    ResizeScene(Width, Height);
    TextFont = std::make_shared<Font>();
    if (!TextFont->Load(10, "Arial", 8, 2)) {
        std::fprintf(stderr, "key_align: no GUI font\n");
        return 1;
    }
    // The root document as the atlas sees it.
    GetAtlasHooks().hoverText = [](const std::string&) {};
    // Failures from here on set the status instead of returning, so the teardown at the end still
    // runs.
    int status = 0;
    {
        auto* view = new DataSynk;
        // The global points at the view before the scene loads and is cleared again before the
        // view is deleted.
        AtlasView = view;
        view->LoadScene(1);
        const auto area = view->GetBodyArea();
        const auto set = view->GetVolume();
        if (!area || !set || set->GetVolumes().empty()) {
            std::fprintf(stderr, "key_align: area 1 or its scan did not load\n");
            status = 1;
        } else {
            // 768 - 60 = 708, and (1024 - 708) / 2 = 158 leaves equal margins across the width; 40
            // + 708 = 748 stays within the height.
            const int32_t side = Height - 60;
            KeyAlignForm form(nullptr, "KeyAlignForm", 40, (Width - side) / 2, side, side);
            form.Hide();
            const Times hidden = Measure([&](int32_t) { Frame(*view, form); });
            form.Show();
            // Measure has its own warm-up, so the costs of the first frames after Show fall in
            // discarded rounds.
            const Times shown = Measure([&](int32_t) { Frame(*view, form); });
            form.Hide();
            // Switched on only after both frame measurements, so it affects the hovers alone.
            view->GetDrawSettings()->Enabled2D = true;
            // Every structure on, so the hovers hit outlines.
            area->ShowAllStructures(true, true);

            KeyControlAxial& key = *form.GetAxialKey();
            // Calls the handler directly, without drawing. The offsets move the pointer on every
            // round and repeat after 16: round 17 is one right and one down of the centre, as
            // round 1 is.
            const Times keyHover = Measure([&](int32_t round) {
                MouseEventArgs event;
                event.x = key.GetLeft() + key.GetWidth() / 2 + (round % 16);
                event.y = key.GetTop() + key.GetHeight() / 2 + (round % 8);
                key.OnMouseMove(event);
            });
            // The same offsets around the window's centre, so both hovers follow the same small
            // path.
            const Times atlasHover = Measure([&](int32_t round) {
                MouseEventArgs event;
                event.x = Width / 2 + (round % 16);
                event.y = Height / 2 + (round % 8);
                view->OnMouseMove(event);
            });
            std::printf("alignment form, area 1 with its scan at %dx%d (llvmpipe): frame with the form shown %.2f ms "
                        "(p99 %.2f), hidden %.2f ms (p99 %.2f)\n",
                        Width, Height, shown.median, shown.p99, hidden.median, hidden.p99);
            // The times are in milliseconds; 0.25 ms prints as 250.00 us.
            std::printf("hover: the alignment form's axial key (saving the alignment) %.2f us (p99 %.2f), the atlas "
                        "view's axial view %.2f us (p99 %.2f)\n",
                        keyHover.median * 1000, keyHover.p99 * 1000, atlasHover.median * 1000, atlasHover.p99 * 1000);
        }
        // Cleared first, so the global never points at a deleted view. The form is already gone,
        // having been local to the branch above.
        AtlasView = nullptr;
        delete view;
    }
    GetAtlasHooks() = AtlasHooks{};
    // The font and the shader manager are released while the context still exists, so any GL
    // objects they hold can be freed; the window goes last.
    TextFont.reset();
    ShaderManagerInstance.reset();
    GL::DeleteMainContext();
    GL::KillGLWindow();
    std::filesystem::remove_all(folder, error);
    return status;
}
