// The image view's commands without GL: the preview form ("Preview"), the decision table of
// "Import Volume" with its jobs on owned workers, the series window as volume limits, and the
// attributes of "Properties".
#include <itkImage.h>

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "../scans/ScansTestSupport.h"
#include "RtStudyTesting.h"
#include "TestAtlasView.h"
#include "TestLog.h"
#include "foundation/TaskQueue.h"
#include "foundation/Workers.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/Menu.h"
#include "gui/MouseEventArgs.h"
#include "gui/PictureButton.h"
#include "gui/ProgressBarForm.h"
#include "gui/PropertiesForm.h"
#include "gui/PropertiesGrid.h"
#include "gui/RootControl.h"
#include "gui/ToolWindows.h"
#include "render/SeriesVolume.h"
#include "render/VolumeTexture.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomImage.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "scans/views/DicomSeriesPreviewForm.h"
#include "scans/views/ImagesView.h"
#include "scans/views/RTForm.h"
#include "scans/views/ScanImportJobs.h"
#include "tools/dicom_fixtures/FixtureSets.h"

namespace series_names = dicom_fixtures::series;

namespace {

// Logged and the message count search the log for these texts verbatim, so they must match the
// shown messages to the letter, including the double space after "Series Type." in the second one.
constexpr const char* NoBodyArea = "Please select a body area of interest before trying to import a volume.";
constexpr const char* UnableToImport = "Unable to Import this specific Series Type.  It may be an unrecognized type "
                                       "or a custom input method might not be defined.";
constexpr const char* UnableToLoad = "Unable to load selected volume. Make sure the images are a properly formatted "
                                     "and aligned dicom image series.";

// Each folder is read once, and later calls look the series up in that same directory. A test that
// changes a series, such as its window or CurrentImage, can therefore affect tests that run after
// it, and should put the value back or set what it needs first.
std::shared_ptr<ImportDicomSeries> LoadSeries(const std::string& folder, const char* description) {
    static std::map<std::string, std::shared_ptr<DicomDirectory>> directories; // kept for the process
    // operator[] inserts a null pointer for a folder not seen before. Since this is a reference
    // into the map, the assignment below fills the cache entry itself.
    auto& directory = directories[folder];
    if (!directory)
        directory = scans_test::LoadFolder(folder);
    return scans_test::FindSeriesByDescription(*directory, description);
}

// Looks at the direct children of the root and returns the first with this name, or null. The
// tests use the null result as proof that a progress form has been deleted.
Control* RootChild(const std::string& name) {
    for (Control* child : RootControl::Instance()->GetChildren()) {
        if (child && child->GetName() == name)
            return child;
    }
    return nullptr;
}

// Caption and message are searched separately, so they need not belong to the same entry; pass
// just the log text of the step being tested. Captions are matched from their start: "Error" does
// not match a line reading "CAPTION = Import Error".
bool Logged(const std::string& log, const std::string& caption, const std::string& message) {
    return log.find("CAPTION = " + caption) != std::string::npos &&
           log.find("MESSAGE = " + message) != std::string::npos;
}

// The shown view of one series, its posted rebuild run.
struct ShownSeries {
    // SetSeries leaves the view's rebuild waiting in the main queue. Running the queue here means
    // the current image is already chosen when a test issues its first command.
    explicit ShownSeries(std::shared_ptr<ImportDicomSeries> shown) : series(std::move(shown)) {
        view.SetSeries(series);
        MainTaskQueue().RunAll();
    }
    // Declared before the view, so it is destroyed after it, and the series outlives the view that
    // shows it.
    std::shared_ptr<ImportDicomSeries> series;
    ImagesView view{nullptr, "View", 0, 0, 400, 400, true};
};

// The commands find their forms and scene through global registrations, so the fixture owns the
// forms, registers them by name and takes each registration back at the end. Jobs run on real
// workers, but what they post to the main thread runs only when a test calls RunAll, which lets a
// test look at the state in between.
class ImagesViewCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetToolForm("RTForm", &rtForm_);
        SetToolForm("KeyAlignForm", &keyForm_);
        // The browser is registered and made visible so that a test can see an accepted diffusion
        // import hide it.
        SetToolForm("PACSPreviewForm", &browser_);
        browser_.Show();
    }
    // The order matters. Workers are joined first because they may still use the scene and the
    // forms or post more work; then the tasks left over are run while the forms are still
    // registered; the registrations go last, before the members they point to are destroyed.
    void TearDown() override {
        EXPECT_TRUE(JoinWorkers(-1));
        EXPECT_EQ(RunningWorkerCount(), 0) << "every job ended";
        RunDrawPassTasks(false);
        MainTaskQueue().RunAll();
        // A failed ASSERT leaves a test before its own reset, and one handler captures a local
        // vector by reference, so it must not stay installed after the test.
        SetDiffusionImportHandler(nullptr);
        SetToolForm("RTForm", nullptr);
        SetToolForm("KeyAlignForm", nullptr);
        SetToolForm("PACSPreviewForm", nullptr);
        SetAtlasViewLink(nullptr);
    }
    // A new scene showing a new volume set.
    std::shared_ptr<VolumeTexture> SceneSet() {
        // The set is returned so that a test can inspect what a job added. Each call replaces the
        // scene, so the blocks of one test count their volumes from zero.
        auto set = std::make_shared<VolumeTexture>(nullptr, nullptr);
        auto scene = std::make_shared<TestAtlasView>();
        scene->SetVolume(set);
        SetAtlasViewLink(scene);
        return set;
    }
    // An atlas view without a volume set (no body area chosen).
    void NoScene() { SetAtlasViewLink(std::make_shared<TestAtlasView>()); }
    // The workers joined; the progress forms they dropped are still waiting for the main thread.
    void FinishJobs() { EXPECT_TRUE(JoinWorkers(-1)); }

    // The parent of the progress, preview and properties forms; goes last.
    RootControl root_{"Root", 0, 0, 1280, 1024};
    RTForm rtForm_{nullptr, "RTForm", 0, 0, 250, 400};
    Form keyForm_{nullptr, "KeyAlignForm", 0, 0, 100, 100, false};
    Form browser_{nullptr, "PACSPreviewForm", 0, 0, 100, 100, false};
};

} // namespace

