// The browser's patient page without GL: the panels a session gets, rows made on the filing
// threads and their highlight and counts, "Clear Patients", the archive list at start, and the
// folder import through a scripted chooser.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "../scans/ScansTestSupport.h"
#include "../scans/StorageTestSupport.h"
#include "BrowserTesting.h"
#include "foundation/FileChooser.h"
#include "foundation/FolderDialog.h"
#include "foundation/Locks.h"
#include "foundation/ProgramSwitches.h"
#include "foundation/TaskQueue.h"
#include "foundation/Workers.h"
#include "gui/Button.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/GuiState.h"
#include "gui/Label.h"
#include "gui/Menu.h"
#include "gui/PictureButton.h"
#include "gui/ProgressBarForm.h"
#include "gui/RootControl.h"
#include "gui/SubView.h"
#include "platform/Session.h"
#include "scans/DicomDirectory.h"
#include "scans/DicomRegistry.h"
#include "scans/DirectoryJobs.h"
#include "scans/ImportDicomImage.h"
#include "scans/ImportDicomPatient.h"
#include "scans/StudyArchive.h"
#include "scans/dicom/storescp/StoreSCP.h"
#include "scans/views/ImportPatientSelectionForm.h"
#include "scans/views/PACSPreviewForm.h"
#include "scans/views/PatientSummary.h"
#include "scans/views/StorePatientSelectionForm.h"
#include "tools/dicom_fixtures/FixtureImage.h"

namespace {

// Picks the PatientSummary rows out of the list's children by type, skipping other controls there,
// and keeps the children's order. The pointers are borrowed: a reset deletes the rows, so tests
// fetch them again after clearing a list and keep them only while that list is left alone.
std::vector<PatientSummary*> Rows(PatientSelectionPanel* panel) {
    std::vector<PatientSummary*> rows;
    for (Control* child : panel->GetList()->GetChildren()) {
        if (auto* row = dynamic_cast<PatientSummary*>(child))
            rows.push_back(row);
    }
    return rows;
}

// Compares label 2 as a set, so the order in which rows were made doesn't matter and equal names
// fall together. The folder test holds this set against the patients' DCM_PatientName values.
std::set<std::string> RowNames(PatientSelectionPanel* panel) {
    std::set<std::string> names;
    for (PatientSummary* row : Rows(panel))
        names.insert(row->GetLabel(2)->GetText());
    return names;
}

// Files every file below the folder into the directory now in the slot, as a filing thread does.
void FileInto(PatientDirectories& dirs, DirectoryKind kind, const std::string& folder) {
    // Runs on the calling thread. A file that doesn't load as a dataset is passed over, and the
    // slot is read again for each file, so after a swap the remaining files go to the new
    // directory.
    for (const std::string& file : scans_test::FilesBelow(folder)) {
        if (auto dataset = scans_test::LoadDataset(file))
            dirs.Get(kind)->AddFile(dataset);
    }
}

// The user picks a fixed answer, once the test lets the dialog go on.
class ScriptedChooser : public FileChooser {
  public:
    // An answer of nullopt plays the part of a cancelled dialog; a string is the chosen folder.
    explicit ScriptedChooser(std::optional<std::string> answer) : answer_(std::move(answer)) {}
    // Blocks the thread that asks until Release, and does not look at the stop argument. A test
    // that starts the dialog must therefore call Release, or the asking thread never gets its
    // answer.
    std::optional<std::string> Choose(const FileChooserRequest&, ChooserStop&) override {
        std::unique_lock lock(mutex_);
        asked_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
        return answer_;
    }
    // The flag stays set once Choose has been entered, so it makes no difference whether this wait
    // begins before or after the dialog's question.
    void WaitUntilAsked() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return asked_; });
    }
    void Release() {
        std::lock_guard lock(mutex_);
        // Never goes back to false, so a Choose that comes after Release returns the answer at
        // once.
        released_ = true;
        changed_.notify_all();
    }

  private:
    std::optional<std::string> answer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool asked_ = false;
    bool released_ = false;
};

