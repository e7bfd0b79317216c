// "Import All" of a study without GL: every series into the scene's volume set on an owned
// worker, series without pixel data skipped, the first series that cannot be assembled stopping
// the job, one re-initialisation posted to the main thread, and the row's button.
#include <itkImage.h>
#include <itkMinimumMaximumImageCalculator.h>

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "../scans/ScansTestSupport.h"
#include "StudyImportAllTesting.h"
#include "TestAtlasView.h"
#include "foundation/TaskQueue.h"
#include "foundation/Workers.h"
#include "gui/ProgressBarForm.h"
#include "gui/RootControl.h"
#include "render/SeriesVolume.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "scans/views/ScanImportJobs.h"
#include "scans/views/StudyImportAll.h"
#include "tools/dicom_fixtures/FixtureSets.h"

namespace series_names = dicom_fixtures::series;
using study_import_all_testing::CountingSet;
using study_import_all_testing::FileStudy;
using study_import_all_testing::ImportAllRow;

namespace {

// Searched for as part of the log, so the wording has to match the job's message exactly.
constexpr const char* UnableToLoad = "Unable to load selected volume. Make sure the images are a properly formatted "
                                     "and aligned dicom image series.";

// Searches the direct children of the current root, which is the fixture's root_ while a test
// runs, and returns null if no child has the name.
Control* RootChild(const std::string& name) {
    for (Control* child : RootControl::Instance()->GetChildren()) {
        if (child && child->GetName() == name)
            return child;
    }
    return nullptr;
}

// The placeholder stands in when the form is absent, so a failed comparison says so instead of the
// test following a null pointer.
std::string ProgressText() {
    auto* form = dynamic_cast<ProgressBarForm*>(RootChild("LoadAllSeriesProgressBarForm"));
    return form ? form->GetBar()->GetText() : std::string("<no progress form>");
}

// Caption and message are logged as separate entries, so each is looked for by itself and both
// must be there.
bool LoggedMessage(const std::string& log, const std::string& caption, const std::string& message) {
    return log.find("CAPTION = " + caption) != std::string::npos &&
           log.find("MESSAGE = " + message) != std::string::npos;
}

std::vector<std::string> VolumeNames(VolumeTexture& set) {
    std::vector<std::string> names;
    for (const auto& volume : set.GetVolumes())
        names.push_back(volume->name);
    return names;
}

class StudyImportAllTest : public ::testing::Test {
  protected:
    // The worker ends first, so that its last tasks are in the queue; they then run while the
    // scene is still linked. Dropping the link last keeps a scene from reaching the next test.
    void TearDown() override {
        EXPECT_TRUE(JoinWorkers(-1));
        MainTaskQueue().RunAll();
        SetAtlasViewLink(nullptr);
    }
    // A new scene showing a new counting set.
    std::shared_ptr<CountingSet> SceneSet() {
        auto set = std::make_shared<CountingSet>(false);
        // Once this function returns, its own pointer to the scene is gone and the tests reach the
        // scene through the link only; they keep just the set.
        auto scene = std::make_shared<TestAtlasView>();
        scene->SetVolume(set);
        SetAtlasViewLink(scene);
        return set;
    }
    // The row's press, then the job run to its end; the progress form is still there.
    void PressAndFinish(ImportAllRow& row) {
        // The main queue is deliberately left alone, so a test can look at the state between the
        // worker's end and the posted tasks. Callers run the queue themselves.
        row.Press();
        EXPECT_TRUE(JoinWorkers(-1));
    }

    RootControl root_{"Root", 0, 0, 1280, 1024};
};

} // namespace

