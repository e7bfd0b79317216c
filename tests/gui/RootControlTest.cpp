/*
 * Drives a root control with simulated mouse input and checks where each event ends up: the
 * control under the pointer, the one that holds a drag, the modal capture control or the root's
 * fallback. Recording controls keep the handlers called and their events, which the tests compare
 * with the hover, capture and current-event globals. Those globals outlive a test, so the fixture
 * resets them on both sides. Other tests cover the conversion from window to GUI units, the update
 * order and the clearing of pointers to a deleted control.
 */
#include <gtest/gtest.h>

#include "TestRoot.h"
#include "gui/ControlLifetime.h"

namespace {

class RootControlTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetGuiState(); }
    void TearDown() override { ResetGuiState(); }
};

// Captures every event while it is the modal capture control, as an open menu does.
class CaptureControl : public RecordingControl {
  public:
    using RecordingControl::RecordingControl;
    // Recording without calling the base keeps the event here, so no handler of this control or
    // its children runs.
    void DispatchMouse(MouseEventArgs& e) override { dispatched.push_back(e); }
    std::vector<MouseEventArgs> dispatched;
};

TEST_F(RootControlTest, ADragThatLeavesItsControlStaysWithIt) {
    TestRoot root(1280, 1024);
    RecordingControl source(&root, "Source", 10, 10, 50, 50);
    // Position arguments are top, then left: this control spans x 100 to 150 and y 10 to 60. The
    // drag thus passes over nothing at x 80 and over this control at x 120.
    RecordingControl other(&root, "Other", 10, 100, 50, 50);
    root.AddChild(&source);
    root.AddChild(&other);
    root.Press(20, 20);
    root.MoveHeld(80, 20);
    root.MoveHeld(120, 20);
    EXPECT_EQ(source.Handlers(), (std::vector<std::string>{"leftdrag", "leftdrag"}));
    // In the source's parent coordinates (the root's), though outside the source.
    EXPECT_EQ(source.calls.back().event.x, 120.0);
    EXPECT_TRUE(other.calls.empty());
    EXPECT_EQ(HoverControl.load(), &source);
    // The release is hit-tested again: it ends the drag where it happens.
    root.Release(120, 20);
    EXPECT_EQ(other.Handlers(), std::vector<std::string>{"leftdrag"});
    // Losing the hover to the other control reaches the source as a plain move.
    EXPECT_EQ(source.calls.back().handler, "move");
}

TEST_F(RootControlTest, AClickOnNothingReachesTheFallbackUnconverted) {
    ResetGuiState(640, 480);
    // The GUI is twice the canvas in both directions, so the click at 300, 200 is 600, 400 in GUI
    // units. The fallback must still see the window's own numbers.
    GuiSize = PixelSize{1280, 960};
    TestRoot root(1280, 960);
    RecordingControl control(&root, "C", 0, 0, 20, 20);
    root.AddChild(&control);
    root.Click(300, 200);
    ASSERT_EQ(root.fallback.dispatched.size(), 3u);
    EXPECT_EQ(root.fallback.dispatched[1].kind, MouseLeftClick);
    EXPECT_EQ(root.fallback.dispatched[1].x, 300.0);
    EXPECT_EQ(root.fallback.dispatched[1].y, 200.0);
    // The root's own record is in GUI units.
    EXPECT_EQ(CurrentMouseEvent.x, 600.0);
    EXPECT_TRUE(control.Handlers().empty());
}

TEST_F(RootControlTest, TheModalCaptureControlGetsEverythingAndIsHovered) {
    TestRoot root(1280, 1024);
    RecordingControl control(&root, "C", 0, 0, 100, 100);
    CaptureControl menu(&root, "Menu", 500, 500, 50, 50);
    root.AddChild(&control);
    root.AddChild(&menu);
    SetModalCaptureControl(&menu);
    root.Click(10, 10);
    root.Wheel(10, 10, 1);
    EXPECT_TRUE(control.Handlers(true).empty());
    // Three events from the click, the same number the fallback gets in the test above, and two
    // from the wheel call.
    ASSERT_EQ(menu.dispatched.size(), 5u);
    // In window GUI coordinates, not the menu's parent's.
    EXPECT_EQ(menu.dispatched[1].x, 10.0);
    // The pointer at 10, 10 is over the other control and far from the menu, so only the capture
    // can explain this hover.
    EXPECT_EQ(HoverControl.load(), &menu);
    EXPECT_TRUE(root.fallback.dispatched.empty());
    // The global is cleared while the menu, a local of this test, still exists.
    SetModalCaptureControl(nullptr);
}