// Holds every reset's release, before it deletes the rows, until opened; installed for one test.
// The hook keeps the state alive for a release still inside it.
class HeldReleases {
  public:
    HeldReleases() : state_(std::make_shared<State>()) {
        // The hook captures a copy of the shared pointer rather than this, so a release that wakes
        // after the destructor has finished still finds its mutex and condition.
        SetDirectoryReleaseHook([state = state_] {
            std::unique_lock lock(state->mutex);
            // Counted before the wait, so WaitForArrivals can see a release that is still being
            // held.
            ++state->arrived;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->open; });
        });
    }
    ~HeldReleases() {
        // With the hook removed, releases that start later are not held; Open then lets go those
        // already waiting inside it. As this is the destructor, it also happens when a failed
        // ASSERT leaves the test early.
        SetDirectoryReleaseHook(nullptr);
        Open();
    }
    // False when a hang reached the bound first.
    bool WaitForArrivals(int count) {
        std::unique_lock lock(state_->mutex);
        // Returns the predicate's value at the end, so a count reached just at the bound still
        // gives true. The comparison is >= because more releases may have come in by the time this
        // thread wakes.
        return state_->changed.wait_for(lock, testing_support::HangTimeout, [&] { return state_->arrived >= count; });
    }
    void Open() {
        std::lock_guard lock(state_->mutex);
        // Stays open for good: a release arriving later is still counted but goes straight
        // through. The second reset's release depends on this in the test that opens the hook once
        // and then waits for two arrivals.
        state_->open = true;
        state_->changed.notify_all();
    }
    int Arrived() {
        std::lock_guard lock(state_->mutex);
        return state_->arrived;
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int arrived = 0;
        bool open = false;
    };
    std::shared_ptr<State> state_;
};

// A step that has not returned within the hang bound is reported, and the process ends there: a
// menu click stuck under the GUI tree lock can be neither undone nor left to the next test.
class HangGuard {
  public:
    // The watcher sleeps on the condition for the length of the guarded scope. If the destructor
    // sets returned_ in time it leaves quietly; otherwise it records the failure with the step's
    // name and ends the process from its own thread, since the guarded one is stuck.
    explicit HangGuard(std::string step)
        : step_(std::move(step)), watcher_([this] {
              std::unique_lock lock(mutex_);
              if (changed_.wait_for(lock, testing_support::HangTimeout, [this] { return returned_; }))
                  return;
              ADD_FAILURE() << step_ << " has not returned within " << testing_support::HangTimeoutSeconds << " s";
              // _Exit flushes no stdio buffers and runs no destructors, so without this flush the
              // failure text just written could be lost.
              std::fflush(stdout);
              std::_Exit(1);
          }) {}
    ~HangGuard() {
        {
            // The inner block gives the mutex back before the join. The watcher must take it again
            // to leave its wait, so joining while holding it would deadlock.
            std::lock_guard lock(mutex_);
            returned_ = true;
        }
        changed_.notify_all();
        watcher_.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

  private:
    std::string step_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool returned_ = false;
    // Declared last so that the mutex, the condition and the flag are constructed before the
    // thread that uses them starts in the initializer list.
    std::thread watcher_;
};

// The window's size in pixels equal to the GUI's, as the clicks below are given in GUI units.
class ScopedViewport {
  public:
    // The old size is saved in the initializer, before the body overwrites the global; the
    // destructor puts it back on an early return too, so later tests see the size they expect.
    ScopedViewport() : saved_(ViewportSize) { ViewportSize = GuiSize; }
    ~ScopedViewport() { ViewportSize = saved_; }

