// The shell's general forms without GL: window configuration, load-file picker, overlay
// picture, shader editor list, connection status (real client facade, scripted hosts and a
// scripted update runner) and the capture forms on the scripted test card.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

#include "ClientTestSupport.h"
#include "ServiceHost.h"
#include "ShellTestSupport.h"
#include "app/CaptureForms.h"
#include "app/ConfigForm.h"
#include "app/GLDocument.h"
#include "app/Globals.h"
#include "app/LoadFileForm.h"
#include "app/OverlayImportForm.h"
#include "app/SearchForm.h"
#include "app/ShaderEditorForm.h"
#include "app/ShellFormRows.h"
#include "app/VuzodaRadForm.h"
#include "foundation/Locks.h"
#include "gui/Button.h"
#include "gui/DisplayState.h"
#include "gui/DropDownBox.h"
#include "gui/Font.h"
#include "gui/GuiState.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/ListBox.h"
#include "gui/PictureButton.h"
#include "gui/PictureControl.h"
#include "gui/RootControl.h"
#include "gui/Slider.h"
#include "gui/TextBox.h"
#include "gui/ToggleButton.h"
#include "gui/ToolWindows.h"
#include "gui/WindowConfig.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"
#include "remote/CaptureRGB.h"
#include "remote/ServerInterface.h"
#include "remote/WinsockClientThread.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

namespace {

// A left click on the control as the pointer over it gives one (its change and its parent's event).
void Click(Control& control) {
    // HoverControl keeps a bare pointer, so it is emptied again straight after the click; many of
    // the controls clicked here belong to forms that end with the test body.
    HoverControl.store(&control);
    MouseEventArgs click;
    control.OnLeftClick(click);
    HoverControl.store(nullptr);
}

// Types each character as the keyboard would.
void Type(TextBox& box, const std::string& text) {
    // The cast matters where char is signed: a byte above 127 would otherwise reach OnKey as a
    // negative number.
    for (char c : text)
        box.OnKey(static_cast<unsigned char>(c));
}

// Gives every form test a plain 1280 x 1024 root to hang its form on. Forms made as locals end
// with the test body, before TearDown frees root_, so they never outlive their parent.
class ShellFormsTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        root_ = std::make_unique<Control>(nullptr, "Root", 0, 0, 1280, 1024);
    }
    void TearDown() override {
        // The root goes first and the base's teardown last, the reverse of SetUp, so the controls
        // end while the state ShellTest set up still stands.
        root_.reset();
        ShellTest::TearDown();
    }
    std::unique_ptr<Control> root_;
};

// --- Window configuration ---

TEST_F(ShellFormsTest, ConfigFormClampsEachBoxAndIgnoresAnUnparsableOne) {
    // Where acts is false the two sizes are not read; the test then expects the viewport to keep
    // its starting size.
    struct Case {
        const char* width;
        const char* height;
        const char* scale;
        bool acts;
        int32_t guiWidth;
        int32_t guiHeight;
    };
    // Asked of the form instead of written as a number, so the two overflow cases follow whatever
    // limit it reports.
    const int32_t largest = static_cast<int32_t>(ConfigForm::MaximumViewportSide());
    // Low values rise to 512 and values in range pass unchanged. The 11-digit width exceeds 32
    // bits and the 30-digit one 64 bits; both must end at the limit and not wrap. One empty or
    // malformed box refuses all three: "800", "600", "" applies nothing, although its width and
    // height are fine.
    const Case cases[] = {
        {"100", "100", "5", true, 512, 512},
        {"4000", "700", "100", true, 4000, 700},
        {"99999999999", "600", "100", true, largest, 600},
        {"999999999999999999999999999999", "600", "100", true, largest, 600},
        {"800", "600", "", false, 0, 0},
        {"", "600", "100", false, 0, 0},
        {"800", "6x0", "100", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " " + c.height + " " + c.scale);
        // An earlier round's Apply may have changed the size, and the refused cases compare
        // against exactly 1280 x 1024.
        GuiSize = PixelSize{1280, 1024};
        ConfigForm form(root_.get(), "ConfigForm", 150, 150, 100, 100);
        // SetText does not go through the key filter, which is how a text such as "6x0" gets into
        // a digits-only box.
        form.WidthBox()->SetText(c.width);
        form.HeightBox()->SetText(c.height);
        form.ScaleBox()->SetText(c.scale);
        form.Show();
        form.EventOccured(form.ApplyButton());
        EXPECT_EQ(GuiSize.width, c.acts ? c.guiWidth : 1280);
        EXPECT_EQ(GuiSize.height, c.acts ? c.guiHeight : 1024);
        EXPECT_EQ(form.WidthBox()->GetText(), c.width) << "the boxes keep what was typed";
        EXPECT_FALSE(form.IsHidden()) << "Apply leaves the form open";
        // Save follows the same rule as Apply, then writes the file and hides the form. A refused
        // Save does neither, so the user still sees the boxes.
        form.EventOccured(form.SaveButton());
        EXPECT_EQ(form.IsHidden(), c.acts);
        EXPECT_EQ(testing_support::PathExists(folder_ / "config.cfg"), c.acts);
        // Without this a file saved by one round would make PathExists true in a later round that
        // must not save. The result is ignored because a refused round leaves nothing to remove.
        std::remove((folder_ / "config.cfg").c_str());
    }
}

