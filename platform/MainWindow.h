// The one application window and its OpenGL context: SDL2 on the X11 video driver with a
// compatibility-profile GLX context. Main thread only, except HasCurrentGLContext.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct WorkArea {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// What the window's visual offers, read from GLX without a context.
struct PixelFormatFlags {
    bool doubleBuffer = false;
    bool stereo = false;
    bool drawToWindow = false;
    bool supportOpenGL = false;
};

// Starts SDL video and timers once (X11 driver forced, Xlib made thread-safe, SDL's own
// signal handlers off); later calls return the first result. False with LastVideoError().
bool StartVideo();
// Frees cursors, the main window and its context, then stops video.
void StopVideo();
bool IsVideoStarted();
std::string LastVideoError();

// Borderless at (0, 0) in full screen, else decorated and resizable; client area width x height;
// created hidden. Stereo asks for a quad-buffered visual and, when none exists, retries once
// without. Title in Latin-1.
bool CreateMainWindow(const std::string& title, int32_t width, int32_t height, bool fullScreen, bool stereo);
bool HasMainWindow();
// The window's visual as GLX describes it; false when the window or its visual is missing.
bool DescribeMainWindowPixelFormat(PixelFormatFlags& flags);
void SetMainWindowIcon(const unsigned char* rgba, int32_t width, int32_t height);
// Shows the window, raises it and gives it the input focus.
void ShowMainWindow();
// Sets the client size in window units (the resulting WM_SIZE follows through the pump).
void SetMainWindowSize(int32_t width, int32_t height);
// The window in pixels of its GL drawable.
void GetMainDrawableSize(int32_t& width, int32_t& height);
// Drawable pixels per window unit (1 unless the display scales).
void GetDrawableScale(double& x, double& y);
void DestroyMainWindow();

bool CreateMainGLContext();
bool MakeMainGLContextCurrent();
bool HasMainGLContext();
// Counts the main contexts made so far: GL objects made in an earlier one are gone.
uint32_t MainGLContextSerial();
// Makes no context current on this thread and deletes the main context.
void DeleteMainGLContext();
void SwapMainWindow();

// Whether the calling thread has any GL context current (main or worker).
bool HasCurrentGLContext();

// Usable bounds of display 0 (the desktop work area); starts video when needed.
bool GetWorkArea(WorkArea& area);
// The window has the keyboard focus (it is the foreground window).
bool MainWindowHasInputFocus();
// Keeps the screen saver and display power-down away while the program runs.
void KeepDisplayOn();
// The smallest client size the user can drag the window to.
void SetMainWindowMinimumSize(int32_t width, int32_t height);

// Keeps the window above all others (or not), then shows it. The result is not checked: a
// window manager may refuse.
void SetMainWindowTopMost(bool topMost);
void MinimizeMainWindow();
// Tests record the two calls above instead of reaching the window; null restores the window.
struct MainWindowOps {
    std::function<void(bool topMost)> setTopMost;
    std::function<void()> minimize;
};
void InstallMainWindowOps(const MainWindowOps* ops);