  private:
    PixelSize saved_;
};

// Adds to the browser fixture what the tests share: one update pass standing in for a frame, the
// wait for the folder dialog, the menu click, and the check of a row's colours. Work from other
// threads shows up in the tests' checks after an Update.
class PatientBrowserTest : public BrowserTest {
  protected:
    // A frame's updates of the browser and the rows of its lists.
    void Update() {
        // Tasks queued for the main thread run first, so the updates that follow see their effects
        // within the same pass.
        MainTaskQueue().RunAll();
        browser_->OnUpdate();
        for (PatientSelectionPanel* panel : Panels()) {
            panel->OnUpdate();
            // The rows are collected after their panel's own update, so the pass works on the list
            // as that update left it.
            for (PatientSummary* row : Rows(panel))
                row->OnUpdate();
        }
    }
    // The dialog's callback has returned, and the workers it started have ended.
    static void WaitForDialog(ImportPatientSelectionForm* disk) {
        // Spins without a bound, so the scripted chooser must have been released before the call.
        // The workers are joined only after the busy flag has fallen.
        while (disk->GetFolderDialog()->IsBusy())
            std::this_thread::yield();
        EXPECT_TRUE(JoinWorkers(-1));
    }
    // The disk panel is there in both kinds of session; the other two are null in a thin client
    // and are left out. The order disk, received, archive is the one the stacking test expects
    // from top to bottom.
    std::vector<PatientSelectionPanel*> Panels() {
        std::vector<PatientSelectionPanel*> panels{browser_->GetDiskPanel()};
        if (browser_->GetReceivedPanel())
            panels.push_back(browser_->GetReceivedPanel());
        if (browser_->GetArchivePanel())
            panels.push_back(browser_->GetArchivePanel());
        return panels;
    }
    // "Clear Patients" as a user picks it: a right click on the list's empty part below its
    // rows opens its menu, then a move onto the item and a left click, all through the root.
    void ClickClearPatients(PatientSelectionPanel* panel) {
        SubView* list = panel->GetList();
        int32_t left = 0;
        int32_t top = 0;
        // Sums the offsets of the list and its ancestors, stopping before the root, to get root
        // coordinates. With a list at (10, 40) in a panel at (0, 200) of a browser at (0, 0), left
        // is 10 and top is 240.
        for (Control* control = list; control && control != &root_; control = control->GetParent()) {
            left += control->GetLeft();
            top += control->GetTop();
        }
        // Five units in from the left and up from the bottom edge: a list 300 high with top 240 is
        // clicked at y 535. The rows must not reach down that far, or the click would land on a
        // row instead of the empty part.
        root_.RightClick(left + 5, top + list->GetHeight() - 5);
        // An open menu holds the modal capture. The cast gives null if nothing or some other kind
        // of control holds it, which the comparison with the list's own menu then reports.
        auto* menu = dynamic_cast<Menu*>(ModalCaptureControl.load());
        ASSERT_EQ(menu, list->GetContextMenu());
        ASSERT_EQ(menu->GetItems().size(), 1u);
        ASSERT_EQ(menu->GetItems()[0]->GetText(), "Clear Patients");
        const int32_t x = menu->GetLeft() + 5;
        const int32_t y = menu->GetTop() + 5;
        // The move comes before the click so that the item under the pointer is hovered first, as
        // with a real mouse; row 0 is the menu's single item.
        root_.Move(x, y);
        ASSERT_EQ(menu->GetHoveredRow(), 0);
        root_.Click(x, y);
        // Choosing the item must also close the menu, which shows in the capture being given up.
        EXPECT_EQ(ModalCaptureControl.load(), nullptr);
    }
    // A row counts as highlighted only when all its labels show their highlight colour as text
    // colour, compared channel by channel. A single label left in another colour makes it false,
    // so a half-applied highlight is caught.
    static bool Highlighted(PatientSummary* row) {
        for (int i = 0; i < PatientSummary::LabelCount; ++i) {
            Label* label = row->GetLabel(i);
            const ColorRGBA& text = label->GetTextColor();
            const ColorRGBA& highlight = label->GetHighlightColor();
            if (text.red != highlight.red || text.green != highlight.green || text.blue != highlight.blue ||
                text.alpha != highlight.alpha)
                return false;
        }
        return true;
    }
};

} // namespace

TEST_F(PatientBrowserTest, ASessionGetsItsPanelsStackedWithTheirTexts) {
    struct Case {
        bool thinClient;
        std::vector<std::string> panels;
    };
    // Both kinds of session are opened and closed within one test; the trace tells which of them a
    // failure belongs to.
    for (const Case& c :
         {Case{false, {"ImportPatientSelectionForm", "StorePatientSelectionForm", "ArchivePatientSelectionForm"}},
          Case{true, {"ImportPatientSelectionForm"}}}) {
        SCOPED_TRACE(c.thinClient);
        Open(c.thinClient);
        EXPECT_EQ(browser_->GetText(), "Import");
        EXPECT_TRUE(browser_->IsPatientPageShown());
        std::vector<std::string> names;
        // Starts below zero so that a first panel placed at top 0 still passes the strict
        // comparison.
        int32_t previousTop = -1;
        for (PatientSelectionPanel* panel : Panels()) {
            names.push_back(panel->GetName());
            EXPECT_EQ(panel->GetParent(), browser_);
            EXPECT_GT(panel->GetTop(), previousTop) << "stacked top to bottom";
            previousTop = panel->GetTop();
            EXPECT_EQ(panel->GetLabel()->GetText(), PatientSelectionPanel::LabelText(panel->GetKind()));
            EXPECT_EQ(panel->GetList()->GetName(), "ListPatients");
            ASSERT_TRUE(panel->GetContextMenu());
            EXPECT_EQ(panel->GetContextMenu()->GetName(), "ContextMenu");
            ASSERT_TRUE(panel->GetList()->GetContextMenu());
        }
        // Compares vectors, so a missing panel, an extra one or a changed order all fail.
        EXPECT_EQ(names, c.panels);
        EXPECT_EQ(GetStorePatientSelectionForm() != nullptr, !c.thinClient);
        EXPECT_EQ(GetArchivePatientSelectionForm() != nullptr, !c.thinClient);
        PictureButton* load = browser_->GetDiskPanel()->GetLoadButton();
        EXPECT_EQ(load->GetName(), "LoadPatients");
        EXPECT_EQ(load->GetText(), "Disc");
        EXPECT_EQ(load->GetHeight(), 3 * TextFont->lineHeight);
        if (c.thinClient) {
            // The one list fills the page.
            EXPECT_GT(browser_->GetDiskPanel()->GetHeight(), browser_->GetHeight() / 2);
        }
        Close();
    }
}