TEST_F(ShellFormsTest, ConfigFormSavesTheClampedValuesAndFiltersTyping) {
    ConfigForm form(root_.get(), "ConfigForm", 150, 150, 100, 100);
    EXPECT_EQ(form.WidthBox()->GetText(), "1280") << "filled from the viewport";
    EXPECT_EQ(form.HeightBox()->GetText(), "1024");
    EXPECT_EQ(form.ScaleBox()->GetText(), std::to_string(GuiScale));
    for (TextBox* box : {form.WidthBox(), form.HeightBox(), form.ScaleBox()}) {
        box->SetText("");
        // The minus, the letter and the point are dropped and the digits 1, 0, 0 stay, so all
        // three boxes end up as "100".
        Type(*box, "1-a0.0");
        EXPECT_EQ(box->GetText(), "100") << "digits only";
    }
    // Width and height still hold the typed "100", so the file shows three raised values, one per
    // line: 100 to 512, 100 to 512 and scale 5 to 20.
    form.ScaleBox()->SetText("5");
    form.Show();
    form.EventOccured(form.SaveButton());
    EXPECT_TRUE(form.IsHidden());
    EXPECT_EQ(ReadFileBytes(folder_ / "config.cfg"), "512\n512\n20\n");
    // The upper end of the scale: 900 is cut to 500. The form is already hidden from the Save
    // before, and the event still writes the file.
    form.ScaleBox()->SetText("900");
    form.EventOccured(form.SaveButton());
    EXPECT_EQ(ReadFileBytes(folder_ / "config.cfg"), "512\n512\n500\n");

    form.Show();
    form.EventOccured(form.GetCloseBox());
    EXPECT_TRUE(form.IsHidden());
    // The scale typed next, 100, is valid and differs from the 500 on disk, so an unchanged file
    // can only mean that the missing font stopped the save.
    TextFont.reset();
    form.ScaleBox()->SetText("100");
    form.EventOccured(form.SaveButton());
    EXPECT_EQ(ReadFileBytes(folder_ / "config.cfg"), "512\n512\n500\n") << "nothing without the text font";
}

TEST_F(ShellFormsTest, ConfigFormTakesTenThousandCharacterBoxes) {
    ConfigForm form(root_.get(), "ConfigForm", 150, 150, 100, 100);
    // Ten thousand nines fit no integer type and must clamp to the limit; ten thousand zeros are
    // simply 0 and rise to 512. The scale box keeps the value the form filled in, so all three
    // boxes parse and Apply acts.
    form.WidthBox()->SetText(std::string(10000, '9'));
    form.HeightBox()->SetText(std::string(10000, '0'));
    form.EventOccured(form.ApplyButton());
    EXPECT_EQ(GuiSize.width, ConfigForm::MaximumViewportSide());
    EXPECT_EQ(GuiSize.height, 512);
}

// --- Load-file form ---

class LoadFileFormTest : public ShellFormsTest {
  protected:
    void SetUp() override {
        ShellFormsTest::SetUp();
        // Save() below writes under a folder of this same name; the two must agree or the form
        // would list nothing.
        UserFolderName = "SaveFiles";
        form_ = new LoadFileForm(root_.get(), "LoadFileForm", 20, 400, 640, 900);
    }
    void TearDown() override {
        // The form is a child of root_, so it is deleted before the base's TearDown frees the
        // root.
        delete form_;
        ShellFormsTest::TearDown();
    }
    // The content is a single byte because these tests look at names only. The path may hold
    // subfolders, as in "a/bare".
    void Save(const std::string& relative) { WriteFileBytes(folder_ / ("Oculent/Tess/SaveFiles/" + relative), "x"); }
    // The rows shown: every item while no filter is set (the list shows them in item order).
    std::vector<std::string> Rows() {
        // The tests call OnUpdate between an Offer or a filter change and this read, since the
        // rows are brought up to date on that pass.
        ListBox& list = *form_->FileListBox();
        std::vector<std::string> rows;
        for (const DropDownItem& item : list.GetFilter().empty() ? list.GetItems() : list.GetVisibleItems())
            rows.push_back(item.text);
        return rows;
    }
    LoadFileForm* form_ = nullptr;
};

