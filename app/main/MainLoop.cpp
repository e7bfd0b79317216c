/*
 * Pumps window records on the main thread and draws a frame only when one is due. MainLoopPass
 * gives each record to WindowProc, whose result says whether the picture may have changed; failing
 * that, IsFrameDueWhileIdle asks the task queues, the redraw request, the age of the last input
 * and continuous drawing. RenderFrame then updates and draws the root, presents the frame and runs
 * the steps queued for after it. The input times, the Print Screen state and the step list are
 * plain variables without a lock, so these functions must stay on one thread.
 */
#include "app/main/MainLoop.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "app/AtlasShell.h"
#include "app/FormCreation.h"
#include "app/GLDocument.h"
#include "app/Globals.h"
#include "foundation/Log.h"
#include "foundation/TaskQueue.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/Form.h"
#include "gui/GLWindow.h"
#include "gui/GuiState.h"
#include "gui/GuiTheme.h"
#include "gui/Layouts.h"
#include "gui/MessageBoxForm.h"
#include "gui/Projection.h"
#include "gui/Redraw.h"
#include "gui/RootControl.h"
#include "gui/ToolWindows.h"
#include "platform/KeyState.h"
#include "platform/MainWindow.h"
#include "platform/MessagePump.h"
#include "platform/Session.h"
#include "remote/Screenshot.h"
#include "remote/ServerInterface.h"
#include "render/LoadingScreen.h"

namespace {

// The function keys have consecutive codes, so F1 plus 7 is F8.
constexpr uint8_t VK_F8 = VK_F1 + 7;
// Half the minimum: the clock minus this value cannot overflow, yet is longer than any span
// compared with it. So no input counts as recent at the start, and the first frame asks at once to
// keep the display on.
constexpr int64_t NoInput = std::numeric_limits<int64_t>::min() / 2;

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::function<int64_t()> loopClock = SteadyMs;
std::function<bool()> foregroundQuery = MainWindowHasInputFocus;
int64_t lastInputMs = NoInput;
int64_t lastDisplayRequestMs = NoInput;
// True once the current hold of Print Screen has been dealt with, so the frames drawn while the
// key stays down save no more files.
bool printScreenTaken = false;
// A Print Screen key-down record seen since the last frame: a press and release translated in
// one batch leave the snapshot up at both records, and the press would be lost.
bool printScreenPressed = false;
int64_t frameCount = 0;
std::vector<std::function<void()>> afterNextFrame;
// The width last given to the window; 0 makes the first comparison differ.
int32_t minimumWidth = 0;

// The high bit of a key's byte means it is down; the low bit is ignored. A missing snapshot counts
// as no key down.
bool Down(const uint8_t* state, uint8_t key) {
    return state && (state[key] & 0x80) != 0;
}

bool IsKeyRecord(uint32_t message) {
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR || message == WM_SYSKEYDOWN ||
           message == WM_SYSKEYUP;
}

bool IsMouseRecord(uint32_t message) {
    switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
        return true;
    default:
        return false;
    }
}

// Judged on the snapshot after the focused control had the key, whatever it did with it.
void RunHotKeys() {
    if (Down(KeyState, VK_CONTROL) && Down(KeyState, VK_F8) && RootControl::Instance()) {
        if (Form* windowForm = FindToolForm("WindowForm")) {
            windowForm->ToggleVisible();
            // Hiding the window form takes the clip plane form with it; showing it again does not
            // bring that one back.
            if (windowForm->IsHidden()) {
                if (Form* clipPlanes = FindToolForm("ClipPlaneForm"))
                    clipPlanes->Hide();
            }
        }
    }
    AtlasShellHooks& atlas = AtlasHooksOfShell();
    // This runs for each key-down record, auto-repeat included, so holding a key keeps stepping
    // through the slices. The hooks may be unset, hence the tests.
    if ((Down(KeyState, VK_PRIOR) || Down(KeyState, VK_UP)) && atlas.sliceUp)
        atlas.sliceUp();
    if ((Down(KeyState, VK_NEXT) || Down(KeyState, VK_DOWN)) && atlas.sliceDown)
        atlas.sliceDown();
}

