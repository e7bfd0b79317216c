/*
 * Drives a WindowingForm through clicks and direct EventOccured calls and checks both its controls
 * and the volume set behind them. A typical case loads an area, adds frames, lets OnUpdate carry
 * the state into the controls, acts on a control and then reads the frames, the set or the
 * renderer. Where a control's new look matters, it is read after a further OnUpdate, since that
 * call refreshes it.
 */
#include "VolumeToolFormTestSupport.h"

#include "gui/DropDownBox.h"
#include "gui/Label.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "gui/ToggleButton.h"
#include "render/VolumeRenderer.h"
#include "volume_tools/WindowHistogram.h"
#include "volume_tools/WindowingForm.h"

namespace {

class WindowingFormTest : public VolumeToolFormTest {
  protected:
    void SetUp() override {
        VolumeToolFormTest::SetUp();
        clip_ = std::make_unique<Form>(nullptr, "ClipPlaneForm", 0, 0, 200, 100, true);
        SetToolForm("ClipPlaneForm", clip_.get());
        form_ = std::make_unique<WindowingForm>(nullptr, "WindowForm", 150, 150, 600, 200);
    }
    // Undoes SetUp in reverse, so the form under test goes while the clip form and the base
    // fixture are still there.
    void TearDown() override {
        form_.reset();
        clip_.reset();
        VolumeToolFormTest::TearDown();
    }

    static void Click(Control* control) { ClickInside(control); }

