// The capture settings form and the capture-mode bar on the scripted test card: filters,
// the device's operations per control, the settings file after every event, the uninitialised
// and missing device, saved state and the "Revert" bar.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <cstdio>
#include <memory>

#include "CaptureTestCard.h"
#include "ShellTestSupport.h"
#include "app/CaptureForms.h"
#include "app/GLDocument.h"
#include "app/Globals.h"
#include "gui/Button.h"
#include "gui/MouseEventArgs.h"
#include "gui/PictureButton.h"
#include "gui/TextBox.h"
#include "remote/CaptureRGB.h"

using nlohmann::json;

namespace {

// Sends the text key by key through OnKey, the path on which a box is expected to refuse
// characters. The cast through unsigned char keeps a byte above 127 from turning negative where
// char is signed.
void Type(TextBox& box, const std::string& text) {
    for (char c : text)
        box.OnKey(static_cast<unsigned char>(c));
}

// Puts the scripted card behind every test here. SetUp gives it one 640 x 480 input and limits of
// 64 to 1920 by 48 to 1200, and the clamped values expected further down come from those limits.
// The tests build their forms under root_ and, when they need a device, call Device first.
class CaptureFormsTest : public ShellTest, public TestCaptureCard {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        root_ = std::make_unique<Control>(nullptr, "Root", 0, 0, 1280, 1024);
        Script(json{{"inputs", json::array({{{"type", 1}, {"width", 640}, {"height", 480}}})},
                    {"limits",
                     {{"widthMinimum", 64},
                      {"widthMaximum", 1920},
                      {"width", 640},
                      {"heightMinimum", 48},
                      {"heightMaximum", 1200},
                      {"height", 480}}}});
    }
    // The order matters: CaptureDevice is a plain pointer to what device_ owns, so it is cleared
    // before the device is destroyed. The base class is torn down last because SetUp started it
    // first.
    void TearDown() override {
        CaptureDevice.store(nullptr);
        device_.reset();
        root_.reset();
        ShellTest::TearDown();
    }
    // The shell's device; initialised or not.
    CaptureRGB& Device(bool initialise) {
        device_ = std::make_unique<CaptureRGB>();
        if (initialise) {
            EXPECT_TRUE(device_->Initialize());
        }
        // Ownership stays with device_; the global merely points at it. It is published after
        // Initialize, so a form built afterwards finds the device in its final state.
        CaptureDevice.store(device_.get());
        return *device_;
    }
    // Tests delete this file just before an event, so that finding it afterwards proves that this
    // event wrote it.
    std::string SettingsPath() const { return folder_ / "OverlaySettings.xml"; }
    std::unique_ptr<Control> root_;
    std::unique_ptr<CaptureRGB> device_;
};

