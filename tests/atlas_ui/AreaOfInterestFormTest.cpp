// The areas-of-interest forms on sample area 1: the report follows the areas, "New", "Color",
// the switches' binding across a scene load, the preview list and its clicks, slice stepping.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "atlas/BodyAreaSlice.h"
#include "atlas/DiagnosticInfo.h"
#include "atlas/ToolSignals.h"
#include "atlas_ui/AreaOfInterestForm.h"
#include "atlas_ui/DiagnosticForm.h"
#include "atlas_ui/DiagnosticText.h"
#include "atlas_ui/ReportRules.h"
#include "foundation/Clipboard.h"
#include "gui/ArrowButtons.h"
#include "gui/ColorForm.h"
#include "gui/Label.h"
#include "gui/PictureButton.h"
#include "gui/SubView.h"
#include "gui/ToggleButton.h"
#include "gui/ToolWindows.h"
#include "tests/atlas_ui/KeyTestSupport.h"

namespace {

using namespace testing_support;

// Runs the areas-of-interest form, its preview list, the report and the colour picker together,
// registered under the names by which the program finds its tool forms. Finishing a drawn square
// is enough to bring up the report and fill the preview. Other tests raise the change signal
// themselves, or call Update by hand to carry draw settings into the buttons. The forms are shared
// through raw pointers, so they have to be unregistered before they are destroyed.
class AreaOfInterestFormTest : public KeyTest {
  protected:
    void SetUp() override {
        KeyTest::SetUp();
        LoadArea();
        ResetHeaderSettingsForTesting();
        ResetDiagnosticInfoForTesting();
        // A plain form registered as "HTMLForm" is enough here, since the tests only look at
        // whether it is shown or hidden.
        browser_ = std::make_unique<Form>(nullptr, "HTMLForm", 0, 0, 100, 100, true);
        SetToolForm("HTMLForm", browser_.get());
        report_ = std::make_unique<DiagnosticForm>(nullptr, "DiagnosticForm", 10, 10, 500, 400);
        SetToolForm("DiagnosticForm", report_.get());
        preview_ = std::make_unique<AreaOfInterestPreviewForm>(nullptr, "AreaOfInterestPreviewForm", 0, 0, 120, 400);
        SetToolForm("AreaOfInterestPreviewForm", preview_.get());
        form_ = std::make_unique<AreaOfInterestForm>(nullptr, "AreaOfInterestForm", 0, 200, 40, 40);
        SetToolForm("AreaOfInterestForm", form_.get());
        picker_ = std::make_unique<ColorForm>(nullptr, "ColorForm", 0, 0);
        SetSharedColorForm(picker_.get());
        Settings().AreaOfInterestEnabled = true;
    }
    void TearDown() override {
        // The shared picker and the tool form registry hold raw pointers, so both are cleared
        // before the forms behind them are freed.
        SetSharedColorForm(nullptr);
        for (const char* name : {"HTMLForm", "DiagnosticForm", "AreaOfInterestPreviewForm", "AreaOfInterestForm"})
            SetToolForm(name, nullptr);
        form_.reset();
        preview_.reset();
        report_.reset();
        browser_.reset();
        picker_.reset();
        InstallClipboardBackend(nullptr);
        ResetHeaderSettingsForTesting();
        ResetDiagnosticInfoForTesting();
        KeyTest::TearDown();
    }

    // Takes a slice number, which is looked up because it is not the same thing as an index into
    // slices.
    BodyAreaSlice& SliceAt(int32_t number) const {
        const int32_t index = Area().GetSliceIndex(number);
        EXPECT_GE(index, 0) << number;
        return *Area().slices[size_t(index)];
    }
    // A square of the side around (x, y) drawn into the slice's area drawing and finished.
    void DrawSquare(int32_t sliceNumber, float x, float y, float side = 40.0f) {
        BodyAreaSlice& slice = SliceAt(sliceNumber);
        const float h = side / 2;
        for (const auto& [px, py] : {std::pair{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}})
            slice.areaDrawing->AddPoint(px, py);
        slice.FinalizeDrawnElement();
    }
    // The preview control may have other children, so the cast picks out the items.
    std::vector<std::string> ItemNames() {
        std::vector<std::string> names;
        for (Control* child : preview_->GetPreviewControl()->GetChildren())
            if (dynamic_cast<AreaOfInterestPreviewItem*>(child) != nullptr)
                names.push_back(child->GetName());
        return names;
    }
    // Null when the preview holds no item.
    AreaOfInterestPreviewItem* FirstItem() {
        for (Control* child : preview_->GetPreviewControl()->GetChildren())
            if (auto* item = dynamic_cast<AreaOfInterestPreviewItem*>(child))
                return item;
        return nullptr;
    }