TEST_F(PatientBrowserTest, RowsFollowTheirPatientsAndTheTitleCountsEveryList) {
    Open();
    Update();
    // The title counts patients across all lists, so the test takes the number alive at this point
    // and checks the change against it rather than a fixed total.
    const int32_t patientsBefore = LivePatientCount.load();
    // rfind with start 0 can match only at the beginning, so a result of 0 means the title starts
    // with this text. The counts after "Studies: " are left open here.
    EXPECT_EQ(browser_->GetText().rfind("Patients: " + std::to_string(patientsBefore) + ", Studies: ", 0), 0u)
        << browser_->GetText();
    const std::string ct = scans_test::FixtureSet("ct") + "/axial";
    FileInto(dirs_, DirectoryKind::Received, ct);
    auto rows = Rows(browser_->GetReceivedPanel());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->GetLabel(0)->GetText(), "0") << "until its first update";
    EXPECT_EQ(rows[0]->GetViewButton()->GetText(), "View");
    EXPECT_EQ(rows[0]->GetLabel(1)->GetText(), rows[0]->GetPatient()->GetTag(DCM_PatientID));
    Update();
    EXPECT_EQ(rows[0]->GetLabel(0)->GetText(), "1");
    EXPECT_EQ(browser_->GetText().rfind("Patients: " + std::to_string(patientsBefore + 1) + ", Studies: ", 0), 0u)
        << browser_->GetText();
    EXPECT_EQ(browser_->GetText(), PACSPreviewForm::CountsTitle());

    // The same patient filed again gives no second row; a new study of it is counted.
    FileInto(dirs_, DirectoryKind::Received, ct);
    auto dataset = scans_test::LoadDataset(scans_test::FilesBelow(ct).front());
    ASSERT_TRUE(dataset);
    // The patient's ID and name stay as loaded, so the object joins the patient already listed.
    // New study, series and object UIDs keep it from being taken for the one filed before, and the
    // row's count goes from 1 to 2.
    dataset->putAndInsertString(DCM_StudyInstanceUID, "2.25.3401");
    dataset->putAndInsertString(DCM_SeriesInstanceUID, "2.25.3402");
    dataset->putAndInsertString(DCM_SOPInstanceUID, "2.25.3403");
    dirs_.Get(DirectoryKind::Received)->AddFile(dataset);
    Update();
    ASSERT_EQ(Rows(browser_->GetReceivedPanel()).size(), 1u);
    // Reads the row fetched at the beginning: no reset has run since, so the same object must have
    // been updated in place.
    EXPECT_EQ(rows[0]->GetLabel(0)->GetText(), "2");
}

