// The diffusion import form with the real views in a GL window: its polling of the calculator,
// the mask's lower bound, Finish into the atlas view's volume set, Cancel, and the image views'
// hand-over while the form exists.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>
#include <itkMinimumMaximumImageCalculator.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "DiffusionTestSupport.h"
#include "GLTestWindow.h"
#include "TestAtlasView.h"
#include "foundation/Paths.h"
#include "foundation/TaskQueue.h"
#include "foundation/Workers.h"
#include "gui/Button.h"
#include "gui/PictureButton.h"
#include "gui/RootControl.h"
#include "gui/ToolWindows.h"
#include "render/AtlasViewLink.h"
#include "render/BasicVolumeTexture.h"
#include "render/SeriesVolume.h"
#include "render/VolumeTexture.h"
#include "scans/ImportDicomSeries.h"
#include "scans/views/ImagesView.h"
#include "scans/views/RGBAVolumeView.h"
#include "scans/views/ThresholdedVolumeView.h"
#include "scans/views/WindowedVolumeView.h"
#include "volume_tools/DTICalculator.h"
#include "volume_tools/DTIImportForm.h"
#include "volume_tools/ImportDTISeries.h"

namespace {

using namespace diffusion_test;
namespace dti = dicom_fixtures::dti_set;

// Polls a diffusion import form inside a GL window the way the main loop would: each pass updates
// the form, runs the queued main-thread tasks and sleeps briefly. The tests start a calculator on
// a phantom series, hand it to the form, poll until a stage has finished, then press buttons and
// check which forms are hidden, what the views show and what the volume set holds. Two plain forms
// are registered in place of the browser and the key form. Teardown has a fixed order: destroy the
// form, join the workers, drain the queue, then unregister.
Control* ChildNamed(Control& parent, const std::string& name) {
    for (Control* child : parent.GetChildren())
        if (child->GetName() == name)
            return child;
    return nullptr;
}

class DTIImportFormTest : public GLWindowTest {
  protected:
    void SetUp() override {
        OpenWindow(600, 600);
        // WorkingDirectory is global, so it is saved here and put back in TearDown. It points into
        // the temporary folder before the form exists, and the hand-over test looks for the cache
        // files there.
        savedFolder_ = WorkingDirectory;
        WorkingDirectory = program_.Path();
        scene_->SetVolume(set_);
        // Registration stores a pointer to a fixture member, so TearDown has to clear both entries
        // before the members are destroyed.
        SetToolForm("PACSPreviewForm", &browser_);
        SetToolForm("KeyAlignForm", &keyForm_);
        form_ = std::make_unique<DTIImportForm>(nullptr, "DTIImportForm", 0, 0, 500, 500);
    }
    void TearDown() override {
        form_.reset();
        // The join comes before RunAll so that tasks queued by a worker just before it ended still
        // run here, not in the next test, while the two plain forms are still registered.
        EXPECT_TRUE(JoinWorkers(-1));
        MainTaskQueue().RunAll();
        SetToolForm("PACSPreviewForm", nullptr);
        SetToolForm("KeyAlignForm", nullptr);
        WorkingDirectory = savedFolder_;
        GLWindowTest::TearDown();
    }

