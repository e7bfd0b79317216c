/*
 * Brings the process up, runs it and takes it down. OculentMain does what needs no window (signal
 * handlers, program folder, log, hooks, instance lock, options) and then calls RunApplication,
 * which makes the window and its GL context before the capture device, the timers, the fonts and
 * the root document. Failures up to the window's creation return an exit code directly; once the
 * window exists, the way out leads through ShutDown. The capture device, the remote client and the
 * root document are shared through globals, so the order in which they are set and cleared
 * matters.
 */
#include "app/main/Application.h"

#include <GL/glew.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "app/AtlasShell.h"
#include "app/GLDocument.h"
#include "app/Globals.h"
#include "app/NavigationRows.h"
#include "app/ToolRows.h"
#include "app/main/CommandLine.h"
#include "app/main/MainLoop.h"
#include "app/main/StartupServices.h"
#include "atlas/Element.h"
#include "foundation/CThread.h"
#include "foundation/DataKeys.h"
#include "foundation/DialogWorkers.h"
#include "foundation/LargeBuffers.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/GLWindow.h"
#include "gui/Redraw.h"
#include "gui/WindowConfig.h"
#include "platform/Cursors.h"
#include "platform/EspeakSpeech.h"
#include "platform/InstanceLock.h"
#include "platform/LocalAddress.h"
#include "platform/MainWindow.h"
#include "platform/MessagePump.h"
#include "platform/SdlClipboard.h"
#include "platform/SystemMessageBox.h"
#include "platform/Timers.h"
#include "remote/Runner.h"
#include "remote/ServerInterface.h"
#include "render/AtlasViewLink.h"
#include "render/LoadingScreen.h"
#include "render/ShaderManager.h"
#include "resources/ProgramResources.h"
#include "scans/DicomCodecs.h"
#include "volume_tools/RegistrationPipelines.h"

namespace {

// Polls the capture device every 16 ms while one exists, until asked to stop.
class CapturePollThread : public CThread {
  public:
    // The stop is asked for here, while the derived part still exists; a base destructor would
    // come too late for a thread running this class's Run.
    ~CapturePollThread() override { Stop(true); }
    uint32_t Run(uint32_t) override {
        // The request is seen only between polls, so a stop can take one 16 ms sleep and one Poll
        // to be noticed.
        while (!StopRequested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            // The pointer is read afresh each round and null is skipped, so the thread can run
            // with no device present.
            if (CaptureDeviceBase* device = CaptureDevice.load())
                device->Poll();
        }
        return 0;
    }
};

std::unique_ptr<CapturePollThread> pollThread;

// LoadFonts and the RenderAhead list in RunApplication share these strings, so the glyphs rendered
// ahead and the fonts loaded later name the same faces.
constexpr const char* BoldFaces = "Arial^Helvetica^Arial Bold";
constexpr const char* FixedFaces = "Consolas^Courier New^Courier^Terminal^System";

// Only the exact value "1" counts: unset, empty, "0" or "true" mean not headless. The null test
// must come first, since a std::string cannot be built from null.
bool Headless() {
    const char* headless = std::getenv("OCULENT_HEADLESS");
    return headless && std::string(headless) == "1";
}

// False after the box (and log line) for a font that is missing, failed or has no glyphs.
bool CheckFont(const std::shared_ptr<Font>& font, const std::string& faceName, const char* advice) {
    // This case shows the box only; the log line with the face name belongs to the unusable font
    // below.
    if (!font || font->name == "ERROR") {
        SystemMessageBox("Font Problem", "Unable to create a font for rendering", MessageBoxButtons::OK);
        return false;
    }
    if (!font->IsUsable()) {
        Log("Unable to create font, quitting: " + faceName);
        SystemMessageBox("Font Loading Problem",
                         std::string("Please find and install the font(s) ") + advice +
                             ".  Contact Korvane for Assistance.",
                         MessageBoxButtons::OK);
        return false;
    }
    return true;
}

// The names come without their "GL_" prefix, which is added for GLEW. The answer is only logged: a
// missing extension stops nothing here, even under the "Required" heading.
void LogExtensions(const char* heading, std::initializer_list<const char*> names) {
    Log(heading);
    for (const char* name : names) {
        const bool supported = glewIsSupported((std::string("GL_") + name).c_str());
        Log(std::string("\t") + name + ": " + (supported ? "true" : "false"));
    }
}

// Shutdown in its fixed order; the root and the forms stay until the process ends.
void ShutDown() {
    // A chooser still open would call back into a closing program: end it first.
    StopDialogWorkers(5000);
    // Null when start-up failed at the fonts, because the document is made after them.
    if (RootDocument) {
        RootDocument->StopStorage();
        RootDocument->JoinJobs();
    }
    // Navigation and remote code stop reaching the atlas view before it and the context go.
    SetAtlasViewLink(nullptr);
    // The poll thread calls Poll through the raw device pointer, so it has to end before the
    // device is deleted further down.
    if (pollThread) {
        pollThread->Stop(true);
        pollThread.reset();
    }
    DisconnectNavigationAtShutdown();
    // The last clear and swap still needs the context, so it comes before the context is deleted.
    GL::ClearAndSwap();
    GL::DeleteMainContext();
    if (ServerInterfaceInstance) {
        // The pointer is set to null after the delete because OnTimer tests it before each use.
        ServerInterfaceInstance->Shutdown();
        delete ServerInterfaceInstance;
        ServerInterfaceInstance = nullptr;
    }
    // The exchange takes the pointer and leaves null in one step; deleting null does nothing, so a
    // run without a device needs no test.
    delete CaptureDevice.exchange(nullptr);
    KillWindowTimer(KeepAliveTimer);
    KillWindowTimer(UpdateCheckTimer);
    KillWindowTimer(CaretTimer);
    GL::KillGLWindow();
    Log("Goodbye. LogOffQuit=0");
}

} // namespace