TEST_F(ImagesViewCommandsTest, PreviewFormsAreNumberedByEveryUseAndCascade) {
    // GuiSize is global. It is fixed here because the cascade limits depend on it, and the old
    // value is put back on the last line of the test.
    const PixelSize screen = GuiSize;
    GuiSize = PixelSize{1280, 1024};
    DicomSeriesPreviewForm::ResetCascade();
    auto series = LoadSeries(scans_test::FixtureSet("ct") + "/groups", series_names::CtTwoOrientations);
    ASSERT_TRUE(series);
    ShownSeries first(series), second(series), third(series);
    // The counter runs on through the whole process, so names are checked relative to its value
    // here and not against fixed numbers.
    const uint32_t before = ImagesView::PreviewCount();
    // The cascade moves by one text line, or by 16 pixels when no font is loaded. In that case the
    // second form is expected at top 16 and left 316.
    const int32_t step = TextFont ? TextFont->lineHeight : 16;

    first.view.OpenPreview();
    second.view.OpenPreview();
    DicomSeriesPreviewForm* form = first.view.GetPreviewForm();
    ASSERT_TRUE(form && second.view.GetPreviewForm());
    EXPECT_EQ(form->GetName(), "DicomSeriesPreviewForm" + std::to_string(before + 1));
    EXPECT_EQ(second.view.GetPreviewForm()->GetName(), "DicomSeriesPreviewForm" + std::to_string(before + 2));
    EXPECT_EQ(form->GetTop(), 0);
    EXPECT_EQ(form->GetLeft(), 300);
    EXPECT_EQ(second.view.GetPreviewForm()->GetTop(), step) << "one line down";
    EXPECT_EQ(second.view.GetPreviewForm()->GetLeft(), 300 + step) << "one line right";

    // Opening a preview again uses up a number although the form keeps its name. The names in this
    // test therefore end in before + 1, before + 2 and then before + 4 for the third view.
    first.view.OpenPreview();
    EXPECT_EQ(first.view.GetPreviewForm(), form) << "reused";
    EXPECT_EQ(ImagesView::PreviewCount(), before + 3) << "raised all the same";
    third.view.OpenPreview();
    EXPECT_EQ(third.view.GetPreviewForm()->GetName(), "DicomSeriesPreviewForm" + std::to_string(before + 4));
    EXPECT_FALSE(form->IsHidden());
    EXPECT_EQ(form->GetSeries(), series);

    // The offsets restart at 0 once a form would leave the screen.
    DicomSeriesPreviewForm::ResetCascade();
    const int32_t screenHeight = GuiSize.height;
    int32_t lastTop = -1;
    bool wrapped = false;
    // The bound gives the cascade enough forms to reach the bottom. With a step of 16 and a height
    // of 1024 it allows 66 tries, while the last multiple of 16 that fits under 1024 - 550 = 474
    // is 464, so the restart must come well before the loop runs out.
    for (int i = 0; i < screenHeight / step + 2 && !wrapped; ++i) {
        // Each form is destroyed at the end of its round, so the offset has to come from the
        // static cascade state and not from the forms still open.
        DicomSeriesPreviewForm made("Cascade", 0, 0, 550, 550);
        // A top smaller than the previous one marks the restart. Starting lastTop at -1 keeps the
        // first form, at top 0, from counting as one.
        wrapped = made.GetTop() < lastTop;
        lastTop = made.GetTop();
        EXPECT_LE(DicomSeriesPreviewForm::CascadeTop(), std::max(0, screenHeight - 550));
        EXPECT_LE(DicomSeriesPreviewForm::CascadeLeft(), std::max(0, GuiSize.width - 550));
    }
    EXPECT_TRUE(wrapped);
    GuiSize = screen;
}

