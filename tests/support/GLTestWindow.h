// One shown window per test process for the GL tests of the GUI and rendering layers: a
// windowed context of the given size, the GUI canvas equal to it, the log in a private folder.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestLog.h"
#include "TestSupport.h"
#include "foundation/Log.h"
#include "gui/DisplayState.h"
#include "gui/GLWindow.h"
#include "gui/Projection.h"
#include "resources/ProgramResources.h"

class GLWindowTest : public ::testing::Test {
  protected:
    void OpenWindow(int32_t width, int32_t height) {
        // CTest sets this for every test; a binary started by hand under Xvfb must not wait
        // either, on a system message box nobody can click.
        setenv("OCULENT_HEADLESS", "1", 0);
        RegisterProgramResources();
        FullScreen = false;
        StereoMode = 0;
        ASSERT_TRUE(CreateWindow("GL Test", width, height)) << LogText();
        GuiSize = PixelSize{width, height};
        ViewportSize = GuiSize;
        glViewport(0, 0, width, height);
        SetGuiOrthoProjection();
        glLoadIdentity();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        height_ = height;
    }
    // GL::CreateGLWindow, keeping the driver it loads for the leak report at exit.
    static bool CreateWindow(const char* title, int32_t width, int32_t height) {
        if (!GL::CreateGLWindow(title, width, height, 32))
            return false;
        testing_support::KeepGLDriverModulesLoaded();
        return true;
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
    // Red over [0, width) x [0, height) of the current projection.
    static void FillRed(int width, int height) {
        glColor4ub(255, 0, 0, 255);
        glBegin(GL_QUADS);
        glVertex2i(0, 0);
        glVertex2i(0, height);
        glVertex2i(width, height);
        glVertex2i(width, 0);
        glEnd();
    }
    // The model's units one to a pixel of a size x size view, its origin in the middle, seen
    // along -z; flat colours on black.
    static void BeginCentredPixelDrawing(int size) {
        glViewport(0, 0, size, size);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-size / 2, size / 2, -size / 2, size / 2, -200, 200);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    // The back buffer's lower-left size x size pixels, RGBA, bottom row first.
    static std::vector<unsigned char> ReadSquare(int size) {
        glFinish();
        std::vector<unsigned char> rgba(size_t(size) * size_t(size) * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    std::string LogText() const { return log_.Text(); }

    testing_support::TempFolder folder_;
    testing_support::TestLog log_;
    int32_t height_ = 0;
};
