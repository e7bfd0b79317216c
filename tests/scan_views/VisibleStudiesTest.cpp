// The browser's study page without GL: a study row and a strip per study of the patient, the
// thumbnails' deferred buttons and their commands, Back, quick View presses, the Archive rule,
// series and studies filed later (by threads and by storescu), and an emptied page on
// "LoadPatients".
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "../scans/ScansTestSupport.h"
#include "../scans/StorageTestSupport.h"
#include "BrowserTesting.h"
#include "TestAtlasView.h"
#include "foundation/FileChooser.h"
#include "foundation/FolderDialog.h"
#include "foundation/ProgramSwitches.h"
#include "foundation/TaskQueue.h"
#include "foundation/Workers.h"
#include "gui/Button.h"
#include "gui/ControlLifetime.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/Label.h"
#include "gui/MouseEventArgs.h"
#include "gui/PictureButton.h"
#include "gui/RootControl.h"
#include "gui/SubView.h"
#include "gui/TextBox.h"
#include "platform/Session.h"
#include "render/VolumeTexture.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomPatient.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "scans/views/ArchiveStudyForm.h"
#include "scans/views/DicomSeriesPreviewForm.h"
#include "scans/views/ImagesView.h"
#include "scans/views/ImportPatientSelectionForm.h"
#include "scans/views/PACSPreviewForm.h"
#include "scans/views/PatientSummary.h"
#include "scans/views/StorePatientSelectionForm.h"
#include "scans/views/StudyImportAll.h"
#include "scans/views/VisibleStudiesForm.h"
#include "tools/dicom_fixtures/FixtureSets.h"

namespace series_names = dicom_fixtures::series;
using StudySummary = VisibleStudiesForm::StudySummary;
using StudyInfo = VisibleStudiesForm::StudyInfo;
using SeriesPreview = VisibleStudiesForm::SeriesPreview;

namespace {

// Picks the direct children that are a T or derived from it, in child order; others are skipped,
// so the result holds no nulls. The pointers own nothing and dangle once the page deletes its
// items, so collect them again after a pass that may do so.
template <class T> std::vector<T*> ChildrenOf(Control* parent) {
    std::vector<T*> found;
    for (Control* child : parent->GetChildren()) {
        if (auto* typed = dynamic_cast<T*>(child))
            found.push_back(typed);
    }
    return found;
}

// Keeps the order of the child list, which the tests rely on: for a thumbnail it also says what
// lies in front, as the buttons come before the view they cover.
std::vector<std::string> ChildNames(Control* parent) {
    std::vector<std::string> names;
    for (Control* child : parent->GetChildren())
        names.push_back(child->GetName());
    return names;
}

std::string RtStudyFolder(const std::string& sub) {
    return scans_test::FixtureSet("rt-study") + "/study/" + sub;
}

// A copy of the file under new series (and, when given, study) UIDs, one SOP instance per copy.
std::string CopyAsNewSeries(const std::string& file, const std::string& folder, const std::string& seriesUid,
                            const std::string& studyUid = {}) {
    DcmFileFormat format;
    EXPECT_TRUE(format.loadFile(file.c_str()).good());
    DcmDataset* dataset = format.getDataset();
    dataset->putAndInsertString(DCM_SeriesInstanceUID, seriesUid.c_str());
    dataset->putAndInsertString(DCM_SOPInstanceUID, (seriesUid + ".1").c_str());
    // The SOP instance UID stands in the file's meta header as well as in the dataset, and DICOM
    // requires both to agree; changing one alone would give an inconsistent file.
    format.getMetaInfo()->putAndInsertString(DCM_MediaStorageSOPInstanceUID, (seriesUid + ".1").c_str());
    // With no study UID given, the copy stays in the study of its source file and becomes a
    // further series there; with one, it opens a study of its own under the same patient.
    if (!studyUid.empty())
        dataset->putAndInsertString(DCM_StudyInstanceUID, studyUid.c_str());
    const std::string out = folder + "/" + seriesUid + ".dcm";
    // Writing in the transfer syntax the file was read with keeps the pixel data as it is, with no
    // need to encode it again.
    EXPECT_TRUE(format.saveFile(out.c_str(), dataset->getOriginalXfer()).good());
    return out;
}

class VisibleStudiesTest : public BrowserTest {
  protected:
    VisibleStudiesForm* Studies() { return browser_->GetStudyPanel(); }
    // The loads ended and the main thread ran what they posted.
    void Settle() {
        // The order matters: a load posts tasks while it runs, so emptying the queue first could
        // leave behind the ones posted later.
        Studies()->JoinLoads();
        MainTaskQueue().RunAll();
    }
    std::vector<StudySummary*> Rows() { return ChildrenOf<StudySummary>(Studies()->GetList()); }
    std::vector<StudyInfo*> Strips() { return ChildrenOf<StudyInfo>(Studies()->GetList()); }
    // A frame's updates of the page.
    void Update() {
        // Posted tasks may add or delete items, so they run before the rows and strips are
        // collected; pointers taken earlier could be stale by the time they are updated.
        MainTaskQueue().RunAll();
        for (StudySummary* row : Rows())
            row->OnUpdate();
        for (StudyInfo* strip : Strips()) {
            for (SeriesPreview* preview : ChildrenOf<SeriesPreview>(strip))
                preview->OnUpdate();
        }
    }
    // The CT, a dose grid and the structure set of one RT study, as one patient.
    std::shared_ptr<ImportDicomPatient> FileRtStudy(DirectoryKind kind) {
        // The three folders have to land under a single patient, so this expects an otherwise
        // empty directory. The filing order is also the order in which the series are added.
        for (const char* sub : {"ct", "dose", "structures"})
            scans_test::FileFolder(*dirs_.Get(kind), RtStudyFolder(sub));
        auto patients = dirs_.Get(kind)->GetPatients();
        EXPECT_EQ(patients.size(), 1u);
        return patients.empty() ? nullptr : patients.front();
    }
    // Finds the patient by comparing the directory before and after the filing. A folder whose
    // files join a patient already listed therefore counts as a failure and gives null.
    std::shared_ptr<ImportDicomPatient> FileFolder(DirectoryKind kind, const std::string& folder) {
        auto directory = dirs_.Get(kind);
        const auto before = directory->GetPatients();
        scans_test::FileFolder(*directory, folder);
        for (const auto& patient : directory->GetPatients()) {
            if (std::find(before.begin(), before.end(), patient) == before.end())
                return patient;
        }
        ADD_FAILURE() << "no new patient from " << folder;
        return nullptr;
    }
};

// A scene volume set that counts its re-initialisations instead of making GL objects.
class CountingSet : public VolumeTexture {
  public:
    CountingSet() : VolumeTexture(nullptr, nullptr) {}
    void InitializeVolumes() override { ++initialized; }
    // Atomic because an import calls InitializeVolumes while the test's own thread may be running,
    // and the test reads the count afterwards.
    std::atomic<int> initialized{0};
};

// The user's "cancel".
class CancellingChooser : public FileChooser {
  public:
    std::optional<std::string> Choose(const FileChooserRequest&, ChooserStop&) override { return std::nullopt; }
};

} // namespace