TEST_F(RootControlTest, TheOldHoverControlIsToldThePointerLeft) {
    TestRoot root(1280, 1024);
    RecordingControl a(&root, "A", 0, 0, 100, 100);
    RecordingControl b(&root, "B", 0, 200, 100, 100);
    root.AddChild(&a);
    root.AddChild(&b);
    root.Move(10, 10);
    EXPECT_EQ(HoverControl.load(), &a);
    // Forget the moves from entering, so that what is recorded next is only the notice of leaving.
    a.calls.clear();
    root.Move(210, 10);
    ASSERT_EQ(a.Handlers(true), std::vector<std::string>{"move"});
    // The notice carries the new pointer position, which lies outside this control's width of 100.
    EXPECT_EQ(a.calls[0].event.x, 210.0);
    EXPECT_EQ(HoverControl.load(), &b);
    // Leaving to nothing hovered but the root; from no hover control, the fallback is told.
    Control::SetHoverControl(nullptr);
    root.fallback.calls.clear();
    root.Move(600, 600);
    EXPECT_EQ(root.fallback.Handlers(true), std::vector<std::string>{"move"});
}

TEST_F(RootControlTest, EventsAreConvertedToGuiUnitsWithTheHorizontalRatioForBothDeltas) {
    ResetGuiState(1000, 500);
    // The horizontal ratio is 2 and the vertical 1, so a mix-up shows: x 130 becomes 260 and y 120
    // stays, while the deltas 30 and 20 both double.
    GuiSize = PixelSize{2000, 500};
    TestRoot root(2000, 500);
    RecordingControl control(&root, "C", 0, 0, 2000, 500);
    root.AddChild(&control);
    root.Move(100, 100);
    root.Move(130, 120);
    ASSERT_FALSE(control.calls.empty());
    const MouseEventArgs& e = control.calls.back().event;
    EXPECT_EQ(e.x, 260.0);
    EXPECT_EQ(e.y, 120.0);
    EXPECT_EQ(e.dx, 60.0);
    EXPECT_EQ(e.dy, 40.0); // the vertical delta uses the horizontal ratio, as the views expect
    EXPECT_EQ(PreviousMouseEvent.x, 200.0);
}

TEST_F(RootControlTest, AZeroSizedCanvasConvertsAsOne) {
    ResetGuiState(0, 0);
    // Zero over zero gives no usable ratio, so the coordinates must come through unchanged.
    GuiSize = PixelSize{0, 0};
    MouseEventArgs e;
    e.x = 7;
    e.y = 9;
    const MouseEventArgs converted = RootControl::ToGuiUnits(e);
    EXPECT_EQ(converted.x, 7.0);
    EXPECT_EQ(converted.y, 9.0);
}

TEST_F(RootControlTest, DragStartMouseEventIsTheDragsFirstEvent) {
    TestRoot root(1280, 1024);
    RecordingControl control(&root, "C", 0, 0, 500, 500);
    root.AddChild(&control);
    root.Press(10, 10);
    root.MoveHeld(15, 12);
    root.MoveHeld(40, 30);
    EXPECT_TRUE(DragStartMouseEvent.dragStart);
    // The start is the first held move, not the press at 10, 10, and the later move to 40, 30 must
    // leave it alone.
    EXPECT_EQ(DragStartMouseEvent.x, 15.0);
    EXPECT_EQ(DragStartMouseEvent.y, 12.0);
    EXPECT_EQ(CurrentMouseEvent.x, 40.0);
    root.Release(40, 30);
}

TEST_F(RootControlTest, TheMouseInputTargetsTheRootUntilItGoes) {
    auto root = std::make_unique<TestRoot>(100, 100);
    MouseInput& input = root->GetMouseInput();
    EXPECT_EQ(input.GetTarget(), root.get());
}

TEST_F(RootControlTest, UpdateRunsEveryVisibleControlFromTheBack) {
    class Updating : public Control {
      public:
        Updating(Control* parent, const char* name, std::vector<std::string>* order)
            : Control(parent, name, 0, 0, 1, 1), order_(order) {}
        void OnUpdate() override { order_->push_back(GetName()); }

      private:
        std::vector<std::string>* order_;
    };
    std::vector<std::string> order;
    TestRoot root(100, 100);
    Updating a(&root, "A", &order);
    Updating b(&root, "B", &order);
    Updating c(&root, "C", &order);
    Updating inner(&a, "Inner", &order);
    root.AddChild(&a);
    root.AddChild(&b);
    root.AddChild(&c);
    a.AddChild(&inner);
    b.Hide();
    root.Update();
    // The last child added runs first, and a parent runs before its own children. The hidden B is
    // skipped.
    EXPECT_EQ(order, (std::vector<std::string>{"C", "A", "Inner"}));
}

TEST_F(RootControlTest, DeletingTheHoverAndCaptureControlsClearsThem) {
    TestRoot root(1280, 1024);
    // Allocated with new because DestroyControl deletes it.
    auto* control = new RecordingControl(&root, "C", 0, 0, 100, 100);
    root.AddChild(control);
    root.Move(10, 10);
    SetModalCaptureControl(control);
    EXPECT_EQ(HoverControl.load(), control);
    DestroyControl(control);
    EXPECT_EQ(HoverControl.load(), nullptr);
    EXPECT_EQ(ModalCaptureControl.load(), nullptr);
    EXPECT_TRUE(root.GetChildren().empty());
    // This point lay inside the deleted control; now the hit test finds only the root.
    root.Move(20, 20);
    EXPECT_EQ(HoverControl.load(), &root);
}

} // namespace
