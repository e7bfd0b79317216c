// Form without GL: geometry, zones, content growth, visibility toggling, pointer shapes and
// drags through real mouse records, and saved state.
#include "gui/Form.h"

#include <tinyxml.h>

#include <memory>
#include <thread>

#include "FormControls.h"
#include "StandardControls.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "platform/Cursors.h"

namespace {

class FormTest : public StandardControlTest {};

// Only the coordinates are set and the other fields keep their defaults, which is enough for
// calling a form's handlers directly without going through the root.
MouseEventArgs At(double x, double y) {
    MouseEventArgs event;
    event.x = x;
    event.y = y;
    return event;
}

// Widths go up to the next multiple of four, so 101 and 102 both give 104 while 100 stays.
// RoundFormWidth hands a negative width back as it is, and the form itself turns -5 into 0.
TEST_F(FormTest, TheWidthRoundsUpToFourAndTheCloseBoxFollowsArrange) {
    const struct {
        int32_t given;
        int32_t rounded;
        int32_t width;
    } cases[] = {{101, 104, 104}, {100, 100, 100}, {102, 104, 104}, {-5, -5, 0}, {0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(RoundFormWidth(c.given), c.rounded);
        Form form(nullptr, "F", 0, 0, c.given, 50, false);
        EXPECT_EQ(form.GetWidth(), c.width);
        // A new form starts hidden, which is why tests that need pointer input or a visible form
        // call Show first.
        EXPECT_TRUE(form.IsHidden());
    }
    Form form(nullptr, "F", 0, 0, 101, 50, true);
    PictureButton* close = form.GetCloseBox();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->GetName(), "CloseBox");
    EXPECT_EQ(close->GetToolTip(), "Close the report window.");
    EXPECT_EQ(close->GetLeft(), 61);
    // Arrange places the close box one margin in from the right edge of the rounded width: its
    // right side ends at 104 - 10 = 94. Before this call it stands at 61.
    form.Arrange(10, 10);
    EXPECT_EQ(close->GetLeft(), 104 - 10 - close->GetWidth());
    EXPECT_EQ(form.GetChildren(), std::vector<Control*>{close});
}

TEST_F(FormTest, ContentGrowsTheFormUpToTheScreenLessTwentyFour) {
    ResetGuiState(400, 300);
    Form form(nullptr, "F", 0, 0, 100, 50, false);
    // With a margin of 10 on both sides the content needs 357 + 20 = 377 units, one more than the
    // cap of 400 - 24 = 376. The height of 500 is far above its own cap of 276.
    auto* content = new FixedControl(nullptr, "Big", 0, 0, 400 - 24 - 20 + 1, 500);
    form.SetContent(content);
    EXPECT_EQ(form.GetWidth(), 400 - 24);
    EXPECT_EQ(form.GetHeight(), 300 - 24);
    // A cap that shrinks: the form never stays wider than the screen allows.
    form.SetWidth(1000);
    // Arrange applies the cap again, so a width set by hand from outside is pulled back to 376.
    form.Arrange(10, 10);
    EXPECT_EQ(form.GetWidth(), 400 - 24);
}

TEST_F(FormTest, MarginsLargerThanTheFormGiveNoNegativeSizes) {
    Form form(nullptr, "F", 0, 0, 0, 0, true);
    form.SetContent(new FixedControl(nullptr, "Small", 0, 0, 4, 4));
    // Each margin is far larger than the empty form, so subtracting two of them from its size
    // would go below zero. The form grows instead: 4 + 2 * 400 = 804 wide, and 4 + 800 + 24 for
    // the title band = 828 high.
    form.Arrange(400, 400);
    EXPECT_GE(form.GetContentLayout()->GetWidth(), 0);
    EXPECT_GE(form.GetContentLayout()->GetHeight(), 0);
    EXPECT_EQ(form.GetWidth(), 804);
    EXPECT_EQ(form.GetHeight(), 828);
    EXPECT_GE(form.GetCloseBox()->GetLeft(), 0);
}

TEST_F(FormTest, SetContentSizesToTheControlThenToTheLayoutsNeeds) {
    Form form(nullptr, "F", 30, 40, 50, 50, false);
    auto* first = new FixedControl(nullptr, "First", 0, 0, 100, 50);
    form.SetContent(first);
    // 100 + 2 * 10 = 120, already a multiple of four, so no rounding shows here.
    EXPECT_EQ(form.GetWidth(), 120);
    // 50 + 2 margins + the title band.
    EXPECT_EQ(form.GetHeight(), 94);
    // The content's parent is the form itself and not the layout, so its position counts from the
    // form's corner: top 24 + 10 = 34, left 10.
    EXPECT_EQ(first->GetParent(), &form);
    EXPECT_EQ(first->GetTop(), 34);
    EXPECT_EQ(first->GetLeft(), 10);
    // A second content replaces (and deletes) the first.
    CountedRow::destroyed = 0;
    // The form takes ownership of its content and deletes it on replacement, so content must come
    // from new and the caller must not use the old pointer afterwards.
    auto* counted = new CountedRow("Counted", 10, 10);
    form.SetContent(counted);
    form.SetContent(new Control(nullptr, "Third", 0, 0, 10, 10));
    EXPECT_EQ(CountedRow::destroyed, 1);
    ASSERT_EQ(form.GetContentLayout()->GetItems().size(), 1u);
    // The form was built without a close box, so the content is its one child.
    EXPECT_EQ(form.GetChildren().size(), 1u);
}

TEST_F(FormTest, TheTitleBandLiesStrictlyInsideItsTwentyFourUnits) {
    Form form(nullptr, "F", 100, 50, 200, 100, false);
    const struct {
        double dy;
        bool inside;
    } cases[] = {{0, false}, {1, true}, {23, true}, {24, false}, {-1, false}};
    // The form's top is 100 and both ends of the band are excluded: y = 101 to 123 is inside,
    // while 100 and 124 are not. The x of 60 lies ten units inside the left edge.
    for (const auto& c : cases)
        EXPECT_EQ(form.IsInTitleBar(At(60, 100 + c.dy)), c.inside) << c.dy;
}

TEST_F(FormTest, ToggleVisibleBringsALostFormBackWhetherShownOrHidden) {
    ResetGuiState(800, 600);
    const struct {
        const char* name;
        int32_t top, left;
        bool hidden;
        int32_t expectedTop, expectedLeft;
    } cases[] = {
        {"low, shown", 600 - 5, 100, true, 0, 100},
        {"low, hidden", 600 - 5, 100, false, 0, 100},
        {"above", -1, 100, true, 0, 100},
        {"centre left of the screen", 100, -60, true, 100, 0},
        {"centre right of the screen", 100, 760, false, 100, 0},
        {"on screen", 100, -40, true, 100, -40},
    };
    // Top and left are corrected separately, each to 0. Sideways the centre decides for a width of
    // 100: left -60 puts it at -10 and left 760 at 810, both off the 800 wide screen, while left
    // -40 puts it at 10 and stays as it is.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Form form(nullptr, "F", c.top, c.left, 100, 50, false);
        if (!c.hidden)
            form.Show();
        form.ToggleVisible();
        // Visibility flips in every case, so a lost form is moved back even when the call hides
        // it.
        EXPECT_EQ(form.IsHidden(), !c.hidden);
        EXPECT_EQ(form.GetTop(), c.expectedTop);
        EXPECT_EQ(form.GetLeft(), c.expectedLeft);
    }
}