TEST_F(VisibleStudiesTest, AnRtStudyShowsOneRowAndOneCtThumbnailAndBackEmptiesThePage) {
    auto patient = FileRtStudy(DirectoryKind::Disk);
    ASSERT_TRUE(patient);
    auto study = patient->GetStudies().front();
    // Known values set before the page is shown make the label texts independent of the fixture:
    // the date and time are joined with a space in label 1, and the description goes to label 2.
    study->SetTag(DCM_StudyDate, "20261215");
    study->SetTag(DCM_StudyTime, "071500");
    study->SetTag(DCM_StudyDescription, "Planning");
    Open();
    EXPECT_EQ(Studies()->GetName(), "VisibleStudiesForm");
    EXPECT_EQ(Studies()->GetParent(), browser_);
    EXPECT_EQ(Studies()->GetBackButton()->GetText(), "Back");
    EXPECT_EQ(Studies()->GetList()->GetName(), "ListVisibleStudies");

    PACSPreviewForm::ShowPatient(patient);
    EXPECT_FALSE(browser_->IsPatientPageShown());
    Settle();
    EXPECT_EQ(Studies()->GetPatientLabel()->GetText(),
              patient->GetTag(DCM_PatientID) + " - " + patient->GetTag(DCM_PatientName));
    EXPECT_EQ(ChildNames(Studies()->GetList()), (std::vector<std::string>{"StudySummary", "StudyInfo"}))
        << "the gap after each strip is no child";
    ASSERT_EQ(Rows().size(), 1u);
    StudySummary* row = Rows()[0];
    EXPECT_EQ(row->GetStudy(), study);
    EXPECT_EQ(row->GetLabel(0)->GetText(), "0") << "until its first update";
    EXPECT_EQ(row->GetLabel(1)->GetName(), "StudyDate");
    EXPECT_EQ(row->GetLabel(1)->GetText(), "20261215 071500");
    EXPECT_EQ(row->GetLabel(2)->GetText(), "Planning");
    EXPECT_EQ(row->GetImportAllButton()->GetName(), "ButtonImportAll");
    EXPECT_EQ(row->GetImportAllButton()->GetText(), "Import All");
    EXPECT_EQ(row->GetArchiveButton()->GetName(), "ButtonSaveStudy");
    EXPECT_EQ(row->GetArchiveButton()->GetText(), "Archive");
    EXPECT_TRUE(row->IsArchiveOffered());
    EXPECT_EQ(ChildNames(row).back(), "ButtonSaveStudy");
    EXPECT_FALSE(row->GetLiveness().expired());
    // The series count is written by the row's update, not when the row is made. It becomes 3 for
    // the CT, the dose and the structure set, although just one of them gets a thumbnail.
    Update();
    EXPECT_EQ(row->GetLabel(0)->GetText(), "3");

    ASSERT_EQ(Strips().size(), 1u);
    StudyInfo* strip = Strips()[0];
    EXPECT_EQ(strip->GetStudy(), study);
    auto previews = ChildrenOf<SeriesPreview>(strip);
    ASSERT_EQ(previews.size(), 1u) << "no thumbnail for the dose or the structure set";
    auto shown = previews[0]->GetImagesView()->GetSeries();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->GetTag(DCM_SeriesDescription), series_names::RtStudyCt);
    EXPECT_GT(strip->GetWidth(), 256) << "the strip takes the size of its thumbnails";
    // The two bounds together mean one thumbnail plus margins: a strip with room for two
    // thumbnails of 256 would be at least 512 wide.
    EXPECT_LT(strip->GetWidth(), 2 * 256);

    // Back: the patient page, an empty list, the label kept.
    const std::string label = Studies()->GetPatientLabel()->GetText();
    // The row pointer must not be used once Back has taken effect. The weak pointer to its
    // liveness token outlives the row and tells whether it was deleted without touching it.
    std::weak_ptr<int> rowAlive = row->GetLiveness();
    browser_->EventOccured(Studies()->GetBackButton());
    EXPECT_TRUE(browser_->IsPatientPageShown());
    // The page switch is visible right after the press, but the list is checked after settling
    // because the rows are deleted by a task on the main thread.
    Settle();
    EXPECT_TRUE(Studies()->GetList()->GetChildren().empty());
    EXPECT_TRUE(rowAlive.expired()) << "the row was deleted by the main thread";
    EXPECT_EQ(Studies()->GetPatient(), nullptr);
    EXPECT_EQ(Studies()->GetPatientLabel()->GetText(), label);
}