TEST_F(PatientBrowserTest, ViewHighlightsOnlyTheLastRowAndClearingDropsTheSelection) {
    InstallFileChooser(std::make_shared<ScriptedChooser>(std::nullopt));
    Open();
    FileInto(dirs_, DirectoryKind::Disk, scans_test::FixtureSet("ct") + "/axial");
    FileInto(dirs_, DirectoryKind::Disk, scans_test::FixtureSet("mr"));
    auto rows = Rows(browser_->GetDiskPanel());
    ASSERT_EQ(rows.size(), 2u);
    // Each row is pressed in turn, so the second pass also proves that the first row loses its
    // highlight when another is chosen.
    for (PatientSummary* pressed : rows) {
        pressed->EventOccured(pressed->GetViewButton());
        Update();
        EXPECT_FALSE(browser_->IsPatientPageShown());
        for (PatientSummary* row : rows)
            EXPECT_EQ(Highlighted(row), row == pressed);
    }
    // "Clear Patients" of another list drops the selection everywhere.
    browser_->GetReceivedPanel()->ClearPatients();
    // Waits until the reset started by ClearPatients is done. Only the received list was cleared,
    // so the disk rows held here remain valid.
    browser_->GetReceivedPanel()->JoinReset();
    Update();
    EXPECT_FALSE(Highlighted(rows[0]) || Highlighted(rows[1]));

    // So does "LoadPatients", cancelled or not; it also empties the study page.
    rows[0]->EventOccured(rows[0]->GetViewButton());
    Update();
    ASSERT_TRUE(Highlighted(rows[0]));
    auto chooser = std::make_shared<ScriptedChooser>(std::nullopt);
    InstallFileChooser(chooser);
    ImportPatientSelectionForm* disk = browser_->GetDiskPanel();
    // The press is handed straight to the panel's handler. The button must already be disabled
    // when it returns, before any update pass has run.
    disk->EventOccured(disk->GetLoadButton());
    EXPECT_TRUE(disk->GetLoadButton()->IsDisabled()) << "from the press";
    EXPECT_TRUE(browser_->IsPatientPageShown());
    chooser->WaitUntilAsked();
    Update();
    EXPECT_TRUE(disk->GetLoadButton()->IsDisabled()) << "while the dialog is open";
    EXPECT_FALSE(Highlighted(rows[0]));
    chooser->Release();
    WaitForDialog(disk);
    Update();
    EXPECT_FALSE(disk->GetLoadButton()->IsDisabled());
    // Compares row pointers, so the list must hold the very same rows, not new ones made for the
    // same patients.
    EXPECT_EQ(Rows(disk), rows) << "a cancelled dialog keeps the list";
}

TEST_F(PatientBrowserTest, ClearPatientsEmptiesTheListAndLaterPatientsAppearInIt) {
    Open();
    FileInto(dirs_, DirectoryKind::Received, scans_test::FixtureSet("ct") + "/axial");
    StorePatientSelectionForm* received = browser_->GetReceivedPanel();
    ASSERT_EQ(Rows(received).size(), 1u);
    received->ClearPatients();
    received->JoinReset();
    Update();
    EXPECT_TRUE(Rows(received).empty());
    FileInto(dirs_, DirectoryKind::Received, scans_test::FixtureSet("mr"));
    ASSERT_EQ(Rows(received).size(), 1u);
    // The row and the directory must share one patient object. This also shows that the new row
    // belongs to the directory now in the slot, not to the one that was cleared.
    EXPECT_EQ(Rows(received)[0]->GetPatient(), dirs_.Get(DirectoryKind::Received)->GetPatients().front());
}

// The menu's action runs inside the root's dispatch, which holds the GUI tree lock; a release
// still pending from the first clear needs that lock to delete the rows. The second click must
// return without waiting for it, and both resets then run in turn.
TEST_F(PatientBrowserTest, ASecondClearFromTheMenuWhileTheFirstReleasesReturnsAndBothRun) {
    ScopedViewport viewport;
    Open();
    browser_->Show();
    StorePatientSelectionForm* received = browser_->GetReceivedPanel();
    FileInto(dirs_, DirectoryKind::Received, scans_test::FixtureSet("ct") + "/axial");
    ASSERT_EQ(Rows(received).size(), 1u);
    // Weak, so the test itself doesn't keep the directory alive and can check at the end that the
    // reset really freed it.
    std::weak_ptr<DicomDirectory> filled = dirs_.Get(DirectoryKind::Received);
    const int32_t semaphores = LiveSemaphoreCount;
    std::weak_ptr<DicomDirectory> firstNew;
    {
        HeldReleases releases;
        ClickClearPatients(received);
        ASSERT_TRUE(releases.WaitForArrivals(1)) << "the first reset's release";
        // The slot already holds a new directory while the old one's release is still held, so the
        // swap doesn't wait for the rows to be deleted.
        firstNew = dirs_.Get(DirectoryKind::Received);
        EXPECT_NE(firstNew.lock(), filled.lock());
        {
            HangGuard guard("the second click, while the first reset's release is held,");
            ClickClearPatients(received);
        }
        // Although the second click has returned, its reset must not have reached its release
        // while the first is held, so the count stays at 1.
        EXPECT_EQ(releases.Arrived(), 1) << "the second reset waits for the first";
        releases.Open();
        EXPECT_TRUE(releases.WaitForArrivals(2)) << "the second reset's release";
        {
            HangGuard guard("joining the second reset");
            // Joined inside the scope of the held releases but after Open, so nothing blocks the
            // reset any longer; the guard ends the run if it hangs all the same.
            received->JoinReset();
        }
    }
    Update();
    EXPECT_TRUE(Rows(received).empty());
    EXPECT_TRUE(filled.expired());
    EXPECT_TRUE(firstNew.expired()) << "the second reset replaced the first one's directory";
    // Two resets have come and gone, so the number of live semaphores must be back at the value
    // taken before the first click.
    EXPECT_EQ(LiveSemaphoreCount, semaphores);
    FileInto(dirs_, DirectoryKind::Received, scans_test::FixtureSet("mr"));
    ASSERT_EQ(Rows(received).size(), 1u);
    EXPECT_EQ(Rows(received)[0]->GetPatient(), dirs_.Get(DirectoryKind::Received)->GetPatients().front());
}

