#include "platform/MainWindow.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "platform/GLDriverPreload.h"
#include "platform/MessagePump.h"
#include "platform/Sockets.h"
#include "platform/TextEncoding.h"
#include "platform/VideoInternal.h"

namespace {

bool videoStarted = false;
std::string videoError;
SDL_Window* mainWindow = nullptr;
SDL_GLContext mainContext = nullptr;
std::atomic<uint32_t> mainContextSerial{0};
Display* x11Display = nullptr;

// Every failed video step is logged with SDL's reason where it happens.
void RememberError(const char* what) {
    videoError = std::string(what) + ": " + SDL_GetError();
    Log(videoError);
}

// An X server resets itself when its last client leaves and refuses new connections until the
// reset is done, so a program that starts (or re-creates its window) just then is turned away
// for a moment. Opening the display is tried again a few times before video counts as failed.
constexpr int VideoStartAttempts = 6;
constexpr std::chrono::milliseconds FirstVideoStartBackOff{50};

// SDL's own handler ends the process on an X error; the error is logged first so a failure
// explains itself.
int (*previousXErrorHandler)(Display*, XErrorEvent*) = nullptr;

int LogXError(Display* display, XErrorEvent* event) {
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    Log(FormatString("X error: %s (request %d.%d, resource 0x%lx)", text, event->request_code, event->minor_code,
                     event->resourceid));
    return previousXErrorHandler ? previousXErrorHandler(display, event) : 0;
}

void SetContextAttributes(bool stereo) {
    SDL_GL_ResetAttributes();
    // Compatibility profile, no version: the fixed-function GUI and the legacy GLSL need it.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_STEREO, stereo ? 1 : 0);
    // Worker contexts share with the main one through GLX directly.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
}

bool GetX11Handles(Display*& display, Window& window) {
    if (!mainWindow)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(mainWindow, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    window = info.info.x11.window;
    return display != nullptr;
}

} // namespace

bool StartVideo() {
    if (videoStarted)
        return true;
    // Debian's GLEW resolves through GLX, so the X11 driver is required even under Wayland.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // A server's reset can cut the X connection while it is being set up: the write to it must
    // fail, so the start is tried again, instead of SIGPIPE ending the process.
    SocketStartup();
    static std::once_flag xlibThreads;
    // Worker GL contexts use SDL's display from their own threads.
    std::call_once(xlibThreads, [] { XInitThreads(); });
    // SDL loads its D-Bus library when its first subsystem starts; with the timers started first,
    // the GL libraries load on a worker without waiting for that load or holding it up, while
    // video opens the X connection and reads the input method's tables.
    KeepDBusLibraryLoaded();
    const bool timersStarted = SDL_InitSubSystem(SDL_INIT_TIMER) == 0;
    StartGLDriverPreload();
    auto backOff = FirstVideoStartBackOff;
    for (int attempt = 1; SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0; ++attempt) {
        RememberError("SDL_Init");
        if (attempt == VideoStartAttempts) {
            Log(FormatString("Video start failed after %d attempts", attempt));
            if (timersStarted)
                SDL_QuitSubSystem(SDL_INIT_TIMER);
            // No window follows: the loads ahead are not left running into the program's end.
            FinishGLDriverPreload();
            return false;
        }
        Log(FormatString("Video start attempt %d of %d failed; trying again in %d ms", attempt, VideoStartAttempts,
                         static_cast<int>(backOff.count())));
        std::this_thread::sleep_for(backOff);
        backOff *= 2;
    }
    // SDL installs its handler at start; ours goes in front of it each time.
    if (timersStarted)
        SDL_QuitSubSystem(SDL_INIT_TIMER);
    previousXErrorHandler = XSetErrorHandler(LogXError);
    InstallTerminationSignalHandlers();
    videoStarted = true;
    return true;
}

void StopVideo() {
    if (!videoStarted)
        return;
    DestroyMainWindow();
    FinishGLDriverPreload();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
    videoStarted = false;
}

bool IsVideoStarted() { return videoStarted; }

std::string LastVideoError() { return videoError; }

bool CreateMainWindow(const std::string& title, int32_t width, int32_t height, bool fullScreen, bool stereo) {
    if (!StartVideo())
        return false;
    DestroyMainWindow();
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    flags |= fullScreen ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_RESIZABLE;
    const std::string utf8Title = Latin1ToUtf8(title);
    for (int attempt = 0; attempt < 2 && !mainWindow; ++attempt) {
        const bool askStereo = stereo && attempt == 0;
        if (attempt == 1 && !stereo)
            break;
        SetContextAttributes(askStereo);
        mainWindow = SDL_CreateWindow(utf8Title.c_str(), 0, 0, width, height, flags);
        if (!mainWindow)
            RememberError(askStereo ? "SDL_CreateWindow with a quad-buffered stereo visual" : "SDL_CreateWindow");
    }
    // The window's own loads (which waited for those ahead) hold the GL libraries now.
    FinishGLDriverPreload();
    if (!mainWindow)
        return false;
    Window ignored;
    if (!GetX11Handles(x11Display, ignored))
        x11Display = nullptr;
    return true;
}

bool HasMainWindow() { return mainWindow != nullptr; }

bool DescribeMainWindowPixelFormat(PixelFormatFlags& flags) {
    flags = PixelFormatFlags{};
    Display* display = nullptr;
    Window window = 0;
    if (!GetX11Handles(display, window))
        return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || !attributes.visual)
        return false;
    XVisualInfo wanted{};
    wanted.visualid = XVisualIDFromVisual(attributes.visual);
    int count = 0;
    XVisualInfo* info = XGetVisualInfo(display, VisualIDMask, &wanted, &count);
    if (!info || count < 1)
        return false;
    int value = 0;
    flags.supportOpenGL = glXGetConfig(display, info, GLX_USE_GL, &value) == 0 && value != 0;
    flags.doubleBuffer = glXGetConfig(display, info, GLX_DOUBLEBUFFER, &value) == 0 && value != 0;
    flags.stereo = glXGetConfig(display, info, GLX_STEREO, &value) == 0 && value != 0;
    // The visual belongs to a window, so it draws to one.
    flags.drawToWindow = true;
    XFree(info);
    return true;
}