TEST_F(StudyImportAllTest, TwoCtSeriesBecomeTwoVolumesTheSecondShownAndOneTaskRunsOnTheMainThread) {
    auto filed = FileStudy("tie", {"ct", "ct-second"});
    ASSERT_TRUE(filed.study);
    ASSERT_EQ(filed.study->GetSeriesCount(), 2u);
    auto set = SceneSet();
    ImportAllRow row(filed.study);

    PressAndFinish(row);
    EXPECT_EQ(VolumeNames(*set), (std::vector<std::string>{series_names::RtStudyCt, series_names::RtStudyCtSecond}));
    ASSERT_EQ(set->GetVolumes().size(), 2u);
    EXPECT_TRUE(set->GetVolumes()[0]->hidden);
    EXPECT_FALSE(set->GetVolumes()[1]->hidden);
    EXPECT_EQ(set->GetCurrentVolume(), set->GetVolumes()[1]);
    EXPECT_EQ(set->GetVolumes()[1]->GetTypeName(), "SeriesVolume");
    // The form keeps the last text the worker set, so the second series' name shows that the job
    // got as far as that one.
    EXPECT_EQ(ProgressText(), std::string("Processing '") + series_names::RtStudyCtSecond + "'...");
    EXPECT_EQ(set->InitializeCount(), 0u) << "posted, not run by the worker";
    EXPECT_TRUE(row.button.IsDisabled()) << "enabled again by the posted task only";
    // False comes from the press and true from the worker at its end. The second call is recorded
    // at once, although the button itself stays disabled until the queue has run.
    EXPECT_EQ(row.Calls(), (std::vector<bool>{false, true}));
    EXPECT_NE(row.LastCallThread(), std::this_thread::get_id()) << "the worker enables it";

    MainTaskQueue().RunAll();
    EXPECT_EQ(set->InitializeThreads(), std::vector<std::thread::id>{std::this_thread::get_id()});
    EXPECT_FALSE(row.button.IsDisabled());
    EXPECT_EQ(RootChild("LoadAllSeriesProgressBarForm"), nullptr) << "gone with the job's last reference";
}

TEST_F(StudyImportAllTest, SeriesWithoutPixelDataAreSkippedWithTheirUid) {
    // The structure sets come first: a skipped series does not stop the job.
    auto filed = FileStudy("study", {"structures", "structures-lower", "ct", "dose"});
    ASSERT_TRUE(filed.study);
    auto structures = scans_test::FindSeriesByDescription(*filed.directory, series_names::RtStudyStructures);
    auto lower = scans_test::FindSeriesByDescription(*filed.directory, series_names::RtStudyLower);
    ASSERT_TRUE(structures && lower);
    // Confirms the precondition of the test: the skipping must come from absent pixel data and not
    // from a failure to load.
    EXPECT_FALSE(SeriesHasPixelData(*structures));
    auto set = SceneSet();
    ImportAllRow row(filed.study);
    scans_test::LogWatch log;

    PressAndFinish(row);
    MainTaskQueue().RunAll();
    const std::string text = log.NewText();
    for (const auto& skipped : {structures, lower}) {
        const std::string uid = skipped->GetTag(DCM_SeriesInstanceUID);
        // An empty UID would make the search below look for a line that names no series.
        ASSERT_FALSE(uid.empty());
        EXPECT_NE(text.find("Import All skips series " + uid + ": no Pixel Data"), std::string::npos) << text;
    }
    EXPECT_EQ(VolumeNames(*set), (std::vector<std::string>{series_names::RtStudyCt, series_names::RtStudyDose}));
    EXPECT_EQ(text.find(UnableToLoad), std::string::npos) << text;
    // Skipped series do not count as failures, so the set is still re-initialised, and once for
    // the whole job rather than once per volume.
    EXPECT_EQ(set->InitializeCount(), 1u);
    EXPECT_FALSE(row.button.IsDisabled());
}