TEST_F(PatientBrowserTest, TheArchiveListShowsTheArchivedPatientsAtStart) {
    const std::string archive = program_ + "/Archive";
    {
        auto ct = scans_test::LoadFolder(scans_test::FixtureSet("ct") + "/axial");
        auto mr = scans_test::LoadFolder(scans_test::FixtureSet("mr"));
        // Archived under new IDs and names, so the IDs checked below can only come from the
        // archive and not from the fixture files. The loaded directories end with this block,
        // before the session opens and reads the archive.
        ASSERT_FALSE(ArchiveStudy(ct->GetPatients().front()->GetStudies().front(), archive, "ANON1", "ONE").empty());
        ASSERT_FALSE(ArchiveStudy(mr->GetPatients().front()->GetStudies().front(), archive, "ANON2", "TWO").empty());
    }
    // An index that doesn't parse must neither stop the reading nor make a row: the two real
    // studies are still expected, and nothing else.
    testing_support::WriteFileBytes(archive + "/junk.xml", "<not an index");
    Open();
    std::set<std::string> ids;
    for (PatientSummary* row : Rows(browser_->GetArchivePanel()))
        ids.insert(row->GetLabel(1)->GetText());
    EXPECT_EQ(ids, (std::set<std::string>{"ANON1", "ANON2"}));
    EXPECT_TRUE(Rows(browser_->GetDiskPanel()).empty());
}

TEST_F(PatientBrowserTest, AChosenFolderFillsTheDiskListWhileTheButtonStaysDisabled) {
    const std::string tree = scans_test::FixtureSet("tree");
    std::set<std::string> expected;
    // The expected names come from loading the same tree directly, without the browser. The check
    // that they are not empty keeps the final comparison from passing on two empty sets.
    for (const auto& patient : scans_test::LoadFolder(tree)->GetPatients())
        expected.insert(patient->GetTag(DCM_PatientName));
    ASSERT_FALSE(expected.empty());
    auto chooser = std::make_shared<ScriptedChooser>(tree);
    InstallFileChooser(chooser);
    Open();
    // Puts a patient into the disk list beforehand, so the import has something to replace; its
    // name must be gone from the final set.
    FileInto(dirs_, DirectoryKind::Disk, scans_test::FixtureSet("mr"));
    ImportPatientSelectionForm* disk = browser_->GetDiskPanel();
    disk->EventOccured(disk->GetLoadButton());
    disk->EventOccured(disk->GetLoadButton()); // a second press while busy starts nothing
    chooser->WaitUntilAsked();
    chooser->Release();
    // The import runs on other threads, so the main thread keeps making update passes meanwhile,
    // as it would in the program.
    while (disk->GetFolderDialog()->IsBusy()) {
        Update();
        // Busy now means busy during the update too: the flag only falls.
        if (disk->GetFolderDialog()->IsBusy()) {
            EXPECT_TRUE(disk->GetLoadButton()->IsDisabled());
        }
        std::this_thread::yield();
    }
    WaitForDialog(disk);
    Update();
    EXPECT_FALSE(disk->GetLoadButton()->IsDisabled());
    EXPECT_TRUE(disk->GetProgressForm()->IsHidden());
    EXPECT_EQ(RowNames(disk), expected) << "the earlier patient went with the old directory";
}

