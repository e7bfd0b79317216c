// The atlas forms' GL test frame: one hidden 512 x 512 window per suite with the program's
// shaders, the GUI the same size, sample area 1 loaded with every structure shown, and the
// frame start and lit-pixel count the drawing tests compare against.
#pragma once

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <glm/vec2.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "atlas/AtlasSwitches.h"
#include "foundation/TaskQueue.h"
#include "gui/Control.h"
#include "gui/DisplayState.h"
#include "gui/Projection.h"
#include "render/DrawSettings.h"
#include "tests/atlas/AtlasGLWindow.h"
#include "tests/atlas/BodyAreaTestSupport.h"

namespace atlas_form_gl {

constexpr int Size = 512;

// A rectangle in GUI units, y down.
struct Rect {
    int left, top, width, height;
};

// The pixels (GUI x, y) that one frame changed against another, and their centre.
struct Changed {
    std::vector<glm::ivec2> pixels;
    glm::dvec2 Centre() const {
        glm::dvec2 sum(0.0);
        for (const glm::ivec2& p : pixels)
            sum += glm::dvec2(p) + 0.5;
        return pixels.empty() ? glm::dvec2(-1.0) : sum / double(pixels.size());
    }
    bool Near(glm::dvec2 at, int reach) const {
        return std::any_of(pixels.begin(), pixels.end(), [&](const glm::ivec2& p) {
            return std::abs(p.x - int(std::floor(at.x))) <= reach && std::abs(p.y - int(std::floor(at.y))) <= reach;
        });
    }
};

using Frame = std::vector<unsigned char>;

inline Frame ReadFrame() {
    Frame pixels(size_t(Size) * Size * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// A pixel changed when its three channels differ by more than the threshold in all.
inline Changed Difference(const Frame& a, const Frame& b, int threshold = 30) {
    Changed changed;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            const size_t at = (size_t(Size - 1 - y) * Size + size_t(x)) * 4;
            int delta = 0;
            for (size_t c = 0; c < 3; ++c)
                delta += std::abs(int(a[at + c]) - int(b[at + c]));
            if (delta > threshold)
                changed.pixels.push_back({x, y});
        }
    return changed;
}

class AtlasFormGLTest : public AtlasViewTest {
  protected:
    static void SetUpTestSuite() { atlas_gl::OpenSuiteWindow("Atlas Form GL Test", Size); }
    static void TearDownTestSuite() { atlas_gl::CloseSuiteWindow(); }
    void SetUp() override {
        AtlasViewTest::SetUp();
        ASSERT_TRUE(atlas_gl::SuiteWindowReady());
        atlas_gl::ResetFrameState(Size);
        GuiSize = PixelSize{Size, Size};
        ViewportSize = GuiSize;
        GetAtlasHooks().hoverText = [](const std::string&) {};
        UseSampleAtlas();
        view_->LoadScene(1);
        view_->OnUpdate();
        ASSERT_NE(view_->GetBodyArea(), nullptr);
        Area().ShowAllStructures(true, true);
        view_->OnUpdate();
    }
    void TearDown() override {
        NoBodyAreaTexture = false;
        VolumeRenderingEnabled = false;
        Control::SetHoverControl(nullptr);
        AtlasViewTest::TearDown();
        RunDrawPassTasks(true);
    }

    static void StartFrame() {
        glViewport(0, 0, Size, Size);
        SetGuiOrthoProjection();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    // One frame of the 3-D view at the current camera, with 3-D on and 2-D off for it; 3-D is
    // off again afterwards, as the slice views expect.
    Frame ThreeDFrame() {
        DrawSettings& settings = *view_->GetDrawSettings();
        settings.Enabled2D = false;
        settings.Enabled3D = true;
        view_->OnUpdate();
        glViewport(0, 0, Size, Size);
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        UpdatePerspective();
        glMatrixMode(GL_MODELVIEW);
        Area().Draw3D();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        settings.Enabled3D = false;
        return ReadFrame();
    }
    // Lit pixels inside the rectangle and outside it.
    static std::pair<int, int> LitInsideOutside(const Rect& r) {
        std::vector<unsigned char> pixels(size_t(Size) * Size * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int inside = 0, outside = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const unsigned char* p = &pixels[(size_t(Size - 1 - y) * Size + x) * 4];
                if (p[0] + p[1] + p[2] == 0)
                    continue;
                const bool in = x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height;
                (in ? inside : outside) += 1;
            }
        return {inside, outside};
    }
};

} // namespace atlas_form_gl