TEST_F(StudyImportAllTest, AnUndecodableSeriesStopsTheJobWithTheMessage) {
    auto filed = FileStudy("study", {"ct", "jpeg2000", "dose"});
    ASSERT_TRUE(filed.study);
    ASSERT_EQ(filed.study->GetSeriesCount(), 3u);
    auto set = SceneSet();
    ImportAllRow row(filed.study);
    scans_test::LogWatch log;

    PressAndFinish(row);
    EXPECT_EQ(VolumeNames(*set), std::vector<std::string>{series_names::RtStudyCt}) << "the first stays";
    // "Loading" and not "Processing" shows that the job stopped while reading this series, before
    // a volume was made from it.
    EXPECT_EQ(ProgressText(), std::string("Loading '") + series_names::RtStudyJpeg2000 + "'...")
        << "the dose after it was not tried";
    MainTaskQueue().RunAll();
    EXPECT_TRUE(LoggedMessage(log.NewText(), "Error", UnableToLoad)) << log.NewText();
    EXPECT_EQ(set->InitializeCount(), 0u) << "no task after a failure";
    EXPECT_EQ(row.Calls(), (std::vector<bool>{false, true}));
    EXPECT_FALSE(row.button.IsDisabled());
}

namespace {

// A scene whose volume set cannot be asked from a worker.
struct ThrowingScene : AtlasViewLink {
    // Thrown on the worker's thread, where the job has to catch it: an exception that leaves a
    // thread's function ends the whole program.
    std::shared_ptr<VolumeTexture> GetVolume() override { throw std::runtime_error("scene gone"); }
};

} // namespace