TEST_F(VisibleStudiesTest, TheSamePatientTwiceKeepsTheItemsAndQuickPressesShowTheLast) {
    Open();
    FileFolder(DirectoryKind::Disk, scans_test::FixtureSet("ct") + "/axial");
    FileFolder(DirectoryKind::Disk, scans_test::FixtureSet("mr"));
    FileFolder(DirectoryKind::Disk, RtStudyFolder("ct"));
    auto presses = ChildrenOf<PatientSummary>(browser_->GetDiskPanel()->GetList());
    ASSERT_EQ(presses.size(), 3u);

    presses[0]->EventOccured(presses[0]->GetViewButton());
    Settle();
    // The child pointers themselves are compared later, so rebuilding the page with equal-looking
    // items would not pass.
    const auto items = Studies()->GetList()->GetChildren();
    ASSERT_FALSE(items.empty());
    presses[0]->EventOccured(presses[0]->GetViewButton());
    Settle();
    EXPECT_EQ(Studies()->GetList()->GetChildren(), items) << "the same objects";

    // Three View presses in one frame, in every rotation: the last press decides.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // The rotations and the one swap go through all six orders of three patients. From A, B, C
        // the rounds press BCA, CAB, ABC, CBA, BAC and ACB, so each patient comes last twice,
        // after either order of the other two.
        std::rotate(presses.begin(), presses.begin() + 1, presses.end());
        if (round == 3)
            std::swap(presses[0], presses[1]);
        // Nothing settles between the three presses, so a later one can arrive while the load of
        // an earlier one is still running. Items from such an overtaken load must not stay on the
        // page.
        for (PatientSummary* row : presses)
            row->EventOccured(row->GetViewButton());
        Settle();
        const auto last = presses[2]->GetPatient();
        EXPECT_EQ(Studies()->GetPatient(), last);
        ASSERT_EQ(Rows().size(), last->GetStudyCount());
        // The row count alone would not reveal rows of another patient with as many studies, so
        // each row's study is traced back to the patient pressed last.
        for (StudySummary* row : Rows())
            EXPECT_EQ(row->GetStudy()->GetParent(), last);
        EXPECT_EQ(Studies()->GetPatientLabel()->GetText(),
                  last->GetTag(DCM_PatientID) + " - " + last->GetTag(DCM_PatientName));
    }
}

