/*
 * Brings up the main window and its OpenGL context, tears them down, and offers a few small
 * drawing and context helpers. Start-up is a chain: CreateGLWindow opens the window and calls
 * InitGL, which shows it and calls MakeGLContext. Once video has started, the step that fails
 * calls KillGLWindow itself, so its callers just pass false on. The recorded screen quad is valid
 * only within one context and is forgotten when the window goes, while the stereo choice lasts for
 * the whole process.
 */
#include "gui/GLWindow.h"

#include <GL/glew.h>
#include <SOIL/SOIL.h>

#include <optional>
#include <thread>

#include "foundation/Log.h"
#include "foundation/Resources.h"
#include "foundation/StringHelpers.h"
#include "gui/DisplayState.h"
#include "gui/GuiTheme.h"
#include "gui/Projection.h"
#include "platform/MainWindow.h"

namespace {

// The pixel format is settled once per process: its stereo request follows the stereo mode
// at the first window.
std::optional<bool> pixelFormatStereo;
// 0 means not recorded yet; OpenGL never gives that number to a list.
GLuint screenQuadList = 0;
constexpr uint16_t WindowIconResource = 100;

// The line is a parameter because __LINE__ has to be expanded at the failing call; used in here it
// would be the same for every failure.
void LogError(int line, const char* operation, const std::string& message) {
    Log(FormatString("* %d|%s %s", line, operation, message.c_str()));
}

void SetWindowIcon() {
    // The icon is optional: a missing or undecodable resource just returns, and start-up goes on.
    const ResourceBytes bytes = FindResource("RCDATA", WindowIconResource);
    if (!bytes)
        return;
    int width = 0, height = 0, channels = 0;
    // SOIL_LOAD_RGBA forces four bytes per pixel whatever the image holds; channels only receives
    // the source's own count.
    unsigned char* pixels = SOIL_load_image_from_memory(bytes.data, static_cast<int>(bytes.size), &width, &height,
                                                        &channels, SOIL_LOAD_RGBA);
    if (!pixels)
        return;
    SetMainWindowIcon(pixels, width, height);
    SOIL_free_image_data(pixels);
}

} // namespace

namespace GL {

bool CreateGLWindow(const std::string& title, int32_t width, int32_t height, int32_t colorBits) {
    // hardware_concurrency may return 0 when the count is unknown, so ProcessorCount can be 0.
    ProcessorCount = static_cast<int32_t>(std::thread::hardware_concurrency());
    ColorBits = colorBits;
    Log("Window Initialization");
    if (!StartVideo()) {
        LogError(__LINE__, "GL::CreateGLWindow", "Unable to register window class");
        return false;
    }
    // This must run before CreateMainWindow reads FullScreen. It changes the shared setting
    // itself, not just this window.
    if (StereoMode != 0)
        FullScreen = true;
    Log("Window Class Registered");
    Log("Window Positioned / Resized");
    // Only mode 2 requests a stereo format. If the first window opens in mode 0, a later one in
    // mode 2 still gets false.
    if (!pixelFormatStereo)
        pixelFormatStereo = StereoMode == 2;
    if (!CreateMainWindow(title, width, height, FullScreen, *pixelFormatStereo)) {
        LogError(__LINE__, "GL::CreateGLWindow", "Failed to CreateWindowEx");
        KillGLWindow();
        LogError(__LINE__, "GL::CreateGLWindow", "19");
        return false;
    }
    SetWindowIcon();
    Log("Created Window");
    return InitGL(width, height);
}

bool InitGL(int32_t width, int32_t height) {
    // The window's X drawable stands in for the device context; nothing can fail here.
    Log("Requesting Device Context");
    Log("Selecting Pixel Format");
    PixelFormatFlags flags;
    if (!DescribeMainWindowPixelFormat(flags)) {
        LogError(__LINE__, "GL::InitGL", "Unable to get Pixel Format");
        KillGLWindow();
        LogError(__LINE__, "GL::InitGL", "21");
        return false;
    }
    Log("Pixel format Selected");
    // The flags only feed the log; a format lacking stereo or double buffering does not stop
    // start-up.
    if (flags.doubleBuffer)
        Log("PFD_DOUBLEBUFFER");
    if (flags.stereo)
        Log("PFD_STEREO");
    if (flags.drawToWindow)
        Log("PFD_DRAW_TO_WINDOW");
    if (flags.supportOpenGL)
        Log("PFD_SUPPORT_OPENGL");
    // The visual was fixed with the window; there is nothing left to set.
    Log("Double check the format");
    Log("Pixel format locked");
    ShowMainWindow();
    Log("Bring to forground and start GL");
    if (!MakeGLContext(width, height))
        return false;
    Log(FormatString("CreateGLWindow Success (width=%d, height=%d)", width, height));
    return true;
}

bool MakeGLContext(int32_t width, int32_t height) {
    if (!CreateMainGLContext()) {
        LogError(__LINE__, "GL::MakeGLContext", "23");
        KillGLWindow();
        LogError(__LINE__, "GL::MakeGLContext", "24");
        return false;
    }
    // The context must be current before the steps below, since OpenGL calls and glewInit act on
    // the calling thread's current context.
    if (!MakeMainGLContextCurrent()) {
        LogError(__LINE__, "GL::MakeGLContext", "25");
        KillGLWindow();
        LogError(__LINE__, "GL::MakeGLContext", "26");
        return false;
    }
    ResizeScene(width, height);
    if (!InitGLState()) {
        LogError(__LINE__, "GL::MakeGLContext", "27");
        KillGLWindow();
        LogError(__LINE__, "GL::MakeGLContext", "28");
        return false;
    }
    // This must be set before glewInit, which then also loads entry points for extensions the
    // driver does not advertise.
    glewExperimental = GL_TRUE;
    const GLenum status = glewInit();
    if (status != GLEW_OK)
        Log(FormatString("Error: %s\n", reinterpret_cast<const char*>(glewGetErrorString(status))));
    // GLEW may leave an error from probing; nobody should read it as ours.
    while (glGetError() != GL_NO_ERROR) {
    }
    return true;
}

void KillGLWindow() {
    // The display list belonged to the context that goes with the window.
    screenQuadList = 0;
    StopVideo();
}

void DeleteMainContext() { DeleteMainGLContext(); }

void ClearAndSwap() {
    if (StereoMode != 0) {
        // GL_BACK covers both the left and right back buffers, so the clear reaches both eyes even
        // if one eye was selected before. CurrentDrawBuffer is kept in step with it.
        glDrawBuffer(GL_BACK);
        CurrentDrawBuffer.store(GL_BACK, std::memory_order_relaxed);
    }
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SwapMainWindow();
}

void DrawScreenQuad() {
    if (screenQuadList != 0) {
        glCallList(screenQuadList);
        return;
    }
    screenQuadList = glGenLists(1);
    // Compiling and executing together makes the first call draw too, not just record.
    glNewList(screenQuadList, GL_COMPILE_AND_EXECUTE);
    // The mode change is part of the list, so GL_PROJECTION stays selected after every call. The
    // projection matrix itself is restored by the pop, and the current modelview still applies to
    // the quad.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    glBegin(GL_QUADS);
    glVertex2i(0, 0);
    glVertex2i(1, 0);
    glVertex2i(1, 1);
    glVertex2i(0, 1);
    glEnd();
    glPopMatrix();
    glEndList();
}

bool HasCurrentContext() { return HasCurrentGLContext(); }

uint32_t ContextSerial() { return MainGLContextSerial(); }

} // namespace GL