TEST_F(ImagesViewCommandsTest, PreviewTitleFollowsTheSeriesAndTheCloseBoxEmptiesIt) {
    auto series = LoadSeries(scans_test::FixtureSet("ct") + "/groups", series_names::CtTwoOrientations);
    ASSERT_TRUE(series);
    ASSERT_EQ(series->GetImages().size(), 12u);
    const std::string tail = "[" + series->GetTag(DCM_SeriesNumber) + "] " + series->GetTag(DCM_SeriesDate) + " " +
                             series->GetTag(DCM_SeriesTime);
    // With -1 no image is chosen, so the rebuild run by ShownSeries has to pick one: index 6 of
    // the 12 images. Without this line an index left by another test would be kept.
    series->CurrentImage = -1;
    ShownSeries shown(series);
    EXPECT_EQ(series->CurrentImage, 6);
    shown.view.OpenPreview();
    DicomSeriesPreviewForm* form = shown.view.GetPreviewForm();
    ASSERT_TRUE(form);
    // The title is brought up to date in OnUpdate. It shows the index plus one, so index 6 reads
    // 7/12 and the unset index -1 reads 0/12.
    form->OnUpdate();
    EXPECT_EQ(form->GetText(), std::string(series_names::CtTwoOrientations) + "\t(7/12)\n" + tail);
    series->CurrentImage = -1;
    form->OnUpdate();
    EXPECT_EQ(form->GetText(), std::string(series_names::CtTwoOrientations) + "\t(0/12)\n" + tail);
    // Undoes the -1 set for the title check, so that one wheel step leads to index 7.
    series->CurrentImage = 6;

    // A step in the preview moves the shared index; the close box hides and empties.
    MouseEventArgs wheel;
    wheel.wheel = 1;
    form->GetView()->OnMouseWheel(wheel);
    EXPECT_EQ(series->CurrentImage, 7);
    // Closing hides the form and drops the series from both the form and its inner view, but the
    // form object stays alive: the next OpenPreview gives back the same pointer.
    form->EventOccured(form->GetCloseBox());
    EXPECT_TRUE(form->IsHidden());
    EXPECT_EQ(form->GetSeries(), nullptr);
    EXPECT_EQ(form->GetView()->GetSeries(), nullptr);
    form->EventOccured(form->GetView()); // other senders change nothing
    EXPECT_TRUE(form->IsHidden());

    shown.view.OpenPreview();
    EXPECT_EQ(shown.view.GetPreviewForm(), form);
    EXPECT_FALSE(form->IsHidden());
    EXPECT_EQ(form->GetView()->GetSeries(), series);
    EXPECT_EQ(series->CurrentImage, 7) << "the same image as before";
    // Showing the series again posts a rebuild, so the last shown index is checked after the queue
    // has run.
    MainTaskQueue().RunAll();
    EXPECT_EQ(form->GetView()->GetLastShownIndex(), 7);
}