TEST_F(VisibleStudiesTest, ArchiveIsOfferedOnlyOutsideThinClientsForStudiesNotArchived) {
    struct Case {
        const char* name;
        bool thinClient;
        bool archived;
        bool offered;
    };
    for (const Case& c : {Case{"plain", false, false, true}, Case{"thin client", true, false, false},
                          Case{"in the archive", false, true, false}}) {
        SCOPED_TRACE(c.name);
        auto patient = FileRtStudy(DirectoryKind::Disk);
        // Filing the CT folder alone puts the study into the archive directory, and that is enough
        // to withdraw the offer although the dose and the structure set are not there.
        if (c.archived)
            scans_test::FileFolder(*dirs_.Get(DirectoryKind::Archive), RtStudyFolder("ct"));
        Open(c.thinClient);
        PACSPreviewForm::ShowPatient(patient);
        Settle();
        ASSERT_EQ(Rows().size(), 1u);
        StudySummary* row = Rows()[0];
        EXPECT_EQ(row->IsArchiveOffered(), c.offered);
        const auto children = row->GetChildren();
        // The button object exists in all three cases, so GetArchiveButton can be used regardless;
        // whether it is offered shows in its being among the row's children.
        const bool placed = std::find(children.begin(), children.end(), row->GetArchiveButton()) != children.end();
        EXPECT_EQ(placed, c.offered) << "made, but placed only when offered";
        EXPECT_EQ(row->GetArchiveButton()->GetText(), "Archive");
        Close();
        // Each case starts with empty directories, since FileRtStudy expects to find exactly one
        // patient and a study left in the archive would change the next result.
        for (DirectoryKind kind : {DirectoryKind::Disk, DirectoryKind::Archive})
            dirs_.Replace(kind, std::make_shared<DicomDirectory>());
    }
}

// The buttons lie on the view: a click there reaches them from the moment they are children,
// before any update pass, and after a click on the view raised it (both once went to the view,
// which lay in front until the next frame's update moved it back).
TEST_F(VisibleStudiesTest, AThumbnailWithoutContextGetsItsButtonsInFrontOfItsViewAtTheNextPassAndTheyRunTheCommands) {
    auto patient = FileRtStudy(DirectoryKind::Disk);
    Open();
    PACSPreviewForm::ShowPatient(patient);
    // JoinLoads is used instead of Settle to stop between the two halves of the work: the load has
    // made the thumbnail, but the task that fills it is still queued.
    Studies()->JoinLoads();
    ASSERT_EQ(Strips().size(), 1u);
    auto previews = ChildrenOf<SeriesPreview>(Strips()[0]);
    ASSERT_EQ(previews.size(), 1u);
    SeriesPreview* preview = previews[0];
    EXPECT_TRUE(preview->GetChildren().empty()) << "nothing until the main thread's pass";
    EXPECT_EQ(preview->GetPreviewButton(), nullptr);
    MainTaskQueue().RunAll();
    EXPECT_EQ(ChildNames(preview), (std::vector<std::string>{"ButtonPreview", "ButtonImport", "ImagesView"}))
        << "the view behind the buttons";
    ImagesView* view = preview->GetImagesView();
    PictureButton* import = preview->GetImportButton();
    PictureButton* open = preview->GetPreviewButton();
    EXPECT_EQ(import->GetWidth(), 16);
    EXPECT_EQ(import->GetHeight(), 16);
    // The Import button sits flush in the view's lower right corner and Preview touches it on the
    // left. For a view of 256 by 256 at 0, 0, Import starts at 240, 240 and Preview ends at x =
    // 240.
    EXPECT_EQ(import->GetLeft() + import->GetWidth(), view->GetLeft() + view->GetWidth());
    EXPECT_EQ(import->GetTop() + import->GetHeight(), view->GetTop() + view->GetHeight());
    EXPECT_EQ(open->GetLeft() + open->GetWidth(), import->GetLeft());
    EXPECT_EQ(open->GetTop() + open->GetHeight(), view->GetTop() + view->GetHeight());
    // Points in the preview's parent's coordinates, as its hit test takes them.
    const auto centreOf = [&](Control* control) {
        MouseEventArgs at;
        // Child positions are relative to the preview, while the hit test takes the parent's
        // coordinates, so the preview's own offset is added. Dividing by 2.0 keeps the half pixel
        // of odd sizes.
        at.x = preview->GetLeft() + control->GetLeft() + control->GetWidth() / 2.0;
        at.y = preview->GetTop() + control->GetTop() + control->GetHeight() / 2.0;
        return at;
    };
    for (Control* button : {static_cast<Control*>(import), static_cast<Control*>(open)}) {
        EXPECT_EQ(preview->FindControlAt(centreOf(button)), button) << button->GetName() << " before any update";
        // Raising the view is what a click on it does, and the buttons must stay reachable. The
        // raise from the first round is still in effect when the second button gets its first
        // check.
        view->BringToFront();
        EXPECT_EQ(preview->FindControlAt(centreOf(button)), button)
            << button->GetName() << " after the view was raised";
    }
    // Outside the two small buttons the view has to receive the click itself, so keeping the
    // buttons in front must not cover the rest of the picture.
    EXPECT_EQ(preview->FindControlAt(centreOf(view)), view);
    EXPECT_EQ(ChildNames(preview), (std::vector<std::string>{"ButtonPreview", "ButtonImport", "ImagesView"}));

    // The number in the form's name comes from a count shared by all views, so it depends on
    // earlier previews and is read just before the press: a count of 4 gives the name ending in 5.
    const uint32_t before = ImagesView::PreviewCount();
    preview->EventOccured(open);
    ASSERT_TRUE(view->GetPreviewForm());
    EXPECT_EQ(view->GetPreviewForm()->GetName(), "DicomSeriesPreviewForm" + std::to_string(before + 1));
    EXPECT_EQ(view->GetPreviewForm()->GetSeries(), view->GetSeries());

    SetAtlasViewLink(std::make_shared<TestAtlasView>()); // no body area chosen
    // The log is watched from just before the press, because the refusal of the import shows as a
    // message there and not as a return value.
    scans_test::LogWatch log;
    preview->EventOccured(import);
    EXPECT_NE(log.NewText().find("MESSAGE = Please select a body area of interest before trying to import a volume."),
              std::string::npos)
        << log.NewText();
}