// True when the caret's blink shows (a control has the focus).
bool OnTimer(uint32_t id) {
    switch (id) {
    case KeepAliveTimer:
        if (ServerInterfaceInstance)
            ServerInterfaceInstance->KeepAlive();
        return false;
    case CaretTimer:
        // The blink phase flips even when nothing has the focus; only the result, and with it the
        // frame, depends on the focus.
        CaretVisible.store(!CaretVisible.load());
        return FocusedControl.load() != nullptr;
    case UpdateCheckTimer:
        if (ServerInterfaceInstance) {
            UpdateRunner* runner = ServerInterfaceInstance->Runner();
            // A missing runner counts as not busy. While one is busy the check is skipped, and the
            // next try comes with the next timer record.
            if (!runner || !runner->Busy())
                ServerInterfaceInstance->PerformUpdate();
        }
        return false;
    default:
        return false;
    }
}

// Height 512; the width follows the areas-of-interest form's layout.
void UpdateMinimumWindowSize() {
    const int32_t width = MinimumWindowWidth(FindToolForm("AreaOfInterestForm"));
    // The width is remembered only when a window exists to take it, so a width worked out earlier
    // is still sent once there is one. Later frames call the platform only when it changes.
    if (width != minimumWidth && HasMainWindow()) {
        minimumWidth = width;
        SetMainWindowMinimumSize(width, 512);
    }
}

