// The key form and the alignment form on the sample atlas without GL: titles, the highlighted
// text arriving from other threads, slice stepping, the align toggle mirroring the alignment
// form, docking, the alignment form's show and hide steps (also from a worker), Escape, the
// mode toggles, zoom and reset.
#include <thread>

#include "KeyTestSupport.h"
#include "atlas_ui/KeyAlignForm.h"
#include "atlas_ui/KeyControlAxial.h"
#include "atlas_ui/KeyForm.h"
#include "foundation/ProgramSwitches.h"
#include "foundation/TaskQueue.h"
#include "gui/Label.h"
#include "gui/PictureButton.h"
#include "gui/ToggleButton.h"
#include "gui/ToolWindows.h"
#include "tests/gui/TestRoot.h"

namespace {

constexpr int32_t SomeStructure = 1008;

// The fixture keeps the root and both forms alive between SetUp and TearDown. Tests call LoadArea
// when they need a body area and MakeForms when they need the forms, and some title and label
// tests do without an area. Globals that a test changes are put back in TearDown, so the tests can
// run in any order.
class KeyFormsTest : public KeyTest {
  protected:
    void SetUp() override {
        // The base set-up comes first because it resets the GUI state and installs TextFont, which
        // the root and the forms then build on.
        KeyTest::SetUp();
        root_ = std::make_unique<TestRoot>(1280, 1024);
    }
    void TearDown() override {
        // Show and Hide called from a worker post steps to this queue. They are run while both
        // forms still exist, so none is left over for the next test.
        MainTaskQueue().RunAll();
        // The table was given a plain pointer to the alignment form, so the entry is cleared
        // before alignForm_ destroys the form.
        SetToolForm("KeyAlignForm", nullptr);
        keyForm_.reset();
        alignForm_.reset();
        // AutoButtonExistsOnlyWithReg leaves this global at true, and later alignment forms would
        // otherwise get the extra button.
        SemiAutoRegistration = false;
        root_.reset();
        KeyTest::TearDown();
    }
    void MakeForms() {
        alignForm_ = std::make_unique<KeyAlignForm>(nullptr, "KeyAlignForm", 0, 0, 700, 700);
        // Registering passes no ownership: alignForm_ stays the owner, and TearDown has to take
        // the pointer out again.
        SetToolForm("KeyAlignForm", alignForm_.get());
        keyForm_ = std::make_unique<KeyForm>(nullptr, "KeyForm", 500, 0, 640, 350);
        keyForm_->Show();
    }
    // The structures of the area shown on either side.
    int ShownStructures() const {
        // The count is of outlines, not of distinct structures: one shown element with outlines in
        // three slices adds three. The tests therefore compare it only with zero.
        int shown = 0;
        for (const BodyAreaSlice* slice : Area().slices)
            for (const BezierObject* outline : slice->reservedObjects)
                if (outline->element && (outline->element->shownLeft || outline->element->shownRight))
                    ++shown;
        return shown;
    }
    // Looks at direct children only and returns the first match, or null when no child has the
    // name.
    Control* ChildNamed(Control& parent, const std::string& name) {
        for (Control* child : parent.GetChildren())
            if (child->GetName() == name)
                return child;
        return nullptr;
    }