void SetMainWindowIcon(const unsigned char* rgba, int32_t width, int32_t height) {
    if (!mainWindow || !rgba || width <= 0 || height <= 0)
        return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(rgba), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface)
        return;
    SDL_SetWindowIcon(mainWindow, surface);
    SDL_FreeSurface(surface);
}

void ShowMainWindow() {
    if (!mainWindow)
        return;
    SDL_ShowWindow(mainWindow);
    SDL_RaiseWindow(mainWindow);
    SDL_SetWindowInputFocus(mainWindow);
}

void SetMainWindowSize(int32_t width, int32_t height) {
    if (mainWindow)
        SDL_SetWindowSize(mainWindow, width, height);
}

void GetMainDrawableSize(int32_t& width, int32_t& height) {
    width = height = 0;
    if (!mainWindow)
        return;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(mainWindow, &w, &h);
    width = w;
    height = h;
}

void GetDrawableScale(double& x, double& y) {
    x = y = 1.0;
    if (!mainWindow)
        return;
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(mainWindow, &ww, &wh);
    SDL_GL_GetDrawableSize(mainWindow, &dw, &dh);
    if (ww > 0 && dw > 0)
        x = static_cast<double>(dw) / ww;
    if (wh > 0 && dh > 0)
        y = static_cast<double>(dh) / wh;
}

void DestroyMainWindow() {
    FreeMouseCursors();
    // An SDL context cannot outlive its window's video subsystem.
    DeleteMainGLContext();
    if (mainWindow) {
        SDL_ShowCursor(SDL_ENABLE);
        SDL_DestroyWindow(mainWindow);
        mainWindow = nullptr;
    }
    x11Display = nullptr;
}

bool CreateMainGLContext() {
    if (!mainWindow)
        return false;
    mainContext = SDL_GL_CreateContext(mainWindow);
    if (!mainContext) {
        RememberError("SDL_GL_CreateContext");
        return false;
    }
    mainContextSerial.fetch_add(1);
    return true;
}

bool MakeMainGLContextCurrent() {
    if (!mainWindow || !mainContext)
        return false;
    if (SDL_GL_MakeCurrent(mainWindow, mainContext) != 0) {
        RememberError("SDL_GL_MakeCurrent");
        return false;
    }
    return true;
}

bool HasMainGLContext() { return mainContext != nullptr; }

uint32_t MainGLContextSerial() { return mainContextSerial.load(); }

void DeleteMainGLContext() {
    if (!mainContext)
        return;
    if (mainWindow)
        SDL_GL_MakeCurrent(mainWindow, nullptr);
    SDL_GL_DeleteContext(mainContext);
    mainContext = nullptr;
}

void SwapMainWindow() {
    if (mainWindow)
        SDL_GL_SwapWindow(mainWindow);
}

bool HasCurrentGLContext() { return glXGetCurrentContext() != nullptr; }

bool GetWorkArea(WorkArea& area) {
    area = WorkArea{};
    if (!StartVideo())
        return false;
    SDL_Rect rect;
    if (SDL_GetDisplayUsableBounds(0, &rect) != 0) {
        RememberError("SDL_GetDisplayUsableBounds");
        return false;
    }
    area = WorkArea{rect.x, rect.y, rect.w, rect.h};
    return true;
}

SDL_Window* MainSdlWindow() { return mainWindow; }
void* MainX11Display() { return x11Display; }
void* MainGLXContext() { return mainContext; }

bool MainWindowHasInputFocus() {
    return mainWindow && (SDL_GetWindowFlags(mainWindow) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void KeepDisplayOn() {
    if (IsVideoStarted() && SDL_IsScreenSaverEnabled())
        SDL_DisableScreenSaver();
}

void SetMainWindowMinimumSize(int32_t width, int32_t height) {
    if (mainWindow)
        SDL_SetWindowMinimumSize(mainWindow, width, height);
}

namespace {
const MainWindowOps* installedWindowOps = nullptr;
} // namespace

void InstallMainWindowOps(const MainWindowOps* ops) {
    installedWindowOps = ops;
}

void SetMainWindowTopMost(bool topMost) {
    if (installedWindowOps && installedWindowOps->setTopMost) {
        installedWindowOps->setTopMost(topMost);
        return;
    }
    if (!mainWindow)
        return;
    SDL_SetWindowAlwaysOnTop(mainWindow, topMost ? SDL_TRUE : SDL_FALSE);
    SDL_ShowWindow(mainWindow);
}

void MinimizeMainWindow() {
    if (installedWindowOps && installedWindowOps->minimize) {
        installedWindowOps->minimize();
        return;
    }
    if (mainWindow)
        SDL_MinimizeWindow(mainWindow);
}