TEST_F(VisibleStudiesTest, APreviewDeletedBeforeThePassLeavesItsTaskNothingToDo) {
    auto directory = scans_test::LoadFolder(RtStudyFolder("ct"));
    auto series = scans_test::FindSeriesByDescription(*directory, series_names::RtStudyCt);
    ASSERT_TRUE(series);
    Control parent(nullptr, "Parent", 0, 0, 600, 600);
    auto* gone = new SeriesPreview(&parent, "SeriesPreview", 0, 0, 0, 0, series);
    auto* kept = new SeriesPreview(&parent, "SeriesPreview", 0, 0, 0, 0, series);
    // Without a context each constructor leaves its content to a posted task. The check is for at
    // least two because the queue may hold other tasks as well.
    EXPECT_GE(MainTaskQueue().Size(), 2u);
    // The deletion falls between posting and running, so the task has to notice that its preview
    // is gone. The second preview shows that the remaining task still does its work in the same
    // pass.
    delete gone;
    MainTaskQueue().RunAll();
    EXPECT_EQ(ChildNames(kept), (std::vector<std::string>{"ButtonPreview", "ButtonImport", "ImagesView"}));
    // Deleted by hand while the parent, a local of this test, still exists.
    delete kept;
}

TEST_F(VisibleStudiesTest, LoadPatientsEmptiesTheStudyPageEvenWhenCancelled) {
    InstallFileChooser(std::make_shared<CancellingChooser>());
    Open();
    auto patient = FileRtStudy(DirectoryKind::Disk);
    auto rows = ChildrenOf<PatientSummary>(browser_->GetDiskPanel()->GetList());
    ASSERT_EQ(rows.size(), 1u);
    rows[0]->EventOccured(rows[0]->GetViewButton());
    Settle();
    ASSERT_EQ(Rows().size(), 1u);
    ImportPatientSelectionForm* disk = browser_->GetDiskPanel();
    disk->EventOccured(disk->GetLoadButton());
    // The page changes with the press itself, before the chooser has answered, which is why
    // cancelling cannot bring the study page back.
    EXPECT_TRUE(browser_->IsPatientPageShown());
    // The dialog is finished on another thread. This wait does not run the main queue; whatever
    // was posted meanwhile is run by Settle below.
    while (disk->GetFolderDialog()->IsBusy())
        std::this_thread::yield();
    Settle();
    EXPECT_TRUE(Studies()->GetList()->GetChildren().empty());
    EXPECT_EQ(Studies()->GetPatient(), nullptr);
    // Comparing the row pointers shows that the cancelled load left the patient list alone instead
    // of building it again.
    EXPECT_EQ(ChildrenOf<PatientSummary>(disk->GetList()), rows) << "the list itself stays";
}