// The same six keys go into each box. From "-1a2Z." an input or size box keeps "12", while the two
// position boxes also keep the leading minus and end with "-12".
TEST_F(CaptureFormsTest, MinusOnlyInTheOutputPositionAndLettersNowhere) {
    CaptureForm form(root_.get(), "CaptureForm", 0, 0, 250, 100);
    struct Case {
        TextBox* box;
        const char* typed;
    };
    const Case cases[] = {
        {form.InputWidthBox(), "12"}, {form.InputHeightBox(), "12"}, {form.OutputLeftBox(), "-12"},
        {form.OutputTopBox(), "-12"}, {form.OutputWidthBox(), "12"}, {form.OutputHeightBox(), "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box->GetName());
        // Starts from an empty box, so the result holds nothing but the typed keys and the minus
        // arrives as the first character.
        c.box->SetText("");
        Type(*c.box, "-1a2Z.");
        EXPECT_EQ(c.box->GetText(), c.typed);
    }
}

TEST_F(CaptureFormsTest, BoxesAreFilledFromAnInitialisedDevice) {
    CaptureRGB& device = Device(true);
    // The fields are set before the form is built, because the boxes are read straight after
    // construction with no event or update in between.
    device.Left = -7;
    device.Top = 9;
    device.OutputWidth = 320;
    device.OutputHeight = 200;
    CaptureForm form(root_.get(), "CaptureForm", 0, 0, 250, 100);
    EXPECT_EQ(form.InputWidthBox()->GetText(), "640");
    EXPECT_EQ(form.InputHeightBox()->GetText(), "480");
    EXPECT_EQ(form.OutputLeftBox()->GetText(), "-7");
    EXPECT_EQ(form.OutputTopBox()->GetText(), "9");
    EXPECT_EQ(form.OutputWidthBox()->GetText(), "320");
    EXPECT_EQ(form.OutputHeightBox()->GetText(), "200");
}

TEST_F(CaptureFormsTest, EachEventActsOnTheDeviceAndWritesTheSettings) {
    CaptureRGB& device = Device(true);
    CaptureForm form(root_.get(), "CaptureForm", 0, 0, 250, 100);
    form.Show();

    // Text without digits counts as 0, which the card raises to its minimum width of 64. The
    // height was not touched and stays at 480.
    form.InputWidthBox()->SetText("abc");
    std::remove(SettingsPath().c_str());
    form.EventOccured(form.InputWidthBox());
    EXPECT_EQ(device.InputWidth, 64u) << "0 requested, the card's minimum given";
    EXPECT_EQ(device.InputHeight, 480u);
    EXPECT_TRUE(testing_support::PathExists(SettingsPath()));

    // The other end of the range: 5000 is cut to the card's maximum height of 1200.
    form.InputHeightBox()->SetText("5000");
    form.EventOccured(form.InputHeightBox());
    EXPECT_EQ(device.InputHeight, 1200u);

    // Pairs a box with the device field it must change. Output values are not held to the card's
    // limits: 99999 and -40 arrive as typed, and "x" becomes 0.
    struct Case {
        TextBox* box;
        const char* text;
        int32_t* field;
        int32_t value;
    };
    const Case cases[] = {
        {form.OutputLeftBox(), "-40", &device.Left, -40},
        {form.OutputTopBox(), "x", &device.Top, 0},
        {form.OutputWidthBox(), "99999", &device.OutputWidth, 99999},
        {form.OutputHeightBox(), "77", &device.OutputHeight, 77},
    };
    // Each field is set to 1 first, a value that no row expects, so an event that does nothing
    // cannot pass, not even in the row that expects 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box->GetName());
        *c.field = 1;
        c.box->SetText(c.text);
        std::remove(SettingsPath().c_str());
        form.EventOccured(c.box);
        EXPECT_EQ(*c.field, c.value);
        EXPECT_TRUE(testing_support::PathExists(SettingsPath()));
    }
    // The file on disk was written by the last event, the one for the output height. Finding Left
    // at -40 in it shows that an event writes the other settings too, not just the one that
    // changed.
    TiXmlDocument settings;
    ASSERT_TRUE(settings.LoadFile(SettingsPath()));
    // Starts at 0 so that a missing attribute, which leaves the variable alone, fails the
    // comparison.
    int left = 0;
    settings.RootElement()->QueryIntAttribute("Left", &left);
    EXPECT_EQ(left, -40);

    // Pausing leaves Resume as the one usable button of the three, and resuming turns that round.
    // Reset is sent while paused to show that it leaves this state alone.
    form.EventOccured(form.PauseButton());
    EXPECT_TRUE(form.ResetButton()->IsDisabled());
    EXPECT_TRUE(form.PauseButton()->IsDisabled());
    EXPECT_FALSE(form.ResumeButton()->IsDisabled());
    form.EventOccured(form.ResetButton());
    EXPECT_TRUE(form.ResetButton()->IsDisabled()) << "Reset changes no button";
    EXPECT_TRUE(form.PauseButton()->IsDisabled());
    EXPECT_FALSE(form.ResumeButton()->IsDisabled());
    form.EventOccured(form.ResumeButton());
    EXPECT_FALSE(form.ResetButton()->IsDisabled());
    EXPECT_FALSE(form.PauseButton()->IsDisabled());
    EXPECT_TRUE(form.ResumeButton()->IsDisabled());
    EXPECT_TRUE(Called("RGBPauseCapture"));

    form.EventOccured(form.GetCloseBox());
    EXPECT_TRUE(form.IsHidden());
}

