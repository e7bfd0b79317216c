/*
 * Drives the shared loading screen in a 64 x 64 window and checks its counting, its message
 * pumping and its pixels. SetMessage starts a load with a total, and each Step advances the bar,
 * redraws, and hands queued window messages to the dispatcher if one is set. Since the screen
 * outlives each test, set-up and tear-down reset its options and empty the message queue.
 */
#include <stdexcept>

#include "RenderGLTest.h"
#include "gui/GuiTheme.h"
#include "gui/RootControl.h"
#include "platform/MessagePump.h"
#include "render/LoadingScreen.h"

namespace {

// Marks the records posted by these tests, so the dispatchers can ignore others.
constexpr uint32_t TestRecord = 0x7FF0;

class LoadingScreenTest : public RenderGLTest {
  protected:
    void SetUp() override {
        RenderGLTest::SetUp();
        OpenWindow(64, 64);
        ConfiguredWidth = 64;
        ConfiguredHeight = 64;
        ClearWindowMessages();
        screen_.SetShowDetail(false);
        screen_.SetMouseInput(nullptr);
    }
    void TearDown() override {
        // The dispatchers capture locals of the test body by reference, which are gone by now, so
        // the dispatcher is removed before anything else is done with the screen.
        SetLoadingScreenDispatcher({});
        screen_.SetMouseInput(nullptr);
        screen_.SetShowDetail(false);
        screen_.Hide();
        ClearWindowMessages();
        RenderGLTest::TearDown();
    }
    static void Post(int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            PostWindowMessage(WindowMessage{TestRecord, static_cast<uint32_t>(i), 0});
    }
    // The frame the step swapped in: Mesa's software rasteriser copies the back buffer to the
    // window and keeps it, so the back buffer still holds it (the front one depends on the
    // window being visible on the shared display).
    std::array<int, 3> Shown(int x, int y) const {
        const auto p = Pixel(x, y);
        return {p[0], p[1], p[2]};
    }
    LoadingScreen& screen_ = LoadingScreen::Get();
};

TEST_F(LoadingScreenTest, AZeroTotalFillsAtTheFirstStepAndExtraStepsStayFull) {
    screen_.SetMessage(0, "Loading", "");
    EXPECT_EQ(screen_.total, 1);
    EXPECT_EQ(screen_.FillWidth(), 0);
    screen_.Step();
    EXPECT_EQ(screen_.FillWidth(), screen_.barWidth);
    screen_.Step();
    screen_.Step();
    // The count stops at the total, here raised from 0 to 1, so the two further steps change
    // nothing.
    EXPECT_EQ(screen_.step, 1);
    EXPECT_EQ(screen_.FillWidth(), screen_.barWidth);
}

TEST_F(LoadingScreenTest, EachStepPassesAtMostTwentyFiveRecords) {
    int32_t dispatched = 0;
    SetLoadingScreenDispatcher([&dispatched](const WindowMessage& record) {
        if (record.message == TestRecord)
            ++dispatched;
    });
    screen_.SetMessage(4, "Loading", "");
    EXPECT_EQ(dispatched, 0);
    // Of 30 records the first step passes 25 and the second the remaining 5.
    Post(30);
    screen_.Step();
    EXPECT_EQ(dispatched, 25);
    screen_.Step();
    EXPECT_EQ(dispatched, 30);
}

TEST_F(LoadingScreenTest, WithoutADispatcherNothingIsTaken) {
    screen_.SetMessage(2, "Loading", "");
    Post(3);
    screen_.Step();
    WindowMessage record;
    ASSERT_TRUE(PeekWindowMessage(record));
    EXPECT_EQ(record.message, TestRecord);
}

TEST_F(LoadingScreenTest, MouseInputIsOffWhileRecordsArePumped) {
    RootControl root("Root", 0, 0, 64, 64);
    screen_.SetMouseInput(&root.GetMouseInput());
    std::vector<Control*> targets;
    int32_t stepsInside = 0;
    SetLoadingScreenDispatcher([&](const WindowMessage& record) {
        if (record.message != TestRecord)
            return;
        // The target is sampled during the pump, where it must be null; after the step it must be
        // the root again.
        targets.push_back(root.GetMouseInput().GetTarget());
        // A step from inside the pump redraws but takes no records.
        const int32_t before = screen_.step;
        screen_.Step();
        // The nested step counts towards the bar, so two records add 2 here. Its result is taken
        // as a difference because the outer step has its own share in the count.
        stepsInside += screen_.step - before;
    });
    screen_.SetMessage(10, "Loading", "");
    Post(2);
    screen_.Step();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0], nullptr);
    EXPECT_EQ(targets[1], nullptr);
    EXPECT_EQ(stepsInside, 2);
    EXPECT_EQ(root.GetMouseInput().GetTarget(), &root);
    // The root is a local and the screen is not, so the pointer has to be dropped before the root
    // is destroyed.
    screen_.SetMouseInput(nullptr);
}

