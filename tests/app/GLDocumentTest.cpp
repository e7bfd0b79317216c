/*
 * Tests the root document's own duties: its save folder, the storage service, the watermark,
 * capture mode, going home, the wait mode and the order of shutdown. Most tests build a root on
 * the stack, change a global or a file it reads, and look at the globals, the folders or the log
 * afterwards. What the root reads while it is built has to be written before it is made. Its
 * destructor stops the storage, waits for running jobs and then destroys the forms, so the
 * shutdown test checks the log after the root's scope has closed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <thread>

#include "ShellTestSupport.h"
#include "StoragePush.h"
#include "app/FormCreation.h"
#include "app/GLDocument.h"
#include "app/Globals.h"
#include "foundation/ProgramSwitches.h"
#include "foundation/Log.h"
#include "foundation/Workers.h"
#include "atlas/Selection.h"
#include "atlas/TumorList.h"
#include "gui/DisplayState.h"
#include "gui/Form.h"
#include "platform/Process.h"
#include "platform/Session.h"
#include "render/SaveDirectory.h"
#include "scans/DicomDirectory.h"
#include "tools/dicom_fixtures/FixtureSets.h"

namespace {

namespace fs = std::filesystem;

class GLDocumentTest : public ShellTest {};

TEST_F(GLDocumentTest, SaveFolderComesFromSaveToCfgOrTheDefault) {
    testing_support::ScopedEnvironment variable("OC_T", (folder_ / "env").c_str());
    // Takes the variable out of the environment, so that the row with %NOPE% has nothing to expand
    // on any machine.
    testing_support::ScopedEnvironment unknown("NOPE", nullptr);
    const std::string fallback = folder_.Path() + "/Oculent/Tess/SaveFiles/";
    struct Row {
        const char* content; // null: no file
        std::string expected;
    };
    // Only the first line counts. Blanks, line ends and a trailing slash are trimmed before one
    // slash is added, so "  ${OC_T}/x/  " ends in "/env/x/". A name that is not set stays in the
    // path as written, and an empty first line gives the default.
    const std::vector<Row> rows = {
        {nullptr, fallback},
        {"%OC_T%/w\n", folder_.Path() + "/env/w/"},
        {"${OC_T}/w\r\nsecond line\n", folder_.Path() + "/env/w/"},
        {"  ${OC_T}/x/  \n", folder_.Path() + "/env/x/"},
        {"%NOPE%/x\n", "%NOPE%/x/"},
        {"\n", fallback},
        {"", fallback},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.content ? row.content : "(none)");
        // Removes the file of the row before, so that a row without content really finds none.
        fs::remove(folder_ / "save_to.cfg");
        if (row.content)
            testing_support::WriteFileBytes(folder_ / "save_to.cfg", row.content);
        testing_support::TestLog log;
        EXPECT_EQ(ResolveSaveDirectory(folder_.Path()), row.expected);
        if (row.expected != fallback) {
            EXPECT_TRUE(fs::is_directory(row.expected)) << "made when named";
        }
        EXPECT_NE(log.Text().find("Using Default Save File Directory: '" + row.expected + "'"), std::string::npos);
    }
    // A file where the folder should be: the default.
    testing_support::WriteFileBytes(folder_ / "plain", "x");
    // The path names an existing plain file, so no folder can be made there.
    testing_support::WriteFileBytes(folder_ / "save_to.cfg", folder_ / "plain");
    EXPECT_EQ(ResolveSaveDirectory(folder_.Path()), fallback);
}

TEST_F(GLDocumentTest, TheRootsSaveFolderIsTheOneTheVolumeFilesUse) {
    testing_support::WriteFileBytes(folder_ / "save_to.cfg", folder_ / "work");
    // Overwrites the shared save folder first, so that the match below must come from building the
    // root. The same call at the end keeps this test's folder from reaching later ones.
    SetSaveDirectory("");
    GLDocument root;
    EXPECT_EQ(root.SaveDirectory, folder_.Path() + "/work/");
    EXPECT_EQ(GetSaveDirectory(), root.SaveDirectory);
    SetSaveDirectory("");
}

TEST_F(GLDocumentTest, StorageScratchFolderLivesWithTheServiceAndAFailedServiceStillMakesTheRoot) {
    {
        // The block destroys this root, and its service with it, before the configuration is
        // replaced for the second one.
        GLDocument root;
        root.StartStorage();
        ASSERT_NE(root.StorageService(), nullptr);
        EXPECT_TRUE(fs::is_directory(folder_ / "Scratch"));
        root.StopStorage();
        EXPECT_FALSE(fs::exists(folder_ / "Scratch"));
    }
    // The port is taken: the service cannot listen; the root is made all the same.
    testing_support::WriteFileBytes(folder_ / "StoreSCP.cfg", "<Port Value=\"not a port\" />\n");
    GLDocument root;
    root.StartStorage();
    EXPECT_EQ(root.GetName(), "Doc");
}

TEST_F(GLDocumentTest, WatermarkFadesForOneSecondAfterAShot) {
    // The argument is the number of seconds since the last shot. Alpha falls from 255 to 180 over
    // the first second, 1.0 included, and is 128 after that; a negative value stands for no shot.
    EXPECT_EQ(WatermarkAlpha(0.0), 255);
    EXPECT_EQ(WatermarkAlpha(1.0), 180);
    EXPECT_EQ(WatermarkAlpha(1.001), 128);
    EXPECT_EQ(WatermarkAlpha(-1.0), 128) << "no shot yet";
    EXPECT_EQ(WatermarkText(0.5), "Korvane Oculent (Screenshot Captured)");
    EXPECT_EQ(WatermarkText(1.5), "Korvane Oculent");
    EXPECT_EQ(WatermarkText(-1.0), "Korvane Oculent") << "no shot in the process's first second";
}

TEST_F(GLDocumentTest, CaptureModeSavesAndRestoresTheFormsAsAStack) {
    GLDocument root;
    auto* shown = new Form(&root, "Shown", 0, 0, 40, 40, false);
    auto* hidden = new Form(&root, "Hidden", 0, 0, 40, 40, false);
    auto* captureMode = new Form(&root, "CaptureModeForm", 0, 0, 40, 40, false);
    // This is the only form shown at the start, which gives the saved state one visible and two
    // hidden forms to restore.
    shown->Show();

    root.EnterCaptureMode();
    EXPECT_TRUE(shown->IsHidden());
    EXPECT_FALSE(captureMode->IsHidden());
    // The second entry saves a state in which just the capture bar is visible. It therefore takes
    // two calls to leave: the first restores that state, the second the original one.
    root.EnterCaptureMode();
    // Made after both saves, so neither holds an entry for it.
    auto* madeMeanwhile = new Form(&root, "Meanwhile", 0, 0, 40, 40, false);
    root.LeaveCaptureMode();
    root.LeaveCaptureMode();
    EXPECT_FALSE(shown->IsHidden());
    EXPECT_TRUE(hidden->IsHidden());
    EXPECT_TRUE(captureMode->IsHidden());
    EXPECT_FALSE(madeMeanwhile->IsHidden()) << "a form made meanwhile is shown after";
    EXPECT_EQ(root.SavedViewStateCount(), 0u);
    root.LeaveCaptureMode();
    EXPECT_FALSE(shown->IsHidden()) << "leaving on an empty stack does nothing";
}

TEST_F(GLDocumentTest, GoHomeAnswers) {
    GLDocument root;
    auto* toolBar = new Form(&root, "SearchForm", 0, 0, 1280, 20, false);
    auto* selection = new Form(&root, "BodyAreaSelectionForm", 0, 0, 500, 200, false);
    auto* other = new Form(&root, "LogicForm", 0, 0, 40, 40, false);
    other->Show();
    // The three globals get values other than the ones expected after going home, so that the
    // reset can be seen.
    SelectionActive = true;
    SelectedTumorIndex = 3;
    TargetOrientation = 2;

    testing_support::TestLog log;
    // 2 is the cancel answer and 1, used below, the confirmation. Cancelling comes first because
    // it must leave the form for the second step visible.
    root.OnGoHomeAnswer(2);
    EXPECT_NE(log.Text().find("User Canceled Going Home"), std::string::npos);
    EXPECT_FALSE(other->IsHidden());

    root.OnGoHomeAnswer(1);
    EXPECT_TRUE(other->IsHidden());
    EXPECT_FALSE(toolBar->IsHidden());
    EXPECT_FALSE(selection->IsHidden());
    EXPECT_FALSE(SelectionActive);
    EXPECT_EQ(SelectedTumorIndex, 0);
    EXPECT_EQ(TargetOrientation, -1);
}

TEST_F(GLDocumentTest, WaitModeFollowsThinClientAndTheCaptureOverlay) {
    struct Row {
        bool thinClient;
        bool overlay;
        bool waits;
    };
    // All four combinations are tried: the root waits only for a thin client without the overlay,
    // as in the third row.
    for (const Row row :
         {Row{false, false, false}, Row{false, true, false}, Row{true, false, true}, Row{true, true, false}}) {
        ThinClientEmulation = row.thinClient;
        // The thin client answer is cached, so without this call a row could still see the answer
        // of the row before.
        ResetThinClientCache();
        GLDocument root;
        root.CaptureOverlayShown.store(row.overlay);
        root.OnUpdate();
        EXPECT_EQ(WaitMode.load(), row.waits) << row.thinClient << row.overlay;
    }
}

} // namespace

namespace {

TEST_F(GLDocumentTest, AFileSentWithStorescuIsFiledUnderReceived) {
    const std::string file = WriteFirstFixtureFile("ct", folder_ / "fixtures");
    ASSERT_FALSE(file.empty());
    GLDocument root;
    root.StartStorage();
    ASSERT_TRUE(root.StorageService());
    EXPECT_EQ(PushWithStorescu(folder_.Path(), file), 0);
    auto received = root.Directories().Get(DirectoryKind::Received);
    // The push can return before the file has been filed, so the test polls every 50 ms. The
    // deadline turns a file that never arrives into a failed count instead of an endless loop.
    const auto giveUp = std::chrono::steady_clock::now() + testing_support::HangTimeout;
    while (received->GetPatients().empty() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(received->GetPatients().size(), 1u);
}

} // namespace

namespace {

// Its destructor leaves a line in the log, which marks the moment when the root's forms are
// destroyed.
struct LoggingForm : Form {
    LoggingForm(Control* parent) : Form(parent, "LoggingForm", 0, 0, 40, 40, false) {}
    ~LoggingForm() override { Log("Form destroyed"); }
};

} // namespace

TEST_F(GLDocumentTest, ShutdownJoinsARunningJobAfterTheStorageStopsAndBeforeTheFormsGo) {
    {
        // The block is what triggers the shutdown: the root's destructor runs at its closing
        // brace, and the log is read after that.
        GLDocument root;
        root.StartStorage();
        ASSERT_NE(root.StorageService(), nullptr);
        ASSERT_TRUE(fs::is_directory(folder_ / "Scratch"));
        new LoggingForm(&root);
        // Copied into the job by value, because the job runs on while this scope is being left.
        const fs::path scratch = folder_ / "Scratch";
        // A job that only ends once the storage service has stopped (its scratch folder gone).
        StartWorker("Volume job", [scratch] {
            // This wait makes the order checkable. If the jobs were joined before the storage
            // stopped, the scratch folder would stay, the job would never end and the join would
            // hang.
            while (fs::exists(scratch))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Log("Volume job ended");
        });
    }
    const std::string log = log_.Text();
    const size_t joined = log.find("Shutdown step: JoinWorkers");
    const size_t ended = log.find("Volume job ended");
    const size_t destroyed = log.find("Form destroyed");
    ASSERT_NE(joined, std::string::npos) << log;
    ASSERT_NE(ended, std::string::npos) << log;
    ASSERT_NE(destroyed, std::string::npos) << log;
    // The job's last line must come before the form's, since a job still running while the forms
    // are destroyed could use one that is gone.
    EXPECT_LT(ended, destroyed) << log;
    EXPECT_EQ(RunningWorkerCount(), 0);
}
