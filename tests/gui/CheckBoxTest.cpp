// Check boxes, toggle buttons and groups through real mouse records, and their saved state.
#include <tinyxml.h>

#include "StandardControls.h"
#include "gui/CheckBox.h"
#include "gui/CheckBoxGroup.h"
#include "gui/Menu.h"
#include "gui/Button.h"
#include "gui/ToggleButton.h"

namespace {

// Drives check boxes, a box group and toggle buttons through a test root that turns Click, Press,
// MoveHeld and Release into mouse input for the control under the point. A box reads and writes a
// flag bound to it, so the tests compare that raw value with what IsChecked shows and look at what
// the form recorded in senders. Constructor positions are given as top, then left, while clicks
// take x, then y.
class CheckBoxTest : public StandardControlTest {};

// The box shows !setting: it starts checked because setting is false, and one click makes setting
// true and the box unchecked. The form must hear of one change, with the box as sender.
TEST_F(CheckBoxTest, AnInvertedBoxShowsTheNegationAndTogglesTheRawFlag) {
    TestRoot root(1280, 1024);
    ReportingParent form(&root, "Form", 0, 0, 400, 300);
    bool setting = false;
    CheckBox box(&form, "Box", 10, 10, &setting, true, false);
    root.AddChild(&form);
    form.AddChild(&box);
    EXPECT_TRUE(box.IsChecked());
    root.Click(15, 15);
    EXPECT_TRUE(setting);
    EXPECT_FALSE(box.IsChecked());
    EXPECT_EQ(form.senders, std::vector<Control*>{&box});
}

TEST_F(CheckBoxTest, AToggleBoundToAControlsHiddenFlagShowsAndFlipsIt) {
    TestRoot root(1280, 1024);
    ReportingParent form(&root, "Form", 0, 0, 400, 300);
    Control window(&root, "Window", 500, 500, 10, 10);
    window.Hide();
    CheckBox box(&form, "Box", 10, 10, nullptr, false, false);
    // Bound inverted to the hidden flag, the box is checked while the window is shown. The window
    // was hidden before, so the box starts unchecked.
    box.BindValue(window.HiddenFlag(), true);
    root.AddChild(&form);
    form.AddChild(&box);
    EXPECT_FALSE(box.IsChecked());
    root.Click(15, 15);
    EXPECT_FALSE(window.IsHidden());
    EXPECT_TRUE(box.IsChecked());
    window.Hide();
    EXPECT_FALSE(box.IsChecked()) << "follows the flag";
    TiXmlElement state("State");
    ASSERT_TRUE(box.SerializeState(true, 0, &state));
    // The element was written while the window was hidden; showing it here lets the restore be
    // seen setting the flag back.
    window.Show();
    ASSERT_TRUE(box.SerializeState(false, 0, &state));
    EXPECT_TRUE(window.IsHidden()) << "a restore writes the bound flag";
    bool plain = false;
    box.BindValue(&plain, false);
    root.Click(15, 15);
    EXPECT_TRUE(plain);
    EXPECT_TRUE(window.IsHidden()) << "rebinding drops the atomic flag";
}

TEST_F(CheckBoxTest, TheSlotSeesTheNewStateAndRunsBeforeTheParent) {
    std::vector<std::string> log;
    TestRoot root(1280, 1024);
    ReportingParent form(&root, "Form", 0, 0, 400, 300, &log);
    bool setting = false;
    CheckBox box(&form, "Box", 10, 10, &setting, false, false);
    root.AddChild(&form);
    form.AddChild(&box);
    // The lambda reads setting itself, so "on" in the log shows that the flag is flipped before
    // the slot runs. The form writes to the same log, which fixes the order of the two.
    box.OnChange().connect([&](Control* sender) {
        log.push_back(std::string("slot:") + (setting ? "on" : "off") + ":" + sender->GetName());
    });
    // Gives the form the focus, so that the null check below shows that a click on the box takes
    // it away.
    Control::SetFocus(&form);
    root.Click(15, 15);
    EXPECT_EQ(log, (std::vector<std::string>{"slot:on:Box", "parent:Box"}));
    EXPECT_EQ(FocusedControl.load(), nullptr);
    // A release after a drag over the box is a click too.
    root.Press(15, 15);
    root.MoveHeld(16, 16);
    root.Release(16, 16);
    EXPECT_FALSE(setting);
}

// With a null pointer the box falls back to a state of its own and ignores the inverted argument,
// in the constructor as in BindValue. Otherwise an unchecked box would show as checked.
TEST_F(CheckBoxTest, UnboundBoxesUseTheirOwnState) {
    CheckBox box(nullptr, "Box", 0, 0, nullptr, true, false);
    EXPECT_FALSE(box.IsInverted());
    EXPECT_FALSE(box.IsChecked());
    bool outside = true;
    box.BindValue(&outside, false);
    EXPECT_TRUE(box.IsChecked());
    box.BindValue(nullptr, true);
    EXPECT_FALSE(box.IsChecked());
    EXPECT_FALSE(box.IsInverted());
}

TEST_F(CheckBoxTest, SizesComeFromTheLineHeightWhenTextured) {
    CheckBox plain(nullptr, "P", 0, 0, nullptr, false, false);
    CheckBox textured(nullptr, "T", 0, 0, nullptr, false, true);
    EXPECT_EQ(plain.GetWidth(), 12);
    EXPECT_EQ(plain.GetHeight(), 12);
    EXPECT_EQ(textured.GetWidth(), 20);
    EXPECT_EQ(textured.GetHeight(), 20);
    EXPECT_EQ(textured.MeasureWidth(100), 20);
    EXPECT_EQ(textured.GetFixedHeight(), 20);
    ToggleButton toggle(nullptr, "Toggle", 0, 0, "On");
    EXPECT_EQ(toggle.GetWidth(), 64);
    EXPECT_EQ(toggle.GetHeight(), 16);
    EXPECT_EQ(toggle.GetText(), "On");
    PictureToggleButton picture(nullptr, "Pic", 0, 0, 0, 0, 177, 178, std::string(20, 'p'));
    EXPECT_EQ(picture.GetWidth(), 24);
    EXPECT_EQ(picture.GetHeight(), 22);
    EXPECT_TRUE(picture.IsCaptioned());
    EXPECT_EQ(picture.GetAlignment(), CaptionCentre | CaptionBottom);
}

// A tab such as "Organs at risk" was cut at four line heights; it widens as a button does.
TEST_F(CheckBoxTest, AToggleButtonIsWidenedToALongCaptionAsAButtonIs) {
    // A caption of 55 keeps the default 64, while 56 jumps to 56 + 16 = 72. The width is therefore
    // not the larger of 64 and caption + 16, which would already be 71 at 55. The expected numbers
    // count one pixel for each letter.
    const struct {
        size_t captionWidth;
        int32_t expectedWidth;
    } cases[] = {
        {0, 64}, {55, 64}, {56, 72}, {100, 116},
    };
    for (const auto& c : cases) {
        ToggleButton toggle(nullptr, "Toggle", 0, 0, std::string(c.captionWidth, 'm'));
        Button button(nullptr, "Button", 0, 0, std::string(c.captionWidth, 'm'));
        EXPECT_EQ(toggle.GetWidth(), c.expectedWidth) << c.captionWidth;
        EXPECT_EQ(toggle.GetWidth(), button.GetWidth()) << c.captionWidth;
        EXPECT_EQ(toggle.GetHeight(), 16);
    }
}

// Disabling stops the left click's toggle and its report to the form, but a right click still gets
// through to the context menu. The opened menu takes the modal capture and gets the box as its
// parent.
TEST_F(CheckBoxTest, ADisabledBoxIgnoresTheLeftClickButOpensItsMenu) {
    TestRoot root(1280, 1024);
    ReportingParent form(&root, "Form", 0, 0, 400, 300);
    CheckBox box(&form, "Box", 10, 10, nullptr, false, false);
    Menu menu(nullptr, "Context");
    menu.AddItem("Item", Menu::TextAction());
    box.SetContextMenu(&menu);
    root.AddChild(&form);
    form.AddChild(&box);
    box.Disable();
    root.Click(15, 15);
    EXPECT_FALSE(box.IsChecked());
    EXPECT_TRUE(form.senders.empty());
    root.RightClick(15, 15);
    EXPECT_EQ(ModalCaptureControl.load(), &menu);
    EXPECT_EQ(menu.GetParent(), &box);
    root.RightClick(0, 0);
}

TEST_F(CheckBoxTest, AGroupKeepsExactlyOneMemberChecked) {
    TestRoot root(1280, 1024);
    ReportingParent form(&root, "Form", 0, 0, 400, 300);
    root.AddChild(&form);
    CheckBoxGroup group(&form, "Group");
    bool flags[3] = {true, false, false};
    // Declared after the group and the flags, so the boxes are destroyed first, while their parent
    // and the bools they point to still exist.
    std::vector<std::unique_ptr<CheckBox>> boxes;
    for (int i = 0; i < 3; ++i) {
        boxes.push_back(
            std::make_unique<CheckBox>(&group, "Box" + std::to_string(i), 10 + 20 * i, 10, &flags[i], false, false));
        group.AddChild(boxes.back().get());
    }
    ReportingParent sibling(&form, "Sibling", 10, 100, 50, 50);
    form.AddChild(&sibling);
    EXPECT_EQ(group.GetSelected(), boxes[0].get());
    // Box 1 has top 10 + 20 * 1 = 30 and left 10, so (15, 35) falls on it. Its click also clears
    // box 0, yet the form hears of box 1 alone.
    root.Click(15, 35);
    EXPECT_FALSE(flags[0]);
    EXPECT_TRUE(flags[1]);
    EXPECT_FALSE(flags[2]);
    EXPECT_EQ(form.senders, std::vector<Control*>{boxes[1].get()});
    root.Click(15, 35);
    EXPECT_TRUE(flags[1]);
    EXPECT_EQ(group.GetSelected(), boxes[1].get());
    // The group covers the form but takes only its members' points.
    root.Click(120, 20);
    EXPECT_EQ(HoverControl.load(), &sibling);
    EXPECT_EQ(form.senders.size(), 2u);
    group.Select(boxes[2].get());
    EXPECT_EQ(group.GetSelected(), boxes[2].get());
    // Code can leave the group with no member checked, which a click on the checked box does not
    // do; GetSelected then returns null.
    group.Select(nullptr);
    EXPECT_EQ(group.GetSelected(), nullptr);
}

TEST_F(CheckBoxTest, TheCheckedStateIsSavedAndRestored) {
    bool flag = true;
    CheckBox box(nullptr, "Box", 0, 0, &flag, true, false);
    TiXmlElement saved("State");
    EXPECT_TRUE(box.SerializeState(true, 0, &saved));
    ASSERT_NE(saved.FirstChildElement("Box"), nullptr);
    // The raw flag, not what the inverted box shows.
    EXPECT_STREQ(saved.FirstChildElement("Box")->Attribute("Checked"), "1");
    EXPECT_FALSE(box.SerializeState(true, 0, nullptr));

    // A non-zero number such as 7 restores as checked. A missing element, a missing attribute or
    // text that is no number leaves the flag as it was. SerializeState returns true in these cases
    // too, so its result does not tell whether a value was restored.
    const struct {
        const char* document;
        bool before;
        bool after;
    } cases[] = {
        {"<State><Box Checked=\"0\"/></State>", true, false},
        {"<State><Box Checked=\"1\"/></State>", false, true},
        {"<State><Box Checked=\"7\"/></State>", false, true},
        {"<State><Other Checked=\"0\"/></State>", true, true},
        {"<State><Box/></State>", true, true},
        {"<State><Box Checked=\"abc\"/></State>", true, true},
        {"<State><Box Checked=\"\"/></State>", false, false},
    };
    for (const auto& c : cases) {
        TiXmlDocument document;
        document.Parse(c.document);
        flag = c.before;
        EXPECT_TRUE(box.SerializeState(false, 0, document.RootElement()));
        EXPECT_EQ(flag, c.after) << c.document;
    }
}

// Hover wins over disabled, disabled over checked, and checked over the plain text colour. The
// fourth row is disabled and checked and gives grey; the fifth is hovered and disabled and gives
// the highlight.
TEST_F(CheckBoxTest, AToggleButtonsCaptionIsGreenWhileCheckedUnlessHovered) {
    const ColorRGBA highlight{128, 128, 255, 255};
    const ColorRGBA text{255, 255, 255, 255};
    const struct {
        bool hovered;
        bool disabled;
        bool checked;
        ColorRGBA expected;
    } cases[] = {
        {false, false, false, text},    {false, false, true, {0, 255, 0, 255}},
        {true, false, true, highlight}, {false, true, true, {128, 128, 128, 255}},
        {true, true, false, highlight},
    };
    for (const auto& c : cases) {
        const ColorRGBA got = ToggleCaptionColor(c.hovered, c.disabled, c.checked, highlight, text);
        EXPECT_EQ(got.red, c.expected.red);
        EXPECT_EQ(got.green, c.expected.green);
        EXPECT_EQ(got.blue, c.expected.blue);
    }
    TestRoot root(1280, 1024);
    ToggleButton toggle(&root, "Toggle", 10, 10, "On");
    root.AddChild(&toggle);
    root.Click(20, 15);
    EXPECT_TRUE(toggle.IsChecked());
    // After the click the pointer still rests on the button, which would give the highlight
    // colour; moving it away lets the green show.
    root.Move(500, 500);
    EXPECT_EQ(toggle.CaptionColor().green, 255);
    EXPECT_EQ(toggle.CaptionColor().red, 0);
    root.Move(20, 15);
    EXPECT_EQ(toggle.CaptionColor().red, toggle.GetHighlightColor().red);
}

} // namespace
