// The structure context menu: its entries, and what each action does to the element table, the
// upward slots, the colour picker and the opener of web addresses.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "BodyAreaTestSupport.h"
#include "TestLog.h"
#include "atlas/ElementContextMenu.h"
#include "foundation/TaskQueue.h"
#include "gui/Button.h"
#include "gui/ColorForm.h"
#include "gui/Font.h"
#include "gui/GuiState.h"
#include "gui/Menu.h"
#include "platform/ShellOpen.h"
#include "render/ElementHooks.h"
#include "tools/atlasgen/TableWriters.h"

namespace {

// Calls the menu's handlers directly with an element and checks what comes out: changed table
// entries, the visibility counter, calls to the atlas hooks, the colour picker's binding and the
// addresses passed to the shell launcher. Handlers find their surroundings through globals, such
// as AtlasView, the hook slots and the shared colour form. Tests fill or empty these to show when
// an action runs and when it does nothing. The structure names must be written and loaded before a
// web search can build its address.
std::array<int, 4> Rgba(const ColorRGBA& c) {
    return {c.red, c.green, c.blue, c.alpha};
}

using Action = void (*)(std::string, void*);

// Starts each test with no context menu, with the root document's slot filled, and with a launcher
// that records addresses and opens nothing.
class ElementContextMenuTest : public AtlasViewTest {
  protected:
    void SetUp() override {
        AtlasViewTest::SetUp();
        // The menu is built once and then kept, so it has to be dropped for tests that start
        // without one.
        ResetElementContextMenuForTesting();
        // The root document's slot: "the root document exists".
        GetAtlasHooks().hoverText = [](const std::string&) {};
        // The address is the launch's second argument; at() throws if a launch has fewer.
        // Returning true reports the launch as successful.
        SetShellLauncher([this](const std::vector<std::string>& arguments) {
            opened_.push_back(arguments.at(1));
            return true;
        });
    }
    void TearDown() override {
        // The launcher holds a pointer to this fixture, so it is removed before the fixture is
        // destroyed.
        SetShellLauncher(nullptr);
        ResetElementContextMenuForTesting();
        AtlasViewTest::TearDown();
    }

    // The search names written to the program folder's name table.
    void WriteNames(const std::vector<sample_atlas::StructureNameEntry>& entries) {
        WriteTable("snames2.tss", sample_atlas::WriteStructureNames(entries));
        // The written table takes effect only when it is loaded again. In an entry the third value
        // is the name shown and the fourth the text used for web searches.
        Element::LoadStructureNames();
    }

    // Addresses in the order they were opened; tests with several cases clear it before each one.
    std::vector<std::string> opened_;
};

TEST_F(ElementContextMenuTest, EightEntriesInOrderMadeOnce) {
    Element::BuildContextMenu();
    Menu* menu = ElementContextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetName(), "ElementContextMenu");
    std::vector<std::string> texts;
    for (Menu* item : menu->GetItems())
        texts.push_back(item->GetText());
    EXPECT_EQ(texts, (std::vector<std::string>{"Text", "Find Slice", "Structure On/Off", "Find In Info Panel",
                                               "Change Color", "Yottalook", "PubMed", "Google"}));
    Element::BuildContextMenu();
    UseSampleAtlas();
    view_->LoadScene(1); // the scene set-up builds the menu too
    // The same pointer and still eight items: neither the second call nor the scene set-up
    // replaces the menu or appends its entries again.
    EXPECT_EQ(ElementContextMenu(), menu);
    EXPECT_EQ(menu->GetItems().size(), 8u);
}