    // Members are destroyed in reverse order, so even without TearDown the forms would go before
    // the root.
    std::unique_ptr<TestRoot> root_;
    std::unique_ptr<KeyAlignForm> alignForm_;
    std::unique_ptr<KeyForm> keyForm_;
};

TEST_F(KeyFormsTest, TitleShowsTheSliceOnceASelectionIsShown) {
    MakeForms();
    keyForm_->Update();
    EXPECT_EQ(keyForm_->GetText(), "Key");
    SelectionActive = true;
    keyForm_->Update();
    EXPECT_EQ(keyForm_->GetText(), "Key - -1") << "no body area";
    LoadArea();
    Area().GoToSlice(12);
    keyForm_->Update();
    EXPECT_EQ(keyForm_->GetText(), "Key - 12");
}

TEST_F(KeyFormsTest, HighlightedTextFromAnotherThreadShowsAtTheNextUpdate) {
    MakeForms();
    // The base fixture fills only hoverText, so a filled keyFormText slot must come from making
    // the key form. The assertion stops the test before the worker would call an empty slot.
    ASSERT_TRUE(GetAtlasHooks().keyFormText);
    std::thread worker([] {
        // The text is handed over with the element lock held, on a thread that is not the GUI's.
        // The label is still empty after the join, which shows that the hook only stores the text
        // and that Update puts it in the label.
        ScopedLock lock(ElementLock());
        GetAtlasHooks().keyFormText("Larynx");
    });
    worker.join();
    EXPECT_EQ(keyForm_->GetLabel()->GetText(), "");
    keyForm_->Update();
    EXPECT_EQ(keyForm_->GetLabel()->GetText(), "Larynx");

    // Too wide for one line: cut and ended with "...".
    GetAtlasHooks().keyFormText(std::string(2000, 'w'));
    // With the fixed-advance font each byte is one unit wide, so 2000 letters cannot fit a form
    // 640 wide.
    keyForm_->Update();
    const std::string shown = keyForm_->GetLabel()->GetText();
    ASSERT_GT(shown.size(), 3u);
    EXPECT_LT(shown.size(), 2000u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    EXPECT_EQ(keyForm_->GetLabel()->GetHeight(), TextFont->lineHeight) << "one line";

    // The slot has to be emptied with the form, or a later highlight would call into a destroyed
    // object.
    keyForm_.reset();
    EXPECT_FALSE(GetAtlasHooks().keyFormText) << "the form's slot goes with it";
}

TEST_F(KeyFormsTest, UpAndDownStepTheSlice) {
    LoadArea();
    MakeForms();
    Area().GoToSlice(12);
    keyForm_->GetUpButton()->PerformClick();
    // The slice is worked out from the cursor's depth, so this checks that the button moved the
    // cursor and not just the title. The first check asks only for a change; the second requires
    // Down to undo Up exactly.
    const int32_t up = Area().GetSliceAtDepth(Area().CursorPoint.z);
    EXPECT_NE(up, 12);
    keyForm_->GetDownButton()->PerformClick();
    EXPECT_EQ(Area().GetSliceAtDepth(Area().CursorPoint.z), 12);
}

TEST_F(KeyFormsTest, AlignToggleOpensAndClosesTheAlignmentFormAndMirrorsEscape) {
    LoadArea();
    MakeForms();
    keyForm_->Update();
    PictureToggleButton* toggle = keyForm_->GetAlignToggle();
    EXPECT_FALSE(toggle->IsChecked());
    toggle->PerformClick();
    EXPECT_FALSE(alignForm_->IsHidden());
    EXPECT_TRUE(toggle->IsChecked());
    toggle->PerformClick();
    EXPECT_TRUE(alignForm_->IsHidden());
    toggle->PerformClick();
    ASSERT_FALSE(alignForm_->IsHidden());
    // Escape goes to the alignment form directly and bypasses the toggle, so the toggle catches up
    // only at the key form's next Update. The clicks above needed no Update.
    EXPECT_TRUE(alignForm_->OnKey(KeyAlignForm::EscapeKey));
    keyForm_->Update();
    EXPECT_TRUE(alignForm_->IsHidden());
    EXPECT_FALSE(toggle->IsChecked());
}

TEST_F(KeyFormsTest, ResetDockingDocksAFloatingFormAtTheLeftEdge) {
    MakeForms();
    // A left position other than 0 makes the final check on GetLeft show that docking really moved
    // the form.
    keyForm_->SetLeft(300);
    keyForm_->MakeFloating("Movable", nullptr);
    ASSERT_TRUE(keyForm_->IsFloating());
    keyForm_->ResetDocking();
    EXPECT_FALSE(keyForm_->IsFloating());
    EXPECT_EQ(keyForm_->GetDockingEdge(), MinimalForm::EdgeLeft);
    EXPECT_TRUE(keyForm_->IsAutoHide());
    EXPECT_EQ(keyForm_->GetLeft(), 0);
}

TEST_F(KeyFormsTest, AutoButtonExistsOnlyWithReg) {
    for (bool reg : {false, true}) {
        // The switch is set before the form is constructed, and each pass builds a new form, since
        // the button's presence is checked straight after construction.
        SemiAutoRegistration = reg;
        KeyAlignForm form(nullptr, "KeyAlignForm", 0, 0, 700, 700);
        EXPECT_EQ(form.GetAutoButton() != nullptr, reg);
        EXPECT_EQ(ChildNamed(form, "ButtonAutoRegister") != nullptr, reg);
        EXPECT_TRUE(form.IsHidden()) << "starts hidden";
    }
}

// Hiding once left the views off, and the atlas view black, for good: it now gives them back.
TEST_F(KeyFormsTest, ShowClearsTheModesSwitchesTheViewsOffAndTakesTheFocusAndHideGivesTheViewsBack) {
    LoadArea();
    MakeForms();
    // All three start out on, so the false values after Show are its own doing. Enabled2D is not
    // touched here and comes from the loaded area.
    Settings().AlignMode = true;
    Settings().PanMode = true;
    Settings().Enabled3D = true;
    alignForm_->Show();
    EXPECT_FALSE(alignForm_->IsHidden());
    EXPECT_FALSE(Settings().AlignMode);
    EXPECT_FALSE(Settings().PanMode);
    EXPECT_FALSE(Settings().Enabled2D);
    EXPECT_FALSE(Settings().Enabled3D);
    EXPECT_EQ(FocusedControl.load(), alignForm_.get());
    // A second Show keeps the views the first one found.
    alignForm_->Show();
    // One Hide undoes both Shows. Had the second Show saved the views again, it would have stored
    // the switched-off state, and Hide would give back false for both.
    alignForm_->Hide();
    EXPECT_TRUE(Settings().Enabled2D);
    EXPECT_TRUE(Settings().Enabled3D);
    // A Hide with no Show before it changes no view.
    Settings().Enabled2D = false;
    // The earlier Hide used up the saved state. If it were applied again, Enabled2D would jump
    // back to true here.
    alignForm_->Hide();
    EXPECT_FALSE(Settings().Enabled2D);
    EXPECT_TRUE(Settings().Enabled3D);
    // A body area loaded meanwhile brings its own settings, which Hide leaves as they came.
    alignForm_->Show();
    view_->LoadScene(1);
    Settings().Enabled2D = false;
    alignForm_->Hide();
    EXPECT_FALSE(Settings().Enabled2D);
}

TEST_F(KeyFormsTest, ShowFromAWorkerShowsAtOnceAndPostsTheRest) {
    LoadArea();
    MakeForms();
    std::thread worker([this] { alignForm_->Show(); });
    worker.join();
    EXPECT_FALSE(alignForm_->IsHidden());
    EXPECT_TRUE(Settings().Enabled2D) << "switches wait for the main queue";
    // Stands in for the main loop. Only now are the views switched off and the focus taken,
    // because those steps were posted and not run on the worker.
    MainTaskQueue().RunAll();
    EXPECT_FALSE(Settings().Enabled2D);
    EXPECT_EQ(FocusedControl.load(), alignForm_.get());
    // Turns one structure on by hand, so that the posted steps of Hide have a shown flag to clear.
    Element::Lookup(SomeStructure, true)->shownLeft = true;
    std::thread hider([this] { alignForm_->Hide(); });
    hider.join();
    EXPECT_TRUE(alignForm_->IsHidden());
    MainTaskQueue().RunAll();
    EXPECT_EQ(ShownStructures(), 0);
    EXPECT_TRUE(Settings().Enabled2D) << "given back";
}

TEST_F(KeyFormsTest, EscapeHidesTheFormAndEveryStructureButCharacter27DoesNot) {
    LoadArea();
    MakeForms();
    alignForm_->Show();
    Area().ShowAllStructures(true, true);
    ASSERT_GT(ShownStructures(), 0);
    // 27 is the ASCII escape character, which differs from the form's EscapeKey code. OnKey
    // answers true in both cases, so its return value does not tell whether the form closed.
    EXPECT_TRUE(alignForm_->OnKey(27));
    EXPECT_FALSE(alignForm_->IsHidden());
    EXPECT_TRUE(alignForm_->OnKey(256 + 'A'));
    EXPECT_TRUE(alignForm_->OnKey(KeyAlignForm::EscapeKey));
    EXPECT_TRUE(alignForm_->IsHidden());
    EXPECT_EQ(ShownStructures(), 0);
}

TEST_F(KeyFormsTest, AlignAndTranslateExcludeEachOther) {
    LoadArea();
    MakeForms();
    alignForm_->Show();
    alignForm_->Update();
    alignForm_->GetTranslateToggle()->PerformClick();
    EXPECT_TRUE(Settings().PanMode);
    // Switching align on clears pan and shows structures. The click on translate below does the
    // reverse, so the two modes are never on together.
    alignForm_->GetAlignToggle()->PerformClick();
    EXPECT_TRUE(Settings().AlignMode);
    EXPECT_FALSE(Settings().PanMode);
    EXPECT_GT(ShownStructures(), 0);
    alignForm_->GetTranslateToggle()->PerformClick();
    EXPECT_TRUE(Settings().PanMode);
    EXPECT_FALSE(Settings().AlignMode);
    alignForm_->GetAlignToggle()->PerformClick();
    // The second click in a row switches align off again, and that also hides the structures it
    // had shown.
    alignForm_->GetAlignToggle()->PerformClick();
    EXPECT_FALSE(Settings().AlignMode);
    EXPECT_EQ(ShownStructures(), 0);
    // Set after Show on purpose: it is the visible form's Update that turns volume rendering off,
    // not only the moment of opening.
    VolumeRenderingEnabled = true;
    alignForm_->Update();
    EXPECT_FALSE(VolumeRenderingEnabled);
}

TEST_F(KeyFormsTest, ZoomStepsCancelAndResetKeepsTheTemplate) {
    LoadArea();
    MakeForms();
    const double zoom = Area().KeyViewZoom;
    for (int i = 0; i < 3; ++i)
        alignForm_->GetZoomInButton()->PerformClick();
    // Each click multiplies by 1.1, and 1.1 cubed is 1.331. Zooming out must divide by the same
    // factor: three steps of 0.9 would end near 0.97 of the start. The tolerance covers rounding.
    EXPECT_NEAR(Area().KeyViewZoom, zoom * 1.331, 1e-12);
    for (int i = 0; i < 3; ++i)
        alignForm_->GetZoomOutButton()->PerformClick();
    EXPECT_NEAR(Area().KeyViewZoom, zoom, 1e-12);

    Area().KeyViewZoom = 3.0;
    Area().KeyViewPan = {1, 2, 3};
    Area().TX = 5;
    Area().SY = 2;
    alignForm_->GetAxialKey()->SetRotationTotal(7.0f);
    // Reset puts zoom, pan and the axial key's rotation back to 1, 0 and 0, while TX and SY must
    // keep the 5 and 2 set above.
    alignForm_->GetResetButton()->PerformClick();
    EXPECT_EQ(Area().KeyViewZoom, 1.0);
    EXPECT_EQ(Area().KeyViewPan, glm::dvec3(0.0));
    EXPECT_EQ(Area().TX, 5.0);
    EXPECT_EQ(Area().SY, 2.0);
    EXPECT_EQ(alignForm_->GetAxialKey()->GetRotationTotal(), 0.0f);
}

} // namespace
