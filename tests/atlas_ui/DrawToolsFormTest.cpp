// The draw-tools form on the sample atlas's area 1 without GL: the .draw extension and title,
// saving and loading with no client, a client whose host refuses and an unwritable folder,
// the switches and the colour, and the file jobs on the dialog worker with their main-thread
// tasks and the shutdown stop.
#include <chrono>
#include <filesystem>
#include <thread>

#include "KeyTestSupport.h"
#include "TestLog.h"
#include "atlas_ui/DrawToolsForm.h"
#include "foundation/DialogWorkers.h"
#include "foundation/FileDialog.h"
#include "foundation/TaskQueue.h"
#include "gui/ColorExample.h"
#include "gui/DisplayState.h"
#include "gui/PictureButton.h"
#include "gui/Slider.h"
#include "gui/ToggleButton.h"
#include "remote/ServerInterface.h"
#include "tests/foundation/DialogChooser.h"
#include "tests/remote/ClientTestSupport.h"
#include "tests/remote/ServiceHost.h"

namespace {

// Drives the draw-tools form through its buttons and through SaveDraw and LoadDraw, then reads the
// outcome from the title, the captured log and the files on disk. A button press goes a longer
// way: a scripted chooser answers on a dialog worker, the worker queues a task, and the test
// empties MainTaskQueue itself because no main loop runs here. The client is the global
// ServerInterfaceInstance, null until a test starts one that is refused or one that is served over
// loopback. Asynchronous steps are awaited by polling every millisecond up to HangTimeout.
template <class Condition> bool WaitFor(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + testing_support::HangTimeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class DrawToolsFormTest : public KeyTest {
  protected:
    void SetUp() override {
        KeyTest::SetUp();
        // The client's workers write their logs below the program folder, the working directory.
        cwd_ = std::make_unique<testing_support::ScopedWorkingDirectory>(folder_.Path());
        LoadArea();
        form_ = std::make_unique<DrawToolsForm>(nullptr, "DrawToolsForm", 100, 10, 350, 0);
        form_->Show();
    }
    void TearDown() override {
        // The workers stop before the form is destroyed, because their jobs use it.
        StopDialogWorkers(-1);
        form_.reset();
        // Empties the queue so that no task is left for the next test. The form is already gone,
        // so a leftover task must not touch it.
        MainTaskQueue().RunAll();
        // The client is global and outlives the fixture. Without the reset to null, the next
        // test's case with no client would find this one.
        if (ServerInterfaceInstance) {
            ServerInterfaceInstance->Shutdown();
            delete ServerInterfaceInstance;
            ServerInterfaceInstance = nullptr;
        }
        // Leaves the temporary folder before folder_ is destroyed along with the fixture.
        cwd_.reset();
        KeyTest::TearDown();
    }
    // A client whose one host refuses: nothing listens on 127.0.0.2 at the port.
    void StartRefusedClient() {
        testing_support::WriteFileBytes(folder_ / "Oculent/Oculent.ini", "1\n127.0.0.2\n");
        ServerInterface::Options options;
        options.programFolder = folder_.Path();
        // Returns at once, so pauses the client takes through this hook cost the tests no time.
        options.sleep = [](int) {};
        ServerInterfaceInstance = new ServerInterface(options);
        ServerInterfaceInstance->Connect();
    }
    // Calls SaveDraw directly on the test's thread, with no dialog or worker. The log lives for
    // this one call only, so a test can also check that a message is absent without seeing lines
    // from an earlier save.
    std::string Saved(const std::string& path) {
        testing_support::TestLog log;
        form_->SaveDraw(path);
        return log.Text();
    }
    std::string Loaded(const std::string& path) {
        testing_support::TestLog log;
        form_->LoadDraw(path);
        return log.Text();
    }
    // Declared first and so destroyed last, after the form and the working-directory guard that
    // depend on it.
    testing_support::TempFolder folder_;
    std::unique_ptr<testing_support::ScopedWorkingDirectory> cwd_;
    std::unique_ptr<DrawToolsForm> form_;
};

TEST_F(DrawToolsFormTest, DrawIsAppendedUnlessItEndsTheName) {
    // Only the last five characters decide. "a.drawn" ends in "drawn", so it becomes
    // "a.drawn.draw", and the ".draw" of a folder in "a.draw/b" does not count for the file name.
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"a", "a.draw"},
        {"a.draw", "a.draw"},
        {"a.drawn", "a.drawn.draw"},
        {"a.draw.x", "a.draw.x.draw"},
        {"a.draw/b", "a.draw/b.draw"},
        {"x.dra", "x.dra.draw"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DrawToolsForm::WithDrawExtension(c.path), c.expected) << c.path;
}

TEST_F(DrawToolsFormTest, SavingWithoutAClientWritesTheFileAndShowsNothing) {
    // The test creates neither "new" nor "new/folder", so the save has to make both before it can
    // write.
    const std::string path = folder_ / "new/folder/plan";
    const std::string log = Saved(path);
    EXPECT_TRUE(testing_support::PathExists(path + ".draw"));
    // The title shows a slash and the last part of the path, with the added extension, not the
    // whole path.
    EXPECT_EQ(form_->GetText(), "Draw Tools: /plan.draw");
    EXPECT_TRUE(Has(log, "Saving: " + path + ".draw"));
    EXPECT_FALSE(Has(log, "Save Notification"));
}

TEST_F(DrawToolsFormTest, ARefusingHostGivesSavedLocallyAndAFailedSaveSendsNothing) {
    StartRefusedClient();
    const std::string path = folder_ / "plan.draw";
    std::string log = Saved(path);
    EXPECT_TRUE(testing_support::PathExists(path));
    // The local write succeeds and only the network part fails, so one message has to tell both
    // results.
    EXPECT_TRUE(Has(log, "CAPTION = Save Notification"));
    EXPECT_TRUE(Has(log, "MESSAGE = Your drawing has been saved locally; however, your drawing has failed to save "
                         "over the network."));

    // A regular file where the folder should be: nothing can be written below it.
    testing_support::WriteFileBytes(folder_ / "blocked", "x");
    log = Saved(folder_ / "blocked/plan");
    EXPECT_TRUE(Has(log, "MESSAGE = Your drawing has failed to save.  Contact your system administrator."));
    EXPECT_FALSE(Has(log, "saved locally"));
    // Without a local file there is nothing to transfer, so the save must end before the network
    // step even though a client exists.
    EXPECT_FALSE(Has(log, "Send File"));
}

TEST_F(DrawToolsFormTest, LoadingFallsBackToTheLocalCopyOrReportsTheFailure) {
    const std::string path = folder_ / "plan.draw";
    Saved(path);
    // Has to run before StartRefusedClient, since the notification depends on a client being
    // there.
    EXPECT_FALSE(Has(Loaded(path), "Load Notification")) << "no client: no message";
    StartRefusedClient();
    // The same file loads again, but now the network is tried first and refused, so the message
    // names the local version.
    std::string log = Loaded(path);
    EXPECT_EQ(form_->GetText(), "Draw Tools: /plan.draw");
    EXPECT_TRUE(Has(log, "File Exists"));
    EXPECT_TRUE(Has(log, "MESSAGE = Your drawing was loaded successfully from a local version."));
    log = Loaded(folder_ / "absent.draw");
    EXPECT_TRUE(Has(log, "File Doesn't Exist"));
    EXPECT_TRUE(Has(log, "MESSAGE = Your drawing failed to load; the filename may be incorrect"));
    EXPECT_TRUE(Has(log, "CAPTION = Load Notification"));
}

TEST_F(DrawToolsFormTest, SwitchesWidthAndColourReachTheDrawing) {
    form_->OnUpdate();
    // The setting changes after OnUpdate and the button follows without another one, so it reads
    // the setting itself and holds no copy.
    Settings().DrawModeEnabled = true;
    EXPECT_TRUE(form_->EnableButton()->IsChecked()) << "bound to the draw-mode switch";
    Settings().DrawModeErase = true;
    EXPECT_TRUE(form_->EraseButton()->IsChecked());
    Settings().DrawModeEnabled = Settings().DrawModeErase = false;

    // The position only picks the side. 1.0 is above 0.5, so the drag goes 10000 pixels right of
    // the slider's left edge and gives the upper limit 7.0; 0.0 goes 10000 pixels left and gives
    // the lower limit 0.5.
    for (const auto& [position, width] : {std::pair{1.0f, 7.0f}, std::pair{0.0f, 0.5f}}) {
        MouseEventArgs drag;
        drag.x = form_->WidthSlider()->GetLeft() + (position > 0.5f ? 10000 : -10000);
        drag.y = form_->WidthSlider()->GetTop() + 2;
        drag.left = true;
        drag.kind = MouseLeftDrag;
        // The hover control is static state shared by all controls. It is set to the slider for
        // the drag and cleared afterwards, so no pointer to the slider stays behind.
        Control::SetHoverControl(form_->WidthSlider());
        form_->WidthSlider()->OnLeftDrag(drag);
        Control::SetHoverControl(nullptr);
        EXPECT_FLOAT_EQ(form_->GetLineWidth(), width);
        EXPECT_FLOAT_EQ(Settings().DrawModeLineWidth, width);
    }

    testing_support::TestLog log;
    ColorRGBA red{255, 0, 0, 255};
    // The log writes the channels as hex in the order red, green, blue, alpha: 255, 0, 0, 255
    // becomes FF0000FF. The second call passes null, which the form has to accept.
    form_->ColorPicked(&red);
    form_->ColorPicked(nullptr);
    EXPECT_TRUE(Has(log.Text(), "DrawToolsForm Color Picked (Color=FF0000FF)"));
}

TEST_F(DrawToolsFormTest, NewResetsTheTitle) {
    // Saving first puts "/plan.draw" into the title, so that New has something to reset.
    Saved(folder_ / "plan");
    form_->EventOccured(form_->NewButton());
    EXPECT_EQ(form_->GetText(), "Draw Tools");
}

// A connected client whose one host serves files.
class DrawToolsHostTest : public DrawToolsFormTest {
  protected:
    // Starts the host with the given script, by default one that serves files, and connects a
    // client to it. It returns void because the ASSERT macros need that.
    void StartServingClient(
        const nlohmann::json& steps = nlohmann::json::array({{{"op", "serve"}, {"name", "Files"}, {"seed", 5}}})) {
        testing_support::WriteFileBytes(folder_ / "Oculent/Oculent.ini", "1\nfiles\n");
        settings_ = MakePortSettings(folder_ / "settings", 63026, 100);
        host_ = std::make_unique<ServiceHost>(folder_ / "host");
        ASSERT_TRUE(host_->Start(steps, 90));
        ServerInterface::Options options;
        options.programFolder = folder_.Path();
        // The client gets a plain pointer while settings_ keeps ownership, so the settings must
        // outlive the client.
        options.client.portSettings = settings_.get();
        options.client.saveFolderName = "SaveFiles";
        const uint16_t port = host_->Port();
        // Ignores the host name and port the client asks for and goes to the test host on
        // loopback, so "files" in the ini needs no name lookup. The port is captured by value, so
        // the lambda does not depend on host_.
        options.client.connector = [port](const std::string&, uint16_t, int32_t timeoutMs) {
            return ConnectTcp("127.0.0.1", port, timeoutMs);
        };
        ServerInterfaceInstance = new ServerInterface(options);
        ServerInterfaceInstance->Connect();
        // The tests need a standing connection before they save, so this waits for one after
        // Connect.
        ASSERT_TRUE(WaitFor([] { return ServerInterfaceInstance->AnyConnected(); }));
    }
    // The client goes first, then the host's script is finished, and the base TearDown finds a
    // null pointer and skips its own deletion. A test with a transfer still running must stop the
    // workers itself, because here the client is deleted before the base stops them.
    void TearDown() override {
        if (ServerInterfaceInstance) {
            ServerInterfaceInstance->Shutdown();
            delete ServerInterfaceInstance;
            ServerInterfaceInstance = nullptr;
        }
        if (host_)
            host_->Finish();
        DrawToolsFormTest::TearDown();
    }
    std::unique_ptr<PortSettings> settings_;
    std::unique_ptr<ServiceHost> host_;
};

TEST_F(DrawToolsHostTest, AnAcceptingHostGetsTheDrawingAndServesItBack) {
    StartServingClient();
    // The save folder, where a fetched copy lands, lies below the program folder (the fixture's
    // working directory).
    const std::string savedFolderName = UserFolderName;
    UserFolderName = "SaveFiles";
    const std::string path = folder_ / "Oculent/Tess/SaveFiles/plan.draw";
    std::string log = Saved(path);
    EXPECT_TRUE(Has(log, "MESSAGE = Your drawing has been saved.")) << log;
    const std::string local = testing_support::ReadFileBytes(path);
    ASSERT_FALSE(local.empty());
    // With the local copy gone, the load can only succeed from the host. The byte comparison below
    // then covers the whole way there and back.
    std::filesystem::remove(path);
    log = Loaded(path);
    EXPECT_TRUE(Has(log, "MESSAGE = Your drawing was loaded successfully from the network.")) << log;
    EXPECT_EQ(testing_support::ReadFileBytes(path), local);
    UserFolderName = savedFolderName;
}

TEST_F(DrawToolsHostTest, StoppingTheWorkersEndsASaveWaitingForASilentHost) {
    // The host takes the file request and never answers it.
    StartServingClient(
        Steps({GreetingSteps("S"), SeedSteps(2), ExpectPrefix("Sending File: ", true), ExpectScrambled("Goodbye.")}));
    auto chooser = std::make_shared<ScriptedChooser>();
    const std::string path = folder_ / "silent.draw";
    chooser->Answer(path);
    ScopedChooser installed(chooser);
    form_->EventOccured(form_->SaveButton());
    ASSERT_TRUE(WaitFor([&] { return MainTaskQueue().Size() > 0; }));
    // Runs the queued task on this thread. The file exists afterwards although the host never
    // answers, so the local write does not wait for the transfer.
    MainTaskQueue().RunAll();
    EXPECT_TRUE(testing_support::PathExists(path));
    // Shutdown's step: the worker's stop ends the transfer's wait before the client goes.
    EXPECT_TRUE(StopDialogWorkers(-1));
    EXPECT_FALSE(form_->GetSaveDialog().IsBusy());
}

// Derives from KeyTest directly, so LoadArea is never called and the form has no area to work on.
class DrawToolsWithoutAreaTest : public KeyTest {};

TEST_F(DrawToolsWithoutAreaTest, WithoutABodyAreaTheFormHides) {
    DrawToolsForm form(nullptr, "DrawToolsForm", 100, 10, 350, 0);
    form.Show();
    form.OnUpdate();
    EXPECT_TRUE(form.IsHidden());
    MouseEventArgs event;
    event.x = 120;
    event.y = 120;
    EXPECT_FALSE(form.Contains(event)) << "hidden: no point is the form's";
}

TEST_F(DrawToolsFormTest, BothButtonsWaitWhileEitherDialogIsBusy) {
    auto chooser = std::make_shared<ScriptedChooser>();
    // Keeps the load dialog open, and so busy, until the workers are stopped.
    chooser->Hang();
    ScopedChooser installed(chooser);
    form_->EventOccured(form_->LoadButton());
    ASSERT_TRUE(WaitFor([&] { return chooser->Requests().size() == 1u; }));
    EXPECT_EQ(chooser->Requests()[0].title, "Open Draw File...");
    form_->OnUpdate();
    EXPECT_TRUE(form_->SaveButton()->IsDisabled());
    EXPECT_TRUE(form_->LoadButton()->IsDisabled());
    EXPECT_TRUE(StopDialogWorkers(-1));
    // The buttons change state in OnUpdate, so it has to run again after the stop before Save is
    // enabled.
    form_->OnUpdate();
    EXPECT_FALSE(form_->SaveButton()->IsDisabled());
}

TEST_F(DrawToolsFormTest, AWorkerSaveChangesTheDrawingOnlyInAMainThreadTask) {
    auto chooser = std::make_shared<ScriptedChooser>();
    const std::string path = folder_ / "worker";
    chooser->Answer(path);
    ScopedChooser installed(chooser);
    form_->EventOccured(form_->SaveButton());
    ASSERT_TRUE(WaitFor([&] { return MainTaskQueue().Size() > 0; }));
    EXPECT_FALSE(testing_support::PathExists(path + ".draw")) << "nothing written before the main thread runs it";
    EXPECT_EQ(form_->GetText(), "Draw Tools");
    MainTaskQueue().RunAll();
    // The worker ends on its own thread some time after its task has run, so the dialog may still
    // be busy when RunAll returns.
    ASSERT_TRUE(WaitFor([&] { return !form_->GetSaveDialog().IsBusy(); }));
    EXPECT_TRUE(testing_support::PathExists(path + ".draw"));
    EXPECT_EQ(form_->GetText(), "Draw Tools: /worker.draw");
}

TEST_F(DrawToolsFormTest, StoppingTheWorkersEndsASaveWaitingForItsMainTask) {
    auto chooser = std::make_shared<ScriptedChooser>();
    const std::string path = folder_ / "stopped";
    chooser->Answer(path);
    ScopedChooser installed(chooser);
    form_->EventOccured(form_->SaveButton());
    // The task is queued but deliberately not run, which leaves the worker waiting for it.
    ASSERT_TRUE(WaitFor([&] { return MainTaskQueue().Size() > 0; }));
    // Shutdown: the main loop has ended and stops the workers without running tasks.
    EXPECT_TRUE(StopDialogWorkers(-1));
    // The task is still in the queue after the stop. Running it now must neither write the file
    // nor change the title.
    MainTaskQueue().RunAll();
    EXPECT_FALSE(testing_support::PathExists(path + ".draw")) << "the abandoned task does nothing";
    EXPECT_EQ(form_->GetText(), "Draw Tools");
}

} // namespace