    // Polls as the main loop does until the condition holds (a bound only a hang reaches).
    template <typename Condition> bool PollUntil(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + testing_support::HangTimeout;
        // The condition is tested before the first poll, so one that already holds returns at
        // once. A condition that becomes true during a pass ends the loop without another
        // OnUpdate, and the views may then lag one pass behind the calculator.
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            form_->OnUpdate();
            MainTaskQueue().RunAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // The import is already running when the form receives the calculator, so callers must poll
    // for results. The returned pointer is a second owner beside the form; a test that checks for
    // release has to drop it first.
    std::shared_ptr<DTICalculator> StartImport() {
        auto calculator = std::make_shared<DTICalculator>();
        calculator->StartImport(DtiSeries("dti/phantom", dti::Phantom));
        form_->SetDTICalculator(calculator);
        form_->Show();
        return calculator;
    }

    // Both images may exist while a colour pass is still running, so the busy flag has to be clear
    // as well before a test compares pointers.
    bool PollUntilColoured(const std::shared_ptr<DTICalculator>& calculator) {
        return PollUntil([&] { return calculator->GetRGB() && calculator->GetFA() && !calculator->IsColourBusy(); });
    }

    testing_support::TempFolder program_;
    std::string savedFolder_;
    RootControl root_{"Root", 0, 0, 600, 600};
    Form browser_{nullptr, "PACSPreviewForm", 0, 0, 100, 100, false};
    Form keyForm_{nullptr, "KeyAlignForm", 0, 0, 100, 100, false};
    ScopedTestAtlasView scene_;
    std::shared_ptr<VolumeTexture> set_ = std::make_shared<VolumeTexture>(nullptr, nullptr);
    // Held by pointer so that SetUp can build it after the window is open and the other forms are
    // registered, and so that a test can destroy it early.
    std::unique_ptr<DTIImportForm> form_;
};

TEST_F(DTIImportFormTest, PollingMasksOnceTheB0IsShownThenColours) {
    auto calculator = StartImport();
    // The imported B0 reaches the view before any mask exists, and gives the mask its bound.
    DiffusionScalarPointer imported;
    // Each pass stores what the view shows, so the loop ends holding the first B0 to appear, the
    // unmasked one. A failed import also ends the loop, and the assertion after it then fails at
    // once instead of after the hang timeout.
    ASSERT_TRUE(PollUntil([&] {
        imported = form_->GetB0View()->GetImage();
        return imported || calculator->ImportFailed();
    }));
    ASSERT_TRUE(imported);
    auto extremes = itk::MinimumMaximumImageCalculator<DiffusionScalarImage>::New();
    extremes->SetImage(imported);
    extremes->Compute();
    // The view starts at a threshold fraction of 0.03, so a B0 with a maximum of 1000 would give a
    // bound of 30.
    EXPECT_FLOAT_EQ(calculator->MaskLowerBound.load(), 0.03f * extremes->GetMaximum());
    EXPECT_FLOAT_EQ(form_->GetB0View()->GetValueMaximum(), extremes->GetMaximum());

    ASSERT_TRUE(PollUntilColoured(calculator));
    // One more update, because the colour images may have become ready after the last OnUpdate of
    // the loop and would not be in the views yet.
    form_->OnUpdate();
    const DiffusionScalarPointer masked = form_->GetB0View()->GetImage();
    ASSERT_TRUE(masked);
    // Masking has to produce a new image. If it wrote into the imported one, both pointers would
    // show the same voxels and the count below would stay at zero.
    EXPECT_NE(masked.GetPointer(), imported.GetPointer());
    // Some background voxel the import smoothed above zero is zero once masked.
    int32_t cleared = 0;
    ForEachVoxel([&](const Index& v) {
        if (ValueAt(*imported, v) > 0.0f && ValueAt(*masked, v) == 0.0f)
            ++cleared;
    });
    EXPECT_GT(cleared, 0);
    EXPECT_EQ(form_->GetColourView()->GetImage().GetPointer(), calculator->GetRGB().GetPointer());
    EXPECT_EQ(form_->GetFAView()->GetImage().GetPointer(), calculator->GetFA().GetPointer());
}

TEST_F(DTIImportFormTest, ThresholdDraggedToTheTopSetsTheBoundToTheB0Maximum) {
    auto calculator = StartImport();
    ASSERT_TRUE(PollUntil([&] { return form_->GetB0View()->GetImage() || calculator->ImportFailed(); }));
    // A fraction above the range is clamped to 1.0, so 7.0 stands for a drag far past the end.
    form_->GetB0View()->SetThresholdFraction(7.0f);
    EXPECT_EQ(form_->GetB0View()->GetThresholdFraction(), 1.0f);
    // The event is delivered by hand. On it the form recomputes the bound as fraction times
    // maximum, which at 1.0 is the B0 maximum itself.
    form_->EventOccured(form_->GetB0View());
    EXPECT_FLOAT_EQ(calculator->MaskLowerBound.load(), form_->GetB0View()->GetValueMaximum());
}

TEST_F(DTIImportFormTest, FinishWaitsForTheColourImageThenFillsTheSceneSet) {
    // A volume that is already in the set before the import. The size of 2 checked at the end
    // shows that Finish replaces the contents and does not append to them, which would give 3.
    set_->AddVolume(std::make_shared<SeriesVolume>());
    auto calculator = StartImport();
    // Clicked before any polling, so Finish has no colour image to deliver and must leave both the
    // form and its calculator as they are.
    form_->GetFinishButton()->PerformClick();
    EXPECT_FALSE(form_->IsHidden()) << "nothing before the colour image";
    EXPECT_EQ(form_->GetDTICalculator(), calculator);
    ASSERT_TRUE(PollUntilColoured(calculator));

    // Without an atlas view there is no set to fill. Finish then only logs its message and keeps
    // the calculator, which is what lets the later click succeed with the same results.
    SetAtlasViewLink(nullptr);
    form_->GetFinishButton()->PerformClick();
    EXPECT_NE(LogText().find("MESSAGE = Please select a body area of interest before trying to import a volume."),
              std::string::npos)
        << LogText();
    EXPECT_FALSE(form_->IsHidden());
    EXPECT_EQ(form_->GetDTICalculator(), calculator);

    SetAtlasViewLink(scene_.Pointer());
    // Hidden first, so that finding it visible at the end proves that Finish showed it.
    keyForm_.Hide();
    form_->GetFinishButton()->PerformClick();
    const auto volumes = set_->GetVolumes();
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0]->name, "B0");
    EXPECT_EQ(volumes[1]->name, "RGB FA");
    EXPECT_EQ(volumes[0]->GetKind(), 2);
    EXPECT_EQ(volumes[1]->GetKind(), 2);
    EXPECT_TRUE(form_->IsHidden());
    EXPECT_FALSE(form_->GetDTICalculator());
    EXPECT_FALSE(keyForm_.IsHidden());
}

