// Sliders: pointer to position, the bound variable, wheel, context menu and saved state; an
// empty range and a track without length never produce a value that is not a number. No GL:
// the class pictures are empty, so the end caps have no size here (the gl tests use them).
#include <tinyxml.h>

#include <cmath>

#include "StandardControls.h"
#include "gui/Menu.h"
#include "gui/Slider.h"

namespace {

// Adds nothing to StandardControlTest; SliderMenuTest derives from it to add the menu helper.
class SliderTest : public StandardControlTest {};

// The expected position is (pointer - 100 - cap / 2) / (length - cap), held to 0 to 1: for 154
// that is 46 / 184 = 0.25. A track no longer than its cap has no travel to divide by, so the
// position jumps from 0 to 1 at the cap's centre, 108 for a cap of 16.
TEST_F(SliderTest, APointerGivesAPositionAlongTheTrack) {
    // Track from 100 over 200 with 16-unit caps: half caps end at 108 and 292.
    const struct {
        const char* name;
        double pointer;
        int32_t length;
        int32_t cap;
        float expected;
    } cases[] = {
        {"before the first half cap", 107.5, 200, 16, 0.0f},
        {"at the first half cap", 108.0, 200, 16, 0.0f},
        {"at the centre", 200.0, 200, 16, 0.5f},
        {"a quarter along", 154.0, 200, 16, 0.25f},
        {"after the last half cap", 292.5, 200, 16, 1.0f},
        {"without caps", 150.0, 200, 0, 0.25f},
        {"a track as long as its cap, before its centre", 107.0, 16, 16, 0.0f},
        {"a track as long as its cap, at its centre", 108.0, 16, 16, 1.0f},
        {"a track shorter than its cap", 104.0, 10, 16, 0.0f},
        {"a track without length at all", 100.0, 0, 0, 1.0f},
    };
    for (const auto& c : cases) {
        const float position = SliderPositionAt(c.pointer, 100, c.length, c.cap);
        // A track as long as its cap, clicked at its centre, would give 0 / 0 in the plain
        // formula.
        EXPECT_FALSE(std::isnan(position)) << c.name;
        EXPECT_FLOAT_EQ(position, c.expected) << c.name;
    }
}

TEST_F(SliderTest, TheThumbCentreFollowsThePosition) {
    // The centre is the position times the travel (length - cap), cut to a whole number, plus half
    // the cap and 2 more: 0 + 8 + 2 here, and 0.5 * 184 + 10 = 102 in the next line.
    EXPECT_EQ(SliderThumbCentre(0.0f, 200, 16), 10);
    EXPECT_EQ(SliderThumbCentre(0.5f, 200, 16), 92 + 10);
    EXPECT_EQ(SliderThumbCentre(1.0f, 200, 16), 184 + 10);
    EXPECT_EQ(SliderThumbCentre(0.7f, 16, 16), 10);
    // The travel would be 8 - 16 = -8 and pull the thumb back before its start; it counts as 0
    // instead.
    EXPECT_EQ(SliderThumbCentre(0.7f, 8, 16), 10);
    // Converting NaN to an integer is undefined in C++, so it has to be caught before the cast; it
    // counts as position 0.
    EXPECT_EQ(SliderThumbCentre(NAN, 200, 16), 10);
    EXPECT_FLOAT_EQ(SliderPositionOf(5.0f, 0.0f, 10.0f), 0.5f);
    // An empty range would divide 2 by 0; the position is 0 instead.
    EXPECT_FLOAT_EQ(SliderPositionOf(5.0f, 3.0f, 3.0f), 0.0f);
    EXPECT_FLOAT_EQ(SliderPositionOf(NAN, 0.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(SliderValueAt(0.25f, 0.0f, 100.0f), 25.0f);
}

TEST_F(SliderTest, ClicksMoveBothOrientationsAndWriteTheVariable) {
    const struct {
        bool horizontal;
        int32_t x;
        int32_t y;
        float expected;
    } cases[] = {
        {true, 200, 105, 0.5f},  {true, 150, 105, 0.25f},  {true, 100, 105, 0.0f},  {true, 300, 100, 1.0f},
        {false, 105, 200, 0.5f}, {false, 105, 250, 0.75f}, {false, 105, 100, 0.0f}, {false, 100, 300, 1.0f},
    };
    // The caps have no size here, so the track covers all 200 units from 100 on, and a vertical
    // one counts from its top: y 250 gives 150 / 200 = 0.75. A click at 300, just past the last
    // unit, is still taken and gives 1.
    for (const auto& c : cases) {
        // The controls of the previous round are destroyed by now, so global GUI state such as
        // HoverControl must not carry over.
        ResetGuiState();
        TestRoot root(1280, 1024);
        ReportingParent form(&root, "Form", 0, 0, 1000, 1000);
        Slider slider(&form, "S", 100, 100, c.horizontal ? 200 : 16, c.horizontal ? 16 : 200, c.horizontal);
        root.AddChild(&form);
        form.AddChild(&slider);
        float value = -1.0f;
        slider.BindValue(&value, 0.5f, 0.0f, 100.0f);
        root.Click(c.x, c.y);
        EXPECT_FLOAT_EQ(slider.GetPosition(), c.expected) << c.horizontal << " " << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(value, 100.0f * c.expected);
        EXPECT_EQ(form.senders, std::vector<Control*>{&slider});
    }
}

TEST_F(SliderTest, ADragFollowsThePointerPastTheEnds) {
    TestRoot root(1280, 1024);
    ReportingParent form(&root, "Form", 0, 0, 1000, 1000);
    Slider slider(&form, "S", 100, 100, 200, 16, true);
    root.AddChild(&form);
    form.AddChild(&slider);
    float value = 0.0f;
    slider.BindValue(&value, 0.0f, 0.0f, 10.0f);
    root.Press(150, 105);
    // The pointer is far below the slider, but the drag goes on and only x counts: (250 - 100) /
    // 200 of 10 is 7.5.
    root.MoveHeld(250, 400);
    EXPECT_FLOAT_EQ(value, 7.5f);
    root.MoveHeld(900, 400);
    EXPECT_FLOAT_EQ(value, 10.0f);
    root.MoveHeld(0, 0);
    EXPECT_FLOAT_EQ(value, 0.0f);
    root.Release(0, 0);
}

// The pointer is grabbed while the button is held: past the window's left or top edge the
// records carry negative positions, which used to read as about 65535 (the far end).
TEST_F(SliderTest, ADragPastTheWindowsLeftOrTopEdgeEndsAtTheMinimum) {
    for (const bool horizontal : {true, false}) {
        ResetGuiState();
        TestRoot root(1280, 1024);
        ReportingParent form(&root, "Form", 0, 0, 1000, 1000);
        // Placed at the window's corner, so that a pointer past the left or top edge is also
        // before the start of the track.
        Slider slider(&form, "S", 0, 0, horizontal ? 200 : 16, horizontal ? 16 : 200, horizontal);
        root.AddChild(&form);
        form.AddChild(&slider);
        float value = 0.0f;
        slider.BindValue(&value, 5.0f, 0.0f, 10.0f);
        root.Press(horizontal ? 100 : 8, horizontal ? 8 : 100);
        for (const int32_t outside : {-1, -40, -30000}) {
            root.MoveHeld(horizontal ? outside : 8, horizontal ? 8 : outside);
            EXPECT_FLOAT_EQ(value, 0.0f) << horizontal << " " << outside;
            // Coming back to 150 sets 7.5, so the next 0 can only come from the next outside
            // position. It also shows that leaving the window does not end the drag.
            root.MoveHeld(horizontal ? 150 : 8, horizontal ? 8 : 150);
            EXPECT_FLOAT_EQ(value, 7.5f);
        }
        root.MoveHeld(horizontal ? -40 : 8, horizontal ? 8 : -40);
        root.Release(horizontal ? -40 : 8, horizontal ? 8 : -40);
        EXPECT_FLOAT_EQ(value, 0.0f) << horizontal;
    }
}

TEST_F(SliderTest, TheBoundVariableMovesTheThumbAtTheNextUpdate) {
    Control form(nullptr, "Form", 0, 0, 400, 400);
    Slider slider(&form, "S", 0, 0, 200, 16, true);
    float value = 5.0f;
    slider.BindValue(&value, 0.0f, 0.0f, 10.0f);
    // BindValue takes the position from the variable's current value, not from the default of 0.
    EXPECT_FLOAT_EQ(slider.GetPosition(), 0.5f);
    const int32_t cap = 0;
    EXPECT_EQ(slider.ThumbCentre(), static_cast<int32_t>(0.5f * (200 - cap)) + cap / 2 + 2);
    value = 2.5f;
    // A change of the variable is not seen until Update reads it.
    EXPECT_FLOAT_EQ(slider.GetPosition(), 0.5f);
    slider.Update();
    EXPECT_FLOAT_EQ(slider.GetPosition(), 0.25f);
    // Update leaves a hidden slider alone: the position stays at 0.25, although a value of 10
    // would mean 1.
    slider.Hide();
    value = 10.0f;
    slider.Update();
    EXPECT_FLOAT_EQ(slider.GetPosition(), 0.25f);
}

class SliderMenuTest : public SliderTest {
  protected:
    // Right click on the slider, then a click on the row of the shared menu.
    static void Choose(TestRoot& root, int32_t x, int32_t y, int32_t row) {
        root.RightClick(x, y);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(ModalCaptureControl.load(), SliderContextMenu());
        Menu* menu = SliderContextMenu();
        // Rows are one line height apart, so with the font's 16 units row 2 is clicked at 32 + 5
        // below the menu's top.
        const int32_t rowY = menu->GetTop() + TextFont->lineHeight * row + 5;
        root.Move(menu->GetLeft() + 5, rowY);
        root.Click(menu->GetLeft() + 5, rowY);
    }
};

TEST_F(SliderMenuTest, TheMenuSetsMinimumDefaultAndMaximum) {
    TestRoot root(1280, 1024);
    ReportingParent form(&root, "Form", 0, 0, 1000, 1000);
    Slider slider(&form, "S", 100, 100, 200, 16, true);
    root.AddChild(&form);
    form.AddChild(&slider);
    float value = 7.0f;
    // The numbers after the pointer are the default, the minimum and the maximum. The default 3
    // lies at (3 - 1) / (9 - 1) = 0.25 of the range.
    slider.BindValue(&value, 3.0f, 1.0f, 9.0f);
    // The order matters: Choose picks an item by its row number, so 0 is the minimum, 1 the
    // default and 2 the maximum.
    const std::vector<std::string> items = {"Set Minimum", "Set Default", "Set Maximum"};
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(SliderContextMenu()->GetItems().at(i)->GetText(), items[i]);
    Choose(root, 150, 105, 1);
    EXPECT_FLOAT_EQ(value, 3.0f);
    EXPECT_FLOAT_EQ(slider.GetPosition(), 0.25f);
    Choose(root, 150, 105, 0);
    EXPECT_FLOAT_EQ(value, 1.0f);
    Choose(root, 150, 105, 2);
    EXPECT_FLOAT_EQ(value, 9.0f);
    EXPECT_FLOAT_EQ(slider.GetPosition(), 1.0f);
    // Opening tells the parent, and so does every item.
    EXPECT_EQ(form.senders, std::vector<Control*>(6, &slider));
}

TEST_F(SliderMenuTest, AnUnboundSliderOnlyTellsItsParent) {
    TestRoot root(1280, 1024);
    ReportingParent form(&root, "Form", 0, 0, 1000, 1000);
    Slider slider(&form, "S", 100, 100, 200, 16, true);
    root.AddChild(&form);
    form.AddChild(&slider);
    // With no variable bound, Set Default leaves the position at 0.5; the two reports come from
    // opening the menu and from choosing the item.
    Choose(root, 150, 105, 1);
    EXPECT_FLOAT_EQ(slider.GetPosition(), 0.5f);
    EXPECT_EQ(form.senders.size(), 2u);
}

TEST_F(SliderMenuTest, WithTheGuiAlphaAtZeroNoMenuOpens) {
    TestRoot root(1280, 1024);
    ReportingParent form(&root, "Form", 0, 0, 1000, 1000);
    Slider slider(&form, "S", 100, 100, 200, 16, true);
    root.AddChild(&form);
    form.AddChild(&slider);
    // A global setting; TearDown of StandardControlTest puts it back to 255 for the next test.
    GuiTheme.guiAlpha = 0;
    root.RightClick(150, 105);
    EXPECT_EQ(ModalCaptureControl.load(), nullptr);
    EXPECT_TRUE(form.senders.empty());
}

TEST_F(SliderTest, TheWheelStepsAVerticalSliderAndStopsAtTheEnds) {
    TestRoot root(1280, 1024);
    RecordingControl form(&root, "Form", 0, 0, 1000, 1000);
    Slider vertical(&form, "V", 100, 100, 16, 200, false);
    Slider horizontal(&form, "H", 400, 100, 200, 16, true);
    root.AddChild(&form);
    form.AddChild(&vertical);
    form.AddChild(&horizontal);
    float value = 25.0f;
    vertical.BindValue(&value, 0.0f, 0.0f, 100.0f);
    // A notch is worth 6.25 of the 100, so the value reaches 0 after four and the fifth must not
    // push it below.
    for (int i = 0; i < 5; ++i)
        root.Wheel(105, 150, 1);
    EXPECT_FLOAT_EQ(vertical.GetPosition(), 0.0f);
    EXPECT_FLOAT_EQ(value, 0.0f);
    root.Wheel(105, 150, -1);
    EXPECT_FLOAT_EQ(value, 6.25f);
    horizontal.SetPosition(0.5f);
    // A horizontal slider ignores the wheel's movement but still consumes the event.
    root.Wheel(150, 405, 1);
    EXPECT_FLOAT_EQ(horizontal.GetPosition(), 0.5f);
    // Swallowed, not passed to the form.
    EXPECT_TRUE(form.Handlers().empty());
    MouseEventArgs event;
    event.x = 150;
    event.y = 405;
    event.wheel = 1;
    // Called directly, because the handled flag can be read only from an event the test owns.
    horizontal.OnMouseWheel(event);
    EXPECT_TRUE(event.handled);
}

TEST_F(SliderTest, ThePositionIsSavedAndRestored) {
    // The name matters here: it becomes the name of the element that holds the saved position.
    Slider slider(nullptr, "Zoom", 0, 0, 200, 16, true);
    float value = 12.5f;
    slider.BindValue(&value, 0.0f, 0.0f, 100.0f);
    TiXmlElement saved("State");
    ASSERT_TRUE(slider.SerializeState(true, 0, &saved));
    ASSERT_NE(saved.FirstChildElement("Zoom"), nullptr);
    EXPECT_STREQ(saved.FirstChildElement("Zoom")->Attribute("Position"), "0.12500");
    EXPECT_FALSE(slider.SerializeState(false, 0, nullptr));

    // Text that is not wholly a finite number is rejected and the position stays at 0.2, so the
    // value becomes 20. Finite numbers beyond the ends are clamped, as 7.5 to 1, and blanks around
    // a number are accepted.
    const struct {
        const char* position;
        float expectedValue;
    } cases[] = {
        {"0.12500", 12.5f}, {"0.5", 50.0f},  {"abc", 20.0f}, {"nan", 20.0f}, {"inf", 20.0f},  {"-inf", 20.0f},
        {"1e30", 100.0f},   {"7.5", 100.0f}, {"-2", 0.0f},   {"", 20.0f},    {"0.5x", 20.0f}, {" 0.25 ", 25.0f},
    };
    for (const auto& c : cases) {
        TiXmlElement state("State");
        TiXmlElement element("Zoom");
        element.SetAttribute("Position", c.position);
        state.InsertEndChild(element);
        slider.SetPosition(0.2f);
        // Reset after SetPosition, so that the 20 expected for rejected text shows that loading
        // itself writes the variable.
        value = -1.0f;
        EXPECT_TRUE(slider.SerializeState(false, 0, &state));
        EXPECT_FLOAT_EQ(value, c.expectedValue) << '"' << c.position << '"';
    }
    // Without the element the position stays and still sets the variable.
    TiXmlElement empty("State");
    slider.SetPosition(0.3f);
    EXPECT_TRUE(slider.SerializeState(false, 0, &empty));
    EXPECT_FLOAT_EQ(value, 30.0f);
}

TEST_F(SliderMenuTest, AnEmptyRangeNeverTouchesTheVariable) {
    TestRoot root(1280, 1024);
    ReportingParent form(&root, "Form", 0, 0, 1000, 1000);
    Slider horizontal(&form, "H", 100, 100, 200, 16, true);
    Slider vertical(&form, "V", 300, 100, 16, 200, false);
    root.AddChild(&form);
    form.AddChild(&horizontal);
    form.AddChild(&vertical);
    float value = 42.0f;
    // Default, minimum and maximum are all 5, so any write through either slider would replace the
    // 42 by another number.
    horizontal.BindValue(&value, 5.0f, 5.0f, 5.0f);
    vertical.BindValue(&value, 5.0f, 5.0f, 5.0f);
    EXPECT_FLOAT_EQ(horizontal.GetPosition(), 0.0f);
    root.Click(250, 105);
    root.Press(150, 105);
    root.MoveHeld(180, 105);
    root.Release(180, 105);
    root.Wheel(105, 350, 1);
    for (int32_t row = 0; row < 3; ++row)
        Choose(root, 150, 105, row);
    root.Update();
    TiXmlDocument document;
    // The element carries the horizontal slider's name and a valid position, so loading finds
    // something to apply and must still leave the variable alone.
    document.Parse("<State><H Position=\"0.5\"/></State>");
    horizontal.SerializeState(false, 0, document.RootElement());
    EXPECT_FLOAT_EQ(value, 42.0f);
    EXPECT_FALSE(std::isnan(horizontal.GetPosition()));
    EXPECT_FALSE(std::isnan(vertical.GetPosition()));
    // The parent is still told wherever it would be.
    EXPECT_GE(form.senders.size(), 8u);
}

TEST_F(SliderTest, MeasuresDependOnTheOrientation) {
    // Along its track a slider takes the 123 it is offered; across it, it keeps its own 16.
    Slider horizontal(nullptr, "H", 0, 0, 200, 16, true);
    Slider vertical(nullptr, "V", 0, 0, 16, 200, false);
    EXPECT_EQ(horizontal.MeasureWidth(123), 123);
    EXPECT_EQ(horizontal.MeasureHeight(123), 16);
    EXPECT_EQ(horizontal.GetFixedHeight(), 16);
    EXPECT_EQ(vertical.MeasureWidth(123), 16);
    EXPECT_EQ(vertical.GetFixedWidth(), 16);
    EXPECT_EQ(vertical.MeasureHeight(123), 123);
}

} // namespace