TEST_F(CaptureFormsTest, AnUninitialisedDeviceHidesTheFormAndNoDeviceLeavesOnlyTheCloseBox) {
    {
        // The inner block ends the first form's life before its device is taken away below.
        CaptureRGB& device = Device(false);
        CaptureForm form(root_.get(), "CaptureForm", 0, 0, 250, 100);
        EXPECT_EQ(form.InputWidthBox()->GetText(), "");
        form.Show();
        form.OnUpdate();
        EXPECT_TRUE(form.IsHidden()) << "on update";
        form.Show();
        form.OutputLeftBox()->SetText("5");
        form.EventOccured(form.OutputLeftBox());
        EXPECT_TRUE(form.IsHidden()) << "on any event";
        // The typed 5 must not reach the device: the form hides instead of applying the event, and
        // writes no file.
        EXPECT_EQ(device.Left, 0);
        EXPECT_FALSE(testing_support::PathExists(SettingsPath()));
    }
    // Cleared before the reset, so that the global does not point at a destroyed device.
    CaptureDevice.store(nullptr);
    device_.reset();
    CaptureForm form(root_.get(), "CaptureForm", 0, 0, 250, 100);
    form.Show();
    form.OnUpdate();
    form.EventOccured(form.PauseButton());
    EXPECT_FALSE(form.IsHidden());
    EXPECT_FALSE(form.PauseButton()->IsDisabled()) << "no device: the buttons do nothing";
    EXPECT_FALSE(testing_support::PathExists(SettingsPath()));
    form.EventOccured(form.GetCloseBox());
    EXPECT_TRUE(form.IsHidden());
}

TEST_F(CaptureFormsTest, StateSavedTwiceAppendsTwoElementsAndLoadingReadsTheFirst) {
    CaptureForm form(root_.get(), "CaptureForm", 0, 0, 250, 100);
    CaptureModeForm bar(root_.get(), "CaptureModeForm", 150, 150, 45, 20);
    for (Form* f : {static_cast<Form*>(&form), static_cast<Form*>(&bar)}) {
        SCOPED_TRACE(f->GetName());
        TiXmlElement parent("State");
        // Three different positions tell the cases apart: 11 and 22 are saved in turn and 33 is
        // set live. Loading must give 11; 22 would mean the last element was read, and 33 that
        // nothing was.
        f->SetLeft(11);
        EXPECT_TRUE(f->SerializeState(true, 0, &parent));
        f->SetLeft(22);
        EXPECT_TRUE(f->SerializeState(true, 0, &parent));
        int count = 0;
        for (TiXmlElement* e = parent.FirstChildElement(f->GetName()); e; e = e->NextSiblingElement(f->GetName()))
            ++count;
        EXPECT_EQ(count, 2);
        f->SetLeft(33);
        EXPECT_TRUE(f->SerializeState(false, 0, &parent));
        EXPECT_EQ(f->GetLeft(), 11);
        TiXmlElement empty("State");
        EXPECT_TRUE(f->SerializeState(false, 0, &empty)) << "nothing saved is no failure";
        // Saving needs a parent element to append to, so a null one is reported as failure, unlike
        // loading from an empty one.
        EXPECT_FALSE(f->SerializeState(true, 0, nullptr));
    }
}

TEST_F(CaptureFormsTest, TheRevertBarLeavesCaptureModeAndMovesByTheDrag) {
    GLDocument document;
    // Points the global at a document on the stack, so it has to be set back to null before this
    // function returns.
    RootDocument = &document;
    auto* bar = new CaptureModeForm(&document, "CaptureModeForm", 150, 150, 45, 20);
    EXPECT_FALSE(bar->IsContextMenuEnabled());
    EXPECT_EQ(bar->GetCloseBox(), nullptr);
    bar->EventOccured(bar->RevertButton());
    EXPECT_NE(log_.Text().find("Resuming Normal Mode"), std::string::npos);
    MouseEventArgs drag;
    drag.dx = 12;
    drag.dy = -5;
    // The start position is read from the bar, so the check covers just the drag: dx is added to
    // left and dy to top.
    const int32_t left = bar->GetLeft();
    const int32_t top = bar->GetTop();
    bar->OnLeftDrag(drag);
    EXPECT_EQ(bar->GetLeft(), left + 12);
    EXPECT_EQ(bar->GetTop(), top - 5);
    delete bar;
    RootDocument = nullptr;
}

} // namespace