    std::unique_ptr<Form> clip_;
    std::unique_ptr<WindowingForm> form_;
};

TEST_F(WindowingFormTest, VolumeRenderingOffGreysTheRenderingControlsAndHidesTheClipForm) {
    LoadArea();
    AddFrames(1);
    clip_->Show();
    form_->OnUpdate();
    EXPECT_TRUE(form_->GetClipToggle()->IsChecked()) << "checked while the clip form shows";
    Click(form_->GetVolumeRenderToggle());
    EXPECT_FALSE(VolumeRenderingEnabled);
    EXPECT_TRUE(clip_->IsHidden());
    form_->OnUpdate();
    // The list type is written out because the getters return different control classes, from
    // which no single element type could be deduced.
    for (Control* control : std::initializer_list<Control*>{form_->GetSBandSlider(), form_->GetSBandLabel(),
                                                            form_->GetMethodList(), form_->GetClipToggle()})
        EXPECT_TRUE(control->IsDisabled()) << control->GetName();
    // Turning rendering back on leaves the clip form hidden, so the click on its toggle below has
    // to show it.
    Click(form_->GetVolumeRenderToggle());
    form_->OnUpdate();
    EXPECT_FALSE(form_->GetMethodList()->IsDisabled());
    Click(form_->GetClipToggle());
    EXPECT_FALSE(clip_->IsHidden()) << "the inverted binding shows the clip form";
}

TEST_F(WindowingFormTest, MethodListSetsTheRayCasterMode) {
    LoadArea();
    auto set = AddFrames(1);
    set->Update();
    ASSERT_NE(set->GetRenderer(), nullptr);
    for (const auto& [text, mode] : {std::pair<const char*, int32_t>{"Simple", 3}, {"MIP", 1}, {"Unmodified", 2}}) {
        form_->GetMethodList()->SelectByText(text);
        form_->EventOccured(form_->GetMethodList());
        EXPECT_EQ(set->GetRenderer()->GetMode(), mode) << text;
    }
}

TEST_F(WindowingFormTest, StoppingPlaybackShowsOnlyTheFirstFrame) {
    LoadArea();
    auto set = AddFrames(4);
    form_->OnUpdate();
    Click(form_->GetPlayToggle());
    ASSERT_TRUE(set->playAs4D.load());
    // Puts the set where playback would stand at its third frame, with the shown volume, the index
    // and currentFrame all at 2, so a stop that resets just some of them fails below.
    set->HideVolumes(false);
    set->ShowVolume(frames_[2]);
    set->SetCurrentVolumeIndex(2);
    set->currentFrame = 2;
    Click(form_->GetPlayToggle());
    EXPECT_FALSE(set->playAs4D.load());
    EXPECT_EQ(set->GetCurrentVolume(), frames_[0]);
    EXPECT_EQ(set->currentFrame.load(), 0u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(frames_[static_cast<size_t>(i)]->hidden, i != 0) << i;
}

TEST_F(WindowingFormTest, SynchronisationOffRebuildsEveryFramesOwnTable) {
    LoadArea();
    auto set = AddFrames(4);
    form_->OnUpdate();
    ASSERT_TRUE(set->synchroniseFrames.load());
    // Frames may already have rebuilt their tables, so the counts are compared with this snapshot
    // and not with zero.
    std::vector<int> before;
    for (const auto& frame : frames_)
        before.push_back(frame->transferUpdates.load());
    Click(form_->GetSynchronizeToggle());
    EXPECT_FALSE(set->synchroniseFrames.load());
    for (size_t i = 0; i < frames_.size(); ++i)
        EXPECT_EQ(frames_[i]->transferUpdates.load(), before[i] + 1) << i;
    Click(form_->GetSynchronizeToggle());
    EXPECT_EQ(frames_[0]->transferUpdates.load(), before[0] + 1) << "turning it on rebuilds nothing";
}

TEST_F(WindowingFormTest, RateBoxSetsTheFrameRateAndIsGreyedWhileNotPlaying) {
    LoadArea();
    auto set = AddFrames(2);
    form_->OnUpdate();
    EXPECT_TRUE(form_->GetRateBox()->IsDisabled());
    // The order matters: "abc" follows 12.5, so 10.0 proves a fixed fallback and not the last good
    // rate kept, and "3" shows that a valid text works again after two bad ones.
    const struct {
        const char* text;
        double rate;
    } cases[] = {{"12.5", 12.5}, {"abc", 10.0}, {"", 10.0}, {"3", 3.0}};
    for (const auto& c : cases) {
        form_->GetRateBox()->SetText(c.text);
        form_->EventOccured(form_->GetRateBox());
        EXPECT_DOUBLE_EQ(set->frameRate.load(), c.rate) << c.text;
    }
    // Changed directly on the set, so the enabling seen after OnUpdate comes from this flag and
    // not from a click on the play toggle.
    set->playAs4D = true;
    form_->OnUpdate();
    EXPECT_FALSE(form_->GetRateBox()->IsDisabled());
}

TEST_F(WindowingFormTest, SliderIsBoundToTheCurrentFramesSBand) {
    LoadArea();
    auto set = AddFrames(2);
    set->SetCurrentVolumeIndex(1);
    form_->OnUpdate();
    Slider* slider = form_->GetSBandSlider();
    EXPECT_EQ(slider->GetBoundValue(), &frames_[1]->sBand);
    EXPECT_FLOAT_EQ(slider->GetDefaultValue(), 0.01f);
    EXPECT_FLOAT_EQ(slider->GetMinimum(), 0.0f);
    EXPECT_FLOAT_EQ(slider->GetMaximum(), 1.0f);
    // The slider writes through the bound pointer, so the frame's own sBand changes without an
    // event call.
    slider->MoveTo(0.25f);
    EXPECT_FLOAT_EQ(frames_[1]->sBand, 0.25f);
    set->SetCurrentVolumeIndex(0);
    form_->OnUpdate();
    EXPECT_EQ(slider->GetBoundValue(), &frames_[0]->sBand);
}

// Two stages are tried, first no area at all and then an area without frames. The four events at
// the end carry no expectation: they pass by returning with no set to act on.
TEST_F(WindowingFormTest, WithoutAViewOrSetTheControlsStayUnbound) {
    form_->OnUpdate();
    EXPECT_EQ(form_->GetSBandSlider()->GetBoundValue(), nullptr);
    LoadArea();
    form_->OnUpdate();
    EXPECT_EQ(form_->GetSBandSlider()->GetBoundValue(), nullptr);
    form_->GetRateBox()->SetText("2");
    form_->EventOccured(form_->GetRateBox());
    form_->EventOccured(form_->GetPlayToggle());
    form_->EventOccured(form_->GetSynchronizeToggle());
    form_->EventOccured(form_->GetMethodList());
}

TEST_F(WindowingFormTest, EnlargingTheFormEnlargesOnlyTheHistogram) {
    WindowHistogram* histogram = form_->GetHistogram();
    const int32_t height = histogram->GetHeight();
    const int32_t top = histogram->GetTop();
    EXPECT_GE(height, 100);
    const int32_t sliderTop = form_->GetSBandSlider()->GetTop();
    const int32_t buttonsTop = form_->GetPlayToggle()->GetTop();
    // All 200 added units must go to the histogram, so a height of 100 would become 300; the sizes
    // are read after Arrange has laid the form out again.
    form_->SetHeight(form_->GetHeight() + 200);
    form_->Arrange(10, 10);
    EXPECT_EQ(histogram->GetHeight(), height + 200);
    EXPECT_EQ(histogram->GetTop(), top);
    EXPECT_EQ(form_->GetSBandSlider()->GetTop(), sliderTop);
    EXPECT_EQ(form_->GetPlayToggle()->GetTop(), buttonsTop);
}

TEST_F(WindowingFormTest, FormIsTitledAndNamedAsTheShellFindsIt) {
    EXPECT_EQ(form_->GetText(), "Volume Visualization");
    EXPECT_EQ(form_->GetHistogram()->GetName(), "HistogramView");
    EXPECT_EQ(form_->GetMethodList()->GetSelectedValue(), "3");
    EXPECT_EQ(form_->GetRateBox()->GetText(), "10.0");
}

} // namespace