TEST_F(ImagesViewCommandsTest, TheContextMenuOffersPreviewOnlyWhenAsked) {
    ImagesView with(nullptr, "With", 0, 0, 100, 100, true);
    ImagesView without(nullptr, "Without", 0, 0, 100, 100, false);
    std::vector<std::string> withNames, withoutNames;
    for (Menu* item : with.GetContextMenu()->GetItems())
        withNames.push_back(item->GetText());
    for (Menu* item : without.GetContextMenu()->GetItems())
        withoutNames.push_back(item->GetText());
    EXPECT_EQ(withNames, (std::vector<std::string>{"Preview", "Import Volume", "Properties"}));
    EXPECT_EQ(withoutNames, (std::vector<std::string>{"Import Volume", "Properties"}));
    // Without a series every command does nothing.
    const uint32_t before = ImagesView::PreviewCount();
    with.OpenPreview();
    with.ImportVolume();
    with.ShowProperties();
    // The use is counted before the missing series stops it, so the counter moves on by one
    // although no form is made.
    EXPECT_EQ(ImagesView::PreviewCount(), before + 1);
    EXPECT_EQ(with.GetPreviewForm(), nullptr);
    EXPECT_TRUE(with.GetPropertiesForms().empty());
    EXPECT_EQ(RunningWorkerCount(), 0);
}

// Follows the order in which ImportVolume decides: a diffusion handler that accepts the series,
// then the RT study if the RT form is idle, then a single volume for a monochrome series. The
// blocks share the RT form, and the second half of the RT block relies on the masks its first half
// left pending.
TEST_F(ImagesViewCommandsTest, ImportVolumeDecidesByDiffusionRtStudyAndMonochrome) {
    const std::string ct = scans_test::FixtureSet("ct");
    auto rtCt = rt_study_testing::LoadStudy("study");
    ASSERT_TRUE(rtCt.study);
    auto rtSeries = scans_test::FindSeriesByDescription(*rtCt.directory, series_names::RtStudyCt);
    ASSERT_TRUE(rtSeries);

    {
        SCOPED_TRACE("a DTI series with a handler goes to the handler, even in the RT study");
        SceneSet();
        ShownSeries shown(rtSeries);
        // The description is what makes this a DTI series here. It is saved so that the RT block
        // below gets the series back with its own name, which it compares with the volume's name.
        const std::string description = rtSeries->GetTag(DCM_SeriesDescription);
        rtSeries->SetTag(DCM_SeriesDescription, "Brain DTI 30 directions");
        std::vector<std::shared_ptr<ImportDicomSeries>> handed;
        SetDiffusionImportHandler([&](std::shared_ptr<ImportDicomSeries> series) {
            handed.push_back(series);
            return true;
        });
        shown.view.ImportVolume();
        EXPECT_EQ(handed, std::vector<std::shared_ptr<ImportDicomSeries>>{rtSeries});
        EXPECT_TRUE(browser_.IsHidden());
        EXPECT_EQ(RunningWorkerCount(), 0);
        // A handler that cannot take it, or none, lets the series fall through to the RT study.
        SetDiffusionImportHandler([](std::shared_ptr<ImportDicomSeries>) { return false; });
        // Without a body area the RT study import stops at its message. That shows which branch
        // was taken without starting a job, and two fall-throughs must log the message twice.
        NoScene();
        scans_test::LogWatch log;
        shown.view.ImportVolume();
        SetDiffusionImportHandler(nullptr);
        shown.view.ImportVolume();
        rtSeries->SetTag(DCM_SeriesDescription, description);
        const std::string text = log.NewText();
        size_t messages = 0;
        // Continuing the search one character after each hit counts every occurrence, which Logged
        // cannot do because it reports just presence.
        for (size_t at = text.find(NoBodyArea); at != std::string::npos; at = text.find(NoBodyArea, at + 1))
            ++messages;
        EXPECT_EQ(messages, 2u) << "both fell through to the RT study\n" << text;
        EXPECT_TRUE(Logged(text, "Error", NoBodyArea)) << text;
        EXPECT_EQ(RunningWorkerCount(), 0) << "nothing started without a body area";
    }
    {
        SCOPED_TRACE("the RT study with the RT form idle");
        auto set = SceneSet();
        // Hidden first, so that finding it visible after the import proves the job showed it.
        keyForm_.Hide();
        ShownSeries shown(rtSeries);
        shown.view.ImportVolume();
        // Joins the workers without running the main queue. The progress form is deleted from that
        // queue, so a RunAll here would remove it before its text can be checked.
        FinishJobs();
        Control* progress = RootChild("RTProgressBarForm");
        ASSERT_TRUE(progress) << "dropped by the job, deleted by the main thread";
        EXPECT_FALSE(progress->IsHidden());
        EXPECT_EQ(static_cast<ProgressBarForm*>(progress)->GetBar()->GetText(), "Loading RT Structure Set...");
        EXPECT_EQ(set->GetVolumes().size(), 4u);
        EXPECT_EQ(rtForm_.GetNumberOfRegions(), 9u);
        EXPECT_FALSE(keyForm_.IsHidden()) << "the key form is shown";

        SCOPED_TRACE("the same with the RT form busy (masks pending): the clicked series alone");
        // The RT form counts as busy while its masks wait for a draw pass. This decides the next
        // import: the same series now becomes one plain volume instead of the study's four. The
        // RunDrawPassTasks call below completes the masks and ends the busy state.
        ASSERT_TRUE(rtForm_.IsBusy());
        // A fresh set keeps the four volumes of the first import out of the count.
        auto plain = SceneSet();
        shown.view.ImportVolume();
        FinishJobs();
        MainTaskQueue().RunAll();
        EXPECT_EQ(RootChild("RTProgressBarForm"), nullptr);
        ASSERT_EQ(plain->GetVolumes().size(), 1u);
        EXPECT_EQ(plain->GetVolumes()[0]->name, series_names::RtStudyCt);
        RunDrawPassTasks(false);
        EXPECT_FALSE(rtForm_.IsBusy());
    }
    {
        SCOPED_TRACE("a monochrome CT becomes one current, visible series volume");
        auto set = SceneSet();
        ShownSeries shown(LoadSeries(ct + "/axial", series_names::CtAxial));
        ASSERT_TRUE(shown.series);
        shown.view.ImportVolume();
        FinishJobs();
        Control* progress = RootChild("SeriesProgressBarForm");
        ASSERT_TRUE(progress);
        EXPECT_EQ(static_cast<ProgressBarForm*>(progress)->GetBar()->GetText(), "Processing Image Volume...");
        MainTaskQueue().RunAll();
        EXPECT_EQ(RootChild("SeriesProgressBarForm"), nullptr);
        ASSERT_EQ(set->GetVolumes().size(), 1u);
        auto volume = set->GetVolumes()[0];
        EXPECT_EQ(volume->name, series_names::CtAxial);
        EXPECT_EQ(volume->GetTypeName(), "SeriesVolume");
        EXPECT_EQ(set->GetCurrentVolume(), volume);
        EXPECT_FALSE(volume->hidden);
        EXPECT_FALSE(set->IsPrepared()) << "without a context the set prepares it at its next update";
    }
    // Three ways an import ends without a volume: no body area chosen, a colour series, and a
    // series whose images cannot be loaded as a volume. The colour case has a caption of its own,
    // which Logged tells apart from plain "Error".
    const struct {
        std::string folder;
        const char* series;
        bool withScene;
        const char* caption;
        const char* message;
    } messages[] = {
        {ct + "/axial", series_names::CtAxial, false, "Error", NoBodyArea},
        {ct + "/colour", series_names::Colour, true, "Import Error", UnableToImport},
        {scans_test::FixtureSet("jpeg2000"), series_names::Jpeg2000, true, "Error", UnableToLoad},
    };
    for (const auto& c : messages) {
        SCOPED_TRACE(c.series);
        std::shared_ptr<VolumeTexture> set;
        if (c.withScene)
            set = SceneSet();
        else
            NoScene();
        ShownSeries shown(LoadSeries(c.folder, c.series));
        ASSERT_TRUE(shown.series);
        scans_test::LogWatch log;
        shown.view.ImportVolume();
        // A message may come from the worker, so the job is joined and the queue run before the
        // log is read.
        FinishJobs();
        MainTaskQueue().RunAll();
        EXPECT_TRUE(Logged(log.NewText(), c.caption, c.message)) << log.NewText();
        // The set is null in the row without a scene, where there is nothing to check for volumes.
        if (set) {
            EXPECT_TRUE(set->GetVolumes().empty());
        }
    }
}