TEST_F(VisibleStudiesTest, SeriesAndStudiesFiledByThreadsJoinThePageWhileTheMainThreadUpdates) {
    Open();
    auto patient = FileFolder(DirectoryKind::Received, scans_test::FixtureSet("ct") + "/axial");
    ASSERT_TRUE(patient);
    const auto files = scans_test::FilesBelow(scans_test::FixtureSet("ct") + "/axial");
    // The patient ID and study UID are read before any thread starts, so the copies can be filed
    // under the same patient and, for most series, under the same study. The series count taken
    // here is the base for the final check.
    const std::string patientId = patient->GetTag(DCM_PatientID);
    const std::string studyUid = patient->GetStudies().front()->GetTag(DCM_StudyInstanceUID);
    const size_t seriesBefore = patient->GetStudies().front()->GetSeriesCount();
    constexpr int Threads = 4;
    constexpr int SeriesPerThread = 3;
    std::atomic<int> running{Threads};
    std::vector<std::thread> filers;
    for (int t = 0; t < Threads; ++t) {
        // The thread number is captured by value, since the loop changes it while the threads run.
        // The rest is captured by reference and stays valid because the threads are joined before
        // the test ends normally.
        filers.emplace_back([&, t] {
            for (int s = 0; s < SeriesPerThread; ++s) {
                // The last series of each thread opens a study of its own.
                const bool newStudy = s == SeriesPerThread - 1;
                // Thread and series numbers are single digits, so their concatenation is unique:
                // thread 2, series 1 ends in 21. Suffixes then separate the study (.9), the series
                // (.2) and the instances (.3.0 to .3.2).
                const std::string uid = "2.25.3499" + std::to_string(t) + std::to_string(s);
                for (size_t i = 0; i < 3; ++i) {
                    // Each instance gets a freshly loaded dataset, so the UIDs can be changed
                    // without touching one that another thread or an earlier filing uses.
                    auto dataset = scans_test::LoadDataset(files[i]);
                    dataset->putAndInsertString(DCM_PatientID, patientId.c_str());
                    // The temporary strings behind c_str() live until the end of the whole call
                    // expression, so the pointers are valid while putAndInsertString copies them.
                    dataset->putAndInsertString(DCM_StudyInstanceUID,
                                                newStudy ? (uid + ".9").c_str() : studyUid.c_str());
                    dataset->putAndInsertString(DCM_SeriesInstanceUID, (uid + ".2").c_str());
                    dataset->putAndInsertString(DCM_SOPInstanceUID, (uid + ".3." + std::to_string(i)).c_str());
                    dirs_.Get(DirectoryKind::Received)->AddFile(dataset);
                }
            }
            // Counted down after the thread's last AddFile, so once the main loop sees zero, the
            // filing calls have returned and Settle has the rest to finish.
            --running;
        });
    }
    // The page opens while the filing runs.
    PACSPreviewForm::ShowPatient(patient);
    // The main thread keeps running tasks and updating rows during the filing, so items are added
    // and read at the same time, as in normal use.
    while (running.load() > 0)
        Update();
    for (std::thread& filer : filers)
        filer.join();
    Settle();
    // A second update is needed because Settle does not call OnUpdate: series that arrived after a
    // row's last update would be missing from its count label.
    Update();
    const auto studies = patient->GetStudies();
    // One study was there at the start and each of the four threads opens one more, which makes
    // five.
    EXPECT_EQ(studies.size(), 1u + Threads);
    ASSERT_EQ(Rows().size(), studies.size());
    ASSERT_EQ(Strips().size(), studies.size());
    std::set<std::shared_ptr<ImportDicomStudy>> shownStudies;
    for (size_t i = 0; i < Rows().size(); ++i) {
        StudySummary* row = Rows()[i];
        StudyInfo* strip = Strips()[i];
        shownStudies.insert(row->GetStudy());
        EXPECT_EQ(strip->GetStudy(), row->GetStudy());
        EXPECT_EQ(row->GetLabel(0)->GetText(), std::to_string(row->GetStudy()->GetSeriesCount()));
        std::set<std::shared_ptr<ImportDicomSeries>> thumbnails;
        auto previews = ChildrenOf<SeriesPreview>(strip);
        for (SeriesPreview* preview : previews) {
            thumbnails.insert(preview->GetImagesView()->GetSeries());
            EXPECT_EQ(preview->GetChildren().size(), 3u) << "buttons made by the main thread";
        }
        // The set drops repeats, so equal sizes mean that no series has two thumbnails; the
        // comparison with the study's own series below then shows that none is missing.
        EXPECT_EQ(previews.size(), thumbnails.size()) << "no series twice";
        const auto series = row->GetStudy()->GetSeries();
        EXPECT_EQ(thumbnails, std::set<std::shared_ptr<ImportDicomSeries>>(series.begin(), series.end()));
    }
    EXPECT_EQ(shownStudies, std::set<std::shared_ptr<ImportDicomStudy>>(studies.begin(), studies.end()));
    // The first row is the study that was there at the start. Each thread adds two of its three
    // series to it, so it grows by 4 * (3 - 1) = 8.
    EXPECT_EQ(Rows()[0]->GetStudy()->GetSeriesCount(), seriesBefore + Threads * (SeriesPerThread - 1));
}