TEST_F(DTIImportFormTest, CancelCloseBoxAndButtonCancelReturnToTheBrowser) {
    for (int way = 0; way < 3; ++way) {
        // A weak pointer shows whether the calculator is really released. The inner block ends the
        // test's own ownership, leaving the form and any running work as the possible owners.
        std::weak_ptr<DTICalculator> watched;
        {
            auto calculator = StartImport();
            watched = calculator;
        }
        // Hidden in every round, since the browser shown by the previous round would otherwise
        // satisfy the check.
        browser_.Hide();
        if (way == 0)
            form_->GetCancelButton()->PerformClick();
        else if (way == 1)
            form_->GetCloseBox()->PerformClick();
        else
            ChildNamed(*form_, "ButtonCancel")->PerformClick();
        EXPECT_TRUE(form_->IsHidden()) << way;
        EXPECT_FALSE(browser_.IsHidden()) << way;
        EXPECT_FALSE(form_->GetDTICalculator()) << way;
        // The import is cancelled while it may still be running, and its work can keep the
        // calculator alive. Expiry is therefore checked only after the workers have ended.
        ASSERT_TRUE(JoinWorkers(-1));
        EXPECT_TRUE(watched.expired()) << way;
    }
}

TEST_F(DTIImportFormTest, ImageViewsHandDiffusionSeriesToTheFormOnlyWhileItExists) {
    auto series = DtiSeries("dti/phantom", dti::Phantom);
    const DiffusionCachePaths paths = DiffusionCacheFiles(program_.Path(), series->GetTag(DCM_SeriesInstanceUID));
    {
        ImagesView view(nullptr, "View", 0, 0, 300, 300, true);
        view.SetSeries(series);
        browser_.Show();
        view.ImportVolume();
        EXPECT_FALSE(form_->IsHidden());
        EXPECT_TRUE(form_->GetDTICalculator());
        EXPECT_TRUE(browser_.IsHidden());
        ASSERT_TRUE(JoinWorkers(-1));
        // The tensor file shows that the view's hand-over started a real import, and that it
        // finished without the form being polled.
        EXPECT_TRUE(testing_support::PathExists(paths.tensors));
    }
    form_.reset();
    // The first half left its cache files here. They are deleted so that a tensor file found at
    // the end could only come from a new import.
    std::filesystem::remove_all(program_ / "Images");
    ImagesView view(nullptr, "View", 0, 0, 300, 300, true);
    view.SetSeries(series);
    view.ImportVolume();
    // Workers are joined and queued tasks run before looking for the file, so an import that
    // started late would still be caught.
    ASSERT_TRUE(JoinWorkers(-1));
    MainTaskQueue().RunAll();
    EXPECT_FALSE(testing_support::PathExists(paths.tensors)) << "no handler after the form is gone";
}

} // namespace

namespace {

TEST_F(DTIImportFormTest, FailedImportSaysSoOnceAndStaysForCancel) {
    auto calculator = std::make_shared<DTICalculator>();
    calculator->StartImport(DtiSeries("dti/five-directions", dti::FiveDirections));
    form_->SetDTICalculator(calculator);
    form_->Show();
    // The failure flag alone is not enough: the import must also have stopped running before the
    // extra updates are counted.
    ASSERT_TRUE(PollUntil([&] { return calculator->ImportFailed() && !calculator->IsImporting(); }));
    // Further polls after the failure give the form the chance to repeat its message. The second
    // search starts one character after the first hit, so it finds only a repeat.
    for (int frame = 0; frame < 5; ++frame)
        form_->OnUpdate();
    const std::string text = LogText();
    const std::string message = std::string("MESSAGE = ") + DiffusionImportFailed;
    const size_t first = text.find(message);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(message, first + 1), std::string::npos) << "shown once";
    EXPECT_FALSE(form_->IsHidden());
    EXPECT_FALSE(calculator->GetMask());
    form_->GetCancelButton()->PerformClick();
    EXPECT_TRUE(form_->IsHidden());
}

} // namespace
