// Shared by the GUI drawing benchmarks: a 640 x 480 window with the GUI font, and the median
// time of drawing one control per frame, finished on the GPU.
#pragma once

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "gui/Control.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/GLWindow.h"

// False (with a line on stderr) when the window or the font cannot be made.
inline bool OpenGuiBenchWindow(const char* title) {
    FullScreen = false;
    if (!GL::CreateGLWindow(title, 640, 480, 32)) {
        std::fprintf(stderr, "no GL window\n");
        return false;
    }
    GuiSize = PixelSize{640, 480};
    ViewportSize = GuiSize;
    TextFont = std::make_shared<Font>();
    if (!TextFont->Load(10, "Arial", 8, 2)) {
        std::fprintf(stderr, "no GUI font\n");
        return false;
    }
    return true;
}

inline double MedianDrawMilliseconds(Control& control, int frames) {
    std::vector<double> times;
    for (int i = 0; i < frames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        control.Draw();
        glFinish();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