TEST_F(VisibleStudiesTest, APreviewsWindowDraggedWhileThePageLoadsAndImportsTheSameSeries) {
    auto patient = FileRtStudy(DirectoryKind::Disk);
    ASSERT_TRUE(patient);
    auto study = patient->GetStudies().front();
    std::shared_ptr<ImportDicomSeries> ct;
    for (const auto& series : study->GetSeries()) {
        if (series->GetTag(DCM_SeriesDescription) == series_names::RtStudyCt)
            ct = series;
    }
    ASSERT_TRUE(ct);
    Open();
    auto set = std::make_shared<CountingSet>();
    auto scene = std::make_shared<TestAtlasView>();
    scene->SetVolume(set);
    SetAtlasViewLink(scene);
    // The CT's preview form, as a thumbnail's "Preview" opens it.
    auto* preview = new DicomSeriesPreviewForm("DicomSeriesPreviewForm", 0, 300, 550, 550);
    preview->SetSeries(ct);
    MainTaskQueue().RunAll();
    ImagesView* view = preview->GetView();
    const ImportDicomSeries::Window before = ct->GetWindow();
    const double range = static_cast<double>(view->GetValueMaximum()) - view->GetValueMinimum();
    // With a range of 0 the drags would not be expected to change the width, and the check at the
    // end would pass without proving anything.
    ASSERT_GT(range, 0.0);

    // The page's load shows the CT on its worker and Import All assembles it on another, which
    // reads the window; meanwhile the main thread drags it, rebuilds and runs what they post.
    PACSPreviewForm::ShowPatient(patient);
    // The import is started directly, without a row's button, so the setter for the button's state
    // has nothing to do.
    StartImportAllSeries(study, [](bool) {});
    int drags = 0;
    // JoinWorkers(0) serves as a poll here, so the main thread can go on dragging. The second
    // condition gives at least ten drags even when the workers finish at once.
    while (!JoinWorkers(0) || drags < 10) {
        MouseEventArgs drag;
        drag.dx = 1;
        view->OnLeftDrag(drag);
        // A drag the view did not handle would not widen the window, yet it would be counted in
        // the expected width.
        ASSERT_TRUE(drag.handled);
        ++drags;
        Update();
    }
    Settle();
    EXPECT_EQ(set->GetVolumes().size(), 2u) << "the CT and the dose";
    const ImportDicomSeries::Window after = ct->GetWindow();
    // The drags are purely horizontal and change the width, not the centre, so the centre must
    // come out of the concurrent reads and rebuilds unchanged.
    EXPECT_DOUBLE_EQ(after.center, before.center);
    // Each drag of one pixel adds 0.005 of the value range: with a range of 2000 that is 10, so
    // ten drags add 100. The tolerance grows with the sum but would be 0.02 here, far below one
    // lost drag.
    EXPECT_NEAR(after.width, before.width + drags * range * 0.005, 1e-6 * drags * range) << "every drag counted";
    DestroyControl(preview);
}

TEST_F(VisibleStudiesTest, StorescuPushesAddThumbnailsAtTheEndOfTheStripAndNewStudiesAsRows) {
    Open();
    storage_test::ServiceRun run = storage_test::StartWiredService(dirs_);
    ASSERT_TRUE(run.service);
    std::vector<std::string> first;
    for (const char* sub : {"ct", "dose", "structures"})
        for (const std::string& file : scans_test::FilesBelow(RtStudyFolder(sub)))
            first.push_back(file);
    std::string output;
    ASSERT_EQ(storage_test::RunPeer(storage_test::PeerCommand("storescu", run.port, {}, first), &output), 0) << output;
    const auto received = [this] { return dirs_.Get(DirectoryKind::Received); };
    // The end of storescu does not by itself show that the service has filed everything, so the
    // test waits for the whole study. The size is tested first, which keeps the index 0 valid
    // while the directory is still empty.
    ASSERT_TRUE(storage_test::WaitFor([&] {
        auto patients = received()->GetPatients();
        return patients.size() == 1 && patients[0]->GetStudyCount() == 1 &&
               patients[0]->GetStudies()[0]->GetSeriesCount() == 3;
    }));
    auto patient = received()->GetPatients().front();
    PACSPreviewForm::ShowPatient(patient);
    Settle();
    ASSERT_EQ(Strips().size(), 1u);
    // One thumbnail for three received series: the dose and the structure set get none here
    // either, which sets the starting point for the second push.
    ASSERT_EQ(ChildrenOf<SeriesPreview>(Strips()[0]).size(), 1u);

    const std::string folder = scans_test::NewFolder("pushed");
    const std::string ct = scans_test::FilesBelow(RtStudyFolder("ct")).front();
    // Both copies come from one CT image. The first keeps its study and should extend the existing
    // strip; the second gets a study UID too and should appear as a new row with its own strip.
    const std::vector<std::string> later{CopyAsNewSeries(ct, folder, "2.25.34111"),
                                         CopyAsNewSeries(ct, folder, "2.25.34112", "2.25.34113")};
    ASSERT_EQ(storage_test::RunPeer(storage_test::PeerCommand("storescu", run.port, {}, later), &output), 0) << output;
    ASSERT_TRUE(storage_test::WaitFor([&] { return Strips().size() == 2u; }));
    ASSERT_TRUE(storage_test::WaitFor([&] { return ChildrenOf<SeriesPreview>(Strips()[0]).size() == 2u; }));
    // The new thumbnails were made without a context, so their view and buttons are put in place
    // by this pass before the thumbnails are examined.
    MainTaskQueue().RunAll();
    auto previews = ChildrenOf<SeriesPreview>(Strips()[0]);
    EXPECT_EQ(previews.back()->GetImagesView()->GetSeries()->GetTag(DCM_SeriesInstanceUID), "2.25.34111")
        << "at the end of its strip";
    // Being last in the child list is not enough: the added thumbnail must also lie to the right
    // of the first one.
    EXPECT_GT(previews.back()->GetLeft(), previews.front()->GetLeft());
    ASSERT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Rows()[1]->GetStudy()->GetTag(DCM_StudyInstanceUID), "2.25.34113") << "a new row";
    ASSERT_EQ(ChildrenOf<SeriesPreview>(Strips()[1]).size(), 1u);
    EXPECT_GT(Strips()[1]->GetTop(), Rows()[1]->GetTop());
    run.Stop();
}

