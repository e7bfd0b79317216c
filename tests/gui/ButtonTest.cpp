// Buttons through real mouse records: click order, drags, disabled buttons and context
// menus, sizes from the fixed-advance font, drag buttons' handlers. No GL: pictures stay
// empty and sizes come from captions.
#include "gui/Button.h"
#include "StandardControls.h"
#include "gui/ArrowButtons.h"
#include "gui/DragButton.h"
#include "gui/Menu.h"
#include "gui/PictureButton.h"

namespace {

class ButtonTest : public StandardControlTest {};

TEST_F(ButtonTest, AButtonIsWidenedToALongCaptionAndNeverShrinks) {
    // Each letter is one unit wide in this font. Up to 55 the width stays 64; from 56 on it is the
    // caption plus 16, so it jumps from 64 to 72 and then grows by one per letter.
    const struct {
        size_t captionWidth;
        int32_t expectedWidth;
    } cases[] = {
        {0, 64}, {55, 64}, {56, 72}, {57, 73}, {100, 116},
    };
    for (const auto& c : cases) {
        Button button(nullptr, "B", 0, 0, std::string(c.captionWidth, 'm'));
        EXPECT_EQ(button.GetWidth(), c.expectedWidth) << c.captionWidth;
        EXPECT_EQ(button.GetHeight(), 16);
    }
    Button button(nullptr, "B", 0, 0, std::string(100, 'm'));
    // The text is replaced, but the width of 116 won by the longer caption stays.
    button.SetText("short");
    EXPECT_EQ(button.GetWidth(), 116);
    EXPECT_EQ(button.GetText(), "short");
    // Layouts get the button's own size whatever they offer.
    EXPECT_EQ(button.MeasureWidth(500), 116);
    EXPECT_EQ(button.GetFixedWidth(), 116);
    EXPECT_EQ(button.MeasureHeight(500), 16);
    EXPECT_EQ(button.GetFixedHeight(), 16);
}

TEST_F(ButtonTest, AClickFiresTheSignalThenTellsTheParentOnce) {
    std::vector<std::string> log;
    TestRoot root(1280, 1024);
    // The form stands at 100, 100 and the button at 20, 20 within it, so the button begins at 120,
    // 120 on the root and the click at 130, 125 lands inside it.
    ReportingParent form(&root, "Form", 100, 100, 400, 300, &log);
    Button button(&form, "OK", 20, 20, "OK");
    root.AddChild(&form);
    form.AddChild(&button);
    button.OnClick().connect([&log](Control* sender) { log.push_back("slot:" + sender->GetName()); });
    // The form gets the focus first, so that the null focus checked at the end must come from the
    // click.
    Control::SetFocus(&form);
    root.Press(130, 125);
    EXPECT_TRUE(log.empty());
    root.Release(130, 125);
    // One shared log takes entries from both the slot and the parent, which makes their order and
    // their number visible in a single comparison.
    EXPECT_EQ(log, (std::vector<std::string>{"slot:OK", "parent:OK"}));
    EXPECT_EQ(FocusedControl.load(), nullptr);
}

// The button covers 20, 20 to 84, 36. The first drag leaves it but is released at 35, 26, back
// inside, and counts as a click. The second is released at 200, 200, so the count stays at 1.
TEST_F(ButtonTest, ADragFiresWhenReleasedOverTheButtonOnly) {
    TestRoot root(1280, 1024);
    ReportingParent form(&root, "Form", 0, 0, 400, 300);
    Button button(&form, "B", 20, 20, "B");
    root.AddChild(&form);
    form.AddChild(&button);
    root.Press(30, 25);
    root.MoveHeld(200, 200);
    root.MoveHeld(35, 26);
    root.Release(35, 26);
    EXPECT_EQ(form.senders.size(), 1u);
    root.Press(30, 25);
    root.MoveHeld(200, 200);
    root.Release(200, 200);
    EXPECT_EQ(form.senders.size(), 1u);
}

TEST_F(ButtonTest, ADisabledButtonIgnoresLeftClicksButOpensItsMenu) {
    TestRoot root(1280, 1024);
    ReportingParent form(&root, "Form", 0, 0, 400, 300);
    Button button(&form, "B", 20, 20, "B");
    Menu menu(nullptr, "Context");
    menu.AddItem("Item", Menu::TextAction());
    button.SetContextMenu(&menu);
    root.AddChild(&form);
    form.AddChild(&button);
    button.Disable();
    root.Click(30, 25);
    EXPECT_TRUE(form.senders.empty());
    // The left click must not have opened the menu either, since an open menu holds the modal
    // capture.
    EXPECT_EQ(ModalCaptureControl.load(), nullptr);
    root.RightClick(30, 25);
    EXPECT_EQ(ModalCaptureControl.load(), &menu);
    EXPECT_EQ(menu.GetUserData(), nullptr);
    // The menu was built without a parent. Opening it makes the button its parent and places it at
    // the mouse position, 30, 25.
    EXPECT_EQ(menu.GetParent(), &button);
    EXPECT_EQ(menu.GetLeft(), 30);
    EXPECT_EQ(menu.GetTop(), 25);
    // A right click away from the menu closes it, which gives up the modal capture.
    root.RightClick(0, 0);
    EXPECT_EQ(ModalCaptureControl.load(), nullptr);
}

TEST_F(ButtonTest, ASlotMayDeleteItsButton) {
    TestRoot root(1280, 1024);
    ReportingParent form(&root, "Form", 0, 0, 400, 300);
    auto* button = new Button(&form, "Close", 20, 20, "Close");
    root.AddChild(&form);
    form.AddChild(button);
    // The pointer is captured by reference, so setting it to null in the slot also tells the test
    // that the slot ran.
    button->OnClick().connect([&button](Control*) {
        delete button;
        button = nullptr;
    });
    root.Click(30, 25);
    EXPECT_EQ(button, nullptr);
    // A click normally tells the parent after the slot. Here the button is gone by then, so the
    // parent must hear nothing, and its child list must no longer hold the button.
    EXPECT_TRUE(form.senders.empty());
    EXPECT_TRUE(form.GetChildren().empty());
}

TEST_F(ButtonTest, CaptionsArePlacedByTheirAlignmentBits) {
    // In the order top, left, right, bottom, as the expected places show: left and top give 5, 3,
    // and right gives 100 - 7 - 31 = 62.
    const Paddings paddings{3, 5, 7, 11};
    // Without bits the caption sits at 0, 0 and the paddings are ignored. Centring ignores them
    // too and halves each size on its own: 50 - 15 = 35, where (100 - 31) / 2 would give 34. When
    // bits conflict, left beats right and centre, right beats centre, and bottom beats middle.
    const struct {
        uint32_t alignment;
        TextPlacement expected;
    } cases[] = {
        {0, {0, 0}},
        {CaptionLeft | CaptionTop, {5, 3}},
        {CaptionRight | CaptionBottom, {100 - 7 - 31, 41 - 16 - 11}},
        {CaptionCentre | CaptionMiddle, {50 - 15, 20 - 8}},
        {CaptionLeft | CaptionRight | CaptionCentre, {5, 0}},
        {CaptionRight | CaptionCentre | CaptionBottom | CaptionMiddle, {62, 14}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceCaption(c.alignment, 100, 41, 31, 16, paddings), c.expected) << c.alignment;
    const ColorRGBA highlight{1, 2, 3, 255};
    const ColorRGBA text{9, 9, 9, 255};
    // The first flag gives the highlight colour even with the second set. The second alone gives
    // the disabled colour, and neither gives the plain text colour.
    const ColorRGBA hovered = ButtonCaptionColor(true, true, highlight, text);
    EXPECT_EQ(hovered.red, 1);
    EXPECT_EQ(ButtonCaptionColor(false, true, highlight, text).red, GuiTheme.disabledText.red);
    EXPECT_EQ(ButtonCaptionColor(false, false, highlight, text).red, 9);
}

TEST_F(ButtonTest, WithoutPicturesPictureButtonsMeasureFromTheirCaptions) {
    // The empty picture adds nothing: 30 letters plus 4 make the width of 34, and one text line of
    // 16 plus 6 makes the height.
    PictureButton captioned(nullptr, "P", 0, 0, 0, 0, 177, 178, std::string(30, 'c'));
    EXPECT_EQ(captioned.GetWidth(), 34);
    EXPECT_EQ(captioned.GetHeight(), 16 + 6);
    EXPECT_TRUE(captioned.IsCaptioned());
    EXPECT_EQ(captioned.GetAlignment(), CaptionCentre | CaptionBottom);
    EXPECT_EQ(captioned.GetRestPicture().name, 0u);
    PictureButton plain(nullptr, "P", 0, 0, 0, 0, 177, 178, "");
    EXPECT_EQ(plain.GetWidth(), 4);
    EXPECT_EQ(plain.GetHeight(), 0);
    EXPECT_FALSE(plain.IsCaptioned());
    // A negative height counts as not given, like 0, and falls back to the picture's, which is 0
    // here.
    PictureButton sized(nullptr, "P", 0, 0, 40, -3, 177, 178, "");
    EXPECT_EQ(sized.GetWidth(), 40);
    EXPECT_EQ(sized.GetHeight(), 0);
    UpButton up(nullptr, "Up", 0, 0, 0, 0);
    DownButton down(nullptr, "Down", 0, 0, 12, 9);
    EXPECT_EQ(up.GetWidth(), 0);
    EXPECT_EQ(down.GetWidth(), 12);
    EXPECT_EQ(down.GetHeight(), 9);
}

TEST_F(ButtonTest, ArrowButtonsClickLikeButtons) {
    std::vector<std::string> log;
    TestRoot root(1280, 1024);
    ReportingParent form(&root, "Form", 0, 0, 400, 300, &log);
    UpButton up(&form, "Up", 10, 10, 16, 16);
    root.AddChild(&form);
    form.AddChild(&up);
    up.OnClick().connect([&log](Control*) { log.push_back("slot"); });
    root.Click(15, 15);
    EXPECT_EQ(log, (std::vector<std::string>{"slot", "parent:Up"}));
}

// Notes each call with the button's name and whether the event ended a drag. One method serves as
// both click and drag handler, so the suffix tells the calls apart.
class Owner {
  public:
    void Clicked(DragButton* button, MouseEventArgs* event) {
        calls.push_back(button->GetName() + (event->dragEnd ? ":end" : ":click"));
    }
    std::vector<std::string> calls;
};

TEST_F(ButtonTest, DragButtonsTellTheirParentOrOnlyTheirHandler) {
    TestRoot root(1280, 1024);
    ReportingParent form(&root, "Form", 0, 0, 400, 300);
    DragButton drag(&form, "Drag", 10, 10, 20, 20, 177, 178);
    root.AddChild(&form);
    form.AddChild(&drag);
    root.Click(15, 15);
    root.RightClick(15, 15);
    root.Press(15, 15);
    root.MoveHeld(16, 16);
    root.Release(16, 16);
    // Click, right click, the drag step and the release that ends the drag.
    EXPECT_EQ(form.senders, std::vector<Control*>(4, &drag));

    Owner owner;
    std::vector<std::string> rightClicks;
    // From here on each kind of event has its own handler, and the same mouse sequence as before
    // must no longer reach the parent.
    drag.SetLeftClickHandler(&owner, &Owner::Clicked);
    drag.SetRightClickHandler(
        [&rightClicks](DragButton* button, MouseEventArgs*) { rightClicks.push_back(button->GetName()); });
    drag.SetLeftDragHandler(&owner, &Owner::Clicked);
    form.senders.clear();
    root.Click(15, 15);
    root.RightClick(15, 15);
    root.Press(15, 15);
    root.MoveHeld(16, 16);
    root.Release(16, 16);
    EXPECT_TRUE(form.senders.empty());
    // The second entry is the drag step and not another click: the suffix is ":click" for every
    // event that does not end a drag.
    EXPECT_EQ(owner.calls, (std::vector<std::string>{"Drag:click", "Drag:click", "Drag:end"}));
    EXPECT_EQ(rightClicks, std::vector<std::string>{"Drag"});
}

TEST_F(ButtonTest, ADisabledDragButtonStillTakesWhatItHovers) {
    TestRoot root(1280, 1024);
    ReportingParent form(&root, "Form", 0, 0, 400, 300);
    DragButton drag(&form, "Drag", 10, 10, 20, 20, 177, 178);
    root.AddChild(&form);
    form.AddChild(&drag);
    drag.Disable();
    MouseEventArgs event;
    event.x = 15;
    event.y = 15;
    // The handler is called directly, without the root's mouse handling, so the hover control has
    // to be set by hand.
    Control::SetHoverControl(&drag);
    drag.OnLeftClick(event);
    EXPECT_EQ(form.senders.size(), 1u);
    EXPECT_TRUE(event.handled);
    Control::SetHoverControl(nullptr);
    // A fresh event, with neither the hover nor the button's position set. The button must leave
    // it unhandled.
    MouseEventArgs elsewhere;
    drag.OnLeftClick(elsewhere);
    EXPECT_FALSE(elsewhere.handled);
}

} // namespace
