// The page view built from page texts (items, names, texts, spacers, widths), its wheel, and the
// element and address links driven through their handlers.
#include "KnowledgeTestSupport.h"
#include "TestLog.h"
#include "atlas_ui/ElementLink.h"
#include "atlas_ui/URLLink.h"
#include "gui/GuiState.h"
#include "gui/Menu.h"
#include "gui/Slider.h"
#include "platform/Cursors.h"
#include "platform/ShellOpen.h"

namespace {

using Names = std::vector<std::string>;

// The tests turn page text into child controls, either through SetContent and an update or by
// calling BuildPage directly. They then check the items, their numbers and widths, and how the
// wheel moves the page's scroll bar.
class TextControlTest : public KnowledgeTest {};

TEST_F(TextControlTest, PagesBuildOneItemPerLine) {
    // Structure 78 is left without a name on purpose, for the unnamed link below.
    NameStructure(77, "Kidney");
    // The items include the spacers, while the texts skip them and give "" for a rule or picture.
    // Links get a leading tab. The unnamed link has an empty text and, unlike the others, no
    // spacer after it.
    const struct {
        const char* name;
        std::string page;
        Names items;
        Names texts;
    } cases[] = {
        {"break marks",
         "A<br>B<BR>C",
         {"Label", "TinySpacer", "Label", "TinySpacer", "Label", "TinySpacer"},
         {"A", "B", "C"}},
        {"three tabs", "\t\t\tX", {"Label", "TinySpacer"}, {"\tX"}},
        {"named link", "<{77}>", {"ElementLink", "TinySpacer"}, {"\tKidney"}},
        {"unnamed link", "<{78}>", {"ElementLink"}, {""}},
        {"captioned link", "\t<{77, Kidney}>", {"ElementLink", "TinySpacer"}, {"\tKidney"}},
        {"address link", "<[{page.htm, Atlas home}]>", {"URLLink", "TinySpacer"}, {"\tAtlas home"}},
        {"picture and rule", "<([pics/a.png])>\n<HR>", {"PictureControl", "TinySpacer", "HR", "TinySpacer"}, {"", ""}},
        {"other characters dropped",
         "x <HR> y\nsee <{77}> here",
         {"HR", "TinySpacer", "ElementLink", "TinySpacer"},
         {"", "\tKidney"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextControl page(nullptr, "TextControl", 0, 0, 300, 200);
        page.SetContent(c.page);
        // SetContent leaves the building of the items to the update, after which no text may be
        // left waiting.
        page.OnUpdate();
        EXPECT_EQ(ItemNames(page), c.items);
        EXPECT_EQ(ItemTexts(page), c.texts);
        EXPECT_TRUE(page.GetPendingText().empty());
        // -1 means that the page belongs to no structure.
        EXPECT_EQ(page.GetCurrentElement(), -1);
    }
}

TEST_F(TextControlTest, AnAddressLinkKeepsItsAddressAndNumbersRunAcrossPages) {
    TextControl page(nullptr, "TextControl", 0, 0, 300, 200);
    page.BuildPage("<[{https://a.example/, A}]>\n<[{https://b.example/, B}]>");
    std::vector<URLLink*> links;
    for (Control* child : page.GetChildren())
        links.push_back(dynamic_cast<URLLink*>(child));
    // BuildPage without an update gives just the two links as children, with no spacers between
    // them.
    ASSERT_EQ(links.size(), 2u);
    ASSERT_TRUE(links[0] && links[1]);
    EXPECT_EQ(links[0]->GetAddress(), "https://a.example/");
    // Read while the first link still exists, because the next BuildPage replaces the children.
    // The tests compare with this number since the count runs on, and earlier pages may have used
    // some numbers.
    const int32_t first = links[0]->GetLinkNumber();
    EXPECT_GE(first, 1);
    EXPECT_EQ(links[1]->GetLinkNumber(), first + 1);
    page.BuildPage("<[{https://c.example/, C}]>");
    // The new link is child 0, which shows that the old items are gone, yet its number carries on
    // from theirs.
    auto* third = dynamic_cast<URLLink*>(page.GetChildren().at(0));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->GetLinkNumber(), first + 2);
}

TEST_F(TextControlTest, ArrangingGivesEveryItemTheWidthLessThirtyButAtLeastAHundred) {
    // 300 - 30 gives 270. 110 - 30 would be 80 and 50 - 30 would be 20, so both are raised to 100.
    for (const auto& [viewWidth, itemWidth] : {std::pair{300, 270}, std::pair{110, 100}, std::pair{50, 100}}) {
        SCOPED_TRACE(viewWidth);
        TextControl page(nullptr, "TextControl", 0, 0, viewWidth, 200);
        // One line of each kind, five in all: text, element link, address link, rule and picture.
        page.BuildPage("text line\n<{5, Five}>\n<[{https://x.example/, X}]>\n<HR>\n<([none.png])>");
        page.SetWidth(viewWidth);
        page.Arrange(0, 0);
        ASSERT_EQ(page.GetChildren().size(), 5u);
        for (Control* child : page.GetChildren())
            EXPECT_EQ(child->GetWidth(), itemWidth) << child->GetName();
    }
}

TEST_F(TextControlTest, TheWheelScrollsByLinesAndStopsAtBothEnds) {
    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += "line " + std::to_string(i) + "\n";
    // Forty lines are much taller than a view of 100, so the scroll bar is needed.
    TextControl page(nullptr, "TextControl", 0, 0, 300, 100);
    page.BuildPage(lines);
    Slider* bar = page.GetVerticalScrollbar();
    ASSERT_FALSE(bar->IsHidden());
    const float contentHeight = static_cast<float>(page.GetContentLayout()->GetHeight());
    // The bar's position is a fraction of the content, so one line of 16 is 16 divided by the
    // content height.
    const float line = 16.0f / contentHeight;
    // Turns the wheel once and returns the bar's new position. A negative wheel moves down, and
    // 0x80 is the bit that marks a key as held. Positions carry over from one call to the next.
    const auto turn = [&](double wheel, bool shift) {
        KeyState[VK_SHIFT] = shift ? 0x80 : 0;
        MouseEventArgs event;
        event.kind = MouseWheel;
        event.wheel = wheel;
        page.OnMouseWheel(event);
        EXPECT_TRUE(event.handled);
        return bar->RefreshedPosition();
    };
    EXPECT_NEAR(turn(-1.0, true), line, 1e-5);
    // Shift moved one line and a plain turn moves three, so the position is now 1 + 3 = 4 lines.
    EXPECT_NEAR(turn(-1.0, false), 4 * line, 1e-5);
    EXPECT_NEAR(turn(1.0, false), line, 1e-5);
    EXPECT_FLOAT_EQ(turn(1.0, false), 0.0f);
    // 100 turns of three lines go far past forty lines, and the bar must end at exactly 1.
    for (int i = 0; i < 100; ++i)
        turn(-1.0, false);
    EXPECT_FLOAT_EQ(bar->RefreshedPosition(), 1.0f);

    for (const char* fitting : {"", "one line"}) {
        SCOPED_TRACE(fitting);
        TextControl small(nullptr, "TextControl", 0, 0, 300, 100);
        small.BuildPage(fitting);
        MouseEventArgs event;
        event.kind = MouseWheel;
        event.wheel = -1.0;
        small.OnMouseWheel(event);
        // The page takes the wheel even when there is nothing to scroll, so the event does not go
        // on to another control.
        EXPECT_TRUE(event.handled);
        EXPECT_FLOAT_EQ(small.GetVerticalScrollbar()->RefreshedPosition(), 0.0f);
    }
}

TEST_F(TextControlTest, AWheelOverAnItemReachesThePage) {
    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += "<{" + std::to_string(i + 1) + ", name}>\n";
    TextControl page(nullptr, "TextControl", 0, 0, 300, 100);
    page.BuildPage(lines);
    MouseEventArgs event;
    event.kind = MouseWheel;
    event.wheel = -1.0;
    // The event goes to a link and not to the page, which moves only if the item passes the wheel
    // on.
    page.GetChildren().front()->OnMouseWheel(event);
    EXPECT_GT(page.GetVerticalScrollbar()->RefreshedPosition(), 0.0f);
}

// A page with a single link to structure 77, whose handlers the tests call directly. The page owns
// the link; the hooks and the shared atlas state show what each handler did.
class ElementLinkTest : public KnowledgeTest {
  protected:
    void SetUp() override {
        KnowledgeTest::SetUp();
        MakeAtlasView();
        FillRootHooks();
        NameStructure(77, "Kidney");
        // Set after FillRootHooks, so that nothing filled in there can replace the recorder.
        GetAtlasHooks().navigatePage = [this](int32_t id) { navigated.push_back(id); };
        page = std::make_unique<TextControl>(nullptr, "TextControl", 0, 0, 300, 200);
        // The link has no caption, so its text comes from the name given to structure 77.
        page->BuildPage("<{77}>");
        link = dynamic_cast<ElementLink*>(page->GetChildren().at(0));
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so the tests can use the
        // link without checking it.
        ASSERT_NE(link, nullptr);
        page->Update();
        ASSERT_NE(link->GetElement(), nullptr);
    }
    void TearDown() override {
        // Destroys the link as well, while the state set up by the base class still exists.
        page.reset();
        KnowledgeTest::TearDown();
    }
    MouseEventArgs At(int32_t x, int32_t y) {
        MouseEventArgs event;
        event.x = x;
        event.y = y;
        return event;
    }

    std::unique_ptr<TextControl> page;
    // Belongs to the page and is valid only while the page keeps its present content.
    ElementLink* link = nullptr;
    std::vector<int32_t> navigated;
};

TEST_F(ElementLinkTest, HoveringHighlightsTheStructureAndShowsTheHelpCursor) {
    Element* other = Element::Lookup(5, true);
    // Another element starts out highlighted, so the test can see that hovering moves the single
    // highlight and does not add a second one.
    Element::Highlight(other, false);
    // Starts from a different cursor, so that index 11 below can only come from the hover.
    SetMouseCursor(0);
    MouseEventArgs event = At(5, 5);
    link->OnMouseMove(event);
    EXPECT_TRUE(event.handled);
    EXPECT_TRUE(link->GetElement()->highlighted);
    EXPECT_FALSE(other->highlighted);
    EXPECT_EQ(keyFormText, "Kidney");
    EXPECT_EQ(hoverText, "Kidney");
    EXPECT_EQ(GetMouseCursorIndex(), 11);
}

TEST_F(ElementLinkTest, TheColourFollowsHoverHighlightAndVisibility) {
    Element* element = link->GetElement();
    element->color = ColorRGBA{10, 200, 30, 255};
    const ColorRGBA highlight{GuiTheme.highlight.red, GuiTheme.highlight.green, GuiTheme.highlight.blue, 255};
    // Leaves alpha out, as only the visible colour matters here.
    const auto same = [](const ColorRGBA& a, const ColorRGBA& b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    };
    EXPECT_TRUE(same(link->LinkColor(), PageLinkColor));
    element->shownRight = true;
    EXPECT_TRUE(same(link->LinkColor(), element->color));
    // The element is still shown on the right, so this proves that the highlight wins over the
    // element's own colour.
    element->highlighted = true;
    EXPECT_TRUE(same(link->LinkColor(), highlight));
    element->highlighted = false;
    element->shownRight = false;
    // The element is now neither shown nor highlighted; being the hover control is enough to give
    // the link the highlight colour.
    Control::SetHoverControl(link);
    EXPECT_TRUE(same(link->LinkColor(), highlight));
}

TEST_F(ElementLinkTest, AClickOpensThePageOfTheStructure) {
    MouseEventArgs event = At(5, 5);
    link->OnLeftClick(event);
    EXPECT_TRUE(event.handled);
    EXPECT_EQ(navigated, (std::vector<int32_t>{77}));
    EXPECT_TRUE(link->GetElement()->highlighted);
    // A released drag over the link is a click too.
    MouseEventArgs release = At(5, 5);
    release.kind = MouseLeftDrag;
    link->OnLeftDrag(release);
    EXPECT_EQ(navigated.size(), 2u);
}

TEST_F(ElementLinkTest, ShiftClickHidesAStructureShownOnOneSideAndShowsAHiddenOne) {
    KeyState[VK_SHIFT] = 0x80;
    Element* element = link->GetElement();
    // Shown on the left only, which counts as shown: the first click hides both sides and the
    // second shows both, so the one-sided state does not come back.
    element->shownLeft = true;
    const int32_t before = VisibilityCounter.load();
    MouseEventArgs first = At(5, 5);
    link->OnLeftClick(first);
    EXPECT_FALSE(element->shownLeft);
    EXPECT_FALSE(element->shownRight);
    EXPECT_EQ(VisibilityCounter.load(), before + 1);
    MouseEventArgs second = At(5, 5);
    link->OnLeftClick(second);
    EXPECT_TRUE(element->shownLeft);
    EXPECT_TRUE(element->shownRight);
    EXPECT_EQ(VisibilityCounter.load(), before + 2);
    // With Shift held, a click must not open the page as well.
    EXPECT_TRUE(navigated.empty());
}

TEST_F(ElementLinkTest, ARightClickOpensTheElementMenuWithTheElement) {
    // No element menu has been set yet, so the click is left unhandled for others.
    MouseEventArgs ignored = At(5, 5);
    link->OnRightClick(ignored);
    EXPECT_FALSE(ignored.handled);
    Menu menu(nullptr, "ElementContextMenu");
    menu.AddItem("Show", [](std::string, void*) {});
    SetElementContextMenu(&menu);
    MouseEventArgs event = At(5, 5);
    // The root's pointer: the link's form lies elsewhere in the window.
    CurrentMouseEvent = event;
    // The menu has to open at the root's pointer, 5 + 300 = 305 and 5 + 200 = 205, and not at the
    // position inside the link's own form.
    CurrentMouseEvent.x += 300;
    CurrentMouseEvent.y += 200;
    link->OnRightClick(event);
    // The menu is a local object, so the global pointer to it is cleared before a failing ASSERT
    // could leave the test.
    SetElementContextMenu(nullptr);
    EXPECT_TRUE(event.handled);
    // The menu may open to either side of the pointer, so its left edge is at 305 or one menu
    // width before it; the height works the same way below.
    EXPECT_TRUE(menu.GetLeft() == 305 || menu.GetLeft() == 305 - menu.GetWidth()) << menu.GetLeft();
    EXPECT_TRUE(menu.GetTop() == 205 || menu.GetTop() == 205 - menu.GetHeight()) << menu.GetTop();
    ASSERT_NE(link->GetElement(), nullptr);
    EXPECT_EQ(menu.GetUserData(), link->GetElement());
    EXPECT_EQ(link->GetElement()->id, 77);
    EXPECT_EQ(ModalCaptureControl.load(), &menu);
    // The open menu holds the mouse capture, and that pointer must not outlive the local menu.
    SetModalCaptureControl(nullptr);
}

class URLLinkTest : public KnowledgeTest {
  protected:
    // Builds a page with one captioned address link and updates it, so that the link is arranged
    // and measured. The page owns the result, which is null if the item is no address link.
    URLLink* Build(TextControl& page, const std::string& address) {
        page.BuildPage("<[{" + address + ", Go there}]>");
        page.Update();
        return dynamic_cast<URLLink*>(page.GetChildren().at(0));
    }
};

TEST_F(URLLinkTest, AnAddressLinkIsHitOnlyOverItsText) {
    TextControl page(nullptr, "TextControl", 0, 0, 300, 200);
    URLLink* link = Build(page, "https://example.org/");
    ASSERT_NE(link, nullptr);
    const int32_t textEnd = link->GetLeft() + link->GetMeasuredWidth();
    // The item must be wider than its text; otherwise a point past the text would also lie outside
    // the item and prove nothing.
    ASSERT_LT(textEnd, link->GetLeft() + link->GetWidth());
    MouseEventArgs event;
    event.y = link->GetTop() + 2;
    event.x = link->GetLeft() + 2;
    EXPECT_TRUE(link->Contains(event));
    // The end of the text still belongs to the link; the first miss is one unit further on.
    event.x = textEnd;
    EXPECT_TRUE(link->Contains(event));
    event.x = textEnd + 1;
    EXPECT_FALSE(link->Contains(event));
    // The same point that hit at the start must now miss, because a disabled link takes no mouse.
    link->Disable();
    event.x = link->GetLeft() + 2;
    EXPECT_FALSE(link->Contains(event));
}

TEST_F(URLLinkTest, AClickHandsOnlyWebAddressesToTheDesktop) {
    MakeAtlasView();
    FillRootHooks();
    testing_support::TestLog log;
    // The first address is passed on with its space unchanged. The last has a web scheme but
    // nothing after it and is refused like the others.
    const struct {
        const char* address;
        bool opens;
    } cases[] = {
        {"https://example.org/a b", true},
        {"file:///etc/passwd", false},
        {"/bin/sh", false},
        {"javascript:alert(1)", false},
        {"http:", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // The vector is shared by all the cases, so what an earlier one opened must not count
        // here.
        opened.clear();
        TextControl page(nullptr, "TextControl", 0, 0, 300, 200);
        URLLink* link = Build(page, c.address);
        ASSERT_NE(link, nullptr);
        MouseEventArgs event;
        event.x = 2;
        event.y = 2;
        link->OnLeftClick(event);
        // A refused click is still handled and still shows the link's text; only the opening is
        // left out.
        EXPECT_TRUE(event.handled);
        EXPECT_EQ(keyFormText, "Go there");
        if (c.opens) {
            EXPECT_EQ(opened, (std::vector<std::string>{c.address}));
        } else {
            EXPECT_TRUE(opened.empty());
            // The log keeps growing through the loop, and the address in the message ties it to
            // this case.
            EXPECT_NE(log.Text().find(std::string("Refused link '") + c.address + "'"), std::string::npos);
        }
    }
}

TEST_F(URLLinkTest, TheDesktopOpenerStartsXdgOpenWithTheAddressAsOneArgument) {
    MakeAtlasView();
    FillRootHooks();
    // Puts the real opener behind the link, while the launcher below only records its arguments,
    // so no program starts during the test.
    WebAddressOpener() = ShellOpen;
    std::vector<std::vector<std::string>> started;
    SetShellLauncher([&started](const std::vector<std::string>& arguments) {
        started.push_back(arguments);
        return true;
    });
    TextControl page(nullptr, "TextControl", 0, 0, 300, 200);
    // A shell would split a command at ";" and "&", so the address shows whether it stays one
    // argument.
    URLLink* link = Build(page, "https://example.org/a;b&c");
    ASSERT_NE(link, nullptr);
    MouseEventArgs event;
    event.x = 2;
    event.y = 2;
    link->OnLeftClick(event);
    // The launcher refers to the local vector, so it is removed before any check can end the test.
    SetShellLauncher({});
    EXPECT_TRUE(event.handled);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", "https://example.org/a;b&c"}));
}

TEST_F(URLLinkTest, HoveringHighlightsTheLinkWithItsTrimmedText) {
    MakeAtlasView();
    FillRootHooks();
    TextControl page(nullptr, "TextControl", 0, 0, 300, 200);
    URLLink* link = Build(page, "https://example.org/");
    ASSERT_NE(link, nullptr);
    MouseEventArgs event;
    link->OnMouseMove(event);
    EXPECT_TRUE(event.handled);
    // Link texts are stored with a leading tab, which must be gone here.
    EXPECT_EQ(keyFormText, "Go there");
    EXPECT_EQ(GetMouseCursorIndex(), 11);
    // The link's number serves as the id of an element. The lookup does not create one, so the
    // element must exist already.
    EXPECT_TRUE(Element::Lookup(link->GetLinkNumber(), false)->highlighted);
}

} // namespace