void ClearFrame() {
    // The clear must hit the window, not an off-screen target left bound. GLEW leaves this
    // function pointer null when the driver lacks the call.
    if (glBindFramebuffer)
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const ThemeColor& background = GuiTheme.background;
    glClearColor(background.red / 255.0f, background.green / 255.0f, background.blue / 255.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void SelectDrawBuffer(GLenum buffer) {
    glDrawBuffer(buffer);
    // Kept in step with GL's own state, so a change of draw buffer should go through this
    // function.
    CurrentDrawBuffer.store(buffer);
}

// Each eye into its half; only the frame clear happens.
void RenderSideBySideStereo(RootControl& root) {
    const int32_t configured = ConfiguredWidth.load();
    // With a configured width of 1920, two-view gives the eyes offsets 0 and 960, each 960 wide;
    // passive gives 0 and 1920, each 1920 wide.
    const int32_t width = TwoViewStereo ? configured / 2 : configured;
    static std::shared_ptr<DrawSettings> targets;
    DrawStereoEyes(targets, [&](int32_t eye) {
        SetOrthoViewport(eye == 0 ? 0 : width, width);
        root.Draw();
    });
}

// Each eye into its own back buffer, cleared separately.
void RenderQuadBufferStereo(RootControl& root) {
    // Static, so what DrawStereoEyes keeps in it lasts from frame to frame.
    static std::shared_ptr<DrawSettings> targets;
    DrawStereoEyes(targets, [&](int32_t eye) {
        // glClear acts on the selected draw buffer, so the buffer is chosen before the clear; the
        // other way round one eye would keep its old picture.
        SelectDrawBuffer(eye == 0 ? GL_BACK_LEFT : GL_BACK_RIGHT);
        ClearFrame();
        SetOrthoViewport(0, ConfiguredWidth.load());
        root.Draw();
    });
}

// One file per press: the snapshot keeps Print Screen down until the next key record.
void TakeScreenshotOnPress() {
    const bool down = Down(KeyState, VK_SNAPSHOT);
    const bool pressed = std::exchange(printScreenPressed, false);
    // On a press, this saves a file and sets the taken flag; while the key stays down, the flag
    // blocks further ones; a frame with the key up clears it. On a thin client the press is used
    // up without a file.
    if ((pressed || (down && !printScreenTaken)) && !IsThinClient())
        SaveScreenshot(nullptr, ConfiguredWidth.load(), ConfiguredHeight.load());
    printScreenTaken = down || pressed;
}

bool ContinuousDrawing() {
    if (RootDocument && RootDocument->CaptureOverlayShown.load())
        return true;
    const AtlasShellHooks& atlas = AtlasHooksOfShell();
    return atlas.continuousDrawing && atlas.continuousDrawing();
}

} // namespace

bool WindowProc(const WindowMessage& message) {
    const uint32_t kind = message.message;
    if (IsKeyRecord(kind)) {
        // The snapshot is refreshed before the loading test, so a key released during a load does
        // not still look pressed afterwards.
        RefreshKeyState();
        // Keys during a load would run handlers on half-loaded data.
        if (LoadingScreen::Get().IsActive())
            return false;
        lastInputMs = loopClock();
    }
    // Without a root the record is dropped and does not count as input. Otherwise it is queued and
    // processed at once, so its effects are in place before the next frame.
    if (IsMouseRecord(kind)) {
        RootControl* root = RootControl::Instance();
        if (!root)
            return false;
        lastInputMs = loopClock();
        root->GetMouseInput().Enqueue(message);
        root->GetMouseInput().ProcessQueue();
        return true;
    }
    switch (kind) {
    // Only the flag is cleared; the current pass still finishes, frame included, and RunMainLoop
    // then stops.
    case WM_CLOSE:
    case WM_QUIT:
        RunningFlag.store(false);
        return true;
    case WM_PAINT:
        return true;
    case WM_SIZE: {
        // The low 16 bits are the width and the next 16 the height: 0x04000500 gives 1280 by 1024.
        // The root is arranged afterwards, for the new size.
        ResizeScene(static_cast<int32_t>(message.lParam & 0xFFFF),
                    static_cast<int32_t>((message.lParam >> 16) & 0xFFFF));
        if (RootControl* root = RootControl::Instance())
            root->Arrange(10, 10);
        return true;
    }
    case WM_CHAR:
        DeliverKey(KeyCodeOfMessage(kind, message.wParam));
        return true;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // Bit 30: the key was already down (auto-repeat), no new press.
        if (message.wParam == VK_SNAPSHOT && (message.lParam & (1u << 30)) == 0)
            printScreenPressed = true;
        DeliverKey(KeyCodeOfMessage(kind, message.wParam));
        RunHotKeys();
        return true;
    // No control receives the release; the refresh at the top has already recorded it, and the
    // result asks for a frame.
    case WM_KEYUP:
    case WM_SYSKEYUP:
        return true;
    case WM_TIMER:
        return OnTimer(message.wParam);
    default:
        return false;
    }
}

int32_t RenderFrame() {
    if (HasMainGLContext())
        MakeMainGLContextCurrent();
    RootControl* root = RootControl::Instance();
    if (!root)
        return 1;
    const int64_t now = loopClock();
    // At most about once a second, however many frames are drawn.
    if (now - lastDisplayRequestMs > 1000) {
        lastDisplayRequestMs = now;
        KeepDisplayOn();
    }
    UpdateMinimumWindowSize();
    // Without a context (tests of the loop) the passes still run, nothing is drawn.
    const bool drawing = GL::HasCurrentContext();
    if (drawing) {
        SelectDrawBuffer(GL_BACK);
        ClearFrame();
    }
    // Update runs once per frame, but Draw runs once per eye in stereo, so work that must happen
    // once per frame belongs in Update.
    root->Update();
    if (drawing && StereoMode == 1) {
        glViewport(0, 0, ConfiguredWidth.load(), ConfiguredHeight.load());
        RenderSideBySideStereo(*root);
    } else if (drawing && StereoMode == 2) {
        glViewport(0, 0, ViewportSize.width, ViewportSize.height);
        RenderQuadBufferStereo(*root);
    } else {
        if (drawing)
            glViewport(0, 0, ViewportSize.width, ViewportSize.height);
        root->Draw();
    }
    if (drawing) {
        // Taken before the swap, because the back buffer's content is undefined after it.
        TakeScreenshotOnPress();
        SwapMainWindow();
    }
    // Raised before the document is told, so the first frame is reported as number 1.
    ++frameCount;
    if (RootDocument)
        RootDocument->OnFramePresented(frameCount);
    // A step may queue another; that one waits for the frame after.
    for (const auto& step : std::exchange(afterNextFrame, {}))
        step();
    return 1;
}

int64_t InputAnimationSpanMs() {
    // Worked out on the first call and kept; a later change of the environment has no effect.
    static const int64_t span = [] {
        const char* value = std::getenv("OCULENT_INPUT_ANIMATION_MS");
        char* end = nullptr;
        const long long parsed = value ? std::strtoll(value, &end, 10) : -1;
        // The whole text must be a number from 0 to 3999: "500" gives 500, while "", "12x", "-1"
        // and "5000" give 4000. The null and empty tests come first, since end is set only when
        // there was text to parse.
        return value && *value && *end == '\0' && parsed >= 0 && parsed < InputAnimationMs ? int64_t{parsed}
                                                                                           : InputAnimationMs;
    }();
    return span;
}

bool IsFrameDueWhileIdle() {
    // The || chain stops at the first true, so the redraw request is asked for only when both
    // queues are empty; otherwise it is left for a later check.
    return MainTaskQueue().Size() > 0 || GLTaskQueue().Size() > 0 || TakeRedrawRequest() ||
           loopClock() - lastInputMs < InputAnimationSpanMs() || ContinuousDrawing();
}

void MainLoopPass() {
    // KeyState is a snapshot that changes only with key records, so the keys count only while the
    // window has the input focus.
    if (foregroundQuery && foregroundQuery() && Down(KeyState, VK_ESCAPE) && Down(KeyState, VK_SHIFT))
        ShowMessageBox(2 | 4, "Are you sure you want to quit?", nullptr, "Quit?", OnQuitAnswer);
    // In wait mode the pass blocks without a time limit for one record and then draws a frame,
    // whatever that record was.
    bool due = WaitMode.load();
    WindowMessage message;
    if (WaitMode.load() && WaitWindowMessage(message, -1))
        WindowProc(message);
    for (int32_t taken = 0; taken < RecordsPerPass && PeekWindowMessage(message); ++taken)
        due = WindowProc(message) || due;
    if (!due && !IsFrameDueWhileIdle()) {
        if (RootDocument)
            RootDocument->OnLoopIdle(frameCount);
        // When the slice ends without a record the pass ends without a frame, and the next pass
        // asks all the conditions again.
        if (!WaitWindowMessage(message, IdleSliceMs))
            return;
        // The record that ended the wait is judged like the others: a caret tick with no control
        // focused asks for no frame. The second query catches what became due during the wait.
        if (!WindowProc(message) && !IsFrameDueWhileIdle())
            return;
    }
    RenderFrame();
}

void RunMainLoop() {
    // The flag is tested only between passes; if it was cleared during start-up, no pass runs and
    // shutdown follows.
    while (RunningFlag.load())
        MainLoopPass();
}

void OnQuitAnswer(int32_t button) {
    // Any other answer leaves the loop running and logs nothing.
    if (button == MessageBoxYes) {
        Log("User Selected To Quit");
        RunningFlag.store(false);
    } else if (button == MessageBoxNo) {
        Log("User Canceled Quitting");
    }
}

void SetMainLoopClock(std::function<int64_t()> clock) {
    // An empty function puts the steady clock back, so loopClock can be called without a test.
    loopClock = clock ? std::move(clock) : std::function<int64_t()>(SteadyMs);
}

void SetForegroundQuery(std::function<bool()> query) {
    foregroundQuery = query ? std::move(query) : std::function<bool()>(MainWindowHasInputFocus);
}

int64_t RenderedFrameCount() {
    return frameCount;
}

void RunAfterNextFrame(std::function<void()> step) {
    // The list has no lock: call this from the main thread only.
    afterNextFrame.push_back(std::move(step));
}

void ResetMainLoopState() {
    // The frame count, the queued steps, the clock and the focus query are left as they are.
    lastInputMs = NoInput;
    lastDisplayRequestMs = NoInput;
    printScreenTaken = false;
    printScreenPressed = false;
}

int32_t MinimumWindowWidth(Form* areasForm) {
    if (areasForm == nullptr || areasForm->GetContentLayout() == nullptr)
        return 910;
    // A fixed width of 860 gives 900, raised to 912; one of 1000 gives 1040.
    return std::max(912, areasForm->GetContentLayout()->GetFixedWidth() + 40);
}