TEST_F(StudyImportAllTest, WithoutAStudyASceneOrASetNothingChangesAndTheButtonComesBack) {
    auto filed = FileStudy("tie", {"ct"});
    ASSERT_TRUE(filed.study);
    // Only the throwing scene leads to the error message. The other three end quietly, as nothing
    // failed and there was merely nothing to do.
    const struct {
        const char* name;
        std::shared_ptr<AtlasViewLink> scene;
        bool withStudy;
        bool message;
    } cases[] = {
        {"no atlas view", nullptr, true, false},
        {"an atlas view without a volume set", std::make_shared<TestAtlasView>(), true, false},
        {"no study", nullptr, false, false},
        {"a throwing step", std::make_shared<ThrowingScene>(), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetAtlasViewLink(c.scene);
        ImportAllRow row(c.withStudy ? filed.study : nullptr);
        scans_test::LogWatch log;
        // Taken before the press, so the difference counts only what this job posts. One task is
        // the button's; a second would mean a re-initialisation was queued without any volume.
        const size_t queued = MainTaskQueue().Size();
        PressAndFinish(row);
        // Checked before the queue runs. After a successful job the form is still there at this
        // point, because a posted task keeps the job alive.
        EXPECT_EQ(RootChild("LoadAllSeriesProgressBarForm"), nullptr) << ProgressText();
        EXPECT_EQ(MainTaskQueue().Size(), queued + 1) << "only the button's task";
        MainTaskQueue().RunAll();
        EXPECT_EQ(row.Calls(), (std::vector<bool>{false, true}));
        EXPECT_FALSE(row.button.IsDisabled());
        const std::string text = log.NewText();
        EXPECT_EQ(LoggedMessage(text, "Error", UnableToLoad), c.message) << text;
        if (c.message) {
            EXPECT_NE(text.find("Import All stopped: scene gone"), std::string::npos) << text;
        }
    }
}

TEST_F(StudyImportAllTest, TwoPressesInOneFrameStartOneJob) {
    auto filed = FileStudy("tie", {"ct", "ct-second"});
    ASSERT_TRUE(filed.study);
    auto set = SceneSet();
    ImportAllRow row(filed.study);
    // Nothing runs the main queue between the two presses, so the button is still disabled at the
    // second one. Two volumes instead of four, and a single false and true pair, show that it
    // started nothing.
    row.Press();
    row.Press(); // the same frame: the first press has disabled the button
    EXPECT_TRUE(JoinWorkers(-1));
    MainTaskQueue().RunAll();
    EXPECT_EQ(set->GetVolumes().size(), 2u) << "each series once";
    EXPECT_EQ(set->InitializeCount(), 1u);
    EXPECT_EQ(row.Calls(), (std::vector<bool>{false, true}));
    EXPECT_FALSE(row.button.IsDisabled());

    // The next frame takes a press again.
    row.Press();
    EXPECT_TRUE(JoinWorkers(-1));
    MainTaskQueue().RunAll();
    // Importing the same study again appends to the set and replaces nothing: two volumes from
    // before plus two new ones.
    EXPECT_EQ(set->GetVolumes().size(), 4u);
    EXPECT_EQ(set->InitializeCount(), 2u);
}

TEST_F(StudyImportAllTest, TheCtWindowIsMappedAsForOneSeriesAndArchivedSeriesReadTheirFirstImage) {
    // The "ct" set's axial CT carries WindowCenter 40, WindowWidth 400.
    auto directory = scans_test::LoadFolder(scans_test::FixtureSet("ct") + "/axial");
    auto series = scans_test::FindSeriesByDescription(*directory, series_names::CtAxial);
    ASSERT_TRUE(series);
    // With a single series in the study, Import All makes exactly one volume, which can then be
    // checked by index.
    ASSERT_EQ(series->GetParent()->GetSeriesCount(), 1u);
    ASSERT_DOUBLE_EQ(series->GetWindow().center, 40.0);
    ASSERT_DOUBLE_EQ(series->GetWindow().width, 400.0);
    FloatVolumePointer image = series->LoadImageVolume();
    ASSERT_TRUE(image);
    auto range = itk::MinimumMaximumImageCalculator<FloatVolume>::New();
    range->SetImage(image);
    // Compute has to come first; the two getters only return what it has stored.
    range->Compute();
    const double low = range->GetMinimum(), high = range->GetMaximum();
    // Centre 40 and width 400 give the limits 40 - 200 = -160 and 40 + 200 = 240. The data has to
    // reach below -160, or the lower limit would be clamped to 0 and say nothing about the
    // mapping.
    ASSERT_LT(low, -160.0);
    // (C - W/2) and (C + W/2) in the volume's rescaled 0..1 values; the transfer function keeps
    // its window within 0..1.
    const float minimum = std::clamp(static_cast<float>((-160.0 - low) / (high - low)), 0.0f, 1.0f);
    // For a volume spanning -1000 to 1000, the limits would become 840 / 2000 = 0.42 and 1240 /
    // 2000 = 0.62. A limit above the brightest value ends at 1.
    const float maximum = std::clamp(static_cast<float>((240.0 - low) / (high - low)), 0.0f, 1.0f);
    ASSERT_GT(minimum, 0.0f);

    const struct {
        const char* name;
        double centre, width;
    } cases[] = {
        {"filed series", 40.0, 400.0},
        {"rebuilt from the archive (window not taken)", ImportDicomSeries::WindowUnset, ImportDicomSeries::WindowUnset},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases expect the same limits. With the series' own window unset, these can only
        // come out right if the values are taken from the image. Each case sets both numbers, so
        // nothing carries over from the one before.
        series->SetWindow(c.centre, c.width);
        auto set = SceneSet();
        ImportAllRow row(series->GetParent());
        PressAndFinish(row);
        MainTaskQueue().RunAll();
        ASSERT_EQ(set->GetVolumes().size(), 1u);
        // The window getters are reached through SeriesVolume, hence the cast. The pointer is
        // borrowed, and set keeps the volume alive for the rest of the round.
        auto* volume = dynamic_cast<SeriesVolume*>(set->GetVolumes()[0].get());
        ASSERT_TRUE(volume);
        EXPECT_NEAR(volume->GetWindowMinimum(), minimum, 1e-5);
        EXPECT_NEAR(volume->GetWindowMaximum(), maximum, 1e-5);
    }
}
