// ListBox without GL: filtering, picking rows under a scroll offset, the wheel, the right click
// handed to the owner, the rows drawn of a long list, and workers filling it while the main
// thread uses it.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "StandardControls.h"
#include "gui/ListBox.h"
#include "gui/Slider.h"

namespace {

// Exercises a list box ten rows high by direct calls and by mouse events sent in at a test root.
// The fixture nests the list in a recording parent under the root and links it to a slider that
// sits under a separate reporting parent. The slider's position, from 0 to 1, decides the scroll
// offset, so the tests set a position, call Update and only then click or ask for rows. Clicks are
// given in window coordinates, the sum of the parent's and the list's offsets.
constexpr int32_t LineHeight = 16;

// Members are destroyed in reverse order: the list goes before the slider it points to, the slider
// before its parent, and the event vector after the parent that holds its address.
class ListBoxTest : public StandardControlTest {
  protected:
    void SetUp() override {
        // Members are constructed before SetUp runs, so the list and the slider are made here,
        // after the base fixture has prepared the GUI state.
        StandardControlTest::SetUp();
        // Ten rows of 16.
        list = std::make_unique<ListBox>(nullptr, "Rows", 10, 20, 100, 10 * LineHeight);
        root.AddChild(&parent);
        parent.AddChild(list.get());
        sliderHolder = std::make_unique<Slider>(nullptr, "V", 0, 0, 10, 100, false);
        sliderOwner.AddChild(sliderHolder.get());
        list->SetScrollSlider(&slider());
        slider().SetPosition(0.0f);
    }

    // Item n has the text "row n" and the value "n", so in an unsorted, unfiltered list the
    // selected value equals the selected index.
    void AddNumbered(int count) {
        for (int i = 0; i < count; ++i)
            list->AddItem(DropDownItem("row " + std::to_string(i), std::to_string(i)));
    }

