// The atlas forms' GL test frame: one hidden 512 x 512 window per suite with the program's
// shaders, the GUI the same size, sample area 1 loaded with every structure shown, and the
// frame start and lit-pixel count the drawing tests compare against.
#pragma once

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "atlas/AtlasSwitches.h"
#include "foundation/TaskQueue.h"
#include "gui/Control.h"
#include "gui/DisplayState.h"
#include "gui/Projection.h"
#include "tests/atlas/AtlasGLWindow.h"
#include "tests/atlas/BodyAreaTestSupport.h"

namespace atlas_form_gl {

constexpr int Size = 512;

// A rectangle in GUI units, y down.
struct Rect {
    int left, top, width, height;
};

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
