/*
 * Drives the licence form through its text, its buttons and the mouse wheel. ShowWith hands the
 * form an owner, a callback and the text; the text becomes one label per line, and a button press
 * hides the form and sends a number to the callback. AnsweringRoot stands in as the owner and
 * collects those numbers. Scrolling is kept as a fraction of the content height, so it needs a
 * text before it can move.
 */
#include <gtest/gtest.h>

#include "ClientTestSupport.h"
#include "ShellTestSupport.h"
#include "app/EULAForm.h"
#include "app/GLDocument.h"
#include "foundation/StringHelpers.h"
#include "gui/Label.h"
#include "gui/PictureButton.h"
#include "gui/Slider.h"
#include "platform/KeyState.h"
#include "resources/ProgramResources.h"

namespace {

// An owner that records the answers.
class AnsweringRoot : public GLDocument {
  public:
    // Handed to the form as a member pointer cast to the form's callback type. That is valid
    // because the owner passed beside it is an AnsweringRoot.
    void Answer(int32_t button) { answers.push_back(button); }
    std::vector<int32_t> answers;
};

class EULAFormTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        root_ = std::make_unique<AnsweringRoot>();
        // The form is a child of root_ and goes with it, so nothing here deletes it and form_ must
        // not be used after the reset in TearDown.
        form_ = new EULAForm(root_.get(), "EULAForm", 256, 320, 640, 512);
    }
    void TearDown() override {
        root_.reset();
        ShellTest::TearDown();
    }
    void Show(const std::string& text) {
        form_->ShowWith(root_.get(), static_cast<EULAForm::Callback>(&AnsweringRoot::Answer), text);
    }
    std::vector<std::string> LineTexts() {
        std::vector<std::string> lines;
        for (Control* child : form_->GetTextControl()->GetChildren())
            lines.push_back(child->GetText());
        return lines;
    }
    // Negative notches move down through the text and positive ones back up.
    MouseEventArgs Wheel(double notches) {
        MouseEventArgs event;
        event.kind = MouseWheel;
        event.wheel = notches;
        return event;
    }

    std::unique_ptr<AnsweringRoot> root_;
    EULAForm* form_ = nullptr;
};

TEST_F(EULAFormTest, LinesBecomeLabelsKeepingTheirLineFeeds) {
    Show("one\ntwo\nthree");
    EXPECT_EQ(LineTexts(), (std::vector<std::string>{"one\n", "two\n", "three"}));
    EXPECT_FALSE(form_->IsHidden());
    // The second text replaces the first, whose three labels must be gone.
    Show("");
    EXPECT_EQ(LineTexts(), std::vector<std::string>{""}) << "an empty text is one empty line";
    EXPECT_EQ(form_->GetText(), "End User License Agreement");
}

TEST_F(EULAFormTest, OnlyTheTwoButtonsAnswerAndOnlyWithAnOwner) {
    // A plain Show sets no owner or callback, so pressing Accept has nobody to tell and leaves the
    // form open.
    form_->Show();
    form_->EventOccured(form_->GetAcceptButton());
    EXPECT_FALSE(form_->IsHidden()) << "no owner: inert";
    EXPECT_TRUE(root_->answers.empty());

    Show("text");
    form_->EventOccured(form_->GetScrollBar());
    EXPECT_FALSE(form_->IsHidden());
    form_->EventOccured(form_->GetAcceptButton());
    EXPECT_TRUE(form_->IsHidden());
    // Accept sends 4 and Decline 5, the same numbers that OnAgreementClosed is given in the form
    // creation tests.
    EXPECT_EQ(root_->answers, std::vector<int32_t>{4});
    Show("text");
    form_->EventOccured(form_->GetDeclineButton());
    EXPECT_EQ(root_->answers, (std::vector<int32_t>{4, 5}));

    MouseEventArgs anywhere;
    // The form starts at top 256 and left 320, so the point (5, 5) lies outside it and is claimed
    // only because the form is modal.
    anywhere.x = 5;
    anywhere.y = 5;
    form_->Show();
    EXPECT_TRUE(form_->Contains(anywhere)) << "modal while shown";
    form_->Hide();
    EXPECT_FALSE(form_->Contains(anywhere));
}

TEST_F(EULAFormTest, WheelScrollsFiveLinesAndOneWithShiftWithinTheText) {
    EULAControl* text = form_->GetTextControl();
    MouseEventArgs early = Wheel(-1);
    text->OnMouseWheel(early);
    EXPECT_EQ(text->ScrollPosition(), 0.0f) << "no text yet: nothing to divide by";

    std::string many;
    for (int i = 0; i < 200; ++i)
        many += "line\n";
    Show(many);
    ASSERT_GT(text->GetContentHeight(), text->GetHeight());
    // One line counts as 16 units of the content height. A notch moves five such steps, and with
    // Shift one, so the position after both is 6 steps.
    const float step = 16.0f / static_cast<float>(text->GetContentHeight());
    MouseEventArgs down = Wheel(-1);
    text->OnMouseWheel(down);
    EXPECT_TRUE(down.handled);
    EXPECT_FLOAT_EQ(text->ScrollPosition(), 5 * step);
    EXPECT_GT(text->ScrollOffset(), 0);

    SetKeyDown(VK_SHIFT, true);
    RefreshKeyState();
    MouseEventArgs shifted = Wheel(-1);
    text->OnMouseWheel(shifted);
    EXPECT_FLOAT_EQ(text->ScrollPosition(), 6 * step);
    // Shift is still down, so each notch goes back one line. Six reach the top, and the other 14
    // must not push the position below 0.
    for (int i = 0; i < 20; ++i) {
        MouseEventArgs up = Wheel(1);
        text->OnMouseWheel(up);
    }
    EXPECT_EQ(text->ScrollPosition(), 0.0f) << "stops at the first line";

    Show("short");
    MouseEventArgs again = Wheel(-1);
    text->OnMouseWheel(again);
    EXPECT_EQ(text->ScrollOffset(), 0) << "a short text does not scroll";
}

TEST_F(EULAFormTest, AgreementResourceIsPlainLinesWithoutCarriageReturns) {
    // Registered first so that resource 135 can be found by its number.
    RegisterProgramResources();
    const std::string text = LoadTextResource(135);
    ASSERT_FALSE(text.empty());
    EXPECT_GE(CountOf(text, "\n"), 60);
    root_->ShowAgreement();
    for (const std::string& line : LineTexts())
        EXPECT_EQ(line.find('\r'), std::string::npos);
    EXPECT_NE(RemoveAll("\r", "a\r\nb"), "a\r\nb");
}

} // namespace