TEST_F(PatientBrowserTest, RowsArriveFromFilingThreadsWhileTheMainThreadUpdates) {
    Open();
    const std::vector<std::string> files = scans_test::FilesBelow(scans_test::FixtureSet("ct") + "/axial");
    constexpr int Threads = 4;
    std::atomic<int> running{Threads};
    std::vector<std::thread> filers;
    for (int t = 0; t < Threads; ++t) {
        filers.emplace_back([&, t] {
            // Each thread gets its own patient, study and series, with one object per file. Thread
            // 2 files patient FILER2 with study 2.25.34772.1 and objects 2.25.34772.3.0, .3.1 and
            // so on, so four rows with one study each are expected.
            const std::string uid = "2.25.3477" + std::to_string(t);
            for (size_t i = 0; i < files.size(); ++i) {
                // Every thread loads its own copy of the dataset, as it changes the identifiers
                // before filing.
                auto dataset = scans_test::LoadDataset(files[i]);
                dataset->putAndInsertString(DCM_PatientID, ("FILER" + std::to_string(t)).c_str());
                dataset->putAndInsertString(DCM_StudyInstanceUID, (uid + ".1").c_str());
                dataset->putAndInsertString(DCM_SeriesInstanceUID, (uid + ".2").c_str());
                dataset->putAndInsertString(DCM_SOPInstanceUID, (uid + ".3." + std::to_string(i)).c_str());
                dirs_.Get(DirectoryKind::Received)->AddFile(dataset);
            }
            --running;
        });
    }
    while (running.load() > 0)
        Update();
    for (std::thread& filer : filers)
        filer.join();
    // The loop may end just after the last filing without having shown it, so one more pass runs
    // once all the threads are joined.
    Update();
    std::set<std::string> ids;
    for (PatientSummary* row : Rows(browser_->GetReceivedPanel())) {
        ids.insert(row->GetLabel(1)->GetText());
        EXPECT_EQ(row->GetLabel(0)->GetText(), "1");
    }
    EXPECT_EQ(ids, (std::set<std::string>{"FILER0", "FILER1", "FILER2", "FILER3"}));
    EXPECT_EQ(browser_->GetText(), PACSPreviewForm::CountsTitle());
}

// Real peers: storescu pushes of two sets make their rows from the service's association threads;
// "Clear Patients" empties the list, and a push after it appears in the emptied list.
TEST_F(PatientBrowserTest, PushedSetsMakeRowsAndAPushAfterClearingAppearsInTheEmptiedList) {
    Open();
    storage_test::ServiceRun run = storage_test::StartWiredService(dirs_);
    ASSERT_TRUE(run.service);
    StorePatientSelectionForm* received = browser_->GetReceivedPanel();
    // Sends all files of the folders with one storescu process and returns how many there were;
    // rowsOnce takes that as the number of images to expect.
    const auto push = [&](const std::vector<std::string>& folders) {
        // Time-outs far beyond what a peer needs on a loaded machine under a sanitizer.
        std::vector<std::string> command = {
            "storescu", "-to", "300", "-ta", "300", "-td", "300", "127.0.0.1", std::to_string(run.port)};
        size_t count = 0;
        for (const std::string& folder : folders) {
            const std::vector<std::string> files = scans_test::FilesBelow(folder);
            command.insert(command.end(), files.begin(), files.end());
            count += files.size();
        }
        EXPECT_EQ(storage_test::RunPeer(command), 0) << folders.front();
        return count;
    };
    const auto rowsOnce = [&](size_t rows, size_t images) {
        return storage_test::WaitFor(
            [&] {
                // The update pass is part of the polled condition, because the rows' state moves
                // on only when the main thread runs its updates. Rows and images must match in the
                // same poll.
                Update();
                return Rows(received).size() == rows &&
                       storage_test::CountImages(*dirs_.Get(DirectoryKind::Received)) == images;
            },
            600000);
    };

    // The RT study's CT, dose and structure set (storescu offers no JPEG 2000 by default).
    const std::string rt = scans_test::FixtureSet("rt-study") + "/study/";
    size_t images = push({rt + "ct", rt + "dose", rt + "structures"});
    images += push({scans_test::FixtureSet("ct") + "/axial"});
    // Two rows for four folders: the three RT folders belong to one patient and the axial CT to
    // another, while the image count covers both pushes.
    ASSERT_TRUE(rowsOnce(2, images));
    std::set<std::shared_ptr<ImportDicomPatient>> shown;
    for (PatientSummary* row : Rows(received))
        shown.insert(row->GetPatient());
    const auto patients = dirs_.Get(DirectoryKind::Received)->GetPatients();
    // Compares the patient pointers as sets, so each listed patient must have its row and no row
    // may show a patient from elsewhere, whatever the order of arrival.
    EXPECT_EQ(shown, std::set<std::shared_ptr<ImportDicomPatient>>(patients.begin(), patients.end()));

    received->ClearPatients();
    received->JoinReset();
    Update();
    EXPECT_TRUE(Rows(received).empty());
    const size_t mr = push({scans_test::FixtureSet("mr")});
    // Only the new push's images are expected, as the cleared list's directory was replaced by an
    // empty one.
    ASSERT_TRUE(rowsOnce(1, mr));
    EXPECT_EQ(Rows(received)[0]->GetPatient(), dirs_.Get(DirectoryKind::Received)->GetPatients().front());
    run.Stop();
}

