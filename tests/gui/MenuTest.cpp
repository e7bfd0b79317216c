// Menus through real mouse records: opening, the modal capture, rows and sub-menus, actions
// with the user value, and closing on the first click.
#include "gui/Menu.h"
#include "StandardControls.h"
#include "gui/Label.h"

namespace {

// Drives pop-up menus with mouse events sent in at a test root, and checks the hovered row, the
// modal capture and which actions run. Opening a menu sets its parent, its user value and its
// place, and makes it the modal capture control, so that it receives events from anywhere until a
// click closes it. Tests move onto a row before clicking it, which also brings up the sub-menu of
// that row. The fixture's helpers compute coordinates from the menu's current position, so they
// are meaningful only after opening.
class MenuTest : public StandardControlTest {
  protected:
    // The centre of a row of an open menu, in window coordinates.
    static int32_t RowY(Menu& menu, int32_t row) { return menu.GetTop() + TextFont->lineHeight * row + 5; }
    // Five units in from the left edge keeps the point inside the menu, whatever its width from
    // its texts.
    static int32_t InsideX(Menu& menu) { return menu.GetLeft() + 5; }
};

TEST_F(MenuTest, TheWidthFitsTheWidestTextAndRoundsUpNearFifties) {
    // Each case gives the present width, a text width and the result. A text needs 4 units more
    // than its width, and a sum that falls 20 or less short of 150 goes to 200. The present width
    // is kept when it is larger, as in 200 with a text of 100, and a text of no width adds
    // nothing.
    const struct {
        int32_t width;
        int32_t textWidth;
        int32_t expected;
    } cases[] = {
        {0, 126, 200}, // 130, then 200: 20 short of 150
        {0, 116, 120}, // 30 short of 150: stays
        {0, 145, 200}, // 149
        {200, 100, 200}, {0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Menu::FitWidth(c.width, c.textWidth), c.expected) << c.width << ", " << c.textWidth;
    // The test font is one unit wide per character, as 116 letters plus 4 make 120. Its line
    // height of 15 gives three rows 45 units, plus 4 for the menu's height.
    UseFont(15);
    Menu menu(nullptr, "Menu");
    menu.AddItem(std::string(116, 'a'), Menu::TextAction());
    EXPECT_EQ(menu.GetWidth(), 120);
    menu.AddItem(std::string(126, 'b'), Menu::TextAction());
    menu.AddItem(new Menu(nullptr, "c"));
    // A null item is ignored: the list still has three entries and the height three rows.
    menu.AddItem(nullptr);
    EXPECT_EQ(menu.GetWidth(), 200);
    EXPECT_EQ(menu.GetHeight(), 3 * 15 + 4);
    EXPECT_EQ(menu.GetItems().size(), 3u);
    EXPECT_EQ(menu.GetItems()[0]->GetOwner(), &menu);
}

TEST_F(MenuTest, ItemsAreNamedAfterTheirTextWithoutSpaces) {
    Menu menu(nullptr, "Top");
    // AddItem hands back the item it made. The name loses its spaces while the shown text keeps
    // them.
    Menu* item = menu.AddItem("Set Default Value", Menu::TextAction());
    EXPECT_EQ(item->GetName(), "SetDefaultValue");
    EXPECT_EQ(item->GetText(), "Set Default Value");
    EXPECT_EQ(item->GetParent(), &menu);
}

TEST_F(MenuTest, AMenuOpensBackFromTheWindowsEdges) {
    ResetGuiState(1280, 1024);
    // Held by pointer so that it can be destroyed before the menu, which is declared after it.
    auto owner = std::make_unique<Control>(nullptr, "Owner", 0, 0, 10, 10);
    Menu menu(nullptr, "Menu");
    for (int i = 0; i < 3; ++i)
        menu.AddItem(std::string(196, 'x'), Menu::TextAction());
    ASSERT_EQ(menu.GetWidth(), 200);
    const int32_t height = menu.GetHeight();
    MouseEventArgs event;
    // The fraction is cut off, giving 1270. From there 200 units would pass the right edge at
    // 1280, so the menu opens to the left, at 1070. Its bottom would exactly touch the window's
    // edge, and that already makes it open upwards.
    event.x = 1270.7;
    event.y = 1024 - height;
    menu.OpenAtMouse(event, nullptr);
    EXPECT_EQ(menu.GetLeft(), 1270 - 200);
    EXPECT_EQ(menu.GetTop(), 1024 - 2 * height);
    EXPECT_EQ(ModalCaptureControl.load(), &menu);
    // One unit less each way and the menu ends at 1279 and 1023, so it fits and opens at the
    // pointer.
    event.x = 1080 - 1;
    event.y = 1024 - height - 1;
    menu.OpenAtMouse(event, nullptr);
    EXPECT_EQ(menu.GetLeft(), 1079);
    EXPECT_EQ(menu.GetTop(), 1024 - height - 1);
    menu.OpenAt(owner.get(), 10, 20, owner.get());
    EXPECT_EQ(menu.GetParent(), owner.get());
    EXPECT_EQ(menu.GetUserData(), owner.get());
    // The user value given on opening is handed down to the items as well.
    EXPECT_EQ(menu.GetItems()[1]->GetUserData(), owner.get());
    // No click closes this menu, so the capture is released by hand; otherwise it would point to a
    // destroyed menu after the test.
    SetModalCaptureControl(nullptr);
    // The control a menu was opened for may go first.
    owner.reset();
}

TEST_F(MenuTest, AClickOutsideClosesWithoutActionAndARightClickClosesAnywhere) {
    TestRoot root(1280, 1024);
    int runs = 0;
    Menu menu(nullptr, "Menu");
    menu.AddItem("Run", [&runs](std::string, void*) { ++runs; });
    menu.OpenAt(&root, 300, 300, nullptr);
    root.Click(10, 10);
    EXPECT_EQ(ModalCaptureControl.load(), nullptr);
    EXPECT_EQ(runs, 0);
    menu.OpenAt(&root, 300, 300, nullptr);
    // Hovering first makes the row active, so it is the right button, not a missed row, that keeps
    // the count at 0.
    root.Move(InsideX(menu), RowY(menu, 0));
    root.RightClick(InsideX(menu), RowY(menu, 0));
    EXPECT_EQ(ModalCaptureControl.load(), nullptr);
    EXPECT_EQ(runs, 0);
    menu.OpenAt(&root, 300, 300, nullptr);
    root.Move(InsideX(menu), RowY(menu, 0));
    EXPECT_EQ(menu.GetHoveredRow(), 0);
    root.Click(InsideX(menu), RowY(menu, 0));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ModalCaptureControl.load(), nullptr);
}

TEST_F(MenuTest, WhileOpenTheMenuTakesEveryEvent) {
    TestRoot root(1280, 1024);
    // Covers the whole window, so an event that gets past the menu is recorded wherever it falls.
    RecordingControl behind(&root, "Behind", 0, 0, 1280, 1024);
    root.AddChild(&behind);
    Menu menu(nullptr, "Menu");
    menu.AddItem("Item", Menu::TextAction());
    menu.OpenAt(&root, 300, 300, nullptr);
    root.Move(50, 50);
    root.Wheel(50, 50, 1);
    // Handlers(true) includes mouse moves, while the plain call further down leaves them out,
    // which is why that one expects just "left".
    EXPECT_TRUE(behind.Handlers(true).empty());
    EXPECT_EQ(HoverControl.load(), &menu);
    // The closing click is the menu's; the neutral move after it is hit-tested again.
    root.Click(50, 50);
    EXPECT_EQ(ModalCaptureControl.load(), nullptr);
    EXPECT_EQ(behind.Handlers(true), std::vector<std::string>{"move"});
    root.Click(60, 60);
    EXPECT_EQ(behind.Handlers(), std::vector<std::string>{"left"});
}

TEST_F(MenuTest, SubMenusOpenOnTheirRowAndTheirItemsRunWithTheUserValue) {
    TestRoot root(1280, 1024);
    std::vector<void*> received;
    Menu menu(nullptr, "Menu");
    menu.AddItem("First", [&received](std::string, void* user) { received.push_back(user); });
    auto* sub = new Menu(nullptr, "More");
    sub->AddItem("Deeper", [&received](std::string text, void* user) {
        EXPECT_EQ(text, "Deeper");
        received.push_back(user);
    });
    menu.AddItem(sub);
    int user = 7;

    // A click on the sub-menu's own row runs nothing and closes.
    menu.OpenAt(&root, 300, 300, &user);
    root.Move(InsideX(menu), RowY(menu, 1));
    EXPECT_EQ(menu.GetHoveredRow(), 1);
    root.Click(InsideX(menu), RowY(menu, 1));
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(ModalCaptureControl.load(), nullptr);

    // Into the sub-menu (its origin 2 units left of the right edge, above the row) and click.
    menu.OpenAt(&root, 300, 300, &user);
    root.Move(InsideX(menu), RowY(menu, 1));
    // The sub-menu overlaps its parent by 2 units, so this point is 5 units inside the sub-menu
    // and 3 beyond the parent's right edge.
    const int32_t subX = menu.GetLeft() + menu.GetWidth() - 2 + 5;
    const int32_t subY = menu.GetTop() + TextFont->lineHeight * 1 - 2 + 5;
    root.Move(subX, subY);
    // The parent keeps its row hovered while the pointer is in the sub-menu; losing it would take
    // the sub-menu away before the click.
    EXPECT_EQ(menu.GetHoveredRow(), 1);
    EXPECT_EQ(sub->GetHoveredRow(), 0);
    root.Click(subX, subY);
    // One entry shows that only the deeper item ran, and its address shows that the value given to
    // the top menu reached an item one level down.
    EXPECT_EQ(received, std::vector<void*>{&user});
    EXPECT_EQ(ModalCaptureControl.load(), nullptr);
}

TEST_F(MenuTest, ItemsWithoutActionReportOrOnlyClose) {
    TestRoot root(1280, 1024);
    ReportingParent owner(&root, "Owner", 0, 0, 100, 100);
    Menu menu(nullptr, "Menu");
    menu.AddItem(new Menu(nullptr, ""));
    auto* sub = new Menu(nullptr, "Sub");
    Menu* plain = new Menu(nullptr, "Plain");
    sub->AddItem(plain);
    menu.AddItem(sub);

    menu.OpenAt(&owner, 300, 300, nullptr);
    root.Move(InsideX(menu), RowY(menu, 0));
    root.Click(InsideX(menu), RowY(menu, 0));
    EXPECT_TRUE(owner.senders.empty());
    EXPECT_EQ(ModalCaptureControl.load(), nullptr);

    // Up the owners to the top menu, which tells its parent, naming itself.
    menu.OpenAt(&owner, 300, 300, nullptr);
    root.Move(InsideX(menu), RowY(menu, 1));
    // The same spot as in the sub-menu test, written shorter: -2 + 5 is 3.
    const int32_t subX = menu.GetLeft() + menu.GetWidth() + 3;
    const int32_t subY = menu.GetTop() + TextFont->lineHeight + 3;
    root.Move(subX, subY);
    root.Click(subX, subY);
    EXPECT_EQ(owner.senders, std::vector<Control*>{&menu});
}

// Records what a member function receives when it is used as a menu action.
class Target {
  public:
    void Chosen(std::string text, void* user) {
        texts.push_back(text);
        users.push_back(user);
    }
    std::vector<std::string> texts;
    std::vector<void*> users;
};

TEST_F(MenuTest, ToggleTargetAndMemberItems) {
    TestRoot root(1280, 1024);
    bool flag = false;
    Target target;
    std::vector<std::pair<void*, void*>> targetCalls;
    Menu menu(nullptr, "Menu");
    // A pointer to a bool makes an item that flips it each time it is chosen: true after the first
    // choice, false after the second.
    menu.AddItem("Toggle", &flag);
    // The callback gets the target first and the user value second.
    menu.AddItem("Target", &target, [&targetCalls](void* t, void* user) { targetCalls.emplace_back(t, user); });
    menu.AddItem("Member", &target, &Target::Chosen);
    int user = 3;
    // A click closes the menu, so each choice opens it again with the same user value.
    const auto choose = [&](int32_t row) {
        menu.OpenAt(&root, 300, 300, &user);
        root.Move(InsideX(menu), RowY(menu, row));
        root.Click(InsideX(menu), RowY(menu, row));
    };
    choose(0);
    EXPECT_TRUE(flag);
    choose(0);
    EXPECT_FALSE(flag);
    choose(1);
    ASSERT_EQ(targetCalls.size(), 1u);
    EXPECT_EQ(targetCalls[0].first, &target);
    EXPECT_EQ(targetCalls[0].second, &user);
    choose(2);
    EXPECT_EQ(target.texts, std::vector<std::string>{"Member"});
    EXPECT_EQ(target.users, std::vector<void*>{&user});
}

TEST_F(MenuTest, AMenuWithoutItemsClosesOnTheFirstClick) {
    TestRoot root(1280, 1024);
    ReportingParent owner(&root, "Owner", 0, 0, 100, 100);
    Menu menu(nullptr, "");
    menu.OpenAt(&owner, 300, 300, nullptr);
    // The point is inside the corner where the menu opened, yet with no row to choose the click
    // only closes it, and the owner hears nothing.
    root.Click(305, 302);
    EXPECT_EQ(ModalCaptureControl.load(), nullptr);
    EXPECT_TRUE(owner.senders.empty());
}

TEST_F(MenuTest, AnActionMayDeleteItsMenu) {
    TestRoot root(1280, 1024);
    auto* menu = new Menu(nullptr, "Menu");
    // The action destroys the menu that is running it, so the click handling must have released
    // the capture beforehand and may not touch the menu afterwards.
    menu->AddItem("Close", [&menu](std::string, void*) {
        delete menu;
        menu = nullptr;
    });
    menu->OpenAt(&root, 300, 300, nullptr);
    const int32_t x = InsideX(*menu);
    const int32_t y = RowY(*menu, 0);
    root.Move(x, y);
    root.Click(x, y);
    EXPECT_EQ(menu, nullptr);
    EXPECT_EQ(ModalCaptureControl.load(), nullptr);
}

TEST_F(MenuTest, TheSharedLabelMenuPassesTheLabelItWasOpenedFor) {
    TestRoot root(1280, 1024);
    Label a(&root, "A", 10, 10, 200, "First", LabelAlignLeft);
    Label b(&root, "B", 40, 10, 200, "Second", LabelAlignLeft);
    root.AddChild(&a);
    root.AddChild(&b);
    // Both labels use this one menu, so the user value is what tells its items which label was
    // clicked. It has to be replaced at each opening.
    Menu* menu = LabelContextMenu();
    root.RightClick(20, 15);
    EXPECT_EQ(menu->GetUserData(), &a);
    EXPECT_EQ(menu->GetItems().at(0)->GetUserData(), &a);
    // The open menu takes all events, so it is closed on an empty spot before the second label can
    // get a right click.
    root.Click(5, 1000);
    root.RightClick(20, 45);
    EXPECT_EQ(menu->GetItems().at(0)->GetUserData(), &b);
    EXPECT_EQ(menu->GetItems().at(0)->GetText(), "Read This");
    EXPECT_EQ(menu->GetName(), "LabelContextMenu");
    // Closes the shared menu while both labels still exist; it isn't owned by this test, and an
    // open one would keep the capture.
    root.RightClick(5, 1000);
}

} // namespace