    TestRoot root{1280, 1024};
    std::vector<std::string> events;
    // Records the right click it is handed.
    RecordingControl parent{nullptr, "P", 100, 50, 400, 300};
    ReportingParent sliderOwner{nullptr, "S", 0, 0, 10, 10, &events};
    // Made after the font is in place: the first slider makes the shared slider menu.
    std::unique_ptr<Slider> sliderHolder;
    Slider& slider() { return *sliderHolder; }
    std::unique_ptr<ListBox> list;
};

TEST_F(ListBoxTest, FilterShowsMatchingTextsInItemOrder) {
    for (const char* text : {"Brain", "cd", "RA"})
        list->AddItem(DropDownItem(text, text));
    // The selected index counts visible rows. "cd" is row 1 of the full list; filtering leaves
    // Brain and RA, and the unchanged index 1 now means RA. Letter case is ignored in the match.
    list->SelectByText("cd");
    list->SetFilter("ra");
    EXPECT_EQ(Texts(list->GetVisibleItems()), (std::vector<std::string>{"Brain", "RA"}));
    EXPECT_EQ(list->GetSelectedIndex(), 1);
    EXPECT_EQ(list->GetSelectedText(), "RA");
    // New items stay hidden while filtered.
    list->AddItem(DropDownItem("Trachea", "t"));
    EXPECT_EQ(list->GetVisibleItems().size(), 2u);
    EXPECT_EQ(list->GetCount(), 4);
    list->SetFilter("");
    EXPECT_EQ(Texts(list->GetVisibleItems()), (std::vector<std::string>{"Brain", "cd", "RA", "Trachea"}));
    list->SelectByValue("t");
    EXPECT_EQ(list->GetSelectedIndex(), 3);
    // A value that no item has clears the selection to -1 instead of keeping row 3.
    list->SelectByValue("missing");
    EXPECT_EQ(list->GetSelectedIndex(), -1);
}

TEST_F(ListBoxTest, SortingIsShownOnceTheListIsCopiedAgain) {
    for (const char* text : {"b", "A", "a"})
        list->AddItem(DropDownItem(text, text));
    // Plain byte order and a case-blind sort that keeps ties in place both give A, a, b here, so
    // the test accepts either.
    list->SortByText();
    EXPECT_EQ(Texts(list->GetItems()), (std::vector<std::string>{"A", "a", "b"}));
    list->SelectFirst();
    EXPECT_EQ(list->GetSelectedText(), "A");
    list->AddItem(DropDownItem("c", "c"));
    EXPECT_EQ(Texts(list->GetVisibleItems()), (std::vector<std::string>{"A", "a", "b", "c"}));
}

TEST_F(ListBoxTest, ClickPicksTheRowUnderTheScrollOffset) {
    AddNumbered(30);
    slider().SetPosition(0.5f);
    list->Update();
    // 20 hidden rows at half way: 160 units scrolled.
    EXPECT_EQ(list->GetScrollOffset(), 160.0f);
    // The click lies 5 units below the list's top; 160 + 5 = 165, and 165 / 16 gives row 10.
    root.Click(50 + 20 + 5, 100 + 10 + 5);
    EXPECT_EQ(list->GetSelectedIndex(), 10);
    EXPECT_EQ(list->GetSelectedValue(), "10");
    // Here the click is 49 units down: 160 + 49 = 209, and 209 / 16 gives row 13.
    root.Click(50 + 20 + 5, 100 + 10 + 3 * LineHeight + 1);
    EXPECT_EQ(list->GetSelectedIndex(), 13);
}

TEST_F(ListBoxTest, WheelStepsByTheVisibleCount) {
    AddNumbered(10);
    struct Case {
        bool shift;
        double wheel;
        std::vector<float> positions;
    };
    // With ten items a plain notch moves the slider by 0.5, five rows' share, and one with Shift
    // by 0.1, a single row's share. Negative wheel values scroll down, and the position stops at 0
    // and 1.
    const std::vector<Case> cases = {
        {false, -120, {0.5f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {true, -120, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}},
        {false, 120, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        slider().SetPosition(0.0f);
        // Emptied after the position is reset, so only the five wheel events below are counted.
        sliderOwner.senders.clear();
        SetKeyDown(VK_SHIFT, c.shift);
        RefreshKeyState();
        for (float expected : c.positions) {
            MouseEventArgs event;
            event.wheel = c.wheel;
            list->OnMouseWheel(event);
            EXPECT_TRUE(event.handled);
            EXPECT_NEAR(slider().GetPosition(), expected, 1e-5);
        }
        // The slider's parent is told of each notch even when the position can't move, as in the
        // third case, which stays at 0 throughout.
        EXPECT_EQ(sliderOwner.senders.size(), 5u);
    }
    // Shift is released again so that the key state doesn't leak into whatever runs next.
    SetKeyDown(VK_SHIFT, false);
    RefreshKeyState();

    // An empty list offers no row count to derive a step from: the wheel event is still consumed,
    // but the slider stays at 0.25.
    list->Clear();
    slider().SetPosition(0.25f);
    MouseEventArgs event;
    event.wheel = -120;
    list->OnMouseWheel(event);
    EXPECT_TRUE(event.handled);
    EXPECT_EQ(slider().GetPosition(), 0.25f);
}

TEST_F(ListBoxTest, ClearResetsTheSliderAndItsValue) {
    float value = 7.0f;
    // The bound value follows the position: 0 maps to the low end of the range, so Clear leaves 2
    // in it, neither the old 7 nor the 5.
    slider().BindValue(&value, 5.0f, 2.0f, 10.0f);
    AddNumbered(3);
    list->SelectFirst();
    list->Clear();
    EXPECT_EQ(slider().GetPosition(), 0.0f);
    EXPECT_EQ(value, 2.0f);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_TRUE(list->GetVisibleItems().empty());
    EXPECT_EQ(list->GetSelectedIndex(), -1);
    // The slider lives until the fixture is destroyed, but the bound float is a local, so the
    // binding is dropped before it goes out of scope.
    slider().BindValue(nullptr, 0.0f, 0.0f, 1.0f);
}

TEST_F(ListBoxTest, RightClickSelectsThenHandsTheClickToTheOwner) {
    AddNumbered(5);
    root.RightClick(50 + 20 + 5, 100 + 10 + 2 * LineHeight + 5);
    EXPECT_EQ(list->GetSelectedIndex(), 2);
    ASSERT_EQ(parent.Handlers(), std::vector<std::string>{"right"});
    // In the parent's own parent's coordinates: moved back by the parent's left and top.
    EXPECT_EQ(parent.calls.back().event.x, 50 + 20 + 5);
    EXPECT_EQ(parent.calls.back().event.y, 100 + 10 + 2 * LineHeight + 5);

    // With no row under the pointer the right click isn't passed on to the parent.
    list->Clear();
    parent.calls.clear();
    root.RightClick(50 + 20 + 5, 100 + 10 + 5);
    EXPECT_TRUE(parent.calls.empty());
}

TEST_F(ListBoxTest, AtMostTwelveOfTenThousandRowsAreDrawn) {
    AddNumbered(10000);
    for (float position : {0.0f, 0.013f, 0.37f, 0.5f, 0.999f, 1.0f}) {
        slider().SetPosition(position);
        list->Update();
        const std::vector<int32_t> rows = list->RowsToDraw();
        // Ten rows fill the 160 units exactly when the offset is a multiple of 16; otherwise parts
        // of eleven show. The limit of twelve leaves one spare.
        EXPECT_GE(rows.size(), 10u) << position;
        EXPECT_LE(rows.size(), 12u) << position;
        // The rows drawn are the ones the box shows.
        MouseEventArgs top;
        // ListRowAt takes coordinates relative to the list's parent, so 10 is the list's top and 1
        // steps into the first shown row. At 0.5 the offset is 9990 * 16 / 2 = 79920, which is row
        // 4995.
        top.y = 10 + 1;
        EXPECT_NE(std::find(rows.begin(), rows.end(), list->ListRowAt(top)), rows.end()) << position;
    }
}

TEST_F(ListBoxTest, WorkersAddWhileTheMainThreadFiltersSelectsAndDraws) {
    std::atomic<int> running{2};
    auto add = [this, &running](int worker) {
        for (int i = 0; i < 5000; ++i)
            list->AddItem(DropDownItem("w" + std::to_string(worker) + " " + std::to_string(i), std::to_string(i)));
        --running;
    };
    std::thread first(add, 1);
    std::thread second(add, 2);
    int turns = 0;
    // At least 50 turns are made even if the workers finish early, and the loop goes on while
    // either still adds. The results are dropped, since what matters is that the calls can overlap
    // the adding.
    while (running.load() > 0 || turns < 50) {
        list->SetFilter(turns % 3 == 0 ? "w1 1" : "");
        list->SelectFirst();
        list->Update();
        list->RowsToDraw();
        list->GetSelectedText();
        list->GetSelectedValue();
        list->GetCount();
        ++turns;
    }
    first.join();
    second.join();
    EXPECT_EQ(list->GetCount(), 10000);
    // The last turn may have left a filter on, which would hide rows from the count below.
    list->SetFilter("");
    EXPECT_EQ(list->GetVisibleItems().size(), 10000u);
}

} // namespace