// Real peers: 4 storescu processes of 40 objects each push into the running storage service,
// whose association threads file them, while the main thread runs the browser's update passes.
TEST_F(PatientBrowserTest, FourPeersPushIntoTheRunningServiceWhileTheMainThreadUpdates) {
    constexpr int Peers = 4;
    constexpr int Objects = 40;
    const std::string folder = scans_test::NewFolder("browser-peers");
    std::vector<std::vector<std::string>> batches(Peers);
    for (int peer = 0; peer < Peers; ++peer) {
        // Keeps the peers' identifiers apart: peer 1 sends study 2.25.34781.1 and objects
        // 2.25.34781.3.1 to 2.25.34781.3.40, each in a file named after its object.
        const std::string uid = "2.25.3478" + std::to_string(peer);
        for (int i = 0; i < Objects; ++i) {
            dicom_fixtures::FixtureImage image;
            image.patientId = "PEER" + std::to_string(peer);
            image.patientName = "PEER^" + std::to_string(peer);
            image.studyInstanceUid = uid + ".1";
            image.seriesInstanceUid = uid + ".2";
            image.sopInstanceUid = uid + ".3." + std::to_string(i + 1);
            image.columns = 16;
            image.rows = 16;
            // Each object lies one unit further along z, so the 40 images of a series have
            // distinct positions.
            image.position = std::array<double, 3>{0.0, 0.0, static_cast<double>(i)};
            image.orientation = dicom_fixtures::AxialOrientation;
            batches[peer].push_back(folder + "/" + image.sopInstanceUid + ".dcm");
            ASSERT_TRUE(dicom_fixtures::WriteDicomFile(*dicom_fixtures::MakeImageDataset(image), batches[peer].back()));
        }
    }
    Open();
    Update();
    // These counts cover the whole process, so they are taken after the session has opened and
    // before the service starts; the title is later checked against them plus what the peers add.
    const int32_t patientsBefore = LivePatientCount.load();
    const size_t studiesBefore = RegisteredStudyCount();
    const size_t seriesBefore = RegisteredSeriesCount();
    const int32_t imagesBefore = LiveImageCount.load();
    storage_test::ServiceRun run = storage_test::StartWiredService(dirs_);
    ASSERT_TRUE(run.service);

    std::atomic<int> running{Peers};
    // Starts at -1 so that a peer that never stored its status can't pass for a success. Each
    // thread writes only its own element and the vector isn't resized, so no lock is needed; it is
    // read after the joins.
    std::vector<int> statuses(Peers, -1);
    std::vector<std::thread> peers;
    for (int peer = 0; peer < Peers; ++peer) {
        peers.emplace_back([&, peer] {
            // Time-outs far beyond what a peer needs on a loaded machine under a sanitizer.
            std::vector<std::string> command = {
                "storescu", "-to", "300", "-ta", "300", "-td", "300", "127.0.0.1", std::to_string(run.port)};
            command.insert(command.end(), batches[peer].begin(), batches[peer].end());
            statuses[peer] = storage_test::RunPeer(command);
            --running;
        });
    }
    while (running.load() > 0) {
        Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1)); // paces the passes, not a wait
    }
    for (std::thread& peer : peers)
        peer.join();
    EXPECT_EQ(statuses, std::vector<int>(Peers, 0));
    DicomDirectory& received = *dirs_.Get(DirectoryKind::Received);
    // The objects may still be on their way into the directory when the peers have exited, so the
    // test waits for all 160, 4 peers times 40, before the last update pass.
    EXPECT_TRUE(storage_test::WaitFor([&] { return storage_test::CountImages(received) == Peers * Objects; }, 600000));
    Update();

    std::set<std::string> ids;
    for (PatientSummary* row : Rows(browser_->GetReceivedPanel())) {
        ids.insert(row->GetLabel(1)->GetText());
        EXPECT_EQ(row->GetLabel(0)->GetText(), "1");
    }
    EXPECT_EQ(ids, (std::set<std::string>{"PEER0", "PEER1", "PEER2", "PEER3"}));
    // Four peers add 4 patients, 4 studies, 4 series and 160 images. Checking the full text shows
    // that no object was lost, filed twice or put under another peer's study.
    EXPECT_EQ(browser_->GetText(), "Patients: " + std::to_string(patientsBefore + Peers) +
                                       ", Studies: " + std::to_string(studiesBefore + Peers) +
                                       ", Series: " + std::to_string(seriesBefore + Peers) +
                                       ", Images: " + std::to_string(imagesBefore + Peers * Objects));
    run.Stop();
}