namespace {

// A scene whose volume set cannot be asked: the job's step throws.
struct ThrowingScene : AtlasViewLink {
    // Throws on any thread but the one that created the scene. ImportVolume, on the main thread,
    // thus finds a volume set and starts the job, and the failure comes inside the worker. The
    // object must be created on the main thread for this to work.
    std::shared_ptr<VolumeTexture> GetVolume() override {
        if (std::this_thread::get_id() != mainThread)
            throw std::runtime_error("scene gone");
        return std::make_shared<VolumeTexture>(nullptr, nullptr);
    }
    std::thread::id mainThread = std::this_thread::get_id();
};

} // namespace

TEST_F(ImagesViewCommandsTest, AThrowingStepShowsTheMessageAndTheWorkerEndsNormally) {
    auto scene = std::make_shared<ThrowingScene>();
    SetAtlasViewLink(scene);
    ShownSeries shown(LoadSeries(scans_test::FixtureSet("ct") + "/axial", series_names::CtAxial));
    scans_test::LogWatch log;
    shown.view.ImportVolume();
    FinishJobs();
    MainTaskQueue().RunAll();
    const std::string text = log.NewText();
    EXPECT_TRUE(Logged(text, "Error", UnableToLoad)) << text;
    // The job's own handler logs the exception's text after this prefix. The second text, checked
    // next, would mean that the exception had left the job.
    EXPECT_NE(text.find("Image volume not loaded: scene gone"), std::string::npos) << text;
    EXPECT_EQ(text.find("Image volume job failed"), std::string::npos) << "caught by the job itself\n" << text;
    EXPECT_EQ(RunningWorkerCount(), 0);
}

