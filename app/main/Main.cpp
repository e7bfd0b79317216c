// The entry point until the shell's start-up exists: opens the window, logs the GL lines and
// keeps the window alive until it is closed or the process is asked to end.
#include <GL/glew.h>

#include "foundation/DataKeys.h"
#include "foundation/DialogWorkers.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"
#include "gui/DisplayState.h"
#include "gui/GLWindow.h"
#include "gui/Projection.h"
#include "gui/Texture.h"
#include "gui/WindowConfig.h"
#include "platform/Cursors.h"
#include "platform/MessagePump.h"
#include "platform/ProgramFileChooser.h"
#include "render/ShaderManager.h"
#include "platform/SdlClipboard.h"
#include "resources/ProgramResources.h"
#include "templates/minidumper/MiniDumper.h"

namespace {

std::string GLText(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "";
}

void LogGLLines() {
    Log("GL_VERSION: " + GLText(GL_VERSION));
    Log("GL_RENDERER: " + GLText(GL_RENDERER));
    Log(FormatString("Maximum Texture Size: %d", GetMaxTextureSize()));
    Log(FormatString("GL_MAX_3D_TEXTURE_SIZE: %d", GetMax3DTextureSize()));
}

void DrawFrame() {
    glViewport(0, 0, ConfiguredWidth.load(std::memory_order_relaxed), ConfiguredHeight.load(std::memory_order_relaxed));
    GL::ClearAndSwap();
}

// Handles one record; false when the program is to end.
bool HandleMessage(const WindowMessage& message) {
    switch (message.message) {
    case WM_SIZE:
        ResizeScene(static_cast<int32_t>(message.lParam & 0xFFFF), static_cast<int32_t>(message.lParam >> 16));
        return true;
    case WM_CLOSE:
    case WM_QUIT:
        return false;
    default:
        return true;
    }
}

} // namespace

int main() {
    EnterProgramFolder();
    StartMiniDumper(IsDebuggerAttached());
    OpenThreadLog("View", "Oculent/");
    Log("Current Working Directory: " + WorkingDirectory);
    LoadDataKeys();
    RegisterProgramResources();
    CreateUserSaveDirectory();
    CheckWindowSize();
    LogEnter("CreateGLWindow");
    if (!GL::CreateGLWindow("Korvane Oculent", ConfiguredWidth.load(), ConfiguredHeight.load(), 32)) {
        Log(FormatString("* %d|Application CreateGLWindow Failed", __LINE__));
        return 1;
    }
    LogLeave("CreateGLWindow");
    ApplyGuiCanvasRule();
    LogGLLines();
    LoadMouseCursors();
    SetMouseCursor(0);
    // Failures were shown in one box; the program runs on with the fixed-function paths.
    LoadShaders();
    InstallSdlClipboard();
    InstallPlatformDialogs();

    LogEnter("MAIN LOOP");
    bool running = true;
    DrawFrame();
    while (running) {
        WindowMessage message;
        // Idle costs nothing: the loop sleeps until a record arrives.
        if (!WaitWindowMessage(message, -1))
            continue;
        running = HandleMessage(message);
        while (running && PeekWindowMessage(message))
            running = HandleMessage(message);
        if (running)
            DrawFrame();
    }
    LogLeave("MAIN LOOP");
    // A chooser still open would call back into a closing program: end it first.
    StopDialogWorkers(5000);

    GL::DeleteMainContext();
    GL::KillGLWindow();
    Log("Goodbye. LogOffQuit=0");
    return 0;
}
