// One shown window per test process for the GL tests of the GUI layer: a windowed context of
// the given size, the GUI canvas equal to it, the log in a private folder.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "TestSupport.h"
#include "foundation/Log.h"
#include "gui/DisplayState.h"
#include "gui/GLWindow.h"
#include "gui/Projection.h"
#include "resources/ProgramResources.h"

class GLWindowTest : public ::testing::Test {
  protected:
    void OpenWindow(int32_t width, int32_t height) {
        OpenThreadLog("GL", folder_.Path() + "/");
        RegisterProgramResources();
        FullScreen = false;
        StereoMode = 0;
        ASSERT_TRUE(GL::CreateGLWindow("GL Test", width, height, 32));
        GuiSize = PixelSize{width, height};
        ViewportSize = GuiSize;
        glViewport(0, 0, width, height);
        SetGuiOrthoProjection();
        glLoadIdentity();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        height_ = height;
    }
    void TearDown() override {
        GL::DeleteMainContext();
        GL::KillGLWindow();
        FullScreen = true;
        StereoMode = 0;
    }

    // The back buffer's pixel at GUI position (x, y), y growing downwards.
    std::array<int, 4> Pixel(int x, int y) const {
        unsigned char rgba[4] = {};
        glReadBuffer(GL_BACK);
        glReadPixels(x, height_ - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }
    bool IsRed(int x, int y) const {
        const auto p = Pixel(x, y);
        return p[0] == 255 && p[1] == 0 && p[2] == 0;
    }
    std::string LogText() const { return testing_support::ReadFileBytes(GetThreadLogPath()); }

    testing_support::TempFolder folder_;
    int32_t height_ = 0;
};