bool LoadFonts() {
    if (TextFont)
        return true;
    // The first unusable font stops the loading; the later ones are not tried.
    TextFont = std::make_shared<Font>();
    // The && chain tries one face at a time: Helvetica only when Arial failed, Arial Bold only
    // when both did. The last result is not looked at, since CheckFont judges whatever came out.
    if (!TextFont->Load(10, "Arial", 8, 2) && !TextFont->Load(10, "Helvetica", 8, 2))
        TextFont->Load(10, "Arial Bold", 8, 2);
    if (!CheckFont(TextFont, TextFont->name, "Arial Bold, Helvetica, or Arial"))
        return false;
    BoldFont = std::make_shared<Font>();
    // The result of Load is not tested here or for the fixed font; CheckFont decides by the font's
    // name and IsUsable.
    BoldFont->Load(9, BoldFaces, 8, 2);
    if (!CheckFont(BoldFont, BoldFaces, "Arial, Helvetica, or Arial Bold"))
        return false;
    FixedFont = std::make_shared<Font>();
    FixedFont->Load(9, FixedFaces, 4, 1);
    return CheckFont(FixedFont, FixedFaces, "Consolas, Courier New, Courier, Terminal, or System");
}

void LogGLCapabilities() {
    // GLEW fills these flags when it is initialised on a context, so this runs after the window is
    // made. They are cumulative: a 3.3 context logs 1 for 1.2 up to 3.3 and 0 from 4.0 on.
    const std::pair<const char*, bool> versions[] = {
        {"1.2", GLEW_VERSION_1_2 != 0}, {"1.3", GLEW_VERSION_1_3 != 0}, {"1.4", GLEW_VERSION_1_4 != 0},
        {"1.5", GLEW_VERSION_1_5 != 0}, {"2.0", GLEW_VERSION_2_0 != 0}, {"2.1", GLEW_VERSION_2_1 != 0},
        {"3.0", GLEW_VERSION_3_0 != 0}, {"3.1", GLEW_VERSION_3_1 != 0}, {"3.2", GLEW_VERSION_3_2 != 0},
        {"3.3", GLEW_VERSION_3_3 != 0}, {"4.0", GLEW_VERSION_4_0 != 0}, {"4.1", GLEW_VERSION_4_1 != 0},
        {"4.2", GLEW_VERSION_4_2 != 0}, {"4.3", GLEW_VERSION_4_3 != 0},
    };
    for (const auto& [version, supported] : versions)
        Log(std::string("OpenGL Version ") + version + ": " + (supported ? "1" : "0"));
    LogExtensions("Required: ", {"EXT_texture3D", "EXT_framebuffer_object", "EXT_packed_depth_stencil",
                                 "ARB_texture_non_power_of_two", "ARB_texture_rectangle", "ARB_occlusion_query",
                                 "ARB_vertex_buffer_object", "ARB_draw_buffers", "ARB_shader_objects",
                                 "ARB_fragment_program", "ARB_fragment_shader", "ARB_vertex_program",
                                 "ARB_vertex_shader", "EXT_blend_equation_separate", "EXT_stencil_two_side",
                                 "NV_vertex_program2_option", "NV_vertex_program3", "ARB_depth_buffer_float"});
    LogExtensions("Not required: ", {"EXT_direct_state_access"});
}

void TestCaptureDevice() {
    // A device from an earlier call goes first, so the global stays null unless the new one
    // initialises.
    delete CaptureDevice.exchange(nullptr);
    Log("Testing CaptureRGB");
    if (const CaptureDeviceFactory& factory = GetCaptureDeviceFactory()) {
        // The unique_ptr owns the device until Initialize has succeeded; a device that fails is
        // deleted at the end of this block. Only a working one is released into the global, which
        // ShutDown later deletes.
        std::unique_ptr<CaptureDeviceBase> device(factory());
        if (device && device->Initialize()) {
            CaptureDevice.store(device.release());
            Log("Using RGB-Pro");
        }
    }
    // Covers three cases at once: no factory, a factory that returned null, and a device that did
    // not initialise.
    if (!CaptureDevice.load())
        Log("No Capture Devices found");
}

