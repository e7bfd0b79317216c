/*
 * Drives keyboard focus and hover tracking through the GUI's global state. Raw window messages
 * pass through Deliver, which turns them into key codes and hands those on to the control that
 * holds the focus; the recording control then shows what arrived. FocusedControl, HoverTime and
 * the clock outlive a single test, so the fixture resets them around it.
 */
#include <gtest/gtest.h>

#include "TestRoot.h"
#include "gui/ControlLifetime.h"
#include "gui/GuiClock.h"

namespace {

class KeyAndFocusTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetGuiState(); }
    void TearDown() override {
        ResetGuiState();
        SetGuiClock(nullptr);
    }

    // A key record as the window procedure hands it on.
    static bool Deliver(uint32_t message, uint32_t wParam) {
        // A negative code means the record carries no key, and the && then skips the delivery.
        const int32_t code = KeyCodeOfMessage(message, wParam);
        return code >= 0 && DeliverKey(code);
    }
};

TEST_F(KeyAndFocusTest, KeysReachTheFocusedControl) {
    RecordingControl control(nullptr, "C", 0, 0, 10, 10);
    control.Focus();
    EXPECT_TRUE(Deliver(WM_CHAR, 233));
    EXPECT_TRUE(Deliver(WM_KEYDOWN, VK_HOME));
    EXPECT_TRUE(Deliver(WM_SYSKEYDOWN, VK_F1 + 3));
    EXPECT_FALSE(Deliver(WM_KEYUP, VK_HOME));
    // The character 233 arrives unchanged, while virtual keys are moved up by 256: VK_HOME is 36
    // and gives 292, VK_F1 + 3 is 115 and gives 371.
    EXPECT_EQ(control.keys, (std::vector<int32_t>{233, 292, 371}));
    control.Unfocus();
    EXPECT_FALSE(Deliver(WM_CHAR, 'a'));
    EXPECT_EQ(control.keys.size(), 3u);
}

TEST_F(KeyAndFocusTest, WithoutFocusNothingIsDelivered) {
    RecordingControl control(nullptr, "C", 0, 0, 10, 10);
    EXPECT_FALSE(DeliverKey('x'));
    EXPECT_TRUE(control.keys.empty());
}

TEST_F(KeyAndFocusTest, ALeftClickClearsTheFocus) {
    TestRoot root(1280, 1024);
    RecordingControl edit(&root, "Edit", 0, 0, 100, 20);
    RecordingControl button(&root, "Button", 0, 200, 100, 20);
    root.AddChild(&edit);
    root.AddChild(&button);
    edit.Focus();
    // The button has top 0 and left 200, so x 250, y 10 hits it and not the edit.
    root.Click(250, 10);
    EXPECT_EQ(FocusedControl.load(), nullptr);
    EXPECT_FALSE(DeliverKey('x'));
}

TEST_F(KeyAndFocusTest, DeletingTheFocusedControlClearsTheFocus) {
    auto* control = new RecordingControl(nullptr, "C", 0, 0, 10, 10);
    control->Focus();
    EXPECT_EQ(FocusedControl.load(), control);
    DestroyControl(control);
    EXPECT_EQ(FocusedControl.load(), nullptr);
    EXPECT_FALSE(DeliverKey('x'));
}

int64_t fakeNowMs = 0;
int64_t FakeClock() {
    return fakeNowMs;
}

TEST_F(KeyAndFocusTest, HoveringTheSameControlAgainKeepsTheHoverTime) {
    SetGuiClock(&FakeClock);
    Control control(nullptr, "C", 0, 0, 10, 10);
    fakeNowMs = 10500;
    Control::SetHoverControl(&control);
    // HoverTime counts whole seconds: 10500 ms gives 10. Setting the same control at 14000 ms
    // leaves that start alone; a change to null restarts it at 14.
    EXPECT_EQ(HoverTime.load(), 10);
    fakeNowMs = 14000;
    Control::SetHoverControl(&control);
    EXPECT_EQ(HoverTime.load(), 10);
    Control::SetHoverControl(nullptr);
    EXPECT_EQ(HoverTime.load(), 14);
}

} // namespace
