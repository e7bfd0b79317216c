/*
 * Feeds window mouse messages through the MouseInput queue and checks the events that reach its
 * target. The target is a sink control that keeps a copy of each event it is given. A table of
 * message sequences covers the event kinds and the drag flags, and single tests cover positions,
 * deltas, stereo wrapping, a missing target and records that wait in the queue. A record carries
 * the buttons held at its own time, while SetButtonsDown sets the live state. That state is
 * global, so the tests reset it before they start.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TestRoot.h"
#include "gui/MouseInput.h"

namespace {

// The target of the mouse input: keeps every event as delivered (window pixels).
class EventSink : public Control {
  public:
    // It has no parent and no size, so events reach it only because it is set as the target.
    EventSink() : Control(nullptr, "Sink", 0, 0, 0, 0) {}
    // Counted apart from the dispatched events, so the table test can check that there are as many
    // previews as events.
    void PreviewMouse(MouseEventArgs&) override { ++previews; }
    void DispatchMouse(MouseEventArgs& e) override { events.push_back(e); }
    std::vector<MouseEventArgs> events;
    int previews = 0;
};

struct Record {
    uint32_t message;
    int32_t x;
    int32_t y;
    uint32_t held; // buttons held as the translation recorded them
    // Joined to the held buttons in the message's first parameter; the wheel cases use it for the
    // high word.
    uint32_t extra = 0;
};

// The defaults describe an event without drag flags or wheel movement, so the table spells out
// only what differs.
struct Expected {
    int32_t kind;
    bool dragStart = false;
    bool dragEnd = false;
    double wheel = 0.0;
};

struct Case {
    // Becomes part of the gtest name through the generator at the end of the table, so it must be
    // unique and made of letters, digits or underscores.
    const char* name;
    std::vector<Record> records;
    std::vector<Expected> events;
};

// Windows counts 120 per wheel notch, in the high word of the parameter. The cast to 16 bits keeps
// the sign within that word: -1 gives -120, which is 0xFF88, and the result is 0xFF880000.
uint32_t WheelParam(int notch) {
    return static_cast<uint32_t>(static_cast<uint16_t>(notch * 120)) << 16;
}

class MouseInputTest : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        ResetGuiState();
        input.SetTarget(&sink);
    }
    void TearDown() override { ResetGuiState(); }
    // Sets the live buttons to the record's own before reading it at once, so both states agree
    // here. The last test in the file covers the case where they differ.
    void Feed(const Record& r) {
        SetButtonsDown(r.held);
        input.Enqueue(WindowMessage{r.message, r.held | r.extra, MakePointParam(r.x, r.y)});
        input.ProcessQueue();
    }

    EventSink sink;
    MouseInput input;
};

TEST_P(MouseInputTest, RecordsBecomeEventsOfTheirKind) {
    const Case& c = GetParam();
    for (const Record& r : c.records)
        Feed(r);
    // Has to stop the test on a mismatch, because the loop below indexes both lists by the
    // expected count.
    ASSERT_EQ(sink.events.size(), c.events.size());
    for (size_t i = 0; i < c.events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sink.events[i].kind, c.events[i].kind);
        EXPECT_EQ(sink.events[i].dragStart, c.events[i].dragStart);
        EXPECT_EQ(sink.events[i].dragEnd, c.events[i].dragEnd);
        EXPECT_EQ(sink.events[i].wheel, c.events[i].wheel);
    }
    EXPECT_EQ(sink.previews, static_cast<int>(c.events.size()));
}

// A release gives two events, its own and a neutral 0 after it, and so does a wheel step. A
// release without a press before it is a 0 instead of a click, so TwoReleases gives four zeros. In
// LeftDrag only the first move has the start flag, and the release keeps the click's kind 1 but
// carries the end flag.
INSTANTIATE_TEST_SUITE_P(
    Sequences, MouseInputTest,
    ::testing::Values(
        Case{"LeftDrag",
             {{WM_LBUTTONDOWN, 10, 10, MK_LBUTTON},
              {WM_MOUSEMOVE, 12, 10, MK_LBUTTON},
              {WM_MOUSEMOVE, 14, 10, MK_LBUTTON},
              {WM_LBUTTONUP, 14, 10, 0}},
             {{0}, {4, true}, {4}, {1, false, true}, {0}}},
        Case{"LeftClick", {{WM_LBUTTONDOWN, 5, 5, MK_LBUTTON}, {WM_LBUTTONUP, 5, 5, 0}}, {{0}, {1}, {0}}},
        Case{"RightPressWhileLeftHeld",
             {{WM_LBUTTONDOWN, 5, 5, MK_LBUTTON}, {WM_RBUTTONDOWN, 5, 5, MK_LBUTTON | MK_RBUTTON}},
             {{0}, {0}}},
        Case{"WheelTowards", {{WM_MOUSEWHEEL, 5, 5, 0, WheelParam(-1)}}, {{7, false, false, -1.0}, {0}}},
        Case{"WheelAway", {{WM_MOUSEWHEEL, 5, 5, 0, WheelParam(1)}}, {{7, false, false, 1.0}, {0}}},
        Case{"TwoReleases", {{WM_LBUTTONUP, 5, 5, 0}, {WM_LBUTTONUP, 5, 5, 0}}, {{0}, {0}, {0}, {0}}},
        Case{"ClickThenASecondRelease",
             {{WM_LBUTTONDOWN, 5, 5, MK_LBUTTON}, {WM_LBUTTONUP, 5, 5, 0}, {WM_LBUTTONUP, 5, 5, 0}},
             {{0}, {1}, {0}, {0}, {0}}},
        Case{"RightDrag",
             {{WM_RBUTTONDOWN, 5, 5, MK_RBUTTON}, {WM_MOUSEMOVE, 9, 5, MK_RBUTTON}, {WM_RBUTTONUP, 9, 5, 0}},
             {{0}, {5, true}, {2, false, true}, {0}}},
        Case{"MiddleDrag",
             {{WM_MBUTTONDOWN, 5, 5, MK_MBUTTON}, {WM_MOUSEMOVE, 5, 9, MK_MBUTTON}, {WM_MBUTTONUP, 5, 9, 0}},
             {{0}, {6, true}, {3, false, true}, {0}}},
        Case{"DoubleClickRecordIgnored", {{WM_LBUTTONDBLCLK, 5, 5, MK_LBUTTON}}, {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(MouseInput, ReleaseIsFollowedByANeutralMoveAtTheSamePlace) {
    ResetGuiState();
    EventSink sink;
    MouseInput input;
    input.SetTarget(&sink);
    input.Enqueue(WindowMessage{WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(3, 4)});
    input.ProcessQueue();
    input.Enqueue(WindowMessage{WM_LBUTTONUP, 0, MakePointParam(30, 40)});
    input.ProcessQueue();
    ASSERT_EQ(sink.events.size(), 3u);
    const MouseEventArgs& release = sink.events[1];
    // Measured from the press, the last position before it: 30 - 3 = 27, and 40 - 4 = 36 for y.
    EXPECT_EQ(release.dx, 27.0);
    EXPECT_EQ(release.dy, 36.0);
    EXPECT_TRUE(release.leftChanged);
    const MouseEventArgs& neutral = sink.events[2];
    EXPECT_EQ(neutral.x, 30.0);
    EXPECT_EQ(neutral.y, 40.0);
    EXPECT_EQ(neutral.dx, 0.0);
    EXPECT_FALSE(neutral.left || neutral.leftChanged);
}

// Positions reach the window unclamped now (the pointer is grabbed during a drag), so only the
// right half of a side-by-side stereo window wraps; outside it, and without stereo, a position
// past the viewport stays there.
TEST(MouseInput, OnlySideBySideStereoWrapsItsRightHalfSoDragsPastTheWindowStayOutside) {
    // With a configured width of 640 the right half runs from 640 to 1279, so 700 becomes 60. 639
    // is still in the left half, and 1280 is the first position past the window, so both stay as
    // they are.
    const struct {
        int32_t stereo;
        int32_t x;
        double expected;
    } cases[] = {
        {1, 700, 60.0}, {1, 639, 639.0}, {1, 1280, 1280.0}, {1, -40, -40.0}, {0, 700, 700.0}, {0, -1, -1.0},
    };
    for (const auto& c : cases) {
        ResetGuiState();
        StereoMode = c.stereo;
        ConfiguredWidth.store(640);
        EventSink sink;
        MouseInput input;
        input.SetTarget(&sink);
        input.Enqueue(WindowMessage{WM_MOUSEMOVE, MK_SHIFT | MK_CONTROL, MakePointParam(c.x, 20)});
        input.ProcessQueue();
        // Runs before the checks, because a failing ASSERT leaves the function at once and would
        // skip a reset placed after it.
        ResetGuiState();
        ASSERT_EQ(sink.events.size(), 1u);
        EXPECT_EQ(sink.events[0].x, c.expected) << c.stereo << " " << c.x;
        EXPECT_EQ(sink.events[0].y, 20.0);
        EXPECT_EQ(sink.events[0].modifiers, MK_SHIFT | MK_CONTROL);
        EXPECT_EQ(sink.events[0].z, 0.0);
    }
}

// The record's words are signed, as Windows' GET_X_LPARAM reads them: a drag past the left or
// top edge is negative, never a position near 65535.
TEST(MouseInput, ADragPastTheLeftAndTopEdgesStaysNegative) {
    ResetGuiState();
    EventSink sink;
    MouseInput input;
    input.SetTarget(&sink);
    SetButtonsDown(MK_LBUTTON);
    input.Enqueue(WindowMessage{WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(10, 10)});
    input.Enqueue(WindowMessage{WM_MOUSEMOVE, MK_LBUTTON, MakePointParam(-40, -1)});
    // The two ends of the signed 16-bit range, which must come through unchanged.
    input.Enqueue(WindowMessage{WM_MOUSEMOVE, MK_LBUTTON, MakePointParam(-32768, 32767)});
    for (int i = 0; i < 3; ++i)
        input.ProcessQueue();
    SetButtonsDown(0);
    ASSERT_EQ(sink.events.size(), 3u);
    EXPECT_EQ(sink.events[1].kind, MouseLeftDrag);
    EXPECT_EQ(sink.events[1].x, -40.0);
    EXPECT_EQ(sink.events[1].y, -1.0);
    // From the press at (10, 10): -40 - 10 = -50, and -1 - 10 = -11 for y.
    EXPECT_EQ(sink.events[1].dx, -50.0);
    EXPECT_EQ(sink.events[1].dy, -11.0);
    EXPECT_EQ(sink.events[2].x, -32768.0);
    EXPECT_EQ(sink.events[2].y, 32767.0);
    EXPECT_EQ(PointParamX(MakePointParam(-1, 5)), -1);
    EXPECT_EQ(PointParamY(MakePointParam(5, -40)), -40);
}

TEST(MouseInput, WithoutATargetEveryQueuedRecordIsDropped) {
    ResetGuiState();
    EventSink sink;
    MouseInput input;
    input.Enqueue(WindowMessage{WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(1, 1)});
    input.Enqueue(WindowMessage{WM_LBUTTONUP, 0, MakePointParam(1, 1)});
    // One call without a target has to empty the whole queue. Were the release kept, the second
    // call would deliver it to the sink.
    input.ProcessQueue();
    input.SetTarget(&sink);
    input.ProcessQueue();
    EXPECT_TRUE(sink.events.empty());
}

} // namespace

// Records wait in the queue until the frame takes them: a move queued before a press, taken
// when the press has already set the buttons down, is still a plain move, and the press a
// click's start, not the middle of a drag.
TEST(MouseInput, AMoveQueuedBeforeAPressKeepsTheButtonsOfItsOwnTime) {
    ResetGuiState();
    EventSink sink;
    MouseInput input;
    input.SetTarget(&sink);
    input.Enqueue(WindowMessage{WM_MOUSEMOVE, 0, MakePointParam(50, 60)});
    input.Enqueue(WindowMessage{WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(50, 60)});
    input.Enqueue(WindowMessage{WM_LBUTTONUP, 0, MakePointParam(50, 60)});
    SetButtonsDown(MK_LBUTTON); // the live state when the queue is read
    for (int i = 0; i < 3; ++i)
        input.ProcessQueue();
    SetButtonsDown(0);
    // The move, the press, the click and the neutral event after the release. Read with the live
    // buttons, the move would have been a left drag with the start flag.
    ASSERT_EQ(sink.events.size(), 4u);
    EXPECT_EQ(sink.events[0].kind, MouseMoveOrPress);
    EXPECT_FALSE(sink.events[0].left);
    EXPECT_FALSE(sink.events[0].dragStart);
    EXPECT_EQ(sink.events[2].kind, MouseLeftClick);
}