bool InitApplication() {
    GL::ClearAndSwap();
    if (!LoadFonts())
        return false;
    // The first frame (the agreement) draws no shader: building them waits until it is on
    // screen, before the loop's next pass takes any input.
    RunAfterNextFrame([] { LoadShaders(); });
    RegisterUpdateRunner();
    ServerInterfaceInstance = new ServerInterface(UserFolderName);
    Log("VuzodaRad Interface Initialized");
    // With no server configured the client still exists, but no connection is tried.
    if (ServerInterfaceInstance->ServerCount() > 0)
        ServerInterfaceInstance->Connect();
    Log("Local Information: " + GetLocalHostName() + " (" + GetLocalIPAddresses() + ") ");
    ApplyGuiCanvasRule();
    Log("Make Document");
    RootDocument = new GLDocument();
    Log("GLDocument Created");
    // Hands out a pointer into the document, so the document must exist first and outlive its use;
    // ShutDown does not delete it.
    LoadingScreen::Get().SetMouseInput(&RootDocument->GetMouseInput());
    RootDocument->CreateCoreForms();
    return true;
}

int RunApplication() {
    // The fonts' glyphs render while the window and its context are made; the loads keep their place.
    Font::RenderAhead({{10, "Arial"}, {9, BoldFaces}, {9, FixedFaces}});
    // The root document's storage service reads DCMTK's data dictionary; it loads meanwhile too.
    PrepareDicomParsingAhead();
    CreateUserSaveDirectory();
    if (!CheckWindowSize()) {
        SystemMessageBox("Error", "Unable to load configuration information", MessageBoxButtons::OK);
        return ExitConfiguration;
    }
    if (!Headless())
        InstallEspeakSpeech();
    InstallSdlClipboard();
    if (const auto& install = GetStartupServices().installFileChooser)
        install();
    RegisterToolRows();
    // During a load, records reach the same WindowProc as in the main loop, which then drops the
    // keys. Its "frame due" result is not passed on.
    SetLoadingScreenDispatcher([](const WindowMessage& message) { WindowProc(message); });

    LogEnter("CreateGLWindow");
    // Returning without ShutDown fits here: the poll thread, the timers, the remote client and the
    // document all start after this point.
    if (!GL::CreateGLWindow("Korvane Oculent", ConfiguredWidth.load(), ConfiguredHeight.load(), 32)) {
        Log("* 687|Application CreateGLWindow Failed");
        return ExitWindowCreation;
    }
    LogLeave("CreateGLWindow");
    LogGLCapabilities();
    TestCaptureDevice();
    pollThread = std::make_unique<CapturePollThread>();
    pollThread->Start(0);
    // The periods are in milliseconds: 15 seconds for the keep-alive and two hours for the update
    // check. OnTimer in the main loop handles all three ids.
    SetWindowTimer(KeepAliveTimer, 15000);
    SetWindowTimer(UpdateCheckTimer, 7200000);
    SetWindowTimer(CaretTimer, GetCaretBlinkTime());
    LoadMouseCursors();
    SetMouseCursor(0);
    // Only an unusable font makes this false, hence the exit code. The document and the remote
    // client are still null then, which ShutDown allows for.
    if (!InitApplication()) {
        ShutDown();
        return ExitFonts;
    }
    ShowMainWindow();
    // The first frame owes nothing to input: a pointer resting outside the window sends none.
    RequestRedraw();
    // Each glGetError call returns and clears one flag, so the loop runs until none is left.
    // Errors from start-up are thus not mistaken for errors of later frames.
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
        Log(FormatString("%s(738) :  %u", __FILE__, error));

    LogEnter("MAIN LOOP");
    RunMainLoop();
    LogLeave("MAIN LOOP");
    ShutDown();
    return ExitNormal;
}

int OculentMain(int argc, char** argv) {
    KeepFreedMemoryForReuse();
    // A signal during start-up ends the run at the loop's first pass, with shutdown.
    InstallTerminationSignalHandlers();
    // The failure goes to stderr because the log is opened only after this step.
    if (!EnterProgramFolder()) {
        std::fprintf(stderr, "Oculent: the program folder cannot be entered\n");
        return ExitProgramFolder;
    }
    OpenThreadLog("View", "Oculent/");
    Log(std::string("Version: ") + __DATE__ + " " + __TIME__);
    Log("Current Working Directory: " + WorkingDirectory);
    Log(std::string("Endianness: ") + (std::endian::native == std::endian::big ? "Big" : "Little"));
    LoadDataKeys();
    InstallElementHooks();
    InstallAtlasView();
    InstallRegistrationStages();
    RegisterProgramResources();
    // Under a debugger no crash handler is installed, so that the debugger gets the crash.
    if (!IsDebuggerAttached()) {
        if (const auto& install = GetStartupServices().installCrashHandler)
            install();
    }
    // Only Busy ends the run, and as a normal exit. The options are parsed later, so a second
    // instance does not act on them, "--help" included.
    if (AcquireInstanceLock(InstanceLockPath()) == InstanceLockResult::Busy) {
        Log("Oculent Already Running");
        return ExitNormal;
    }
    if (const std::optional<int> exitCode = ParseOptions(argc, argv))
        return *exitCode;
    return RunApplication();
}
