/*
 * Gives a shell test a private, repeatable environment and takes it down again. SetUp resets the
 * process-wide globals, moves into the fixture's own folder, writes storage settings with a free
 * port there and fixes the GUI size and font. TearDown drops the clock and foreground overrides,
 * resets the same globals and goes back to the old folder. These globals outlive each test, so one
 * that is not reset reaches the next test.
 */
#include "ShellTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/FormCreation.h"
#include "app/Globals.h"
#include "app/main/MainLoop.h"
#include "atlas/AtlasHooks.h"
#include "atlas/Selection.h"
#include "atlas/TumorList.h"
#include "foundation/Paths.h"
#include "foundation/ProgramSwitches.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/GuiState.h"
#include "gui/GuiTheme.h"
#include "gui/MessageBoxForm.h"
#include "gui/ToolWindows.h"
#include "gui/WindowConfig.h"
#include "navigation/NavigationToolLinks.h"
#include "platform/KeyState.h"
#include "platform/MessagePump.h"
#include "platform/Session.h"

// Binding to port 0 lets the system choose a port, and getsockname reads back its choice. The
// result is 0 when either call fails. The socket is closed before the return so that the service
// can bind the port; nothing reserves it from then on.
uint16_t FreeLoopbackPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    uint16_t port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}

void WriteStorageSettings(const std::string& folder, uint16_t port) {
    testing_support::WriteFileBytes(folder + "/StoreSCP.cfg",
                                    "<Port Value=\"" + std::to_string(port) + "\" />\n<AETitle Value=\"OCULENT\" />\n");
}

void ResetShellGlobals() {
    FullScreen = true;
    StereoMode = 0;
    TwoViewStereo = false;
    ThinClientEmulation = false;
    NoBodyArea = NoInfoForm = NoAutoComplete = NoBodyAreaTexture = IgnoreModels = SemiAutoRegistration = false;
    InitialOpacity = 255;
    GuiTheme.guiAlpha = 255;
    SetRequestedWindowSize(0, 0);
    RunningFlag.store(true);
    WaitMode.store(false);
    ResetThinClientCache();
    ResetMainLoopState();
    ClearWindowMessages();
    ClearKeyboardState();
    RefreshKeyState();
    RefreshKeyState();
    Control::SetFocus(nullptr);
    ResetSelection();
    SelectedTumorIndex = 0;
}

// The globals are reset first, because the sizes set further down would otherwise be overwritten
// by the reset.
void ShellTest::SetUp() {
    ResetShellGlobals();
    cwd_ = std::make_unique<testing_support::ScopedWorkingDirectory>(folder_.Path());
    savedWorkingDirectory_ = WorkingDirectory;
    WorkingDirectory = folder_.Path();
    WriteStorageSettings(folder_.Path(), FreeLoopbackPort());
    ViewportSize = PixelSize{1280, 1024};
    GuiSize = PixelSize{1280, 1024};
    ConfiguredWidth.store(1280);
    ConfiguredHeight.store(1024);
    TextFont = Font::FromMetrics(8, 16, 10, 8, 2);
}

void ForgetToolForms() {
    for (const std::string& name : ToolFormNames())
        UnregisterToolForm(name);
    for (const char* name : {"SearchForm", "RTForm"})
        UnregisterToolForm(name);
    GetNavigationToolLinks() = NavigationToolLinks{};
    GetAtlasHooks().navigatePage = nullptr;
    GetAtlasHooks().keyFormText = nullptr;
}

void ShellTest::TearDown() {
    SetForegroundQuery(nullptr);
    SetMainLoopClock(nullptr);
    ResetShellGlobals();
    WorkingDirectory = savedWorkingDirectory_;
    // Leaves the temporary folder before folder_, which is destroyed later with the fixture, goes
    // away.
    cwd_.reset();
}