// The main thread calls into every attached child, so a form built on a worker must not be
// attached before its derived constructors ran: it joins its parent when first shown.
TEST_F(FormTest, AFormBuiltOnAWorkerJoinsItsParentWhenFirstShown) {
    TestRoot root(1280, 1024);
    const struct {
        const char* name;
        void (*show)(Form&);
    } cases[] = {
        {"Show", [](Form& form) { form.Show(); }},
        {"ToggleVisible", [](Form& form) { form.ToggleVisible(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Form> form;
        // The join on the temporary thread ends the construction before the main thread reads the
        // pointer.
        std::thread([&] { form = std::make_unique<Form>(&root, "F", 10, 10, 100, 50, false); }).join();
        // The form knows its parent from the start, but the parent does not list it until it is
        // shown. Code that walks the children cannot reach it in between.
        EXPECT_EQ(form->GetParent(), &root);
        EXPECT_TRUE(root.GetChildren().empty());
        c.show(*form);
        EXPECT_FALSE(form->IsHidden());
        EXPECT_EQ(root.GetChildren(), std::vector<Control*>{form.get()});
        // A second Show must not add the form to the root again.
        form->Show();
        EXPECT_EQ(root.GetChildren().size(), 1u);
        // Destroying the form takes it out of the root's children, so no dangling pointer stays
        // there.
        form.reset();
        EXPECT_TRUE(root.GetChildren().empty());
    }
    // Built on the main thread it is attached at once, hidden.
    Form mainForm(&root, "F", 10, 10, 100, 50, false);
    EXPECT_EQ(root.GetChildren(), std::vector<Control*>{&mainForm});
    EXPECT_TRUE(mainForm.IsHidden());
}

TEST_F(FormTest, AChildStickingOutGetsClicksAndAClickRaisesTheForm) {
    TestRoot root(1280, 1024);
    Form back(&root, "Back", 100, 100, 200, 100, false);
    Form front(&root, "Front", 400, 400, 200, 100, false);
    back.Show();
    front.Show();
    // Positions are relative to the form at (100, 100): the control covers x 50 to 90 and y 110 to
    // 130, wholly left of the form. The click at (60, 115) reaches it only if hit testing does not
    // stop at the form's bounds.
    RecordingControl sticking(&back, "Out", 10, -50, 40, 20);
    back.AddChild(&sticking);
    root.Click(60, 115);
    EXPECT_EQ(sticking.Handlers(), std::vector<std::string>{"left"});

    // Puts the other form on top first, so that the click on the body of back has something to
    // raise. The first entry of the root's children is the topmost one.
    front.BringToFront();
    Control::SetFocus(&sticking);
    root.Click(200, 150);
    EXPECT_EQ(FocusedControl.load(), nullptr);
    EXPECT_EQ(root.GetChildren().front(), &back);
    back.RemoveChild(&sticking);
}

class FormPointerTest : public FormTest {
  protected:
    void SetUp() override {
        FormTest::SetUp();
        // The form must be visible to take pointer input. The third flag of SetResizable is the
        // top edge, which stays off here, while the other three edges can be dragged.
        form_.Show();
        form_.SetResizable(true, true, false, true);
    }
    void TearDown() override {
        // Members are destroyed only after TearDown, so the form is taken out of the root while
        // both still exist and before the base fixture cleans up.
        root_.RemoveChild(&form_);
        FormTest::TearDown();
    }
    // The cursor a move to (x, y) sets, coming from the body where no zone is.
    int32_t CursorAt(int32_t x, int32_t y) {
        // The stop in the body also resets the previous event. If that one still lay in the title
        // band, the title cursor would show at the new place too.
        root_.Move(200, 170);
        root_.Move(x, y);
        return GetMouseCursorIndex();
    }

    TestRoot root_{1280, 1024};
    // Covers x 100 to 300 and y 100 to 250, from which the pointer positions below are derived. It
    // is declared after root_ because it takes its address, and so it is destroyed first.
    Form form_{&root_, "F", 100, 100, 200, 150, false};
};

TEST_F(FormPointerTest, ThePointerShowsTheZone) {
    const struct {
        const char* zone;
        int32_t x, y, cursor;
    } cases[] = {
        {"title", 150, 110, 9},           {"left", 103, 150, 7},
        {"left and bottom", 103, 245, 6}, {"right and bottom", 297, 245, 5},
        {"bottom", 200, 245, 8},          {"elsewhere", 200, 170, 0},
        {"right", 297, 170, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CursorAt(c.x, c.y), c.cursor) << c.zone;

    // Starts from another cursor, so that the 0 below shows the form resetting it for an event
    // that was already handled.
    SetMouseCursor(9);
    MouseEventArgs handled = At(200, 170);
    handled.handled = true;
    form_.OnMouseMove(handled);
    EXPECT_EQ(GetMouseCursorIndex(), 0);

    // Only the previous event was in the title band.
    PreviousMouseEvent = At(150, 110);
    // The event itself is in the body, yet the form treats it as a title move and marks it handled
    // because the event before it was in the band.
    MouseEventArgs body = At(200, 170);
    form_.OnMouseMove(body);
    EXPECT_EQ(GetMouseCursorIndex(), 9);
    EXPECT_TRUE(body.handled);
}

TEST_F(FormPointerTest, TitleDragsStopAtTheScreenLimits) {
    // In the title band (the right edge zone too: the title comes first).
    root_.Press(297, 120);
    root_.MoveHeld(297, 0);
    // The pointer went up by 120, which would put the top at -20. The limit is half the title
    // band, -12, so a part to grab stays on the screen.
    EXPECT_EQ(form_.GetTop(), -12);
    EXPECT_EQ(form_.GetDragMode(), Form::DragMove);
    // An unchanged width shows that the press counted as a title drag and not as a drag of the
    // right edge.
    EXPECT_EQ(form_.GetWidth(), 200);
    root_.MoveHeld(0, 0);
    // Horizontal-margin units of the form stay on the screen.
    EXPECT_EQ(form_.GetLeft(), 10 - 200);
    root_.MoveHeld(0, 1100);
    EXPECT_EQ(form_.GetTop(), 1024 - 12);
    // The right limit is the screen less the vertical margin.
    root_.MoveHeld(2000, 1100);
    EXPECT_EQ(form_.GetLeft(), 1280 - 10);
    root_.Release(2000, 1100);
}

TEST_F(FormPointerTest, AnEdgeDragContinuesUntilThePlainMoveAfterIt) {
    root_.Press(297, 170);
    root_.MoveHeld(317, 170);
    EXPECT_EQ(form_.GetWidth(), 220);
    EXPECT_EQ(form_.GetDragMode(), Form::DragRight);
    // Far outside the edge zone (and the form): still resizing.
    root_.MoveHeld(397, 200);
    // The pointer is 100 units right of the press, so the width is 200 + 100. It also went down by
    // 30, but the height stays because the press took the right edge alone.
    EXPECT_EQ(form_.GetWidth(), 300);
    EXPECT_EQ(form_.GetHeight(), 150);
    // Every release is followed by a plain move, which ends the drag.
    root_.Release(397, 200);
    EXPECT_EQ(form_.GetDragMode(), 0);
}

TEST_F(FormPointerTest, ADragAtTheCornersResizesBothEdges) {
    root_.Press(297, 245);
    root_.MoveHeld(307, 255);
    EXPECT_EQ(form_.GetWidth(), 210);
    EXPECT_EQ(form_.GetHeight(), 160);
    // The drag mode is a set of flags, and a corner holds one for each of its two edges.
    EXPECT_EQ(form_.GetDragMode(), Form::DragRight | Form::DragBottom);
    root_.Release(307, 255);
    root_.Move(200, 170);
    // After the first drag the form reaches to x 310 and y 260, so this point is now in the bottom
    // left corner.
    root_.Press(103, 255);
    root_.MoveHeld(93, 260);
    // A left drag moves the left edge by -10 and widens the form by 10, so the right edge stays at
    // 310.
    EXPECT_EQ(form_.GetLeft(), 90);
    EXPECT_EQ(form_.GetWidth(), 220);
    EXPECT_EQ(form_.GetHeight(), 165);
    root_.Release(93, 260);
}

TEST_F(FormPointerTest, TheTopEdgeMovesAMovableFormAndResizesAFixedOne) {
    // Now the top is the only resizable edge. The press at y 103 is in the top edge zone and in
    // the title band alike, and being movable decides for the title.
    form_.SetResizable(false, false, true, false);
    root_.Press(150, 103);
    root_.MoveHeld(150, 93);
    EXPECT_EQ(form_.GetTop(), 90);
    EXPECT_EQ(form_.GetHeight(), 150);
    EXPECT_EQ(form_.GetDragMode(), Form::DragMove);
    root_.Release(150, 93);
    root_.Move(200, 170);

    form_.SetMovable(false, false);
    EXPECT_EQ(CursorAt(150, 93), 8);
    root_.Press(150, 93);
    root_.MoveHeld(150, 83);
    // The top goes up by 10 and the height grows by 10, so the bottom edge stays at 240.
    EXPECT_EQ(form_.GetTop(), 80);
    EXPECT_EQ(form_.GetHeight(), 160);
    EXPECT_EQ(form_.GetDragMode(), Form::DragTop);
    // Continued wherever the pointer goes.
    root_.MoveHeld(150, 300);
    // The grip is three units below the top edge, so the top follows to 297. That is past the
    // bottom edge at 240, and the height stops at 0 instead of becoming -57.
    EXPECT_EQ(form_.GetTop(), 297);
    EXPECT_EQ(form_.GetHeight(), 0);
    root_.Release(150, 300);
}

// --- Saved state ---

std::vector<std::string> AttributeNames(const TiXmlElement& element) {
    std::vector<std::string> names;
    // Follows the element's own attribute list, so the names come out in document order and a
    // comparison pins that order as well.
    for (const TiXmlAttribute* a = element.FirstAttribute(); a; a = a->Next())
        names.push_back(a->Name());
    return names;
}

// Counts the calls, to show that a form does not pass the loading of its state on to its children.
class StateRecorder : public Control {
  public:
    using Control::Control;
    bool SerializeState(bool, int32_t, TiXmlNode*) override {
        ++calls;
        return true;
    }
    int calls = 0;
};

TEST_F(FormTest, StateIsSavedAsTheBaseElementAndRestored) {
    Form form(nullptr, "Tool", 12, 34, 100, 50, false);
    // These characters must be escaped in XML, so the title tests the way through text below.
    form.SetText("Title <&>");
    form.SetModal(true);
    TiXmlElement settings("Settings");
    // True saves and false loads. Given a foreign element, the form adds a child with its own name
    // and puts the base element inside it.
    ASSERT_TRUE(form.SerializeState(true, 0, &settings));
    const TiXmlElement* own = settings.FirstChildElement("Tool");
    ASSERT_NE(own, nullptr);
    const TiXmlElement* base = own->FirstChildElement("ToolBase");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(AttributeNames(*base), (std::vector<std::string>{"Hidden", "Modal", "Top", "Left", "Text"}));

    // Into its own element: the base element directly, after what is there.
    TiXmlElement ownElement("Tool");
    // LinkEndChild takes ownership of the new element, so nothing here deletes it.
    ownElement.LinkEndChild(new TiXmlElement("Other"));
    ASSERT_TRUE(form.SerializeState(true, 0, &ownElement));
    ASSERT_NE(ownElement.FirstChildElement(), nullptr);
    EXPECT_EQ(ownElement.FirstChildElement()->ValueStr(), "Other");
    ASSERT_NE(ownElement.FirstChildElement()->NextSiblingElement(), nullptr);
    EXPECT_EQ(ownElement.FirstChildElement()->NextSiblingElement()->ValueStr(), "ToolBase");

    // Through text, as the settings file holds it.
    TiXmlPrinter printer;
    settings.Accept(&printer);
    TiXmlDocument document;
    document.Parse(printer.CStr());
    ASSERT_FALSE(document.Error());
    StateRecorder child(nullptr, "Child", 0, 0, 1, 1);
    Form restored(nullptr, "Tool", 0, 0, 100, 50, false);
    restored.AddChild(&child);
    // The saved form was hidden, so this one is shown first to make the loaded value visible as a
    // change.
    restored.Show();
    ASSERT_TRUE(restored.SerializeState(false, 0, document.RootElement()));
    EXPECT_TRUE(restored.IsHidden());
    EXPECT_TRUE(restored.IsModal());
    EXPECT_EQ(restored.GetTop(), 12);
    EXPECT_EQ(restored.GetLeft(), 34);
    EXPECT_EQ(restored.GetText(), "Title <&>");
    EXPECT_EQ(child.calls, 0);
    // The child is a local that outlives the form, so it is taken out before the form's destructor
    // runs.
    restored.RemoveChild(&child);
}

TEST_F(FormTest, LoadingKeepsWhatDoesNotParseAndReportsAMissingElement) {
    Form form(nullptr, "Tool", 12, 34, 100, 50, false);
    form.SetText("Old");
    // A null node is reported as false both for loading and for saving.
    EXPECT_FALSE(form.SerializeState(false, 0, nullptr));
    EXPECT_FALSE(form.SerializeState(true, 0, nullptr));

    TiXmlElement empty("Settings");
    EXPECT_FALSE(form.SerializeState(false, 0, &empty));
    TiXmlElement noBase("Tool");
    // An element with the form's name is enough for success. Without the base element inside it
    // nothing changes, not even the title.
    EXPECT_TRUE(form.SerializeState(false, 0, &noBase));
    EXPECT_EQ(form.GetText(), "Old");
    EXPECT_EQ(form.GetTop(), 12);

    TiXmlElement garbage("Tool");
    auto* base = new TiXmlElement("ToolBase");
    // None of the first three values parses, so the form keeps being shown, not modal and at top
    // 12. Each attribute is read on its own, and the good "Left" still takes effect.
    base->SetAttribute("Hidden", "yes");
    base->SetAttribute("Modal", "");
    base->SetAttribute("Top", "x");
    base->SetAttribute("Left", "-7");
    garbage.LinkEndChild(base);
    form.Show();
    EXPECT_TRUE(form.SerializeState(false, 0, &garbage));
    EXPECT_FALSE(form.IsHidden());
    EXPECT_FALSE(form.IsModal());
    EXPECT_EQ(form.GetTop(), 12);
    EXPECT_EQ(form.GetLeft(), -7);
    // A missing "Text" empties the title.
    EXPECT_EQ(form.GetText(), "");
}

} // namespace
