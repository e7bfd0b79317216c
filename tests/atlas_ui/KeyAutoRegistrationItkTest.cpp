// The alignment form's "Auto" with a real volume set of two scans: the button is disabled on
// the main thread while the driver runs on its worker, a second press in the same frame starts
// nothing, and success and failure both enable it again. The driver wraps the scans as ITK
// images, whose threads the thread sanitizer cannot see.
#include <itkImage.h>

#include <future>

#include "KeyTestSupport.h"
#include "atlas_ui/KeyAlignForm.h"
#include "foundation/ProgramSwitches.h"
#include "foundation/TaskQueue.h"
#include "foundation/Workers.h"
#include "gui/PictureButton.h"
#include "gui/ToolWindows.h"
#include "render/RegistrationStages.h"

namespace {

// Runs the alignment form's automatic registration on two small scans, with the driver's stages
// replaced by test functions. A press disables the button and starts a worker; when the driver
// ends, a task on the main queue enables the button again. The tests therefore join the workers
// first and run the queue second, and TearDown keeps the same order before it destroys the form,
// so no late task finds it gone. LoadArea and MakeForm come before AddTwoVolumes, and the stages
// are set before the press.
class KeyAutoRegistrationTest : public KeyTest {
  protected:
    void SetUp() override {
        KeyTest::SetUp();
        SemiAutoRegistration = true;
        root_ = std::make_unique<TestRoot>(1280, 1024);
    }
    void TearDown() override {
        JoinWorkers(-1);
        MainTaskQueue().RunAll();
        form_.reset();
        SemiAutoRegistration = false;
        SetRegistrationStages({});
        root_.reset();
        KeyTest::TearDown();
    }
    void MakeForm() { form_ = std::make_unique<KeyAlignForm>(nullptr, "KeyAlignForm", 0, 0, 700, 700); }
    void AddTwoVolumes() {
        auto set = std::make_shared<VolumeTexture>(view_->GetCamera(), view_->GetDrawSettings());
        view_->SetVolume(set);
        // SetVolume leaves the set pending; adopting it makes it the view's current set before the
        // scans are added.
        view_->AdoptPendingVolume();
        for (float value : {1.0f, 2.0f}) {
            auto volume = volume_set_testing::MakeHeadlessVolume({4, 3, 2}, {2, 1.5, 1});
            volume->spacing = {0.5, 0.5, 0.5};
            volume->AllocateVoxels();
            std::fill(volume->voxels.begin(), volume->voxels.end(), value);
            set->AddVolume(volume);
        }
    }

    std::unique_ptr<TestRoot> root_;
    std::unique_ptr<KeyAlignForm> form_;
};

TEST_F(KeyAutoRegistrationTest, ButtonIsDisabledWhileTheDriverRunsAndOnePressInAFrameCounts) {
    LoadArea();
    MakeForm();
    AddTwoVolumes();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> started;
    std::atomic<int> runs{0};
    auto noStep = [](FloatVolumePointer, FloatVolumePointer, std::shared_ptr<BasicVolumeTexture>) {};
    // The first stage blocks until the test releases it, which holds the driver in the middle of
    // its run while the button is checked.
    SetRegistrationStages({[&](FloatVolumePointer, FloatVolumePointer, std::shared_ptr<BasicVolumeTexture>) {
                               // Only the first run fulfils the promise. Setting it twice would
                               // throw, whereas this way a wrongly started second run just shows
                               // in the count.
                               if (runs.fetch_add(1) == 0)
                                   started.set_value();
                               released.wait();
                           },
                           noStep, noStep});
    PictureButton* button = form_->GetAutoButton();
    ASSERT_NE(button, nullptr);
    button->PerformClick();
    button->PerformClick();
    started.get_future().wait();
    EXPECT_TRUE(button->IsDisabled());
    release.set_value();
    ASSERT_TRUE(JoinWorkers(-1));
    // The worker has ended, yet the button is still off: enabling it is left to the thread that
    // runs the queue.
    EXPECT_TRUE(button->IsDisabled()) << "enabled by the main queue";
    MainTaskQueue().RunAll();
    EXPECT_FALSE(button->IsDisabled());
    EXPECT_EQ(runs.load(), 1);
}

TEST_F(KeyAutoRegistrationTest, FailedDriverEnablesTheButtonAgain) {
    LoadArea();
    MakeForm();
    AddTwoVolumes();
    // With empty stages the driver fails, which the direct call at the end confirms by returning
    // false.
    SetRegistrationStages({});
    form_->GetAutoButton()->PerformClick();
    ASSERT_TRUE(JoinWorkers(-1));
    MainTaskQueue().RunAll();
    EXPECT_FALSE(form_->GetAutoButton()->IsDisabled());
    EXPECT_FALSE(RunAutoRegistration());
}

} // namespace