TEST_F(VisibleStudiesTest, DestroyingThePageWaitsForItsLoadAndLeavesNoSlotOrWorker) {
    Open();
    auto patient = FileRtStudy(DirectoryKind::Disk);
    auto study = patient->GetStudies().front();
    PACSPreviewForm::ShowPatient(patient);
    // Nothing is settled after ShowPatient, so the load may still be running when the page is
    // destroyed; the destruction itself has to wait for it.
    DestroyControl(browser_);
    // Cleared at once because the browser no longer exists and the fixture must not use it again.
    browser_ = nullptr;
    EXPECT_EQ(RunningWorkerCount(), 0) << "the load was joined and nothing new started";
    // The patient and the study outlive the page, so a slot left connected to their signals would
    // be called on a deleted page by the filing below.
    EXPECT_EQ(patient->StudyAdded.num_slots(), 0u);
    EXPECT_EQ(study->SeriesAdded.num_slots(), 0u);
    // Filing goes on without the page.
    scans_test::FileFolder(*dirs_.Get(DirectoryKind::Disk), RtStudyFolder("dose-two"));
    // Runs what the closed page and the later filing may have left in the queue, so a task that
    // still reached for the page would fail inside this test.
    MainTaskQueue().RunAll();
}

TEST_F(VisibleStudiesTest, TheRowButtonsImportTheStudyOnceAndArchiveItThroughTheForm) {
    auto patient = FileRtStudy(DirectoryKind::Disk);
    ASSERT_TRUE(patient);
    Open();
    PACSPreviewForm::ShowPatient(patient);
    Settle();
    ASSERT_EQ(Rows().size(), 1u);
    StudySummary* row = Rows()[0];

    // Import All: two presses in one frame start one job (CT and dose; the structure set has no
    // pixels); the button comes back with the main thread's next pass.
    auto set = std::make_shared<CountingSet>();
    auto scene = std::make_shared<TestAtlasView>();
    scene->SetVolume(set);
    SetAtlasViewLink(scene);
    Button* importAll = row->GetImportAllButton();
    row->EventOccured(importAll);
    EXPECT_TRUE(importAll->IsDisabled()) << "from the press";
    // This press comes before the queue has run, so the button is still disabled and the press
    // must start no second job.
    row->EventOccured(importAll);
    EXPECT_TRUE(JoinWorkers(-1));
    EXPECT_EQ(set->GetVolumes().size(), 2u);
    // The job has ended, but its enabling was posted to the main thread, so the button stays
    // disabled until the queue runs. This is what makes the second press within one frame
    // harmless.
    EXPECT_TRUE(importAll->IsDisabled());
    MainTaskQueue().RunAll();
    EXPECT_FALSE(importAll->IsDisabled());
    // Both volumes are covered by a single re-initialisation; a second job, or one call for each
    // volume, would raise the count.
    EXPECT_EQ(set->initialized.load(), 1);

    // Archive: the button goes for good, the form asks with the patient's ID; the answer
    // archives the study even when the row was deleted meanwhile.
    row->EventOccured(row->GetArchiveButton());
    // Hiding happens with the press, before the form is answered, so the same row cannot ask for
    // the archive twice.
    EXPECT_TRUE(row->GetArchiveButton()->IsHidden());
    ArchiveStudyForm* form = GetArchiveStudyForm();
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->IsHidden());
    EXPECT_EQ(form->GetPatientIdBox()->GetText(), patient->GetTag(DCM_PatientID));
    // Going back deletes the row while the form is still open. From here on the row and its
    // buttons must not be used; the form has to know the study without them.
    browser_->EventOccured(Studies()->GetBackButton());
    Settle();
    EXPECT_TRUE(Rows().empty());
    {
        testing_support::ScopedWorkingDirectory inside(program_);
        form->EventOccured(form->GetArchiveButton());
    }
    // The archiving runs on a worker and the form and panel are updated by tasks on the main
    // thread, so the worker is joined before the queue is run and the result is read.
    EXPECT_TRUE(JoinWorkers(-1));
    MainTaskQueue().RunAll();
    EXPECT_TRUE(form->IsHidden());
    // The patient's row in the archive panel shows that the study arrived there, although the row
    // that started the request was already gone.
    EXPECT_EQ(ChildrenOf<PatientSummary>(browser_->GetArchivePanel()->GetList()).size(), 1u);
}
