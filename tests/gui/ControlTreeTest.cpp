/*
 * Exercises the control tree without drawing: child order and hit tests, mouse dispatch, lifetimes
 * of parents and children, and the mapping from GUI to screen coordinates. Index 0 of a child list
 * is the front, so it is hit first, and a child's position is relative to its parent. Constructors
 * take top, left, width and height in that order, while events carry x, then y. Hover, focus,
 * capture and the screen sizes are globals shared by the tests, so they are reset around each one.
 */
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <limits>
#include <memory>

#include "TestRoot.h"
#include "gui/Control.h"
#include "gui/Font.h"

namespace {

// Child lists do not own, so the tests own their controls; the root is declared first.
class ControlTreeTest : public ::testing::Test {
  protected:
    // Reset on both sides: a test that stops early may leave the global hover or focus pointer
    // aimed at one of its destroyed locals.
    void SetUp() override { ResetGuiState(); }
    void TearDown() override { ResetGuiState(); }

    static MouseEventArgs At(double x, double y, int32_t kind = MouseMoveOrPress) {
        MouseEventArgs e;
        e.x = x;
        e.y = y;
        e.kind = kind;
        return e;
    }
};

class TopMostControl : public Control {
  public:
    using Control::Control;
    bool IsTopMost() override { return true; }
};

// Counts its destructions.
class CountedControl : public Control {
  public:
    // The counter is raised in the destructor, so the int has to outlive the control.
    CountedControl(Control* parent, int* deaths) : Control(parent, "Counted", 0, 0, 10, 10), deaths_(deaths) {}
    ~CountedControl() override { ++*deaths_; }