TEST_F(ElementContextMenuTest, TextLogsAndAsksForThePageWhileTheRootExists) {
    std::vector<int32_t> pages;
    GetAtlasHooks().navigatePage = [&pages](int32_t id) { pages.push_back(id); };
    Element element;
    element.id = 1234;
    {
        // The block ends this log before the later one begins, whose text must hold no such line.
        testing_support::TestLog log;
        Element::OnMenuText("Text", &element);
        EXPECT_NE(log.Text().find("BezierObject: Right Clicked - URL=1234"), std::string::npos);
    }
    element.id = 0; // "Text" is the one action that takes id 0
    Element::OnMenuText("Text", &element);
    EXPECT_EQ(pages, (std::vector<int32_t>{1234, 0}));

    // A null element and, after it, an empty root slot each stop the action, so the page count
    // stays at two. The null call comes before the second log and is judged by the pages alone.
    Element::OnMenuText("Text", nullptr);
    GetAtlasHooks().hoverText = nullptr;
    testing_support::TestLog log;
    Element::OnMenuText("Text", &element);
    EXPECT_EQ(log.Text().find("Right Clicked"), std::string::npos);
    EXPECT_EQ(pages.size(), 2u);
}

TEST_F(ElementContextMenuTest, FindSliceGoesToTheStructureAndShowsBothSides) {
    UseSampleAtlas();
    DataSynk::SelectBodyArea(1);
    Element* larynx = Element::Lookup(1008, false);
    ASSERT_NE(larynx, nullptr);
    const int32_t visibility = VisibilityCounter.load();
    Element::OnMenuFindSlice("Find Slice", larynx);
    // The jump is read back through the cursor: its depth must fall in slice 13.
    EXPECT_EQ(Area().GetSliceAtDepth(Area().CursorPoint.z), 13);
    EXPECT_TRUE(larynx->shownLeft && larynx->shownRight);
    EXPECT_GT(VisibilityCounter.load(), visibility);

    // A structure with no slice: still switched on on both sides.
    Element* unsliced = Element::Lookup(777777, true);
    Element::OnMenuFindSlice("Find Slice", unsliced);
    EXPECT_TRUE(unsliced->shownLeft && unsliced->shownRight);
}

TEST_F(ElementContextMenuTest, ToggleSwitchesBothSidesFromEitherSide) {
    Element* element = Element::Lookup(42, true);
    // One side on counts as on, so the first toggle goes from left only to neither, and the second
    // from neither to both.
    element->shownLeft = true; // left only
    Element::OnMenuToggle("Structure On/Off", element);
    EXPECT_FALSE(element->shownLeft || element->shownRight);
    Element::OnMenuToggle("Structure On/Off", element);
    EXPECT_TRUE(element->shownLeft && element->shownRight);

    // Without the atlas view nothing changes.
    AtlasView = nullptr;
    Element::OnMenuToggle("Structure On/Off", element);
    EXPECT_TRUE(element->shownLeft && element->shownRight);
    AtlasView = view_;
}

// Id 0 (an area of interest's private element) is ignored by every action but "Text".
TEST_F(ElementContextMenuTest, IdZeroIsIgnored) {
    // Id 0 gets a search name here, so a web search that does nothing is stopped by the id and not
    // by a missing name.
    WriteNames({{0, 1, "Area", "area", {}}});
    std::vector<int32_t> revealed;
    GetAtlasHooks().revealStructure = [&revealed](int32_t id) { revealed.push_back(id); };
    Control parent(nullptr, "R", 0, 0, 1280, 1024);
    auto picker = std::make_unique<ColorForm>(&parent, "ColorForm", 20, 20);
    // With a picker in place, the colour action would have something to show if it did not refuse
    // id 0.
    SetSharedColorForm(picker.get());
    Element* element = Element::Lookup(0, true);
    const int32_t visibility = VisibilityCounter.load();
    // The seven actions other than "Text". Each runs with the id 0 element and with null, and the
    // checks below cover the effects of them all together.
    const Action actions[] = {Element::OnMenuFindSlice,   Element::OnMenuToggle,      Element::OnMenuFindInInfoPanel,
                              Element::OnMenuChangeColor, Element::OnMenuImageSearch, Element::OnMenuLiteratureSearch,
                              Element::OnMenuWebSearch};
    for (const Action action : actions) {
        action("", element);
        action("", nullptr);
    }
    EXPECT_FALSE(element->shownLeft || element->shownRight);
    EXPECT_EQ(VisibilityCounter.load(), visibility);
    EXPECT_TRUE(revealed.empty());
    EXPECT_TRUE(picker->IsHidden());
    EXPECT_TRUE(opened_.empty());
    // The shared slot holds a bare pointer, so it is emptied before the picker is destroyed. The
    // queue then runs while the parent control still exists.
    SetSharedColorForm(nullptr);
    picker.reset();
    MainTaskQueue().RunAll();
}