TEST_F(LoadingScreenTest, TheMessageIsLoggedAndMarksTheScreenActive) {
    screen_.SetMessage(3, "Aggregating Models...", "  Element::LoadElements");
    EXPECT_TRUE(screen_.IsActive());
    EXPECT_EQ(screen_.message, "Aggregating Models...");
    EXPECT_NE(LogText().find("Aggregating Models...\n"), std::string::npos);
    screen_.Hide();
    EXPECT_FALSE(screen_.IsActive());

    // The third argument joins the message only while detail is on; the first half of the test ran
    // with it off.
    screen_.SetShowDetail(true);
    screen_.SetMessage(3, "Aggregating Models...", "  Element::LoadElements");
    EXPECT_EQ(screen_.message, "Aggregating Models...  Element::LoadElements");
}

TEST_F(LoadingScreenTest, TheActiveScopeHidesWhenTheLoadThrows) {
    try {
        // The scope ends during unwinding, before the handler runs, and must hide the screen
        // without a call to Hide.
        LoadingScreen::ActiveScope scope;
        screen_.SetMessage(1, "Loading", "");
        EXPECT_TRUE(screen_.IsActive());
        throw std::runtime_error("load failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(screen_.IsActive());
}

TEST_F(LoadingScreenTest, AQuarterOfTheBarIsFilledAfterOneStepOfFour) {
    // A black background makes the unfilled part of the bar read as 0, 0, 0.
    glClearColor(0, 0, 0, 1);
    screen_.SetMessage(4, "Loading", "");
    screen_.Step();
    // V = 64: the bar is 16 wide from x 24, 20 high from y 32 (no font loaded).
    EXPECT_EQ(screen_.barLeft, 24);
    EXPECT_EQ(screen_.barWidth, 16);
    EXPECT_EQ(screen_.barTop, 32);
    const std::array<int, 3> border = {DefaultBorderColor.red, DefaultBorderColor.green, DefaultBorderColor.blue};
    // The fill: a quarter of the bar, x 24 to 27.
    EXPECT_EQ(Shown(24, 42), border);
    // One step of four fills 16 / 4 = 4 pixels, so x 27 is the last filled column and 28 the first
    // that is not.
    EXPECT_EQ(Shown(27, 42), border);
    EXPECT_NE(Shown(28, 42), border);
    EXPECT_EQ(Shown(33, 42), (std::array<int, 3>{0, 0, 0}));
    // The white outline: its right edge at x 40, its bottom edge at y 52.
    auto whiteNear = [this](int x, int y, bool vertical) {
        for (int d = -1; d <= 1; ++d)
            if (Shown(vertical ? x + d : x, vertical ? y : y + d) == std::array<int, 3>{255, 255, 255})
                return true;
        return false;
    };
    EXPECT_TRUE(whiteNear(40, 42, true));
    EXPECT_TRUE(whiteNear(34, 52, false));
    // The middle of the unfilled part has no white, so the bar is outlined and not painted white.
    EXPECT_FALSE(whiteNear(34, 42, true));
}

} // namespace
