/*
 * Drives the main loop one pass at a time and checks when a pass draws a frame and when it stays
 * idle. Tests post window records or call WindowProc directly, run MainLoopPass, and read how
 * often the root's Draw was called. The fixture supplies the clock and the foreground query, so
 * elapsed time and window focus are set by the test, not by the machine. Tasks and redraw requests
 * are process-wide state, which SetUp clears so that counting starts from an idle loop. Later
 * tests follow single records on to the focused control, the hot keys, the quit question, the
 * window size and a server.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "ClientTestSupport.h"
#include "ServiceHost.h"
#include "ShellTestSupport.h"
#include "app/Globals.h"
#include "app/main/MainLoop.h"
#include "foundation/TaskQueue.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/Form.h"
#include "gui/GuiState.h"
#include "gui/MessageBoxForm.h"
#include "gui/Redraw.h"
#include "gui/RootControl.h"
#include "platform/KeyState.h"
#include "platform/MessagePump.h"
#include "remote/ServerInterface.h"
#include "remote/WinsockClientThread.h"

namespace {

// A root that counts its passes and the arrangements it was asked for, drawing nothing.
class CountingRoot : public RootControl {
  public:
    CountingRoot() : RootControl("Doc", 0, 0, 1280, 1024) {}
    void Draw() override {
        // This override replaces the base drawing altogether, so it has to run the deferred tasks
        // itself. They run before the count goes up: a task run here in the first frame sees draws
        // at 0, whereas a step given to RunAfterNextFrame sees 1.
        RunDeferredTasks();
        ++draws;
    }
    void Arrange(int32_t horizontal, int32_t vertical) override { arranged.emplace_back(horizontal, vertical); }
    int32_t draws = 0;
    std::vector<std::pair<int32_t, int32_t>> arranged;
};

// A focusable control that records the keys it gets.
class KeyRecorder : public Control {
  public:
    explicit KeyRecorder(Control* parent) : Control(parent, "Keys", 0, 0, 10, 10) {}
    bool OnKey(int32_t code) override {
        codes.push_back(code);
        return true;
    }
    std::vector<int32_t> codes;
};

WindowMessage Record(uint32_t message, uint32_t wParam = 0, uint32_t lParam = 0) {
    WindowMessage record;
    record.message = message;
    record.wParam = wParam;
    record.lParam = lParam;
    return record;
}

// Peeking takes the record off the queue, otherwise this loop would never end, so counting also
// empties it. A test can post its next batch afterwards without leftovers from the one before.
int32_t QueuedRecords() {
    int32_t count = 0;
    WindowMessage record;
    while (PeekWindowMessage(record))
        ++count;
    return count;
}

class MainLoopTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Input is always old unless a test moves the clock.
        SetMainLoopClock([this] { return now_.load(); });
        SetForegroundQuery([this] { return foreground_; });
        // Work earlier tests left behind would make a frame due.
        MainTaskQueue().RunAll();
        TakeRedrawRequest();
    }
    // The fixture owns keys_ through a plain pointer and deletes it first, while the root it was
    // added to still exists. In a test that never called MakeRoot both pointers are null, and
    // deleting null does nothing.
    void TearDown() override {
        delete keys_;
        keys_ = nullptr;
        root_.reset();
        ShellTest::TearDown();
    }
    // Constructing the root is enough for the loop to find and draw it; nothing else hands it
    // over. Tests call this themselves, so one can also run the loop with no root at all.
    void MakeRoot() {
        root_ = std::make_unique<CountingRoot>();
        root_->AddChild(keys_ = new KeyRecorder(root_.get()));
    }

    // Milliseconds, read through the clock callback at the time of each call, so adding to it in
    // the middle of a test ages the last input at once.
    std::atomic<int64_t> now_{1000000};
    // False by default, so keys held down do not raise the quit question until a test puts the
    // window in front.
    bool foreground_ = false;
    std::unique_ptr<CountingRoot> root_;
    KeyRecorder* keys_ = nullptr;
};

// A pass takes at most five records before it draws: of 7 posted, 5 are handled, one frame is
// drawn and 2 stay queued.
TEST_F(MainLoopTest, FiveRecordsThenAFrameAndWaitModeWaitsOnceFirst) {
    MakeRoot();
    for (int i = 0; i < 7; ++i)
        PostWindowMessage(Record(WM_KEYUP, VK_SPACE));
    MainLoopPass();
    EXPECT_EQ(root_->draws, 1);
    EXPECT_EQ(QueuedRecords(), 2);

    // In wait mode the pass first waits for one record and then takes its usual five, so 7 - 1 - 5
    // leaves 1. The count above emptied the queue, so these 7 are the only records in it.
    WaitMode.store(true);
    for (int i = 0; i < 7; ++i)
        PostWindowMessage(Record(WM_KEYUP, VK_SPACE));
    MainLoopPass();
    EXPECT_EQ(root_->draws, 2);
    EXPECT_EQ(QueuedRecords(), 1);
}

// The key record would earn a frame if there were a root, as the idle test below shows. Here the
// loop must get through the pass without one, and the count of rendered frames must not move.
TEST_F(MainLoopTest, WithoutRootNothingIsDrawnAndMouseRecordsAreDropped) {
    const int64_t frames = RenderedFrameCount();
    EXPECT_FALSE(WindowProc(Record(WM_MOUSEMOVE, 0, MakePointParam(10, 10))));
    PostWindowMessage(Record(WM_KEYUP, VK_SPACE));
    MainLoopPass();
    EXPECT_EQ(RenderedFrameCount(), frames);
}

TEST_F(MainLoopTest, IdleFramesStopFourSecondsAfterTheLastInput) {
    MakeRoot();
    PostWindowMessage(Record(WM_KEYUP, VK_SPACE));
    MainLoopPass();
    ASSERT_EQ(root_->draws, 1);
    // Tests both sides of the limit: one millisecond before it a pass still draws, and the 2 added
    // next put the clock one millisecond past it, where two passes in a row draw nothing.
    now_ += InputAnimationMs - 1;
    MainLoopPass();
    EXPECT_EQ(root_->draws, 2) << "hover and tool tips still move";
    now_ += 2;
    MainLoopPass();
    MainLoopPass();
    EXPECT_EQ(root_->draws, 2) << "idle: no frame";
}

// A window shown or uncovered has lost its pixels: its record alone, without input, gets a frame.
TEST_F(MainLoopTest, APaintRecordGetsAFrameWithoutInput) {
    MakeRoot();
    MainLoopPass();
    ASSERT_EQ(root_->draws, 0) << "idle: no frame";
    PostWindowMessage(Record(WM_PAINT));
    MainLoopPass();
    EXPECT_EQ(root_->draws, 1);
    MainLoopPass();
    EXPECT_EQ(root_->draws, 1) << "one frame per record";
}

// Start-up's deferred steps: after the frame is drawn, in order, once; a step queued by a step
// waits for the frame after.
TEST_F(MainLoopTest, StepsForTheNextFrameRunOnceAfterItInOrder) {
    MakeRoot();
    std::vector<std::pair<char, int32_t>> ran;
    // Each step records the draw count it sees. A 1 beside 'a' and 'b' proves that they ran after
    // the first Draw, and the 2 beside 'c' that the nested step waited for the second. The third
    // RenderFrame would expose a step that ran twice.
    RunAfterNextFrame([&] {
        ran.emplace_back('a', root_->draws);
        RunAfterNextFrame([&] { ran.emplace_back('c', root_->draws); });
    });
    RunAfterNextFrame([&] { ran.emplace_back('b', root_->draws); });
    EXPECT_TRUE(ran.empty());
    RenderFrame();
    EXPECT_EQ(ran, (std::vector<std::pair<char, int32_t>>{{'a', 1}, {'b', 1}}));
    RenderFrame();
    RenderFrame();
    EXPECT_EQ(ran, (std::vector<std::pair<char, int32_t>>{{'a', 1}, {'b', 1}, {'c', 2}}));
}

TEST_F(MainLoopTest, TasksAndRedrawRequestsFromOtherThreadsGetAFrame) {
    MakeRoot();
    MainLoopPass();
    ASSERT_EQ(root_->draws, 0);

    // Joining the thread before the pass means the request is certainly in place, so exactly one
    // pass has to pick it up.
    std::thread([] { RequestRedraw(); }).join();
    MainLoopPass();
    EXPECT_EQ(root_->draws, 1);

    bool ran = false;
    std::thread([&ran] { MainTaskQueue().Post([&ran] { ran = true; }); }).join();
    MainLoopPass();
    EXPECT_EQ(root_->draws, 2);
    EXPECT_TRUE(ran);

    // A request arriving while the loop waits idle is drawn at the end of that slice at the latest.
    std::thread late([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        RequestRedraw();
    });
    const auto giveUp = std::chrono::steady_clock::now() + testing_support::HangTimeout;
    // The number of passes needed depends on thread timing, so the loop runs until the count
    // moves. The deadline turns a lost request into a failed check instead of a hang.
    while (root_->draws == 2 && std::chrono::steady_clock::now() < giveUp)
        MainLoopPass();
    late.join();
    EXPECT_EQ(root_->draws, 3);
}

// No call asks for it: the worker's change of a child list does, through the tree lock.
TEST_F(MainLoopTest, AWorkersChangeOfTheTreeGetsAFrameAndTheMainThreadsGetsNone) {
    MakeRoot();
    MainLoopPass();
    ASSERT_EQ(root_->draws, 0);
    Control row(nullptr, "Row", 0, 0, 10, 10);
    std::thread([&] { root_->AddChild(&row); }).join();
    MainLoopPass();
    EXPECT_EQ(root_->draws, 1);
    std::thread([&] { row.SetText("Patients: 1"); }).join();
    MainLoopPass();
    EXPECT_EQ(root_->draws, 2);
    // The row lives on the stack but the root lasts until TearDown, so the row has to leave the
    // child list before the test returns. The same call serves as the main thread's change, which
    // must not cause a frame.
    root_->RemoveChild(&row);
    MainLoopPass();
    MainLoopPass();
    EXPECT_EQ(root_->draws, 2) << "the main thread's change is drawn by the frame it belongs to";
}

TEST_F(MainLoopTest, CaretTimerTogglesTheCaretAndDrawsOnlyWithAFocus) {
    MakeRoot();
    const bool before = CaretVisible.load();
    // With no focus the timer still flips the caret state but draws nothing. The second record,
    // sent with a focus, flips it back, so the value equals the first one again and one frame is
    // drawn.
    PostWindowMessage(Record(WM_TIMER, CaretTimer));
    MainLoopPass();
    EXPECT_NE(CaretVisible.load(), before);
    EXPECT_EQ(root_->draws, 0);

    Control::SetFocus(keys_);
    PostWindowMessage(Record(WM_TIMER, CaretTimer));
    MainLoopPass();
    EXPECT_EQ(CaretVisible.load(), before);
    EXPECT_EQ(root_->draws, 1);
}

TEST_F(MainLoopTest, ShiftEscapeAsksToQuitOnEveryPassWhileHeldInFront) {
    MakeRoot();
    auto* messages = new MessageBoxForm(root_.get(), "MessageBox", 256, 320, 640, 512);
    SetSharedMessageForm(messages);
    SetKeyDown(VK_SHIFT, true);
    SetKeyDown(VK_ESCAPE, true);
    RefreshKeyState();

    testing_support::TestLog withoutFocus;
    MainLoopPass();
    EXPECT_EQ(CountOf(withoutFocus.Text(), "CAPTION = Quit?"), 0);

    foreground_ = true;
    testing_support::TestLog inFront;
    // The question is logged once for each pass while the keys stay down, not once for each key
    // press, hence 2 after two passes.
    MainLoopPass();
    MainLoopPass();
    EXPECT_EQ(CountOf(inFront.Text(), "CAPTION = Quit?"), 2);
    EXPECT_FALSE(messages->IsHidden());

    testing_support::TestLog answers;
    OnQuitAnswer(MessageBoxNo);
    EXPECT_TRUE(RunningFlag.load());
    OnQuitAnswer(MessageBoxYes);
    EXPECT_FALSE(RunningFlag.load());
    EXPECT_NE(answers.Text().find("User Canceled Quitting"), std::string::npos);
    EXPECT_NE(answers.Text().find("User Selected To Quit"), std::string::npos);
    // The shared pointer is cleared before the form is deleted, so nothing can reach the form
    // through it afterwards.
    SetSharedMessageForm(nullptr);
    delete messages;
}

TEST_F(MainLoopTest, KeysReachTheFocusThenTheHotKeys) {
    MakeRoot();
    int32_t slicesUp = 0;
    AtlasHooksOfShell().sliceUp = [&slicesUp] { ++slicesUp; };
    Control::SetFocus(keys_);
    SetKeyDown(VK_PRIOR, true);
    EXPECT_TRUE(WindowProc(Record(WM_KEYDOWN, VK_PRIOR)));
    // VK_PRIOR is 33 and the control receives 289, which is 256 more. The control answers true,
    // yet the hot key runs as well: slicesUp still reaches 1.
    EXPECT_EQ(keys_->codes, std::vector<int32_t>{289});
    EXPECT_EQ(slicesUp, 1);
    SetKeyDown(VK_PRIOR, false);
    // The hook captures a local counter by reference, so it is removed before that counter goes
    // out of scope.
    AtlasHooksOfShell().sliceUp = nullptr;

    auto* windowForm = new Form(root_.get(), "WindowForm", 150, 150, 600, 200, false);
    auto* clipPlanes = new Form(root_.get(), "ClipPlaneForm", 360, 10, 500, 100, false);
    clipPlanes->Show();
    SetKeyDown(VK_CONTROL, true);
    // Control with F8, since the function key codes are consecutive. The two forms move as a pair:
    // the first press leaves both shown although clipPlanes was visible already, and the second
    // hides both. Toggling each form on its own would have hidden clipPlanes at the first press.
    SetKeyDown(VK_F1 + 7, true);
    WindowProc(Record(WM_KEYDOWN, VK_F1 + 7));
    EXPECT_FALSE(windowForm->IsHidden());
    EXPECT_FALSE(clipPlanes->IsHidden());
    WindowProc(Record(WM_KEYDOWN, VK_F1 + 7));
    EXPECT_TRUE(windowForm->IsHidden());
    EXPECT_TRUE(clipPlanes->IsHidden());
    delete windowForm;
    delete clipPlanes;
}

TEST_F(MainLoopTest, SizeArrangesTheRootAndCloseEndsTheLoop) {
    MakeRoot();
    // The width is adjusted on its way into the configuration, 1023 becoming 1020, while the
    // height of 700 is kept. Arrange receives 10 and 10, not the new size.
    WindowProc(Record(WM_SIZE, 0, MakePointParam(1023, 700)));
    EXPECT_EQ(ConfiguredWidth.load(), 1020);
    EXPECT_EQ(ConfiguredHeight.load(), 700);
    ASSERT_EQ(root_->arranged.size(), 1u);
    EXPECT_EQ(root_->arranged[0], std::make_pair(10, 10));

    // RunMainLoop blocks until the loop ends, so the close record has to be queued before the
    // call.
    PostWindowMessage(Record(WM_CLOSE));
    RunMainLoop();
    EXPECT_FALSE(RunningFlag.load());
}

} // namespace

namespace {

TEST_F(MainLoopTest, KeepAliveTimerReachesTheHostsOfTheIni) {
    ServiceHost host(folder_.Path());
    ASSERT_TRUE(host.Start(Steps({ExpectPrefix("Fall in: "), SendText("Reporting for Duty: Alpha"), SeedSteps(4242),
                                  ExpectPrefix("Fall in: ", true), SendScrambled("Reporting for Duty: Beta"),
                                  ExpectScrambled("Goodbye.")})));
    // One server: the count comes first, then its address. The file must be in place before the
    // ServerInterface is constructed, because ServerCount is checked straight after.
    testing_support::WriteFileBytes(folder_ / "Oculent/Oculent.ini", "1\n127.0.0.1\n");
    auto settings = MakePortSettings(folder_.Path(), host.Port(), 100, false);
    // Its own port settings: the process-wide ones are read once per process.
    ServerInterface::Options options;
    options.programFolder = folder_.Path();
    // Only a plain pointer is passed on, so settings has to outlive the interface, which is
    // deleted further down.
    options.client.portSettings = settings.get();
    options.client.saveFolderName = UserFolderName;
    ServerInterfaceInstance = new ServerInterface(options);
    ASSERT_EQ(ServerInterfaceInstance->ServerCount(), 1);
    ServerInterfaceInstance->Connect();
    WindowProc(Record(WM_TIMER, KeepAliveTimer));
    const int32_t keepAlive = ServerInterfaceInstance->LastRequestIndices()[0];
    EXPECT_GE(keepAlive, 1) << "posted after the connect";
    WinsockClientThread& server = ServerInterfaceInstance->Server(0);
    // Waiting until the server's next index has passed the keep-alive's own shows that the request
    // got its turn before the shutdown begins.
    EXPECT_TRUE(WaitUntil([&] { return server.NextIndex() > keepAlive; }));
    ServerInterfaceInstance->Shutdown();
    delete ServerInterfaceInstance;
    ServerInterfaceInstance = nullptr;
    // The host's script ends by expecting a goodbye, so the interface is shut down before the
    // report is collected. If the report holds no exit value, -1 is read and the check fails.
    const nlohmann::json report = host.Finish();
    EXPECT_EQ(report.value("exit", -1), 0) << report.dump() << WorkerLogs(folder_.Path());
}

} // namespace