TEST_F(LoadFileFormTest, ControlsCarryTheirNamesTextsAndToolTips) {
    struct Case {
        Control* control;
        const char* name;
        const char* text;
        const char* toolTip;
    };
    const Case cases[] = {
        {form_->FilterBox(), "Filter", "", "Filter the files by this set of characters."},
        {form_->ResetButton(), "Reset", "Reset", "Reset the filter."},
        {form_->ScrollBar(), "Scrollbar", "", ""},
        {form_->FileListBox(), "FileListBox", "", "Click on a file to load it."},
        {form_->CancelButton(), "Cancel", "Cancel", "Cancels loading a file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An ASSERT and not an EXPECT, because the lines below dereference the control: a null
        // ends the test here instead of crashing it.
        ASSERT_NE(c.control, nullptr);
        EXPECT_EQ(c.control->GetName(), c.name);
        EXPECT_EQ(c.control->GetText(), c.text);
        EXPECT_EQ(c.control->GetToolTip(), c.toolTip);
        EXPECT_EQ(c.control->GetParent(), form_);
    }
    EXPECT_EQ(form_->GetText(), "Select a File to Load");
}

// The root's creation row puts the form under the tool bar, a third of the width in, half the
// width wide and 60 short of the window's height where that fits; a tool bar taller than 60
// shortens it to the room below the bar, so Cancel stays on screen, and where even its
// controls need more room it rises to the window's bottom edge. Every control lies inside the
// form, the filter box left of Reset, the list left of its scroll bar and above Cancel.
TEST_F(LoadFileFormTest, TheRowKeepsTheFormAndEveryControlInsideTheWindow) {
    // The two flags pick different things: realToolBar decides which form is created as the bar,
    // controlsFitUnderBar only which placement the test expects.
    struct Case {
        int32_t width;
        int32_t height;
        bool realToolBar;
        bool controlsFitUnderBar;
    };
    const Case cases[] = {
        {1024, 768, false, true},
        {1024, 768, true, true},
        {1280, 1024, false, true},
        {1280, 1024, true, true},
        // A 768-pixel window at a GUI scale of 480.
        {1024, 160, true, false},
    };
    // Right and Bottom are one past the last pixel, so a control that ends exactly at the form's
    // width or height still counts as inside.
    struct Rect {
        int32_t left, top, width, height;
        int32_t Right() const { return left + width; }
        int32_t Bottom() const { return top + height; }
        bool Inside(const Rect& outer) const {
            return left >= outer.left && top >= outer.top && Right() <= outer.Right() && Bottom() <= outer.Bottom();
        }
    };
    auto rectOf = [](Control* control) {
        return Rect{control->GetLeft(), control->GetTop(), control->GetWidth(), control->GetHeight()};
    };
    // The real forms in the two rows; every other row makes its stand-in.
    struct Registered {
        explicit Registered(bool realToolBar) {
            RegisterToolForm(
                "LoadFileForm",
                [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                   int32_t height) -> Form* { return new LoadFileForm(parent, name, top, left, width, height); });
            if (realToolBar)
                RegisterSearchFormRow();
        }
        // Both names are removed whichever bar was chosen, so the next case starts from the same
        // state.
        ~Registered() {
            UnregisterToolForm("LoadFileForm");
            UnregisterToolForm("SearchForm");
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) +
                     (c.realToolBar ? " with the tool bar" : " with a stand-in bar"));
        // Both sizes are set before the document and its forms are made, because the placement
        // checked below is worked out from this case's window.
        ViewportSize = PixelSize{c.width, c.height};
        GuiSize = PixelSize{c.width, c.height};
        GLDocument root;
        {
            // The registration only has to last while the forms are created; the forms themselves
            // stay in root and are looked up after it ends.
            const Registered registered(c.realToolBar);
            root.CreateCoreForms();
            root.OnAgreementClosed(4);
        }
        Form* toolBar = FindToolForm("SearchForm");
        auto* form = dynamic_cast<LoadFileForm*>(FindToolForm("LoadFileForm"));
        ASSERT_NE(toolBar, nullptr);
        ASSERT_NE(form, nullptr);
        const int32_t underBar = toolBar->GetTop() + toolBar->GetHeight();
        ASSERT_EQ(underBar > 60, c.realToolBar) << "the case's bar leaves the placement's room or not";

        const Rect placed = rectOf(form);
        EXPECT_EQ(placed.left, c.width / 3);
        EXPECT_EQ(placed.width, c.width / 2);
        if (c.controlsFitUnderBar) {
            EXPECT_EQ(placed.top, underBar);
            // In a 768-high window a bar ending at 40 gives min(708, 728) = 708, while one ending
            // at 100 gives min(708, 668) = 668.
            EXPECT_EQ(placed.height, std::min(c.height - 60, c.height - underBar));
        } else {
            // The controls need more than the room under the bar, so the form is taller than that
            // room and overlaps the bar, with its bottom edge exactly on the window's.
            EXPECT_GT(placed.height, c.height - underBar);
            EXPECT_EQ(placed.Bottom(), c.height);
        }
        EXPECT_TRUE(placed.Inside(Rect{0, 0, c.width, c.height}));

        // Children are placed relative to the form, so they are compared with a rectangle that
        // starts at 0, 0 and not at the form's place in the window.
        const Rect own{0, 0, placed.width, placed.height};
        for (Control* child : form->GetChildren())
            EXPECT_TRUE(rectOf(child).Inside(own)) << child->GetName();
        EXPECT_LE(rectOf(form->FilterBox()).Right(), rectOf(form->ResetButton()).left);
        EXPECT_LE(rectOf(form->FileListBox()).Right(), rectOf(form->ScrollBar()).left);
        EXPECT_LE(rectOf(form->FileListBox()).Bottom(), rectOf(form->CancelButton()).top);
        EXPECT_EQ(rectOf(form->CancelButton()).Right(), placed.width - form->GetHorizontalMargin())
            << "Cancel at the right";
    }
}