TEST_F(ElementContextMenuTest, FindInInfoPanelRevealsTheStructure) {
    std::vector<int32_t> revealed;
    Element element;
    element.id = 1008;
    Element::OnMenuFindInInfoPanel("", &element); // no info panel: nothing
    GetAtlasHooks().revealStructure = [&revealed](int32_t id) { revealed.push_back(id); };
    Element::OnMenuFindInInfoPanel("", &element);
    EXPECT_EQ(revealed, (std::vector<int32_t>{1008}));
    // The element passed in is a local one with its id set by hand, yet the table holds an entry
    // for that id afterwards.
    EXPECT_NE(Element::Lookup(1008, false), nullptr);
}

TEST_F(ElementContextMenuTest, ChangeColorWritesTheShownColourOnly) {
    TextFont = Font::FromMetrics(8, 16, 10, 8, 2);
    Control parent(nullptr, "R", 0, 0, 1280, 1024);
    auto picker = std::make_unique<ColorForm>(&parent, "ColorForm", 20, 20);
    picker->Hide();
    Element* element = Element::Lookup(55, true);
    element->defaultColor = ColorRGBA{10, 20, 30, 255};
    element->color = element->defaultColor;

    Element::OnMenuChangeColor("Change Color", element); // no picker yet: nothing
    SetSharedColorForm(picker.get());
    Element::OnMenuChangeColor("Change Color", element);
    EXPECT_FALSE(picker->IsHidden());
    // The picker is bound to the address of the element's own colour, so the element must stay
    // alive while the binding lasts.
    EXPECT_EQ(picker->GetBoundColor(), &element->color);
    picker->SetColor(ColorRGBA{200, 0, 0, 255});
    // Passing the save button to the event handler acts as a press on it.
    picker->EventOccured(picker->GetSaveButton());
    EXPECT_EQ(Rgba(element->color), (std::array<int, 4>{200, 0, 0, 255}));
    EXPECT_EQ(Rgba(element->defaultColor), (std::array<int, 4>{10, 20, 30, 255}));
    // Resetting copies the default back, from 200, 0, 0 to 10, 20, 30. This works only because the
    // picker left the default colour alone.
    Element::ResetAll();
    EXPECT_EQ(Rgba(element->color), (std::array<int, 4>{10, 20, 30, 255}));

    SetSharedColorForm(nullptr);
    picker.reset();
    MainTaskQueue().RunAll();
    TextFont.reset();
}