  private:
    int* deaths_;
};

// The inner control starts at 10 + 5 = 15 in the root and reaches to 35, so (20, 20) hits it
// rather than its parent. When no child contains the point, the control that was asked returns
// itself.
TEST_F(ControlTreeTest, HitTestFindsTheFrontMostContainingControl) {
    Control root(nullptr, "R", 0, 0, 1280, 1024);
    Control a(&root, "A", 10, 10, 100, 100);
    Control b(&root, "B", 50, 50, 100, 100);
    Control inner(&a, "Inner", 5, 5, 20, 20);
    root.AddChild(&a);
    root.AddChild(&b);
    a.AddChild(&inner);

    struct Probe {
        double x, y;
        Control* expected;
    };
    const Probe probes[] = {
        {60, 60, &a},       // both contain it: the first in the list wins
        {20, 20, &inner},   // a child inside its parent, in the parent's coordinates
        {110, 20, &a},      // x = left + width is inside
        {111, 20, &root},   // one past the edge is outside
        {140, 140, &b},     // only b
        {1000, 1000, &root} // nothing but the root
    };
    for (const Probe& p : probes)
        EXPECT_EQ(root.FindControlAt(At(p.x, p.y)), p.expected) << p.x << ", " << p.y;

    // Bringing to the front moves the control to index 0, so the same point in the overlap now
    // finds the other sibling.
    b.BringToFront();
    EXPECT_EQ(root.FindControlAt(At(60, 60)), &b);
    EXPECT_EQ(root.GetChildren(), (std::vector<Control*>{&b, &a}));
    b.SendToBack();
    EXPECT_EQ(root.GetChildren(), (std::vector<Control*>{&a, &b}));
}

// BringToFront puts an ordinary control right behind a top-most sibling instead of at index 0.
// MoveChildToBack can still push the top-most one down, and its own BringToFront takes it to index
// 0 again.
TEST_F(ControlTreeTest, ATopMostSiblingKeepsOthersBehindIt) {
    Control root(nullptr, "R", 0, 0, 1280, 1024);
    TopMostControl list(&root, "OpenList", 0, 0, 50, 50);
    Control a(&root, "A", 0, 0, 50, 50);
    root.AddChild(&list);
    root.AddChild(&a);
    a.BringToFront();
    EXPECT_EQ(root.GetChildren(), (std::vector<Control*>{&list, &a}));
    root.MoveChildToBack(&list);
    list.BringToFront();
    EXPECT_EQ(root.GetChildren(), (std::vector<Control*>{&list, &a}));
}

TEST_F(ControlTreeTest, HiddenAndHandledEventsAreNotHit) {
    Control root(nullptr, "R", 0, 0, 1280, 1024);
    Control hiddenCover(&root, "Cover", 0, 0, 1280, 1024);
    Control a(&root, "A", 10, 10, 100, 100);
    root.AddChild(&hiddenCover);
    root.AddChild(&a);
    hiddenCover.SetAlwaysHit(true);
    hiddenCover.Hide();
    // The always-hit flag makes Contains true outside the rectangle, while hidden and for a
    // handled event. Hiding is checked separately by FindControlAt, which is why the hidden cover
    // does not block the control behind it.
    EXPECT_TRUE(hiddenCover.Contains(At(5000, 5000)));
    EXPECT_EQ(root.FindControlAt(At(20, 20)), &a);
    EXPECT_EQ(root.FindControlAt(At(500, 500)), &root);

    MouseEventArgs handled = At(20, 20);
    handled.handled = true;
    EXPECT_FALSE(a.Contains(handled));
    hiddenCover.Show();
    EXPECT_TRUE(hiddenCover.Contains(handled));
    EXPECT_EQ(root.FindControlAt(At(20, 20)), &hiddenCover);
}

TEST_F(ControlTreeTest, DispatchCallsTheHandlerOfEachKind) {
    struct KindCase {
        int32_t kind;
        bool dragEnd;
        const char* handler;
    };
    const KindCase cases[] = {
        {MouseMoveOrPress, false, "move"},      {MouseLeftClick, false, "left"},
        {MouseRightClick, false, "right"},      {MouseMiddleClick, false, "middle"},
        {MouseLeftClick, true, "leftdrag"},     {MouseRightClick, true, "rightdrag"},
        {MouseMiddleClick, true, "middledrag"}, {MouseLeftDrag, false, "leftdrag"},
        {MouseRightDrag, false, "rightdrag"},   {MouseMiddleDrag, false, "middledrag"},
        {MouseWheel, false, "wheel"},
    };
    for (const KindCase& c : cases) {
        RecordingControl control(nullptr, "C", 0, 0, 100, 100);
        MouseEventArgs e = At(50, 50, c.kind);
        // The end of a drag arrives with a click kind, and dragEnd is what sends it to the drag
        // handler: MouseLeftClick goes to "left" without it and to "leftdrag" with it.
        e.dragEnd = c.dragEnd;
        control.DispatchMouse(e);
        ASSERT_EQ(control.calls.size(), 1u) << c.handler;
        EXPECT_EQ(control.calls[0].handler, c.handler);
        EXPECT_TRUE(e.handled) << c.handler;
    }
}

TEST_F(ControlTreeTest, DispatchIgnoresDisabledHiddenAndOutsideControls) {
    RecordingControl control(nullptr, "C", 0, 0, 100, 100);
    MouseEventArgs outside = At(150, 50, MouseLeftClick);
    control.DispatchMouse(outside);
    control.Disable();
    MouseEventArgs disabled = At(50, 50, MouseLeftClick);
    control.DispatchMouse(disabled);
    control.Enable();
    control.Hide();
    MouseEventArgs hidden = At(50, 50, MouseLeftClick);
    control.DispatchMouse(hidden);
    EXPECT_TRUE(control.calls.empty());
    // A refused event stays unhandled, so another control can still take it.
    EXPECT_FALSE(outside.handled || disabled.handled || hidden.handled);

    // The hover control takes events even outside its rectangle.
    control.Show();
    // Being the hover control lifts the rectangle test, so a drag that leaves the control still
    // reaches it: x = 150 is beyond the width of 100.
    Control::SetHoverControl(&control);
    MouseEventArgs hovered = At(150, 50, MouseLeftDrag);
    control.DispatchMouse(hovered);
    EXPECT_EQ(control.Handlers(), std::vector<std::string>{"leftdrag"});
}

TEST_F(ControlTreeTest, ADisabledControlWithAContextMenuTakesOnlyTheRightClick) {
    // Control never looks into its menu; any non-null pointer marks that it has one.
    static int menuStandIn = 0;
    TestRoot root(1280, 1024);
    RecordingControl control(&root, "C", 10, 10, 100, 100);
    root.AddChild(&control);
    control.SetContextMenu(reinterpret_cast<Menu*>(&menuStandIn));
    control.Disable();
    root.Click(50, 50);
    EXPECT_TRUE(control.Handlers().empty());
    root.RightClick(50, 50);
    // The menu pointer alone lets the right click through to the disabled control. Once it is set
    // back to null, the next right click adds no call.
    ASSERT_EQ(control.Handlers(), std::vector<std::string>{"right"});
    EXPECT_FALSE(control.calls.back().event.handled);

    control.SetContextMenu(nullptr);
    root.RightClick(50, 50);
    EXPECT_EQ(control.Handlers().size(), 1u);
}

// A press and release on one spot is a click. With a held move between them, both the move and the
// release go to the drag handler, and the click handler is not called. Handlers leaves plain moves
// out of its list, while calls keeps them.
TEST_F(ControlTreeTest, AReleaseAfterADragGoesToTheDragHandler) {
    TestRoot root(1280, 1024);
    RecordingControl control(&root, "C", 10, 10, 100, 100);
    root.AddChild(&control);
    root.Click(50, 50);
    EXPECT_EQ(control.Handlers(), std::vector<std::string>{"left"});
    control.calls.clear();
    root.Press(50, 50);
    root.MoveHeld(55, 50);
    root.Release(55, 50);
    EXPECT_EQ(control.Handlers(), (std::vector<std::string>{"leftdrag", "leftdrag"}));
    // The release that ends the drag, before the neutral move that follows every release.
    ASSERT_GE(control.calls.size(), 2u);
    EXPECT_EQ(control.calls[control.calls.size() - 2].event.kind, MouseLeftClick);
    EXPECT_TRUE(control.calls[control.calls.size() - 2].event.dragEnd);
}

// A form-like container that handles the wheel, and a label-like child whose wheel handler
// does nothing.
class WheelForm : public Control {
  public:
    using Control::Control;
    void OnMouseWheel(MouseEventArgs& e) override {
        ++turns;
        e.handled = true;
    }
    int turns = 0;
};

class QuietLabel : public Control {
  public:
    using Control::Control;
    // The empty body is the point: Control's own handler passes the wheel on to the parent, so
    // overriding it stops the turn here even though the event is not marked handled.
    void OnMouseWheel(MouseEventArgs&) override {}
};

// (20, 20) lies on the plain child, whose inherited handler hands the wheel to the form. (120,
// 120) lies on the label, so the form's count stays at 1.
TEST_F(ControlTreeTest, AWheelBubblesToTheFormAndStopsAtALabel) {
    TestRoot root(1280, 1024);
    WheelForm form(&root, "Form", 0, 0, 400, 400);
    Control plain(&form, "Plain", 10, 10, 50, 50);
    QuietLabel label(&form, "Label", 100, 100, 50, 50);
    root.AddChild(&form);
    form.AddChild(&plain);
    form.AddChild(&label);
    root.Wheel(20, 20, -1);
    EXPECT_EQ(form.turns, 1);
    root.Wheel(120, 120, -1);
    EXPECT_EQ(form.turns, 1);
}

// The constructor keeps a negative size as given, while SetWidth and SetHeight raise it to 0. The
// bounds text puts top before left and width before height, so "(10x20, 300x40)" belongs to a
// control with right edge 20 + 300 = 320 and bottom edge 10 + 40 = 50.
TEST_F(ControlTreeTest, SizesNamesAndBounds) {
    Control negative(nullptr, "N", 0, 0, -5, -7);
    EXPECT_EQ(negative.GetWidth(), -5);
    negative.SetWidth(-5);
    negative.SetHeight(-1);
    EXPECT_EQ(negative.GetWidth(), 0);
    EXPECT_EQ(negative.GetHeight(), 0);

    Control r(nullptr, "R", 0, 0, 1000, 1000);
    Control a(&r, "A", 0, 0, 10, 10);
    Control b(&a, "B", 10, 20, 300, 40);
    EXPECT_EQ(b.GetFullName(), "R.A.B");
    EXPECT_EQ(r.GetFullName(), "R");
    EXPECT_EQ(b.GetBoundsText(), "(10x20, 300x40)");
    EXPECT_EQ(b.GetRight(), 320);
    EXPECT_EQ(b.GetBottom(), 50);
    EXPECT_TRUE(b.IsDescendantOf(&r));
    EXPECT_FALSE(r.IsDescendantOf(&b));
}

// The centre uses whole-number halves: x = 20 + 31 / 2 = 35 and y = 10 + 11 / 2 = 15, in the
// parent's coordinates. The kind keeps its default, so a left-click handler cannot rely on it to
// recognise the click. The focus is cleared as well.
TEST_F(ControlTreeTest, PerformClickClicksAtTheCentre) {
    RecordingControl control(nullptr, "C", 10, 20, 31, 11);
    Control::SetFocus(&control);
    control.PerformClick();
    ASSERT_EQ(control.Handlers(), std::vector<std::string>{"left"});
    EXPECT_EQ(control.calls[0].event.x, 35.0);
    EXPECT_EQ(control.calls[0].event.y, 15.0);
    EXPECT_EQ(control.calls[0].event.kind, MouseMoveOrPress);
    EXPECT_EQ(FocusedControl.load(), nullptr);
}

// The children are on the heap because DeleteChildren deletes them. A child's destructor also
// reaches back to its parent, so the count of 3 shows that the changing list neither skips a child
// nor deletes one twice. The grandchild is a local and must not be deleted with them.
TEST_F(ControlTreeTest, DeleteChildrenDeletesEachChildOnce) {
    int deaths = 0;
    Control parent(nullptr, "P", 0, 0, 100, 100);
    auto* first = new CountedControl(&parent, &deaths);
    auto* second = new CountedControl(&parent, &deaths);
    auto* third = new CountedControl(&parent, &deaths);
    parent.AddChild(first);
    parent.AddChild(second);
    parent.AddChild(third);
    Control grandchild(first, "G", 0, 0, 1, 1);
    first->AddChild(&grandchild);
    // The parent itself survives, yet the hover pointer is expected to be null after its children
    // are deleted.
    Control::SetHoverControl(&parent);
    parent.DeleteChildren();
    EXPECT_EQ(deaths, 3);
    EXPECT_TRUE(parent.GetChildren().empty());
    EXPECT_EQ(HoverControl.load(), nullptr);
    // Its owner deletes the grandchild later; it must not reach back to the deleted child.
    EXPECT_EQ(grandchild.GetParent(), nullptr);
}

// The call empties the lists at both levels but deletes nothing. Unlike RemoveChild, it leaves the
// child's parent pointer set.
TEST_F(ControlTreeTest, ClearChildrenKeepsTheChildrenAlive) {
    Control parent(nullptr, "P", 0, 0, 100, 100);
    Control child(&parent, "C", 0, 0, 10, 10);
    Control grandchild(&child, "G", 0, 0, 1, 1);
    parent.AddChild(&child);
    child.AddChild(&grandchild);
    parent.ClearChildren();
    EXPECT_TRUE(parent.GetChildren().empty());
    EXPECT_TRUE(child.GetChildren().empty());
    EXPECT_EQ(child.GetParent(), &parent);
}

TEST_F(ControlTreeTest, AParentDeletedFirstLeavesNoDanglingParentPointers) {
    // The parent is on the heap so that it can die before its child, the reverse of the order that
    // locals give.
    auto* parent = new Control(nullptr, "P", 0, 0, 100, 100);
    auto child = std::make_unique<Control>(parent, "C", 0, 0, 10, 10);
    parent->AddChild(child.get());
    delete parent;
    EXPECT_EQ(child->GetParent(), nullptr);
    child.reset(); // would call RemoveChild on the freed parent without the fix
}

// Adding sets the parent pointer and returns the child. A second AddChild with the same child must
// not list it twice, or one RemoveChild would leave an entry behind.
TEST_F(ControlTreeTest, AddChildAppendsOnceAndRemoveChildDetaches) {
    Control parent(nullptr, "P", 0, 0, 100, 100);
    Control child(nullptr, "C", 0, 0, 10, 10);
    EXPECT_EQ(parent.AddChild(&child), &child);
    parent.AddChild(&child);
    EXPECT_EQ(parent.GetChildren().size(), 1u);
    EXPECT_EQ(child.GetParent(), &parent);
    parent.RemoveChild(&child);
    EXPECT_TRUE(parent.GetChildren().empty());
    EXPECT_EQ(child.GetParent(), nullptr);
}

// x is 250 - 200 - 20 = 30 and y is 130 - 100 - 10 = 20. The button's own left and top of 5 are
// not subtracted, so the result is in its parent's coordinates, where its position is given too.
// The movement dx is a difference and stays as it is.
TEST_F(ControlTreeTest, ToLocalSubtractsEveryAncestorsOrigin) {
    Control root(nullptr, "R", 0, 0, 1000, 1000);
    Control form(&root, "F", 100, 200, 500, 500);
    Control panel(&form, "P", 10, 20, 300, 300);
    Control button(&panel, "B", 5, 5, 50, 20);
    MouseEventArgs e = At(250, 130);
    e.dx = 3;
    const MouseEventArgs local = button.ToLocal(e);
    EXPECT_EQ(local.x, 30.0);
    EXPECT_EQ(local.y, 20.0);
    EXPECT_EQ(local.dx, 3.0);
}

// window and gui are the widths whose quotient is the scale; stereo and eye decide whether the
// right-eye shift applies.
struct ScreenCase {
    const char* name;
    int32_t window;
    int32_t gui;
    int32_t stereo;
    int32_t eye;
};

class ControlScreenTest : public ::testing::TestWithParam<ScreenCase> {
  protected:
    void TearDown() override { ResetGuiState(); }
};

TEST_P(ControlScreenTest, ScreenValuesFollowTheGuiScaleAndTheEye) {
    const ScreenCase& c = GetParam();
    ResetGuiState();
    ViewportSize = PixelSize{c.window, 1000};
    // The GUI height follows the width, 1000 or 2000 against a viewport of 1000, so both
    // directions have the same scale.
    GuiSize = PixelSize{c.gui, c.gui == c.window ? 1000 : 2000};
    StereoMode = c.stereo;
    EyeIndex.store(c.eye);
    Control root(nullptr, "R", 0, 0, c.gui, 1000);
    Control form(&root, "F", 101, 201, 401, 301);
    Control child(&form, "C", 10, 11, 51, 25);
    const float sx = static_cast<float>(c.window) / static_cast<float>(c.gui);
    const int32_t shift = c.stereo == 1 && c.eye == 1 ? c.window : 0;
    // The left edges add up to 201 + 11 = 212, or 106 at half scale. The second eye's picture
    // starts one window width further right, so the shift needs stereo mode 1 and eye 1 together.
    EXPECT_EQ(child.GetScreenLeft(), static_cast<int32_t>(sx * 212.0f) + shift);
    EXPECT_EQ(child.GetScreenWidth(), static_cast<int32_t>(sx * 51.0f));
    // Screen y counts up from the bottom of the viewport: the tops add up to 101 + 10 = 111,
    // giving 1000 - 111 = 889 at full scale. That is why the bottom is the top minus the height.
    EXPECT_EQ(child.GetScreenTop(), 1000 - static_cast<int32_t>(sx * 111.0f));
    EXPECT_EQ(child.GetScreenHeight(), static_cast<int32_t>(sx * 25.0f));
    EXPECT_EQ(child.GetScreenBottom(), child.GetScreenTop() - child.GetScreenHeight());
    EXPECT_EQ(child.GetScreenRight(), child.GetScreenLeft() + child.GetScreenWidth());
    if (c.gui == c.window) {
        EXPECT_EQ(child.GetScreenLeft() - shift, 212);
        EXPECT_EQ(child.GetScreenWidth(), 51);
    } else {
        EXPECT_EQ(child.GetScreenLeft() - shift, 106);
        // Scaled values are cut, not rounded: 51 * 0.5 = 25.5 gives 25, and the height 25 * 0.5 =
        // 12.5 gives 12.
        EXPECT_EQ(child.GetScreenWidth(), 25);
        EXPECT_EQ(child.GetScreenHeight(), 12);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, ControlScreenTest,
                         ::testing::Values(ScreenCase{"Percent100", 1280, 1280, 0, 0},
                                           ScreenCase{"Percent200", 1280, 2560, 0, 0},
                                           ScreenCase{"RightEye", 1280, 1280, 1, 1},
                                           ScreenCase{"LeftEye", 1280, 1280, 1, 0}),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) { return info.param.name; });

// Taking each zero as 1 makes the scale 1 / 1, so left and width stay 9 and 11. The top is still
// measured from the viewport's real height: 0 - 7 = -7. The test has no fixture and resets the
// globals itself.
TEST(ControlScreen, AZeroSizeCountsAsOne) {
    ResetGuiState();
    ViewportSize = PixelSize{0, 0};
    GuiSize = PixelSize{0, 0};
    Control control(nullptr, "C", 7, 9, 11, 13);
    EXPECT_EQ(control.GetScreenLeft(), 9);
    EXPECT_EQ(control.GetScreenWidth(), 11);
    EXPECT_EQ(control.GetScreenTop(), -7);
    ResetGuiState();
}

// A group "as large as can be" spans the int32 range; scaled, it stays at its end.
TEST(ControlScreen, TheLargestSizesSaturateInsteadOfWrapping) {
    ResetGuiState();
    ViewportSize = PixelSize{1280, 1024};
    GuiSize = PixelSize{1280, 1024};
    // As a float this rounds up to 2147483648, one more than an int32 can hold, so even at scale 1
    // the value has to be limited before it is converted back.
    const int32_t most = std::numeric_limits<int32_t>::max();
    Control control(nullptr, "Group", 0, 0, most, most);
    EXPECT_EQ(control.GetScreenWidth(), most);
    EXPECT_EQ(control.GetScreenHeight(), most);
    GuiSize = PixelSize{640, 512};  // twice the scale: past the range, still its end
    EXPECT_EQ(control.GetScreenWidth(), most);
    Control behind(nullptr, "Behind", 0, std::numeric_limits<int32_t>::min(), 1, 1);
    EXPECT_EQ(behind.GetScreenLeft(), std::numeric_limits<int32_t>::min());
    ResetGuiState();
}

// A plain control accepts an empty element on restore and reports success; false is returned here
// for the null node alone.
TEST(ControlState, SerializeStateNeedsANodeAndTextIsCopied) {
    Control control(nullptr, "C", 0, 0, 1, 1);
    EXPECT_FALSE(control.SerializeState(true, 0, nullptr));
    TiXmlElement node("State");
    EXPECT_TRUE(control.SerializeState(false, 0, &node));
    control.SetText("Hello");
    EXPECT_EQ(control.GetText(), "Hello");
}

} // namespace