// Subfolders are searched too, and rows show the name without folder or extension. With an empty
// extension only names without one match: "bare" exists in a and b but is listed once, and the dot
// in the folder "v1.2" does not count as an extension of "inside".
TEST_F(LoadFileFormTest, ListsTheSaveFolderByExtensionOncePerName) {
    Save("top");
    Save("top.xml");
    Save("a/bare");
    Save("a/beside.draw");
    Save("v1.2/inside");
    Save("b/bare");
    Save("b/zeta.xml");
    Save("a/alpha.xml");
    struct Case {
        const char* extension;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"", {"bare", "inside", "top"}},
        {".xml", {"alpha", "top", "zeta"}},
        {".draw", {"beside"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        // Empties the list so that the rows checked come from this Offer and not from the case
        // before.
        form_->FileListBox()->Clear();
        // "0\" is a pending listing that announces no names, so only the folder supplies rows.
        form_->Offer(nullptr, {}, c.extension, "0\\");
        form_->OnUpdate();
        EXPECT_EQ(Rows(), c.rows);
    }
}

TEST_F(LoadFileFormTest, FilterIgnoresCaseAndResetBringsEveryRowBack) {
    for (const char* name : {"Brain", "brainstem", "Liver", "heart"})
        Save(name);
    form_->Offer(nullptr, {}, "", "");
    form_->OnUpdate();
    form_->FilterBox()->SetText("BRAIN");
    form_->OnUpdate();
    // The upper-case result is compared with the lower-case one and then with the expected names;
    // without the last check two empty lists would pass as equal.
    const std::vector<std::string> upper = Rows();
    form_->FilterBox()->SetText("brain");
    form_->OnUpdate();
    EXPECT_EQ(Rows(), upper);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Brain", "brainstem"}));
    // Reset empties the filter box, and the OnUpdate that follows brings back the four rows.
    form_->EventOccured(form_->ResetButton());
    EXPECT_EQ(form_->FilterBox()->GetText(), "");
    form_->OnUpdate();
    EXPECT_EQ(Rows().size(), 4u);
}

TEST_F(LoadFileFormTest, PendingListingsJoinTheFolderOrAreDropped) {
    Save("m");
    struct Case {
        const char* name;
        std::string listing;
        std::vector<std::string> rows;
    };
    // A listing is a count, a backslash and then names split by backslashes. A count that is too
    // large stops where the names end, and a last name without a closing backslash still counts,
    // as "q" does. A count that is no number or is negative yields no names, and empty names are
    // skipped. The folder's own "m" is listed in every case.
    const Case cases[] = {
        {"two names", "2\\b\\a\\", {"a", "b", "m"}},
        {"not a number", "x\\a\\", {"m"}},
        {"count above the names", "2147483647\\a\\", {"a", "m"}},
        {"thirty digits", std::string(30, '9') + "\\a\\q", {"a", "m", "q"}},
        {"negative", "-5\\a\\", {"m"}},
        {"no separator", "7", {"m"}},
        {"garbage", std::string("3\\\\\\\\") + std::string(5000, '\\'), {"m"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form_->FileListBox()->Clear();
        form_->Offer(nullptr, {}, "", c.listing);
        form_->OnUpdate();
        // A malformed listing still completes the listing; it must not keep the folder's files
        // from showing.
        EXPECT_TRUE(form_->IsListed());
        EXPECT_EQ(Rows(), c.rows);
    }
}

TEST_F(LoadFileFormTest, ARowPicksTheNameWithItsExtensionAndHides) {
    Save("plan.xml");
    int marker = 0;
    std::vector<std::pair<void*, std::string>> picks;
    // The address of marker serves as a recognisable user pointer: the callback has to get back
    // exactly what was passed to Offer.
    form_->Offer(
        &marker, [&](void* user, const std::string& name) { picks.emplace_back(user, name); }, ".xml", "");
    form_->OnUpdate();
    // The row reads "plan", but the callback gets "plan.xml": the extension given to Offer is put
    // back on the picked name.
    form_->FileListBox()->SelectByText("plan");
    form_->EventOccured(form_->FileListBox());
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0].first, &marker);
    EXPECT_EQ(picks[0].second, "plan.xml");
    EXPECT_TRUE(form_->IsHidden());

    // An empty std::function throws when called, so the form has to check it before picking.
    form_->Offer(nullptr, {}, ".xml", "");
    form_->EventOccured(form_->FileListBox());
    EXPECT_TRUE(form_->IsHidden()) << "without a callback it only hides";
    // The two buttons have different types, so both are cast to Control* to share one initializer
    // list.
    for (Control* closer :
         {static_cast<Control*>(form_->CancelButton()), static_cast<Control*>(form_->GetCloseBox())}) {
        form_->Show();
        form_->EventOccured(closer);
        EXPECT_TRUE(form_->IsHidden());
    }
}

TEST_F(LoadFileFormTest, WhileOpenEveryPointIsTheFormsAndAClickOutsideOnlyRaisesIt) {
    // The point 5, 5 used below lies inside this form but outside the load-file form, which starts
    // 400 from the left and 20 from the top.
    Form behind(root_.get(), "Behind", 0, 0, 200, 200, false);
    behind.Show();
    form_->Show();
    // The other form is put on top first; otherwise finding the load-file form in front afterwards
    // would prove nothing.
    behind.BringToFront();
    MouseEventArgs outside;
    outside.x = 5;
    outside.y = 5;
    EXPECT_TRUE(form_->Contains(outside));
    form_->OnLeftClick(outside);
    EXPECT_EQ(root_->GetChildren().front(), form_) << "raised";
    EXPECT_TRUE(outside.handled) << "nothing behind it gets the click";
    // The claim on every point lasts only while the form is shown; a hidden form that kept it
    // would swallow every click.
    form_->Hide();
    EXPECT_FALSE(form_->Contains(outside));
}

TEST_F(LoadFileFormTest, AFolderOfFiveThousandFilesListsOnce) {
    for (int i = 0; i < 5000; ++i)
        Save("f" + std::to_string(i));
    form_->Offer(nullptr, {}, "", "");
    form_->OnUpdate();
    // All names differ, so a count of exactly 5000 shows that none was lost or listed twice.
    EXPECT_EQ(Rows().size(), 5000u);
    EXPECT_EQ(Rows().front(), "f0");
}

// --- Overlay picture ---

TEST(OverlayMappingTest, SlidersAndBoxesMapAsWritten) {
    struct Case {
        double pL, pT, pS;
        OverlayRectangle expected;
    };
    // Left runs from 10 - 400 = -390 to 1590, so the middle is 600; top runs from -290 to 1190,
    // with 450 in the middle. The size factor is 0.5 + pS, which gives widths of 200, 400 and 600.
    // The ends use the unscaled size: at factor 0.5 the left end is still -390.
    const Case cases[] = {
        {0.5, 0.5, 0.5, {600, 450, 400, 300}},
        {0.0, 0.0, 0.0, {10 - 400, 10 - 300, 200, 150}},
        {1.0, 1.0, 1.0, {1600 - 10, 1200 - 10, 600, 450}},
    };
    for (const Case& c : cases) {
        const OverlayRectangle r = OverlayFromSliders(1600, 1200, 400, 300, c.pL, c.pT, c.pS);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
    // The way back divides by the free room: 600 / (1600 - 400) = 0.5, 450 / (1200 - 300) = 0.5,
    // and scale 1.0 - 0.5 = 0.5. It agrees with the slider mapping at the centre but is not its
    // exact inverse elsewhere.
    const OverlayPositions centre = OverlayPositionsFromBoxes(1600, 1200, 400, 300, 600, 450, 1.0);
    EXPECT_DOUBLE_EQ(centre.left, 0.5);
    EXPECT_DOUBLE_EQ(centre.top, 0.5);
    EXPECT_DOUBLE_EQ(centre.scale, 0.5);
    // Each result is limited to 0..1: -20 / 1200 falls below 0, 5000 / 900 lies above 1 and 9.0 -
    // 0.5 = 8.5 does too.
    const OverlayPositions off = OverlayPositionsFromBoxes(1600, 1200, 400, 300, -20, 5000, 9.0);
    EXPECT_EQ(off.left, 0.0);
    EXPECT_EQ(off.top, 1.0);
    EXPECT_EQ(off.scale, 1.0);
    // W = w: x / 0 is an infinity or NaN, which the limits settle without a trap.
    const OverlayPositions even = OverlayPositionsFromBoxes(400, 300, 400, 300, 5, 0, std::nan(""));
    // 5 / 0 is +infinity and becomes 1. 0 / 0 is NaN and becomes 0, as does the NaN scale, because
    // NaN does not compare above 0.
    EXPECT_EQ(even.left, 1.0);
    EXPECT_EQ(even.top, 0.0);
    EXPECT_EQ(even.scale, 0.0);
    // -5 / 0 and -1 / 0 are -infinity, which the lower limit turns into 0.
    const OverlayPositions negative = OverlayPositionsFromBoxes(400, 300, 400, 300, -5, -1, 0.5);
    EXPECT_EQ(negative.left, 0.0);
    EXPECT_EQ(negative.top, 0.0);
}

class OverlayFormTest : public ShellFormsTest {
  protected:
    void SetUp() override {
        ShellFormsTest::SetUp();
        // The same 1600 x 1200 as in the mapping test, so the numbers worked out there hold here
        // too.
        GuiSize = PixelSize{1600, 1200};
        document_ = std::make_unique<GLDocument>();
        RootDocument = document_.get();
        form_ = new OverlayImportForm(document_.get(), "OverlayImportForm", 200, 200, 300, 300);
    }
    void TearDown() override {
        // The order matters: the form goes while its parent document still exists, then the global
        // pointer is cleared before the document it points to is freed.
        delete form_;
        RootDocument = nullptr;
        document_.reset();
        ShellFormsTest::TearDown();
    }
    // A picture of that size as the preview's record, centred as a load would.
    void Picture(int32_t w, int32_t h) {
        // Only the record's width and height are filled in; no image is loaded, which keeps these
        // tests free of GL.
        Texture& picture = form_->Preview()->GetPicture();
        picture.width = w;
        picture.height = h;
        form_->CentrePicture();
    }
    const GLDocument::OverlayPicture& Overlay() const { return document_->OverlayImage; }
    std::unique_ptr<GLDocument> document_;
    OverlayImportForm* form_ = nullptr;
};

TEST_F(OverlayFormTest, APictureIsCentredAtScaleOneAndTheSlidersMoveIt) {
    EXPECT_TRUE(form_->LeftBox()->IsHidden()) << "only Open at first";
    EXPECT_FALSE(form_->OpenButton()->IsHidden());
    Picture(400, 300);
    // The overlay points at the preview's own record and not at a copy, so that record has to live
    // as long as the overlay uses it.
    EXPECT_EQ(Overlay().texture, &form_->Preview()->GetPicture());
    // Centred means half the free room: (1600 - 400) / 2 = 600 and (1200 - 300) / 2 = 450.
    EXPECT_EQ(Overlay().x, 600);
    EXPECT_EQ(Overlay().y, 450);
    EXPECT_EQ(Overlay().width, 400);
    EXPECT_EQ(Overlay().height, 300);
    EXPECT_EQ(form_->LeftBox()->GetText(), "600");
    EXPECT_EQ(form_->TopBox()->GetText(), "450");
    EXPECT_EQ(form_->ScaleBox()->GetText(), "1.0");
    EXPECT_FALSE(form_->LeftBox()->IsHidden()) << "the full layout after a load";
    EXPECT_EQ(form_->Preview()->GetPicture().width, 400);

    struct Case {
        Slider* slider;
        float position;
        int32_t x, width;
        const char* scale;
    };
    // The rows build on each other. The left slider stays at 1 after the second row, so both scale
    // rows still expect x = 1590 while the width goes from 400 * 0.5 = 200 to 400 * 1.5 = 600.
    const Case cases[] = {
        {form_->LeftSlider(), 0.0f, 10 - 400, 400, "1.00"},
        {form_->LeftSlider(), 1.0f, 1600 - 10, 400, "1.00"},
        {form_->ScaleSlider(), 0.0f, 1600 - 10, 200, "0.50"},
        {form_->ScaleSlider(), 1.0f, 1600 - 10, 600, "1.50"},
    };
    for (const Case& c : cases) {
        c.slider->SetPosition(c.position);
        form_->EventOccured(c.slider);
        EXPECT_EQ(Overlay().x, c.x);
        EXPECT_EQ(Overlay().width, c.width);
        EXPECT_EQ(form_->ScaleBox()->GetText(), c.scale);
        EXPECT_EQ(form_->LeftBox()->GetText(), std::to_string(c.x));
    }
}

TEST_F(OverlayFormTest, TypedBoxesMoveThePictureAndSetTheSliders) {
    Picture(400, 300);
    form_->LeftBox()->SetText("");
    // The letter is refused and the leading minus kept. Typing alone moves the picture, with no
    // event sent by hand. The picture really sits at -20 while the slider stops at 0, so the
    // slider's limit must not pull it back.
    Type(*form_->LeftBox(), "-2a0");
    EXPECT_EQ(form_->LeftBox()->GetText(), "-20");
    EXPECT_EQ(Overlay().x, -20);
    EXPECT_EQ(form_->LeftSlider()->GetPosition(), 0.0f);
    form_->ScaleBox()->SetText("");
    // A minus after the digits is refused, leaving 1.5: 400 * 1.5 = 600, 300 * 1.5 = 450, and the
    // slider stands at 1.5 - 0.5 = 1.
    Type(*form_->ScaleBox(), "1.5-");
    EXPECT_EQ(form_->ScaleBox()->GetText(), "1.5");
    EXPECT_EQ(Overlay().width, 600);
    EXPECT_EQ(Overlay().height, 450);
    EXPECT_EQ(form_->ScaleSlider()->GetPosition(), 1.0f);
    // The number is larger than a double can hold. SetText does not notify the form, so the event
    // is sent by hand.
    form_->ScaleBox()->SetText(std::string(10000, '9'));
    form_->EventOccured(form_->ScaleBox());
    EXPECT_EQ(form_->ScaleSlider()->GetPosition(), 1.0f) << "a huge factor is clamped, not a trap";
}

TEST_F(OverlayFormTest, APictureAsWideAsTheGuiIsClampedWithoutATrap) {
    // The picture fills the whole GUI, so the free room is 0: it is centred at x = 0, and turning
    // a box value into a slider position divides by zero.
    Picture(1600, 1200);
    EXPECT_EQ(Overlay().x, 0);
    form_->EventOccured(form_->LeftBox());
    EXPECT_EQ(form_->LeftSlider()->GetPosition(), 0.0f) << "0 / 0 is NaN: not above 0";
    form_->LeftBox()->SetText("3");
    form_->EventOccured(form_->LeftBox());
    EXPECT_EQ(form_->LeftSlider()->GetPosition(), 1.0f) << "3 / 0 is +inf";
}

TEST_F(OverlayFormTest, OnOffRestoresTheOverlayWithoutReloadingAndAMissingFileChangesNothing) {
    Picture(400, 300);
    // Remembered so that switching back on can be shown to use the same record as before.
    const Texture* shown = Overlay().texture;
    Click(*form_->OnOffButton());
    EXPECT_FALSE(form_->IsOverlayOn());
    EXPECT_EQ(Overlay().texture, nullptr);
    Click(*form_->OnOffButton());
    EXPECT_EQ(Overlay().texture, shown);

    form_->OnFileChosen((folder_ / "absent.bmp"));
    EXPECT_FALSE(form_->IsPictureLoaded());
    // One pass runs after the failed choice, so a change made only during the update would show up
    // in the checks below.
    form_->OnUpdate();
    EXPECT_EQ(Overlay().x, 600);
    EXPECT_EQ(form_->Preview()->GetPicture().width, 400);
}

// --- Shader editor (the list; compiling is in the GL tests) ---

class ShaderEditorListTest : public ShellFormsTest {
  protected:
    void SetUp() override {
        ShellFormsTest::SetUp();
        // The manager is a global shared pointer; it is kept here and put back in TearDown, so the
        // three made-up entries do not leak into other tests.
        saved_ = ShaderManagerInstance;
        ShaderManagerInstance = std::make_shared<ShaderManager>();
        // Every source text carries its entry's index, so the editor's text shows both which entry
        // and which of its two sources is on display.
        for (int i = 0; i < 3; ++i) {
            auto entry = std::make_shared<ShaderInfo>();
            entry->name = "Entry" + std::to_string(i);
            entry->kind = i == 0 ? ShaderManager::Header : ShaderManager::Full;
            entry->fragment = "frag " + std::to_string(i);
            entry->vertex = "vert " + std::to_string(i);
            ShaderManagerInstance->entries.push_back(entry);
        }
    }
    void TearDown() override {
        ShaderManagerInstance = saved_;
        ShellFormsTest::TearDown();
    }
    std::shared_ptr<ShaderManager> saved_;
};

TEST_F(ShaderEditorListTest, TheFirstPassFillsTheListAndTogglesShowEachSource) {
    ShaderEditorForm form(root_.get(), "ShaderEditorForm", 10, 670, 600, 1004);
    EXPECT_TRUE(form.FragmentToggle()->IsChecked());
    EXPECT_FALSE(form.VertexToggle()->IsChecked());
    EXPECT_EQ(form.ShaderList()->GetCount(), 0);
    form.OnUpdate();
    ASSERT_EQ(form.ShaderList()->GetCount(), 3);
    EXPECT_EQ(form.ShaderList()->GetItems()[2].text, "Entry2");
    // The row's value is the entry's index in the registry as text; choosing a row finds the entry
    // through it and not through the name.
    EXPECT_EQ(form.ShaderList()->GetItems()[2].value, "2");

    form.ShaderList()->SelectByValue("1");
    form.EventOccured(form.ShaderList());
    // The same shared object as in the registry and not a copy of it.
    EXPECT_EQ(form.CurrentEntry(), ShaderManagerInstance->entries[1]);
    EXPECT_EQ(form.Editor()->GetText(), "frag 1");
    // A real click is needed here: it changes the toggle and tells the form, which then unchecks
    // the other toggle and swaps the text.
    Click(*form.VertexToggle());
    EXPECT_FALSE(form.FragmentToggle()->IsChecked());
    EXPECT_EQ(form.Editor()->GetText(), "vert 1");
    // Emptying the list leaves the registry's three entries as they are, so the next pass sees no
    // change in their number.
    form.ShaderList()->Clear();
    form.OnUpdate();
    EXPECT_EQ(form.ShaderList()->GetCount(), 0) << "refilled only when the registry's count moves";
}

TEST_F(ShaderEditorListTest, AValueThatIsNoIndexLeavesNoCurrentEntryAndApplyDoesNothing) {
    ShaderEditorForm form(root_.get(), "ShaderEditorForm", 10, 670, 600, 1004);
    form.OnUpdate();
    // No number, one past the last index (three entries end at 2), a negative one, a number beyond
    // 64 bits and an empty text.
    for (const char* value : {"x", "3", "-1", "99999999999999999999", ""}) {
        SCOPED_TRACE(value);
        form.ShaderList()->Clear();
        // Each round selects this valid row first, so there is a current entry to lose; otherwise
        // an empty CurrentEntry would prove nothing about the odd row.
        form.ShaderList()->AddItem(DropDownItem("Entry0", "0"));
        form.ShaderList()->AddItem(DropDownItem("odd", value));
        form.ShaderList()->SelectByValue("0");
        form.EventOccured(form.ShaderList());
        ASSERT_TRUE(form.CurrentEntry());
        form.ShaderList()->SelectByText("odd");
        // This text has two uses: it must survive the failed selection, and it must not reach
        // entry 0, the last valid choice, when Apply is pressed.
        form.Editor()->SetText("kept");
        form.EventOccured(form.ShaderList());
        EXPECT_FALSE(form.CurrentEntry());
        EXPECT_EQ(form.Editor()->GetText(), "kept");
        form.EventOccured(form.ApplyButton());
        EXPECT_EQ(ShaderManagerInstance->entries[0]->fragment, "frag 0") << "nothing copied";
    }
}

// --- Connection status ---

class ScriptedRunner : public UpdateRunner {
  public:
    // Returns at once without downloading anything; what the form sees comes from the three flags
    // alone.
    uint32_t Run(uint32_t) override { return 0; }
    bool Busy() const override { return busy.load(); }
    bool Finished() const override { return finished.load(); }
    bool Succeeded() const override { return succeeded.load(); }
    // Atomic, so a test can set the flags while another thread reads them.
    std::atomic<bool> busy{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> succeeded{false};
};

class StatusFormTest : public ShellFormsTest {
  protected:
    void SetUp() override {
        ShellFormsTest::SetUp();
        // Set before StartClient, because building the facade asks for the runner. Ownership goes
        // to the caller and runner_ is only borrowed, so it may be used only while the facade
        // lives.
        SetRunnerFactory([this]() -> std::unique_ptr<UpdateRunner> {
            auto runner = std::make_unique<ScriptedRunner>();
            runner_ = runner.get();
            return runner;
        });
    }
    void TearDown() override {
        // Covers tests that leave the client running, also after a failed ASSERT; a test that ends
        // it itself sets the pointer to null and skips this.
        if (ServerInterfaceInstance) {
            ServerInterfaceInstance->Shutdown();
            delete ServerInterfaceInstance;
            ServerInterfaceInstance = nullptr;
        }
        // The factory captures this fixture, so it must not stay registered once the fixture is
        // gone.
        SetRunnerFactory(nullptr);
        ShellFormsTest::TearDown();
    }
    // A facade over the ini's hosts, with its own port settings.
    void StartClient(const std::string& ini, uint16_t port) {
        // The ini is written before the facade is built, which takes its hosts from it: first
        // their number, then one address per line.
        WriteFileBytes(folder_ / "Oculent/Oculent.ini", ini);
        settings_ = MakePortSettings(folder_.Path(), port, 100, false);
        ServerInterface::Options options;
        options.programFolder = folder_.Path();
        // Passed as a bare pointer, so settings_ is a member: it lives until after TearDown has
        // deleted the facade.
        options.client.portSettings = settings_.get();
        options.client.saveFolderName = UserFolderName;
        ServerInterfaceInstance = new ServerInterface(options);
    }
    std::unique_ptr<PortSettings> settings_;
    ScriptedRunner* runner_ = nullptr;
};

TEST_F(StatusFormTest, TheConnectionLineFollowsTheHostsAndTheRunnerLineItsFlags) {
    ServiceHost host(folder_.Path());
    // The host expects the greeting, answers it, goes through the seed exchange and then waits for
    // a scrambled goodbye; any other course makes its report fail.
    ASSERT_TRUE(host.Start(Steps({ExpectPrefix("Fall in: "), SendText("Reporting for Duty: Alpha"), SeedSteps(4242),
                                  ExpectScrambled("Goodbye.")})));
    // The second host refuses: nothing listens on 127.0.0.2 at that port.
    StartClient("2\n127.0.0.1\n127.0.0.2\n", host.Port());
    ASSERT_EQ(ServerInterfaceInstance->ServerCount(), 2);
    ASSERT_NE(runner_, nullptr);
    VuzodaRadForm form(root_.get(), "VuzodaRadForm", 20, 445, 480, 90);
    form.OnUpdate();
    EXPECT_EQ(form.StatusLabel()->GetText(), "Status: NOT CONNECTED");
    ServerInterfaceInstance->Connect();
    // One connected host is enough for the CONNECTED line, although the second one never answers.
    ASSERT_TRUE(WaitUntil([&] { return ServerInterfaceInstance->AnyConnected(); }));
    form.OnUpdate();
    EXPECT_EQ(form.StatusLabel()->GetText(), "Status: CONNECTED");
    // Connected comes with the greeting, before the seed exchange the host's script holds: a
    // shutdown before it ends says goodbye unscrambled.
    ASSERT_TRUE(WaitUntil([&] { return ServerInterfaceInstance->Server(0).Connection().IsScrambled(); }));

    struct Case {
        bool busy, finished, succeeded;
        const char* text;
    };
    // The order matters, because the line keeps its last text when no flag is set: the first row
    // is empty since nothing has happened yet, while the fourth has the same flags and still shows
    // the third row's text.
    const Case cases[] = {
        {false, false, false, ""},
        {true, false, false, "Downloading Updates"},
        {false, true, true, "New Updates Available"},
        {false, false, false, "New Updates Available"},
        {false, true, false, "Update Completed"},
    };
    for (const Case& c : cases) {
        runner_->busy = c.busy;
        runner_->finished = c.finished;
        runner_->succeeded = c.succeeded;
        form.OnUpdate();
        EXPECT_EQ(form.RunnerLabel()->GetText(), c.text);
    }
    // Shut down here and not in TearDown, because the host's script ends with the goodbye and its
    // report is read next.
    ServerInterfaceInstance->Shutdown();
    delete ServerInterfaceInstance;
    ServerInterfaceInstance = nullptr;
    const nlohmann::json report = host.Finish();
    // A report without an exit code counts as -1 and fails; the report and the worker logs are
    // printed to show why.
    EXPECT_EQ(report.value("exit", -1), 0) << report.dump() << WorkerLogs(folder_.Path());
}

TEST_F(StatusFormTest, DetailModeReportsPackagesAddressServersAndCounts) {
    // The first two names count as packages and B2.zap does not, so the expected text goes from 1
    // straight to 3.
    WriteFileBytes(folder_ / "Oculent/Tess/B1.zip", "x");
    WriteFileBytes(folder_ / "Oculent/Tess/B3.zip.tiny", "x");
    WriteFileBytes(folder_ / "Oculent/Tess/B2.zap", "x");
    StartClient("2\n127.0.0.1\n127.0.0.2\n", FreeLoopbackPort());
    VuzodaRadForm form(root_.get(), "VuzodaRadForm", 20, 445, 480, 90);
    form.OnUpdate();
    EXPECT_EQ(form.GetHeight(), form.GetContentLayout()->GetHeight() + 44);
    EXPECT_EQ(form.CaptureLabel()->GetParent(), nullptr) << "no capture card: no counters";

    MouseEventArgs click;
    form.OnLeftClick(click);
    EXPECT_FALSE(form.IsDetail()) << "only with Shift";
    // The key is set and the state refreshed before the click. Shift stays down, so the later
    // click counts as a Shift-click as well.
    SetKeyDown(VK_SHIFT, true);
    RefreshKeyState();
    form.OnLeftClick(click);
    EXPECT_TRUE(form.IsDetail());
    // The click switches the mode but is not marked as handled.
    EXPECT_FALSE(click.handled);
    form.OnUpdate();
    const std::string text = form.StatusLabel()->GetText();
    // The times come from the same helper the status text is compared with, so the test does not
    // depend on when the files were written. The address parts are empty because the client never
    // connected.
    const std::string expectedStart = "1 Last Update: " + GetFileModifiedTime("Oculent/Tess/B1.zip") + "\n" +
                                      "3 Last Update: " + GetFileModifiedTime("Oculent/Tess/B3.zip.tiny") + "\n" +
                                      "Local Address:  ()\nServers: 2\n";
    // Only the start is compared as a whole; the lines after it hold live counts and are searched
    // for one by one.
    EXPECT_EQ(text.substr(0, expectedStart.size()), expectedStart);
    EXPECT_NE(text.find(ServerInterfaceInstance->GetStatusText() + "\n"), std::string::npos);
    EXPECT_NE(text.find("Semaphores: " + std::to_string(LiveSemaphoreCount.load()) + "\n"), std::string::npos);
    EXPECT_NE(text.find("Critical Sections: "), std::string::npos);
    EXPECT_EQ(form.CaptureLabel()->GetText(), "");

    form.OnLeftClick(click);
    EXPECT_FALSE(form.IsDetail());
    EXPECT_TRUE(form.RunnerLabel()->IsHidden()) << "the second Shift-click hides the runner line";
    form.OnUpdate();
    EXPECT_EQ(form.StatusLabel()->GetText(), "Status: NOT CONNECTED");
    form.Show();
    form.EventOccured(form.GetCloseBox());
    EXPECT_TRUE(form.IsHidden());
}

TEST_F(StatusFormTest, WithoutAClientTheLabelsKeepTheirTexts) {
    VuzodaRadForm form(root_.get(), "VuzodaRadForm", 20, 445, 480, 90);
    // Shift-click asks for detail mode, whose text needs the client; with none created the update
    // must leave the labels alone and not follow a null pointer.
    SetKeyDown(VK_SHIFT, true);
    RefreshKeyState();
    MouseEventArgs click;
    form.OnLeftClick(click);
    form.OnUpdate();
    EXPECT_EQ(form.StatusLabel()->GetText(), "Status: NOT CONNECTED");
    EXPECT_EQ(form.RunnerLabel()->GetText(), "");
}

} // namespace