    std::unique_ptr<Form> browser_;
    std::unique_ptr<DiagnosticForm> report_;
    std::unique_ptr<AreaOfInterestPreviewForm> preview_;
    std::unique_ptr<AreaOfInterestForm> form_;
    std::unique_ptr<ColorForm> picker_;
};

TEST_F(AreaOfInterestFormTest, DrawingAnAreaBuildsTheReportAndNewClearsIt) {
    // Side 120 around (100, 100) spans 40 to 160 on both axes, wide enough to meet structures and
    // give the report headings.
    DrawSquare(30, 100.0f, 100.0f, 120.0f);
    ASSERT_FALSE(report_->IsHidden());
    EXPECT_FALSE(report_->GetReportView()->GetHeadings().empty());
    EXPECT_EQ(ItemNames().size(), 1u);

    // Shown first, so that finding it hidden afterwards is the work of the click.
    browser_->Show();
    form_->GetClearButton()->PerformClick();
    EXPECT_TRUE(ItemNames().empty());
    EXPECT_TRUE(report_->IsHidden());
    EXPECT_TRUE(browser_->IsHidden());
}

TEST_F(AreaOfInterestFormTest, AnAreaTouchingNothingHidesTheReport) {
    report_->Show();
    // No area has been drawn, so the signal finds nothing to report and the form shown above must
    // go away.
    AreasOfInterestChanged()();
    EXPECT_TRUE(report_->IsHidden());
}

TEST_F(AreaOfInterestFormTest, ColorOpensAndClosesThePickerAndAPickRecoloursEveryArea) {
    DrawSquare(30, 100.0f, 100.0f);
    // A second slice shows that a pick reaches every area and not just one.
    DrawSquare(31, 100.0f, 100.0f);
    form_->GetColorButton()->PerformClick();
    ASSERT_FALSE(picker_->IsHidden());
    // The picker is bound to the address of the setting itself, not to a copy, which is why a
    // scene load has to rebind it.
    EXPECT_EQ(picker_->GetBoundColor(), &Settings().DrawColor);
    picker_->SetColor(ColorRGBA{10, 200, 30, 255});
    ColorRGBA picked{10, 200, 30, 255};
    // The pick handler is called directly with the colour, standing in for the picker's own
    // notification.
    form_->OnColorPicked(&picked);
    for (int32_t number : {30, 31}) {
        ASSERT_NE(SliceAt(number).areaOutline, nullptr);
        EXPECT_EQ(SliceAt(number).areaOutline->element->color.green, 200) << number;
    }
    // The same button closes the picker when it is already open.
    form_->GetColorButton()->PerformClick();
    EXPECT_TRUE(picker_->IsHidden());
}

TEST_F(AreaOfInterestFormTest, ASceneLoadWhileBoundLeavesNoPointerToTheOldSettings) {
    form_->Show();
    form_->Update();
    form_->GetColorButton()->PerformClick();
    // A weak pointer does not keep the record alive, so it shows whether the form side still owns
    // the old settings after the load.
    std::weak_ptr<DrawSettings> old = view_->GetDrawSettings();
    view_->LoadScene(1);
    view_->OnUpdate();
    // The old record lives while the switches and the picker still point into it.
    EXPECT_FALSE(old.expired());
    // Update is the point where the form lets go of the old record and takes up the new scene's
    // settings.
    form_->Update();
    EXPECT_EQ(form_->GetBoundSettings(), view_->GetDrawSettings());
    // These clicks and the colour change use the pointers after rebinding. Nothing is compared
    // afterwards; the step passes if they run without a crash.
    form_->GetEnableButton()->PerformClick();
    form_->GetColorButton()->PerformClick();
    picker_->SetColor(ColorRGBA{1, 2, 3, 255});
}

TEST_F(AreaOfInterestFormTest, TheSwitchesFollowTheDrawSettings) {
    form_->Show();
    form_->Update();
    EXPECT_TRUE(form_->GetEnableButton()->IsChecked());
    // Values set outside the form reach its buttons at the next Update, while the click further
    // down writes to the settings at once.
    Settings().AreaOfInterestTriple = true;
    Settings().AreaOfInterestOnTop = false;
    form_->Update();
    EXPECT_TRUE(form_->GetTripleButton()->IsChecked());
    EXPECT_FALSE(form_->GetOnTopButton()->IsChecked());
    form_->GetEnableButton()->PerformClick();
    EXPECT_FALSE(Settings().AreaOfInterestEnabled);
}

TEST_F(AreaOfInterestFormTest, ThePreviewFormFollowsTheAreasFormAndKeepsItsWidth) {
    form_->Show();
    form_->Update();
    EXPECT_FALSE(preview_->IsHidden());
    form_->Hide();
    // Hiding the areas form is noticed in the preview's own Update, so the preview has to be
    // updated itself.
    preview_->Update();
    EXPECT_TRUE(preview_->IsHidden());
    form_->Show();
    form_->Update();
    EXPECT_FALSE(preview_->IsHidden());
    // A width of 20 is too narrow and comes back as 50 after the next Update.
    preview_->SetWidth(20);
    preview_->Update();
    EXPECT_EQ(preview_->GetWidth(), 50);
}

TEST_F(AreaOfInterestFormTest, APreviewClickMovesTheCursorToTheMiddleOfItsSlice) {
    DrawSquare(33, 100.0f, 100.0f);
    AreaOfInterestPreviewItem* item = FirstItem();
    ASSERT_NE(item, nullptr);
    // The name carries the index into slices, whereas sliceNumber carries the slice's number.
    EXPECT_EQ(item->GetName(), "AreaOfInterestPreviewItem " + std::to_string(Area().GetSliceIndex(33)));
    EXPECT_EQ(item->sliceNumber, 33);
    // Moves the cursor away first, so that arriving at 33 can only come from the click.
    Area().GoToSlice(10);
    MouseEventArgs click;
    item->OnLeftClick(click);
    EXPECT_TRUE(click.handled);
    EXPECT_EQ(Area().GetSliceAtDepth(Area().CursorPoint.z), 33);

    Area().GoToSlice(10);
    MouseEventArgs drag;
    drag.kind = MouseLeftDrag;
    drag.left = true;
    // With both buttons down the drag must leave the cursor on slice 10; releasing the right one
    // lets the same event move it.
    drag.right = true;
    item->OnLeftDrag(drag);
    EXPECT_EQ(Area().GetSliceAtDepth(Area().CursorPoint.z), 10) << "not while the right button is down";
    drag.right = false;
    item->OnLeftDrag(drag);
    EXPECT_EQ(Area().GetSliceAtDepth(Area().CursorPoint.z), 33);
}

TEST_F(AreaOfInterestFormTest, PreviewScaleIsZeroForNonPositiveExtents) {
    struct Case {
        int32_t width, height;
        double x, y, z, scale;
    };
    // The scale is the smallest ratio of item size to body extent. In the second row 80 / 50 = 1.6
    // and 100 / 400 = 0.25, so 0.25 wins. An extent of 0 or -1 gives 0 instead of a division by
    // zero or a negative scale.
    const Case cases[] = {
        {100, 100, 200, 100, 50, 0.5},
        {80, 100, 50, 400, 10, 0.25},
        {100, 100, 0, 100, 50, 0.0},
        {100, 100, 200, -1, 50, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(AreaOfInterestPreviewItem::PreviewScale(c.width, c.height, c.x, c.y, c.z), c.scale) << c.x;
}

TEST_F(AreaOfInterestFormTest, UpAndDownStepTheSliceAndTheLabelFollows) {
    form_->Show();
    Area().GoToSlice(30);
    form_->Update();
    EXPECT_EQ(form_->GetSliceLabel()->GetText(), "30");
    // The label starts empty; its number moves the arrows aside rather than lying under them.
    EXPECT_GT(form_->GetSliceLabel()->GetWidth(), 0);
    EXPECT_LE(form_->GetSliceLabel()->GetLeft() + form_->GetSliceLabel()->GetWidth(), form_->GetUpButton()->GetLeft());
    form_->GetUpButton()->PerformClick();
    form_->Update();
    const int32_t up = Area().GetSliceAtDepth(Area().CursorPoint.z);
    // Which way "up" goes is left open; the test only needs a different slice, and "down" must
    // then lead back to 30.
    EXPECT_NE(up, 30);
    EXPECT_EQ(form_->GetSliceLabel()->GetText(), std::to_string(up));
    form_->GetDownButton()->PerformClick();
    form_->Update();
    EXPECT_EQ(form_->GetSliceLabel()->GetText(), "30");
}

TEST_F(AreaOfInterestFormTest, AFormGoneLeavesNoSlot) {
    // Destroying the forms must disconnect them from the signal; otherwise raising it below would
    // call into freed objects.
    form_.reset();
    preview_.reset();
    SetToolForm("AreaOfInterestForm", nullptr);
    SetToolForm("AreaOfInterestPreviewForm", nullptr);
    AreasOfInterestChanged()();
    // The report form is still alive here, so an empty signal also shows that it holds no slot of
    // its own.
    EXPECT_TRUE(AreasOfInterestChanged().empty());
}

} // namespace