// The mapping turns centre and width into limits and places them in the image's value range. For
// 40/400 over -1024..3071 the limits are -160 and 240, giving 864/4095 = 0.211 and 1264/4095 =
// 0.309. An image of 0..400 at 200/100 gives 0.375 and 0.625.
TEST(SeriesVolumeWindowTest, TheWindowFollowsTheRescaleOfTheImage) {
    auto window = LoadSeries(scans_test::FixtureSet("tree") + "/window", series_names::TreeWindow);
    auto noWindow = LoadSeries(scans_test::FixtureSet("tree") + "/window", series_names::TreeNoWindow);
    ASSERT_TRUE(window && noWindow);
    // A series without images: its rows supply both the window and the value range.
    auto plain = std::make_shared<ImportDicomSeries>();
    const struct {
        const char* name;
        // Not owned; the three shared pointers above keep the series alive through the loop.
        ImportDicomSeries* series;
        double centre, width; // ImportDicomSeries::WindowUnset: taken from the first image
        double minimum, maximum;
        float low, high;
    } cases[] = {
        {"CT -1024..3071 at 40/400", plain.get(), 40, 400, -1024, 3071, (-160.0f + 1024) / 4095,
         (240.0f + 1024) / 4095},
        {"MR 0..400 at 200/100", plain.get(), 200, 100, 0, 400, 150.0f / 400, 250.0f / 400},
        {"0..1 float image, not rescaled", plain.get(), 0.5, 0.5, 0, 1, 0.25f, 0.75f},
        {"archived series: the first image's window", window.get(), ImportDicomSeries::WindowUnset,
         ImportDicomSeries::WindowUnset, -1024, 3071, (-160.0f + 1024) / 4095, (240.0f + 1024) / 4095},
        {"no window anywhere", noWindow.get(), ImportDicomSeries::WindowUnset, ImportDicomSeries::WindowUnset, -1024,
         3071, 0.0f, 1.0f},
        {"a zero width", plain.get(), 40, 0, -1024, 3071, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        // Two of the series come from the shared directory cache and several rows reuse the same
        // one, so each row restores the window it found.
        const ImportDicomSeries::Window before = c.series->GetWindow();
        c.series->SetWindow(c.centre, c.width);
        // Without a window in the series or its first image, or with a width of 0, the result is
        // the full range 0..1, which also avoids a division into an empty window.
        const SeriesVolumeWindow mapped = MapSeriesWindow(*c.series, c.minimum, c.maximum);
        EXPECT_FLOAT_EQ(mapped.minimum, c.low) << c.name;
        EXPECT_FLOAT_EQ(mapped.maximum, c.high) << c.name;
        c.series->SetWindow(before.center, before.width);
    }
}

TEST(ScanImportJobsTest, AddSeriesVolumeSetsTheMappedWindowAndAddsNothingWithoutASet) {
    auto series = LoadSeries(scans_test::FixtureSet("transfer-syntaxes") + "/original", series_names::TransferSyntaxCt);
    ASSERT_TRUE(series);
    auto set = std::make_shared<VolumeTexture>(nullptr, nullptr);
    const AddedSeriesVolume added = AddSeriesVolume(series, set, "Named");
    ASSERT_TRUE(added.assembled && added.volume);
    EXPECT_EQ(added.volume->name, "Named");
    ASSERT_EQ(set->GetVolumes().size(), 1u);
    // The image is loaded again to find its true lowest and highest values, since the expected
    // window is computed from that range.
    FloatVolumePointer image = series->LoadImageVolume();
    ASSERT_TRUE(image);
    float lowest = image->GetBufferPointer()[0], highest = lowest;
    for (size_t i = 0; i < image->GetPixelContainer()->Size(); ++i) {
        lowest = std::min(lowest, image->GetBufferPointer()[i]);
        highest = std::max(highest, image->GetBufferPointer()[i]);
    }
    // This result is not clamped: a window reaching below the lowest value gives a negative
    // minimum. That is why the comparisons below clamp it first.
    const SeriesVolumeWindow expected = MapSeriesWindow(*series, lowest, highest);
    // The transfer function keeps its window within 0..1.
    EXPECT_FLOAT_EQ(added.volume->GetWindowMinimum(), std::clamp(expected.minimum, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(added.volume->GetWindowMaximum(), std::clamp(expected.maximum, 0.0f, 1.0f));
    // Guards the comparison above: if the expected minimum were 0 or less, a volume whose window
    // had not been set could pass it.
    EXPECT_GT(expected.minimum, 0.0f) << "a CT window lies inside its range, not at 0";

    // Without a set the volume is still built and returned, but the earlier set keeps its single
    // volume. Without a series, below, neither flag nor volume comes back.
    const AddedSeriesVolume alone = AddSeriesVolume(series, nullptr, "Alone");
    EXPECT_TRUE(alone.assembled && alone.volume);
    EXPECT_EQ(set->GetVolumes().size(), 1u);
    const AddedSeriesVolume none = AddSeriesVolume(nullptr, set, "None");
    EXPECT_FALSE(none.assembled || none.volume);
}

TEST_F(ImagesViewCommandsTest, PropertiesListTheAttributesOfTheImageShownAndGoWithTheView) {
    const std::string folder = scans_test::FixtureSet("transfer-syntaxes") + "/original";
    auto series = LoadSeries(folder, series_names::TransferSyntaxCt);
    auto noWindow = LoadSeries(scans_test::FixtureSet("tree") + "/window", series_names::TreeNoWindow);
    ASSERT_TRUE(series && noWindow);
    {
        ShownSeries shown(series);
        shown.view.ShowProperties();
        shown.view.ShowProperties();
        ASSERT_EQ(shown.view.GetPropertiesForms().size(), 2u) << "each use keeps its window";
        // The forms are kept in the order they were opened, so this is the second one. It belongs
        // to the view, and the pointer and the row reference below must not be used after this
        // block.
        PropertiesForm* form = shown.view.GetPropertiesForms()[1];
        EXPECT_EQ(form->GetName(), "ImageSubPropertiesForm");
        EXPECT_FALSE(form->IsHidden());
        const auto& rows = form->GetGrid()->GetRows();
        const std::vector<std::string> labels = {"Image Type",
                                                 "SOP Class UID",
                                                 "SOP Instance UID",
                                                 "Acquisition Date",
                                                 "Acquisition Time",
                                                 "Acquisition Number",
                                                 "Patient Position",
                                                 "Patient Orientation",
                                                 "Image Position Patient",
                                                 "Image Orientation Patient",
                                                 "Instance Number",
                                                 "Photometric Interpretation",
                                                 "Pixel Spacing",
                                                 "Slice Thickness",
                                                 "Rows",
                                                 "Columns",
                                                 "Bits Allocated",
                                                 "Bits Stored",
                                                 "High Bit",
                                                 "Pixel Representation",
                                                 "Smallest Image Pixel Value",
                                                 "Largest Image Pixel Value",
                                                 "Window Center",
                                                 "Window Width",
                                                 "Rescale Slope",
                                                 "Rescale Intercept"};
        ASSERT_EQ(rows.size(), labels.size());
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].name, labels[i]);
        // Returns the first line of the row, an empty string for a row without lines, and
        // "(missing)" when no row has the label, so a failed comparison shows which case it was.
        auto value = [&](const std::string& label) {
            for (const auto& row : rows) {
                if (row.name == label)
                    return row.lines.empty() ? std::string() : row.lines[0];
            }
            return std::string("(missing)");
        };
        // dcmdump's text of the same elements of the image shown.
        std::string dump;
        // Finds the file of the image shown by its SOP Instance UID. The brackets make the match
        // exact: [1.2.3] is not found in a dump holding [1.2.34].
        for (const std::string& file : scans_test::FilesBelow(folder)) {
            const std::string text = scans_test::DumpFile(file);
            if (text.find("[" + value("SOP Instance UID") + "]") != std::string::npos)
                dump = text;
        }
        ASSERT_FALSE(dump.empty());
        // Returns the text between the first pair of brackets after the tag. Use it for elements
        // whose value is dumped in brackets, because the search does not stop at the end of the
        // line.
        auto dumped = [&](const char* tag) {
            const size_t at = dump.find(tag);
            const size_t open = dump.find('[', at), close = dump.find(']', open);
            return at == std::string::npos ? std::string("(absent)") : dump.substr(open + 1, close - open - 1);
        };
        EXPECT_EQ(value("Pixel Spacing"), dumped("(0028,0030)"));
        EXPECT_EQ(value("Image Position Patient"), dumped("(0020,0032)"));
        EXPECT_EQ(value("Rescale Intercept"), "-1024");
        EXPECT_EQ(value("Rescale Intercept"), dumped("(0028,1052)"));
    }
    ShownSeries shown(noWindow);
    shown.view.ShowProperties();
    ASSERT_EQ(shown.view.GetPropertiesForms().size(), 1u);
    for (const auto& row : shown.view.GetPropertiesForms()[0]->GetGrid()->GetRows()) {
        if (row.name == "Window Center") {
            EXPECT_TRUE(row.lines.empty() || row.lines[0].empty());
        }
    }
}

TEST_F(ImagesViewCommandsTest, AVolumeJobLogsItsVolumeOnlyOnceTheVolumeIsInTheSet) {
    auto series = LoadSeries(scans_test::FixtureSet("ct") + "/axial", series_names::CtAxial);
    ASSERT_TRUE(series);
    auto set = SceneSet();
    testing_support::TestLog log;
    // Called directly, the job runs on this thread and has ended when the call returns, so no join
    // is needed, just the queue for what it posted.
    LoadImageVolumeJob(series);
    MainTaskQueue().RunAll();
    ASSERT_EQ(set->GetVolumes().size(), 1u);
    EXPECT_NE(log.Text().find(std::string("Volume added: ") + series_names::CtAxial), std::string::npos);
    // A separate log, so that the line of the first job cannot be mistaken for one from the job
    // without a series.
    testing_support::TestLog nothing;
    LoadImageVolumeJob(nullptr);
    MainTaskQueue().RunAll();
    EXPECT_EQ(nothing.Text().find("Volume added: "), std::string::npos);
}

TEST_F(ImagesViewCommandsTest, TwoVolumeJobsRunWhileTheMainThreadStepsAndWorkersShowSeries) {
    const std::string ct = scans_test::FixtureSet("ct");
    auto first = LoadSeries(ct + "/axial", series_names::CtAxial);
    auto second = LoadSeries(scans_test::FixtureSet("transfer-syntaxes") + "/original", series_names::TransferSyntaxCt);
    auto stepped = LoadSeries(ct + "/groups", series_names::CtTwoOrientations);
    auto handed = LoadSeries(ct + "/gap", series_names::CtSliceRemoved);
    ASSERT_TRUE(first && second && stepped && handed);
    auto set = SceneSet();
    ShownSeries shown(stepped);
    ImagesView fromWorker(nullptr, "FromWorker", 0, 0, 200, 200, false);

    StartImageVolumeJob(first);
    StartImageVolumeJob(second);
    // The lambda holds references to locals of the test. The loop below does not end before the
    // workers have, so these stay valid while the worker runs.
    StartWorker("Show series", [&] { fromWorker.SetSeries(handed); });
    MouseEventArgs wheel;
    int steps = 0;
    // JoinWorkers(0) checks without waiting, so the main thread keeps working beside the jobs. The
    // step count forces at least four rounds even when the workers finish at once.
    while (!JoinWorkers(0) || steps < 4) {
        // The same event object is used in each round, so a handled mark from the last one must be
        // cleared.
        wheel.handled = false;
        // Two steps forward and one back, so the index moves in both directions while the jobs
        // run.
        wheel.wheel = steps % 3 == 2 ? -1 : 1;
        shown.view.OnMouseWheel(wheel);
        shown.view.OnUpdate();
        MainTaskQueue().RunAll();
        ++steps;
        std::this_thread::yield();
    }
    // Workers may have posted tasks between the last RunAll in the loop and their end, and these
    // still have to run.
    MainTaskQueue().RunAll();
    std::vector<std::string> names;
    for (const auto& volume : set->GetVolumes())
        names.push_back(volume->name);
    // Either job may finish first, so the names are sorted; the expected list must be in sorted
    // order too.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{series_names::CtAxial, series_names::TransferSyntaxCt}));
    EXPECT_EQ(fromWorker.GetSeries(), handed);
    EXPECT_EQ(fromWorker.GetLastShownIndex(), handed->CurrentImage) << "the posted rebuild ran";
}
