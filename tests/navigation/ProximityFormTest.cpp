/*
 * Exercises the proximity form, its result rows and the ordering and formatting functions beneath
 * them, without a real scene. A test atlas view supplies element positions and location clicks,
 * while recording hooks stand in for the elements and write down what the rows ask of them.
 * Setting a location starts a search; its rows appear at the form's next update, nearest first.
 * Tests therefore set element points, then the location, then call OnUpdate before reading rows.
 * The hooks and key state are global and are put back after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "NavigationFormTesting.h"
#include "TestAtlasView.h"
#include "gui/GuiState.h"
#include "gui/Label.h"
#include "gui/PictureButton.h"
#include "gui/SubView.h"
#include "gui/ToggleButton.h"
#include "navigation/NavigationToolLinks.h"
#include "navigation/ProximityForm.h"
#include "navigation/ProximityLink.h"
#include "navigation/ProximitySearch.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"
#include "render/ElementHooks.h"

namespace {

// The element records the hooks answer from: the proximity code only passes Element pointers
// back through the hooks, so a test record stands behind each.
struct TestElement {
    // The defaults describe an element shown on both sides, not highlighted and without a name, so
    // a test sets just what it needs to differ.
    int32_t id = 0;
    bool left = true;
    bool right = true;
    bool highlighted = false;
    ColorRGBA color{10, 20, 30, 255};
    std::optional<std::string> name;
};

// Installs itself behind the global element hooks and tool links for as long as it lives. Actions
// such as highlighting, navigating and opening the menu are appended to calls in order, so a test
// can check both what happened and in which sequence.
class RecordingElements {
  public:
    RecordingElements() {
        ElementHooks hooks;
        // Hands out pointers into the map. A std::map keeps its nodes in place when others are
        // added, so a pointer held by a row stays valid as more elements appear. A container that
        // moves its entries would break this.
        hooks.lookup = [this](int32_t id, bool create) -> Element* {
            auto found = elements_.find(id);
            if (found == elements_.end()) {
                if (!create)
                    return nullptr;
                TestElement element;
                element.id = id;
                found = elements_.emplace(id, element).first;
            }
            return Of(found->second);
        };
        hooks.structureId = [](const Element& e) { return Record(e).id; };
        hooks.leftVisible = [](const Element& e) { return Record(e).left; };
        hooks.rightVisible = [](const Element& e) { return Record(e).right; };
        hooks.highlight = [this](Element* e, bool showName) {
            calls.push_back("highlight " + std::to_string(Record(*e).id) + (showName ? " named" : ""));
            Record(*e).highlighted = true;
        };
        hooks.clearHighlights = [this](bool raise) {
            calls.push_back(raise ? "clear raising" : "clear");
            for (auto& [id, element] : elements_)
                element.highlighted = false;
        };
        hooks.structureName = [this](int32_t id) {
            // Looks the name up without creating a record. An unknown id and an element without a
            // name both give an empty string.
            auto found = elements_.find(id);
            return found != elements_.end() && found->second.name ? *found->second.name : std::string();
        };
        hooks.isHighlighted = [](const Element& e) { return Record(e).highlighted; };
        hooks.color = [](const Element& e) { return Record(e).color; };
        hooks.name = [](const Element& e) { return Record(e).name; };
        hooks.setShown = [](Element& e, bool left, bool right) {
            Record(e).left = left;
            Record(e).right = right;
        };
        hooks.raiseSceneChangeCounter = [this] { ++sceneChanges; };
        // Returning false tells the caller that no menu opened, and nothing is recorded then. A
        // null element is written down as id 0.
        hooks.openContextMenu = [this](const MouseEventArgs& at, Element* e) {
            if (!menuExists)
                return false;
            calls.push_back("menu " + std::to_string(e ? Record(*e).id : 0) + " at " + std::to_string(int(at.x)) +
                            "," + std::to_string(int(at.y)));
            return true;
        };
        SetElementHooks(hooks);
        NavigationToolLinks& links = GetNavigationToolLinks();
        links.NavigateToStructure = [this](int32_t id) { calls.push_back("navigate " + std::to_string(id)); };
        links.SetKeyFormStructureText = [this](const std::string& text) { keyFormText = text; };
    }
    ~RecordingElements() {
        // The hooks and links capture this object, so they are emptied before it goes; a later
        // call would otherwise reach a destroyed recorder.
        SetElementHooks(ElementHooks{});
        GetNavigationToolLinks() = NavigationToolLinks{};
    }
    // Creates the record when it is missing, so a test can name an element before any search has
    // found it. The id is written each time because a freshly made record starts with 0.
    TestElement& Get(int32_t id) {
        TestElement& element = elements_[id];
        element.id = id;
        return element;
    }

    std::vector<std::string> calls;
    std::string keyFormText;
    int sceneChanges = 0;
    bool menuExists = true;

  private:
    // The pointer is just a disguised TestElement and Record turns it back. No member of Element
    // may be touched through it, since no Element exists there.
    static Element* Of(TestElement& e) { return reinterpret_cast<Element*>(&e); }
    static TestElement& Record(const Element& e) { return *reinterpret_cast<TestElement*>(const_cast<Element*>(&e)); }
    std::map<int32_t, TestElement> elements_;
};

class ProximityFormTest : public NavigationFormTest {
  protected:
    void SetUp() override {
        NavigationFormTest::SetUp();
        keys_.fill(0);
        // KeyState is a global pointer. It is aimed at the fixture's own zeroed table, so keys
        // really held down cannot influence a test, and it is put back once the form is gone.
        savedKeys_ = KeyState;
        KeyState = keys_.data();
        form_ = std::make_unique<ProximityForm>(&root_, "ProximityForm", 0, 0, 600, 600);
        form_->Show();
    }
    void TearDown() override {
        form_.reset();
        KeyState = savedKeys_;
        NavigationFormTest::TearDown();
    }
    std::vector<ProximityLink*> LinkRows() {
        std::vector<ProximityLink*> rows;
        for (Control* child : form_->GetList()->GetChildren())
            if (auto* row = dynamic_cast<ProximityLink*>(child))
                rows.push_back(row);
        return rows;
    }
    // An event inside the row, in its parent's coordinates.
    static MouseEventArgs Inside(ProximityLink* row) {
        MouseEventArgs event;
        event.x = row->GetLeft() + 1;
        event.y = row->GetTop() + 1;
        return event;
    }
    void WithBodyArea() { view_->SetBodyAreaSize({200, 100, 50}); }

    // The view and the element hooks are built with the fixture, before SetUp makes the form, and
    // are destroyed after TearDown has released it. The form can thus rely on both throughout its
    // life.
    ScopedTestAtlasView view_;
    RecordingElements elements_;
    std::array<uint8_t, 256> keys_{};
    uint8_t* savedKeys_ = nullptr;
    std::unique_ptr<ProximityForm> form_;
};

TEST_F(ProximityFormTest, RowsListTheStructuresWithin50ByDistanceBand) {
    struct Case {
        int32_t id;
        double distance;
        const char* text;
        ColorRGBA color;
    };
    // The band follows the unrounded distance, the text the rounded one: 4.999 reads "5.00 mm" but
    // is still red, while 5.0 is already orange. A band starts at its lower limit, as 29.99 and
    // 30.0 show. The search limit itself counts as inside, so 50.0 gets a row and 50.001 does not.
    const std::vector<Case> cases = {
        {1, 4.999, "5.00 mm", {255, 0, 0, 255}},     {2, 5.0, "5.00 mm", {255, 128, 0, 255}},
        {3, 12.0, "12.00 mm", {255, 255, 0, 255}},   {4, 19.5, "19.50 mm", {0, 255, 0, 255}},
        {5, 24.0, "24.00 mm", {128, 128, 255, 255}}, {6, 29.99, "29.99 mm", {192, 0, 192, 255}},
        {7, 30.0, "30.00 mm", {255, 255, 255, 255}}, {8, 50.0, "50.00 mm", {255, 255, 255, 255}},
    };
    WithBodyArea();
    for (const Case& c : cases)
        view_->SetElementPoint(c.id, {c.distance, 0, 0});
    view_->SetElementPoint(9, {50.001, 0, 0});
    form_->SetLocation(0, 0, 0);
    EXPECT_TRUE(LinkRows().empty()); // until the next frame
    form_->OnUpdate();
    const std::vector<ProximityLink*> rows = LinkRows();
    // Must stop the test on a mismatch, since the loop below indexes both lists together.
    ASSERT_EQ(rows.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].distance);
        EXPECT_EQ(rows[i]->GetName(), "ProximityLink");
        EXPECT_EQ(rows[i]->GetElementId(), cases[i].id);
        EXPECT_EQ(rows[i]->GetDistanceLabel()->GetText(), cases[i].text);
        const ColorRGBA color = rows[i]->GetDistanceLabel()->GetTextColor();
        EXPECT_EQ(
            (std::array<int, 4>{color.red, color.green, color.blue, color.alpha}),
            (std::array<int, 4>{cases[i].color.red, cases[i].color.green, cases[i].color.blue, cases[i].color.alpha}));
    }
}

TEST_F(ProximityFormTest, ANewResultRebuildsOnceAtTheNextFrameAndEqualDistancesListById) {
    WithBodyArea();
    elements_.Get(7).name = "Seventh";
    // Elements 7, 2 and 5 are all 3 away, added out of order, so the expected 2, 5, 7 can come
    // only from sorting equal distances by id.
    view_->SetElementPoint(7, {3, 0, 0});
    view_->SetElementPoint(2, {0, 3, 0});
    view_->SetElementPoint(5, {0, 0, 3});
    view_->SetElementPoint(9, {10, 0, 0});
    form_->SetLocation(0, 0, 0);
    form_->OnUpdate();
    // A second update without a new search must leave the rows alone, so the rebuild count stays
    // at 1.
    form_->OnUpdate();
    EXPECT_EQ(form_->RebuildCount(), 1);
    std::vector<int32_t> ids;
    for (ProximityLink* row : LinkRows())
        ids.push_back(row->GetElementId());
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 5, 7, 9}));
    // The nearest is highlighted (without clearing) and named in the hover text.
    EXPECT_EQ(elements_.calls, (std::vector<std::string>{"highlight 2 named"}));
    // Element 2 is the nearest by the id rule and has no name, hence the empty hover text.
    EXPECT_EQ(view_->HoverText(), "");

    view_->SetElementPoint(7, {1, 0, 0});
    // The same location is set again on purpose: it still searches, finds element 7 now at
    // distance 1 and causes the second rebuild.
    form_->SetLocation(0, 0, 0);
    form_->OnUpdate();
    EXPECT_EQ(form_->RebuildCount(), 2);
    EXPECT_EQ(elements_.calls.back(), "highlight 7 named");
    EXPECT_EQ(view_->HoverText(), "Seventh");
    // A rebuild adds its highlight without clearing earlier ones, so the former nearest element
    // keeps its own.
    EXPECT_TRUE(elements_.Get(2).highlighted);

    // Nothing within 50: the rows go at once.
    form_->SetLocation(1000, 0, 0);
    EXPECT_TRUE(LinkRows().empty());
    MainTaskQueue().RunAll();
}

TEST_F(ProximityFormTest, TheLocationLabelTruncatesClampedCoordinates) {
    WithBodyArea();
    form_->SetLocation(12.7, -3.2, 0.9);
    // Decimals are cut toward zero, not rounded or floored: 12.7 gives 12 and -3.2 gives -3, where
    // flooring would give -4.
    EXPECT_EQ(form_->GetLocationLabel()->GetText(), "Proximity Coordinate: (12, -3, 0)");
    form_->SetLocation(1e300, -1e300, std::numeric_limits<double>::quiet_NaN());
    // Values beyond the 32-bit range stop at its limits and NaN becomes 0. The limits matter
    // because converting such a double straight to an int is undefined in C++.
    EXPECT_EQ(form_->GetLocationLabel()->GetText(), "Proximity Coordinate: (2147483647, -2147483648, 0)");
    // Without a body area the label follows, nothing is searched and the rows stay.
    view_->SetElementPoint(3, {1, 0, 0});
    form_->SetLocation(0, 0, 0);
    form_->OnUpdate();
    ASSERT_EQ(LinkRows().size(), 1u);
    view_->SetBodyAreaSize({0, 0, 0});
    // Taken after the body area is removed, so the equal count below shows that the next
    // SetLocation ran no search.
    const size_t searches = view_->CountCalls("CollectNearbyElements");
    form_->SetLocation(500, 0, 0);
    EXPECT_EQ(form_->GetLocationLabel()->GetText(), "Proximity Coordinate: (500, 0, 0)");
    EXPECT_EQ(view_->CountCalls("CollectNearbyElements"), searches);
    EXPECT_EQ(LinkRows().size(), 1u);
}

TEST_F(ProximityFormTest, TrackInstallsTheCallbackAndAClosedFormGivesItUpAtTheNextClick) {
    WithBodyArea();
    view_->SetElementPoint(3, {1, 0, 0});
    EXPECT_EQ(form_->GetTrackToggle()->GetName(), "ButtonTrack");
    form_->GetTrackToggle()->PerformClick();
    EXPECT_EQ(view_->CountCalls("SetLocationCallback"), 1u);
    EXPECT_TRUE(view_->ClickLocation(1, 0, 0));
    EXPECT_EQ(form_->GetLocation(), (std::array<double, 3>{1, 0, 0}));
    form_->GetTrackToggle()->PerformClick();
    EXPECT_EQ(view_->CountCalls("ClearLocationCallback"), 1u);
    EXPECT_FALSE(view_->ClickLocation(2, 0, 0));

    form_->GetTrackToggle()->PerformClick();
    form_->GetCloseBox()->PerformClick();
    EXPECT_TRUE(form_->IsHidden());
    // Closing leaves the callback installed although the form is hidden. The first click
    // afterwards is still taken, but it leaves the location at (1, 0, 0) and gives the callback
    // up, so the second click finds nobody to take it.
    EXPECT_TRUE(view_->ClickLocation(5, 5, 5));
    EXPECT_EQ(form_->GetLocation(), (std::array<double, 3>{1, 0, 0}));
    EXPECT_FALSE(view_->ClickLocation(5, 5, 5));

    // Without a body area the close box still hides the form.
    form_->Show();
    view_->SetBodyAreaSize({0, 0, 0});
    form_->GetCloseBox()->PerformClick();
    EXPECT_TRUE(form_->IsHidden());
}

TEST_F(ProximityFormTest, PointingAndClickingActOnTheRowsStructure) {
    WithBodyArea();
    elements_.Get(3).name = "Third";
    elements_.Get(4).name = "Fourth";
    view_->SetElementPoint(3, {1, 0, 0});
    view_->SetElementPoint(4, {2, 0, 0});
    form_->SetLocation(0, 0, 0);
    form_->OnUpdate();
    const std::vector<ProximityLink*> rows = LinkRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->GetStructureLabel()->GetText(), "Third");
    // Building the rows already recorded a highlight for the nearest element; it is dropped so
    // that the lists below hold just what the pointer caused.
    elements_.calls.clear();

    MouseEventArgs move = Inside(rows[1]);
    rows[1]->OnMouseMove(move);
    EXPECT_TRUE(move.handled);
    EXPECT_EQ(elements_.calls, (std::vector<std::string>{"clear", "highlight 4 named"}));
    EXPECT_EQ(elements_.keyFormText, "Fourth");
    move = Inside(rows[0]);
    rows[0]->OnMouseMove(move);
    EXPECT_EQ(elements_.keyFormText, "Third");
    EXPECT_FALSE(elements_.Get(4).highlighted);
    rows[0]->OnUpdate();
    const ColorRGBA white = rows[0]->GetStructureLabel()->GetTextColor();
    EXPECT_EQ(white.red + white.green + white.blue, 3 * 255);

    // Shift and click: hidden on both sides, then shown again; the counter rises each time.
    keys_[VK_SHIFT] = 0x80;
    MouseEventArgs click = Inside(rows[0]);
    rows[0]->OnLeftClick(click);
    EXPECT_TRUE(click.handled);
    EXPECT_FALSE(elements_.Get(3).left || elements_.Get(3).right);
    // Highlights are removed by hand because a highlighted row's label is white, as checked above.
    // What is left is the colour of a hidden structure without a highlight.
    elements_.Get(4).highlighted = false;
    elements_.Get(3).highlighted = false;
    rows[0]->OnUpdate();
    const ColorRGBA off = rows[0]->GetStructureLabel()->GetTextColor();
    EXPECT_EQ((std::array<int, 3>{off.red, off.green, off.blue}), (std::array<int, 3>{128, 128, 255}));
    click = Inside(rows[0]);
    rows[0]->OnLeftClick(click);
    EXPECT_TRUE(elements_.Get(3).left && elements_.Get(3).right);
    EXPECT_EQ(elements_.sceneChanges, 2);

    // A plain click opens the structure's page; a drag released on the row is that click.
    keys_[VK_SHIFT] = 0;
    elements_.calls.clear();
    click = Inside(rows[1]);
    rows[1]->OnLeftClick(click);
    MouseEventArgs drag = Inside(rows[0]);
    // The button is up and has just changed, which is a release: the row treats it as a click and
    // navigates to 3. The second drag still has the button down, so it stays unhandled and adds no
    // call.
    drag.left = false;
    drag.leftChanged = true;
    rows[0]->OnLeftDrag(drag);
    MouseEventArgs held = Inside(rows[0]);
    held.left = true;
    rows[0]->OnLeftDrag(held);
    EXPECT_FALSE(held.handled);
    EXPECT_EQ(elements_.calls, (std::vector<std::string>{"clear", "highlight 4 named", "navigate 4", "clear",
                                                         "highlight 3 named", "navigate 3"}));

    // A right click opens the element menu for the row's element, when there is one.
    elements_.calls.clear();
    MouseEventArgs right = Inside(rows[1]);
    // Menus open at the root's pointer, not at the event in the row's parent's units.
    CurrentMouseEvent = right;
    // Chosen far from the row's own coordinates, so the recorded "640,480" shows which of the two
    // positions was used.
    CurrentMouseEvent.x = 640;
    CurrentMouseEvent.y = 480;
    rows[1]->OnRightClick(right);
    EXPECT_TRUE(right.handled);
    elements_.menuExists = false;
    right = Inside(rows[1]);
    rows[1]->OnRightClick(right);
    EXPECT_FALSE(right.handled);
    // One entry for two right clicks: the second found no menu, so it recorded nothing and left
    // its event unhandled.
    EXPECT_EQ(elements_.calls, (std::vector<std::string>{"menu 4 at 640,480"}));
    // The row itself is found at this point, not a label inside it, so pointer events there reach
    // the row's handlers.
    EXPECT_EQ(rows[1]->FindControlAt(Inside(rows[1])), rows[1]);
}

TEST(ProximitySearch, OrderingAndBands) {
    // The result is ordered by distance and then by id: 2 at 0.5 comes first, then 4 and 9, both
    // at 1.0, although 9 was given before 4.
    const ProximityOrderedResult ordered = OrderProximityResult({{9, 1.0}, {4, 1.0}, {2, 0.5}});
    std::vector<int32_t> ids;
    for (const auto& [distance, id] : ordered)
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 4, 9}));
    EXPECT_EQ(FormatProximityDistance(4.999), "5.00 mm");
    EXPECT_EQ(ProximityCoordinate(-0.9), 0);
    EXPECT_EQ(ProximityCoordinate(std::numeric_limits<double>::infinity()), 2147483647);
}

} // namespace
