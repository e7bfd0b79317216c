// MinimalForm and PopupForm without GL, on a fake clock: auto-hide timing, slide steps, the
// tab's zone, floating and docking again, and the pop-up's outside clicks.
#include "gui/MinimalForm.h"

#include "FormControls.h"
#include "StandardControls.h"
#include "gui/CheckBox.h"
#include "gui/Menu.h"
#include "gui/PictureButton.h"
#include "gui/PopupForm.h"
#include "gui/Redraw.h"

namespace {

class MinimalFormTest : public StandardControlTest {
  protected:
    // gtest builds a new fixture for each test, so each test has its own clock. The delays and
    // slide steps below count on time passing only through Advance.
    FakeGuiClock clock_;
};

// Sets only the position and leaves the rest of the event at its defaults, since the zone checks
// below vary nothing but the place.
MouseEventArgs At(double x, double y) {
    MouseEventArgs event;
    event.x = x;
    event.y = y;
    return event;
}

// The delay has to be exceeded, not just reached: the update at 1000 ms leaves the form extended
// in each case, and the one at 1001 ms starts the slide where the form counts as unused. A hovered
// child, or no hover control at all, counts as use and keeps the form out; the form's own
// background does not.
TEST_F(MinimalFormTest, AnAutoHidingFormRetractsOnlyWhenItselfOrSomethingElseIsHovered) {
    const struct {
        const char* hovered;
        bool retracts;
    } cases[] = {{"the form", true}, {"a child", false}, {"nothing", false}, {"another control", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hovered);
        MinimalForm form(nullptr, "M", 0, 100, 200, 100);
        Control child(&form, "Child", 10, 10, 20, 20);
        form.AddChild(&child);
        Control other(nullptr, "Other", 0, 0, 10, 10);
        form.SetAutoHide(MinimalForm::EdgeTop, false);
        const std::string hovered = c.hovered;
        Control::SetHoverControl(hovered == "the form"          ? &form
                                 : hovered == "a child"         ? &child
                                 : hovered == "another control" ? &other
                                                                : nullptr);
        form.OnUpdate();
        clock_.Advance(1000);
        form.OnUpdate();
        EXPECT_EQ(form.GetSlideState(), MinimalForm::Extended);
        clock_.Advance(1);
        form.OnUpdate();
        EXPECT_EQ(form.GetSlideState(), c.retracts ? MinimalForm::Retracting : MinimalForm::Extended);
        // The controls die at the end of this pass, so the global hover pointer is cleared first.
        // The child, declared after the form and therefore destroyed before it, has to leave the
        // form's list while it still exists.
        Control::SetHoverControl(nullptr);
        form.RemoveChild(&child);
    }
}

// The way to go is the height less the 3 units that stay visible, so 13 gives 10. A frame covers
// half the rest, rounded down, plus one: 10 takes 6, the remaining 4 takes 3 and the last 1 takes
// 1, giving -6, -9, -10. The 200 high form would take 99 at once by that rule, but just after the
// start the elapsed time limits the step: 3 ms allow 2 units, 1 ms allows 1, and no time allows
// none.
TEST_F(MinimalFormTest, SlidesCoverAboutHalfTheRestPerFrameAfterASlowStart) {
    const struct {
        const char* name;
        int32_t height;
        int64_t elapsed;
        std::vector<int32_t> tops;
    } cases[] = {
        {"10 with time", 13, 1000, {-6, -9, -10}},
        {"2 with time", 5, 1000, {-2}},
        {"young: 3 ms", 200, 3, {-2}},
        {"young: 1 ms", 200, 1, {-1}},
        {"young: no time", 200, 0, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MinimalForm form(nullptr, "M", 0, 0, 100, c.height);
        form.SetAutoHide(MinimalForm::EdgeTop, false);
        Control other(nullptr, "Other", 0, 0, 10, 10);
        Control::SetHoverControl(&other);
        clock_.Advance(1001);
        // This update only changes the state. The row without elapsed time shows it, as the form
        // is still at 0 one update later, so the table's steps begin with the next update.
        form.OnUpdate();
        ASSERT_EQ(form.GetSlideState(), MinimalForm::Retracting);
        for (int32_t top : c.tops) {
            clock_.Advance(c.elapsed);
            form.OnUpdate();
            EXPECT_EQ(form.GetTop(), top);
        }
        // The rows with 1000 ms end at the full distance, and the state has to change in the same
        // update that gets there. The young rows stop in the middle of the slide.
        if (c.elapsed == 1000) {
            EXPECT_EQ(form.GetSlideState(), MinimalForm::Retracted);
        }
        Control::SetHoverControl(nullptr);
    }
}

// Frames come for input only a short while; a form that slides or waits out its auto-hide delay
// asks for its own frames, so it ends where input would take it with no input at all, and then
// asks for none.
TEST_F(MinimalFormTest, ASlideAndTheAutoHideDelayAskForTheirOwnFramesUntilTheFormSettles) {
    // Past every moment an earlier test asked for.
    clock_.Advance(1000000000);
    // Taking a request also clears it, so one left over from an earlier test can't be mistaken for
    // one made by this form.
    TakeRedrawRequest();
    MinimalForm form(nullptr, "M", 0, 0, 100, 300);
    form.SetAutoHide(MinimalForm::EdgeTop, false);
    Control other(nullptr, "Other", 0, 0, 10, 10);
    // Runs a frame only after checking that one was asked for, as the real loop would with no
    // input. The cap of 1000 frames makes a form that never settles fail the test instead of
    // hanging it. The callers want more than 2 frames back, which tells a slide from a jump.
    const auto framesUntil = [&](int32_t settled) {
        int frames = 0;
        while (form.GetSlideState() != settled && frames < 1000) {
            EXPECT_TRUE(TakeRedrawRequest()) << "frame " << frames;
            clock_.Advance(16);
            form.OnUpdate();
            ++frames;
        }
        EXPECT_EQ(form.GetSlideState(), settled);
        return frames;
    };

    // In use (nothing else hovered): no frame asked for.
    form.OnUpdate();
    // Uses up whatever the first update asked for, so the check below sees the second update
    // alone.
    TakeRedrawRequest();
    form.OnUpdate();
    EXPECT_FALSE(TakeRedrawRequest());

    // Unused: the frame at the end of the delay, and none before it.
    Control::SetHoverControl(&other);
    // This one update has to cover both checks that follow: the request it leaves is tied to a
    // moment, so it is not yet due at 1000 ms and becomes due at 1001 ms with no further update
    // between them.
    form.OnUpdate();
    clock_.Advance(MinimalForm::AutoHideDelayMs);
    EXPECT_FALSE(TakeRedrawRequest());
    clock_.Advance(1);
    EXPECT_TRUE(TakeRedrawRequest());
    form.OnUpdate();
    ASSERT_EQ(form.GetSlideState(), MinimalForm::Retracting);
    EXPECT_GT(framesUntil(MinimalForm::Retracted), 2);
    // The height of 300 less the 3 units that stay visible.
    EXPECT_EQ(form.GetTop(), -297);
    form.OnUpdate();
    EXPECT_FALSE(TakeRedrawRequest()) << "a retracted form asks for nothing";

    // Extended by a task rather than by the pointer: it slides all the way out.
    form.Extend();
    form.OnUpdate();
    // The other control is still hovered here, so the slide out has to finish without the pointer
    // being on the form.
    EXPECT_GT(framesUntil(MinimalForm::Extended), 2);
    EXPECT_EQ(form.GetTop(), 0);
    Control::SetHoverControl(nullptr);
    // With nothing hovered the form counts as in use again, so no delay is running that would need
    // a frame.
    form.OnUpdate();
    EXPECT_FALSE(TakeRedrawRequest());
}

TEST_F(MinimalFormTest, AnUndockedRetractedFormComesBackAtOnce) {
    MinimalForm form(nullptr, "M", 0, 0, 100, 60);
    form.SetAutoHide(MinimalForm::EdgeTop, false);
    Control other(nullptr, "Other", 0, 0, 10, 10);
    Control::SetHoverControl(&other);
    // One round of 600 ms is shorter than the delay, so the slide can't start in the first round.
    // The limit of 40 rounds ends the loop for a form that never gets there, and the ASSERT after
    // it reports that.
    for (int i = 0; i < 40 && form.GetSlideState() != MinimalForm::Retracted; ++i) {
        clock_.Advance(600);
        form.OnUpdate();
    }
    ASSERT_EQ(form.GetSlideState(), MinimalForm::Retracted);
    // Undocked, its slide has no distance: it ends instead of waiting for ever.
    form.SetAutoHide(MinimalForm::EdgeNone, false);
    form.OnUpdate();
    EXPECT_EQ(form.GetSlideState(), MinimalForm::Extended);
    Control::SetHoverControl(nullptr);
}

TEST_F(MinimalFormTest, ARetractedFormKeepsThreeUnitsAndItsTab) {
    MinimalForm form(nullptr, "M", 0, 100, 200, 200);
    form.SetText("Tools");
    form.SetAutoHide(MinimalForm::EdgeTop, false);
    Control other(nullptr, "Other", 0, 0, 10, 10);
    Control::SetHoverControl(&other);
    clock_.Advance(1001);
    for (int i = 0; i < 40 && form.GetSlideState() != MinimalForm::Retracted; ++i) {
        clock_.Advance(100);
        form.OnUpdate();
    }
    ASSERT_EQ(form.GetSlideState(), MinimalForm::Retracted);
    EXPECT_EQ(form.GetTop(), -197);
    // Tab: text 5 + box 12 + 29.
    ASSERT_EQ(form.GetTabLength(), 46);
    // The retracted form's bottom is at y 3, so its tab spans x 100 to 100 + 46 and y 3 to 3 + 16,
    // the 16 being the box's 12 plus 4. Both ends belong to the zone: (146, 19) is its last corner
    // and x 147 is out.
    EXPECT_TRUE(form.IsInEdgeZone(At(100, 3)));
    EXPECT_TRUE(form.IsInEdgeZone(At(146, 19)));
    EXPECT_FALSE(form.IsInEdgeZone(At(147, 10)));
    Control::SetHoverControl(nullptr);
}

// Edge 1 has its tab below the form (y 140 to 156), 2 to the right (x 252 to 268), 3 above (y 84
// to 100) and 4 to the left (x 184 to 200). Along the form it runs 46 units from the top left
// corner. Each edge is tried at two opposite corners, which hit, and a tenth of a unit past two
// ends, which miss. Edge 0 has no tab.
TEST_F(MinimalFormTest, TheTabZoneIsInclusiveOnEveryEdge) {
    // A form at (100, 200), 52 wide, 40 high; tab length 46, box 12 (+ 4).
    const struct {
        int32_t edge;
        double x, y;
        bool inside;
    } cases[] = {
        {1, 200, 140, true},  {1, 246, 156, true}, {1, 199.9, 140, false}, {1, 200, 156.1, false},
        {2, 252, 100, true},  {2, 268, 146, true}, {2, 268.1, 120, false}, {2, 255, 146.1, false},
        {3, 200, 84, true},   {3, 246, 100, true}, {3, 246.1, 90, false},  {3, 210, 83.9, false},
        {4, 184, 100, true},  {4, 200, 146, true}, {4, 183.9, 120, false}, {4, 190, 99.9, false},
        {0, 210, 110, false},
    };
    for (const auto& c : cases) {
        MinimalForm form(nullptr, "M", 100, 200, 52, 40);
        form.SetText("Tools");
        form.SetAutoHide(c.edge, false);
        form.SetAutoHideFlag(false);
        form.OnUpdate();
        // The position is set only after docking and the update, because a docked form is moved to
        // its screen edge and the cases count on exactly (100, 200).
        form.SetTop(100);
        form.SetLeft(200);
        EXPECT_EQ(form.IsInEdgeZone(At(c.x, c.y)), c.inside)
            << c.edge << " at " << c.x << ", " << c.y << " tab " << form.GetTabLength();
    }
}

TEST_F(MinimalFormTest, ThePointerOverTheTabExtendsOnlyARetractedForm) {
    TestRoot root(1280, 1024);
    MinimalForm form(&root, "M", 0, 100, 200, 200);
    form.Show();
    form.SetText("Tools");
    form.SetAutoHide(MinimalForm::EdgeTop, false);
    Control::SetHoverControl(&root.fallback);
    clock_.Advance(1001);
    form.OnUpdate();
    ASSERT_EQ(form.GetSlideState(), MinimalForm::Retracting);
    // The update that starts the slide has not moved the form yet, so its bottom is still at y 200
    // and this point lies on the tab. A form that is on its way in is not turned round by it.
    root.Move(110, 210);
    EXPECT_EQ(form.GetSlideState(), MinimalForm::Retracting);
    // The move may have changed the hover control, so it is put back on one outside the form
    // before the slide goes on.
    Control::SetHoverControl(&root.fallback);
    for (int i = 0; i < 40 && form.GetSlideState() != MinimalForm::Retracted; ++i) {
        clock_.Advance(100);
        form.OnUpdate();
    }
    ASSERT_EQ(form.GetSlideState(), MinimalForm::Retracted);
    ASSERT_EQ(form.GetTop(), -197);
    // Beside the auto-hide box, which sits on the tab.
    ASSERT_TRUE(form.IsInEdgeZone(At(130, 10)));
    root.Move(130, 10);
    EXPECT_EQ(form.GetSlideState(), MinimalForm::Extending);

    // A click on the tab toggles auto-hide.
    form.SetTop(0);
    ASSERT_TRUE(form.IsAutoHide());
    // Beside the auto-hide box, which would toggle it too.
    root.Click(130, 205);
    EXPECT_FALSE(form.IsAutoHide());
    root.Click(130, 205);
    EXPECT_TRUE(form.IsAutoHide());
    // The form is destroyed before the root, so it has to leave the root's children first.
    root.RemoveChild(&form);
}

// Resting on the form's bare background lets it retract under the pointer; the move that then
// leaves it (handed to it as the old hover control) must not bring it out again.
TEST_F(MinimalFormTest, ThePointerLeavingARetractedFormItRestedOnLeavesItRetracted) {
    TestRoot root(1280, 1024);
    MinimalForm form(&root, "M", 0, 0, 200, 300);
    form.Show();
    form.SetText("Tools");
    form.SetAutoHide(MinimalForm::EdgeLeft, false);
    root.Move(100, 150);
    ASSERT_EQ(HoverControl.load(), &form);
    form.OnUpdate();
    for (int i = 0; i < 60 && form.GetSlideState() != MinimalForm::Retracted; ++i) {
        clock_.Advance(100);
        form.OnUpdate();
    }
    ASSERT_EQ(form.GetSlideState(), MinimalForm::Retracted);
    ASSERT_EQ(HoverControl.load(), &form) << "nothing moved the pointer";
    // The form now reaches only to x 3 and its tab to x 19, so this point is on neither, though
    // the form is still the hover control until the move is handled.
    root.Move(104, 150);
    EXPECT_NE(HoverControl.load(), &form);
    EXPECT_EQ(form.GetSlideState(), MinimalForm::Retracted);
    // Over its 3 units it comes out.
    root.Move(1, 150);
    // The tab ends at y 46, far above this point, so it was the visible strip of the form itself
    // that brought it out.
    EXPECT_EQ(form.GetSlideState(), MinimalForm::Extending);
    root.RemoveChild(&form);
}

// Docked at the top and slidable, the form moves along its edge only. Floating frees both
// directions, and docking brings back the flags as well as the place and size.
TEST_F(MinimalFormTest, MovableFloatsTheFormAndTheRestoreBoxDocksItExactly) {
    TestRoot root(1280, 1024);
    MinimalForm form(&root, "M", 0, 100, 200, 80);
    form.Show();
    form.SetAutoHide(MinimalForm::EdgeTop, true);
    ASSERT_TRUE(form.IsMovableHorizontally());
    ASSERT_FALSE(form.IsMovableVertically());
    form.MakeFloating("Movable", nullptr);
    EXPECT_TRUE(form.IsFloating());
    // Floating adds 20 units to the docked height of 80, and docking has to take them off again.
    EXPECT_EQ(form.GetHeight(), 100);
    EXPECT_TRUE(form.IsMovableVertically());
    form.OnUpdate();
    EXPECT_FALSE(form.GetRestoreBox()->IsHidden());
    EXPECT_TRUE(form.GetAutoHideBox()->IsHidden());

    // It behaves as a Form: a title drag moves it.
    root.Press(200, 10);
    root.MoveHeld(250, 60);
    root.Release(250, 60);
    // The drag covers (50, 50) from the docked place at left 100, top 0.
    EXPECT_EQ(form.GetLeft(), 150);
    EXPECT_EQ(form.GetTop(), 50);

    // Calls the handler directly with the box as the source. The form returns to where it was
    // docked, not to where it was dragged.
    form.EventOccured(form.GetRestoreBox());
    EXPECT_FALSE(form.IsFloating());
    EXPECT_EQ(form.GetLeft(), 100);
    EXPECT_EQ(form.GetTop(), 0);
    EXPECT_EQ(form.GetWidth(), 200);
    EXPECT_EQ(form.GetHeight(), 80);
    EXPECT_TRUE(form.IsMovableHorizontally());
    EXPECT_FALSE(form.IsMovableVertically());
    // Auto-hide was on before the form floated, but it is off after docking, so the form stays
    // extended until it is switched on again.
    EXPECT_FALSE(form.IsAutoHide());
    EXPECT_EQ(form.GetSlideState(), MinimalForm::Extended);
    root.RemoveChild(&form);
}

// Floating makes the form 200 by 100 on an 800 by 600 screen. At least 50 units stay visible at
// the left, right and bottom: 800 - 50 = 750, 600 - 50 = 550, and 50 - 200 = -150 on the left. The
// top may not go above 0 at all.
TEST_F(MinimalFormTest, AFloatingFormStaysOnTheScreen) {
    ResetGuiState(800, 600);
    const struct {
        int32_t top, left, expectedTop, expectedLeft;
    } cases[] = {
        {-5, 100, 0, 100}, {590, 100, 550, 100}, {100, -500, 100, 50 - 200}, {100, 790, 100, 750}, {20, 30, 20, 30},
    };
    for (const auto& c : cases) {
        MinimalForm form(nullptr, "M", 0, 0, 200, 80);
        form.MakeFloating("Movable", nullptr);
        form.SetTop(c.top);
        form.SetLeft(c.left);
        form.OnUpdate();
        EXPECT_EQ(form.GetTop(), c.expectedTop) << c.top;
        EXPECT_EQ(form.GetLeft(), c.expectedLeft) << c.left;
    }
}

// The box is 12 units wide and sits 2 off the form on the tab's side: 80 + 2 = 82 below, 200 + 2 =
// 202 to the right, and -(12 + 2) = -14 above or to the left. Along the form it is 4 units in. The
// slidable flag allows movement along the docked edge only, never away from it.
TEST_F(MinimalFormTest, SetAutoHidePlacesTheBoxAndTheSlidingFlagsPerEdge) {
    const struct {
        int32_t edge;
        bool slidable;
        int32_t boxTop, boxLeft;
        bool horizontally, vertically;
    } cases[] = {
        {1, true, 82, 4, true, false},  {1, false, 82, 4, false, false}, {2, true, 4, 202, false, true},
        {3, true, -14, 4, true, false}, {4, true, 4, -14, false, true},  {4, false, 4, -14, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edge);
        MinimalForm form(nullptr, "M", 0, 0, 200, 80);
        form.SetAutoHide(c.edge, c.slidable);
        EXPECT_TRUE(form.IsAutoHide());
        EXPECT_EQ(form.GetAutoHideBox()->GetTop(), c.boxTop);
        EXPECT_EQ(form.GetAutoHideBox()->GetLeft(), c.boxLeft);
        EXPECT_EQ(form.IsMovableHorizontally(), c.horizontally);
        EXPECT_EQ(form.IsMovableVertically(), c.vertically);
        const auto children = form.GetChildren();
        EXPECT_NE(std::find(children.begin(), children.end(), form.GetAutoHideBox()), children.end());
        // Edge 0 takes the box out of the children and turns auto-hide off, even with the slidable
        // flag set.
        form.SetAutoHide(0, true);
        EXPECT_FALSE(form.IsAutoHide());
        const auto after = form.GetChildren();
        EXPECT_EQ(std::find(after.begin(), after.end(), form.GetAutoHideBox()), after.end());
    }
}

TEST_F(MinimalFormTest, TheContextMenuOpensAtThePointerOnlyWhenEnabled) {
    TestRoot root(1280, 1024);
    MinimalForm form(&root, "M", 300, 300, 200, 80);
    form.Show();
    form.SetContextMenuEnabled(false);
    root.RightClick(350, 320);
    EXPECT_EQ(ModalCaptureControl.load(), nullptr);
    form.SetContextMenuEnabled(true);
    root.RightClick(350, 320);
    Menu* menu = form.GetMinimalContextMenu();
    // An open menu holds the modal capture, which is how the test tells that it opened; the
    // disabled menu above left the capture empty.
    ASSERT_EQ(ModalCaptureControl.load(), menu);
    EXPECT_EQ(menu->GetName(), "MinimalFormContextMenu");
    // The corner lies at the pointer, so the click below, 5 units in from it both ways, hits the
    // menu's only item.
    EXPECT_EQ(menu->GetLeft(), 350);
    EXPECT_EQ(menu->GetTop(), 320);
    ASSERT_EQ(menu->GetItems().size(), 1u);
    EXPECT_EQ(menu->GetItems()[0]->GetText(), "Movable");
    // Choosing it floats the form.
    root.Click(355, 325);
    EXPECT_TRUE(form.IsFloating());
    root.RemoveChild(&form);
}

// --- PopupForm ---

TEST_F(MinimalFormTest, APopupHidesOnAnOutsideClickAfterItsFirstUpdate) {
    TestRoot root(1280, 1024);
    // The pop-up's constructor takes no parent and finds the root through Instance, so the root
    // has to exist before it.
    ASSERT_EQ(RootControl::Instance(), &root);
    PopupForm popup("Popup", 100, 100, 200, 100);
    EXPECT_EQ(popup.GetParent(), &root);
    popup.SetAlwaysHit(true);
    Control other(&root, "Other", 500, 500, 50, 50);
    root.AddChild(&other);

    popup.Show();
    EXPECT_EQ(root.GetChildren().front(), &popup);
    // Outside the pop-up, but before its first update, so it stays open. A click that arrives in
    // the same frame as the Show can't close it.
    root.Click(600, 600);
    EXPECT_FALSE(popup.IsHidden());
    root.Update();
    root.Click(150, 150);
    EXPECT_FALSE(popup.IsHidden());
    // The end of a drag inside counts as a click inside.
    root.Press(150, 150);
    root.MoveHeld(160, 160);
    root.Release(160, 160);
    EXPECT_FALSE(popup.IsHidden());
    // The release decides, not the press: this drag starts inside, ends outside and hides the
    // pop-up.
    root.Press(150, 150);
    root.MoveHeld(700, 700);
    root.Release(700, 700);
    EXPECT_TRUE(popup.IsHidden());

    popup.Show();
    root.Update();
    root.Click(600, 600);
    EXPECT_TRUE(popup.IsHidden());
    root.RemoveChild(&other);
}

TEST_F(MinimalFormTest, EveryUpdateRaisesThePopupAndHidesTheRestoreBox) {
    TestRoot root(1280, 1024);
    PopupForm popup("Popup", 100, 100, 200, 100);
    Form other(&root, "Other", 0, 0, 100, 100, false);
    popup.Show();
    other.Show();
    // Shown by hand, so that the check below can tell that the update hides it.
    popup.GetRestoreBox()->Show();
    ASSERT_EQ(root.GetChildren().front(), &other);
    popup.OnUpdate();
    EXPECT_EQ(root.GetChildren().front(), &popup);
    EXPECT_TRUE(popup.GetRestoreBox()->IsHidden());
    // The update also ends the just shown state, in line with the outside click that works only
    // after an update.
    EXPECT_FALSE(popup.IsJustShown());
}

} // namespace