TEST_F(ElementContextMenuTest, WebSearchesOpenTheEncodedAddress) {
    // The second name mixes reserved characters, a byte above 127 and the four marks that stay as
    // they are. The hex escape ends at the tilde, which is no hex digit, so \xE9 is a single byte.
    WriteNames({{7, 1, "Left kidney", "left kidney", {}}, {8, 1, "Odd", "a&b #c?d/e=f%\xE9~._-", {}}});
    struct Case {
        Action action;
        int32_t id;
        const char* address;
    };
    const Case cases[] = {
        {Element::OnMenuLiteratureSearch, 7, "http://www.ncbi.nlm.nih.gov/pubmed/?term=left%20kidney"},
        {Element::OnMenuImageSearch, 7, "http://www.yottalook.com/results_images.php?q=left%20kidney"},
        {Element::OnMenuWebSearch, 7, "http://www.google.com/search?q=left%20kidney"},
        {Element::OnMenuWebSearch, 8, "http://www.google.com/search?q=a%26b%20%23c%3Fd%2Fe%3Df%25%E9~._-"},
    };
    for (const Case& c : cases) {
        opened_.clear();
        Element element;
        element.id = c.id;
        c.action("", &element);
        EXPECT_EQ(opened_, (std::vector<std::string>{c.address}));
    }
    // Without the root document or the atlas view nothing opens.
    opened_.clear();
    Element element;
    element.id = 7;
    GetAtlasHooks().hoverText = nullptr;
    Element::OnMenuWebSearch("", &element);
    // The root slot is filled again, so that in the next call the atlas view is the only thing
    // absent.
    GetAtlasHooks().hoverText = [](const std::string&) {};
    AtlasView = nullptr;
    Element::OnMenuWebSearch("", &element);
    AtlasView = view_;
    EXPECT_TRUE(opened_.empty());
}

TEST(PercentEncodeTest, EveryByteOutsideTheUnreservedSet) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    // A space becomes %20, and a plus sign is encoded as %2B so the two can't be confused. The
    // last text is given its length because it starts with a zero byte, which would otherwise end
    // it at once. 0xFF must give two digits even where char is signed.
    const Case cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"left kidney", "left%20kidney"},
        {"a&b #c", "a%26b%20%23c"},
        {"+%/?=:@!$'()*,;[]", "%2B%25%2F%3F%3D%3A%40%21%24%27%28%29%2A%2C%3B%5B%5D"},
        {std::string("\x00\x1F\x7F\xFF", 4), "%00%1F%7F%FF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PercentEncode(c.text), c.encoded);
}

TEST_F(ElementContextMenuTest, TheNavigationSlotsOfTheElementHooksActOnTheTableAndTheMenu) {
    // A copy, since installing replaces the hooks in use; the last line of the test puts it back
    // for later tests.
    const ElementHooks previous = GetElementHooks();
    InstallElementHooks();
    const ElementHooks& hooks = GetElementHooks();
    Element* element = Element::Lookup(7, true);
    // A missing name shows in two ways: this slot returns no value, while structureName gives an
    // empty string for an unknown id.
    EXPECT_FALSE(hooks.name(*element).has_value());
    WriteNames({{7, 1, "Left kidney", "left kidney", {}}});
    EXPECT_EQ(hooks.name(*element), std::optional<std::string>("Left kidney"));
    EXPECT_EQ(hooks.structureName(7), "Left kidney");
    EXPECT_EQ(hooks.structureName(99), "");

    element->color = ColorRGBA{1, 2, 3, 4};
    EXPECT_EQ(Rgba(hooks.color(*element)), (std::array<int, 4>{1, 2, 3, 4}));
    // The flags are left, then right; different values show that they are not swapped.
    hooks.setShown(*element, true, false);
    EXPECT_TRUE(element->shownLeft);
    EXPECT_FALSE(element->shownRight);
    const int32_t counter = VisibilityCounter.load();
    hooks.raiseSceneChangeCounter();
    EXPECT_EQ(VisibilityCounter.load(), counter + 1);

    hooks.highlight(element, true);
    EXPECT_TRUE(hooks.isHighlighted(*element));
    hooks.clearHighlights(false);
    EXPECT_FALSE(hooks.isHighlighted(*element));

    MouseEventArgs event;
    // Without a built menu the slot reports false; after BuildContextMenu the same call succeeds.
    EXPECT_FALSE(hooks.openContextMenu(event, element)); // no menu yet
    Element::BuildContextMenu();
    EXPECT_TRUE(hooks.openContextMenu(event, element));
    // Drops any modal capture, so that no control keeps it after this test.
    SetModalCaptureControl(nullptr);
    SetElementHooks(previous);
}

} // namespace
