// The window, GUI font and pictures of the standard-control gl tests: a window of the given
// size with the GUI canvas equal to it, the real GUI font (Liberation Sans through "Arial"),
// the program's pictures, and small uncompressed TGA images the tests write themselves.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "GLTestWindow.h"
#include "StandardControls.h"
#include "TestRoot.h"
#include "gui/Font.h"

// An uncompressed 32-bit TGA, rows from the top, every pixel the given colour.
inline std::string MakeTga(int width, int height, unsigned char red, unsigned char green, unsigned char blue,
                           unsigned char alpha) {
    std::string bytes(18, '\0');
    bytes[2] = 2; // uncompressed true colour
    bytes[12] = static_cast<char>(width & 0xFF);
    bytes[13] = static_cast<char>(width >> 8);
    bytes[14] = static_cast<char>(height & 0xFF);
    bytes[15] = static_cast<char>(height >> 8);
    bytes[16] = 32;
    bytes[17] = 0x28; // 8 alpha bits, first row at the top
    for (int i = 0; i < width * height; ++i) {
        bytes.push_back(static_cast<char>(blue));
        bytes.push_back(static_cast<char>(green));
        bytes.push_back(static_cast<char>(red));
        bytes.push_back(static_cast<char>(alpha));
    }
    return bytes;
}

class StandardControlsGLTest : public GLWindowTest {
  protected:
    void OpenGuiWindow(int32_t width, int32_t height) {
        OpenWindow(width, height);
        ResetGuiState(width, height);
        TextFont = std::make_shared<Font>();
        ASSERT_TRUE(TextFont->Load(10, "Arial", 8, 2));
        ClearTo(0);
    }
    void TearDown() override {
        TextFont.reset();
        ResetGuiState();
        GuiTheme.guiAlpha = 255;
        GLWindowTest::TearDown();
    }
    static void ClearTo(float grey) {
        glClearColor(grey, grey, grey, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    // Every colour channel within 1 of the expected one.
    bool IsColor(int x, int y, int red, int green, int blue) const {
        const auto p = Pixel(x, y);
        return std::abs(p[0] - red) <= 1 && std::abs(p[1] - green) <= 1 && std::abs(p[2] - blue) <= 1;
    }
};
