// Layouts place controls of their parent without owning them: positions, sizes, measures,
// releasing and the items' flags.
#include <functional>
#include <memory>

#include "StandardControls.h"
#include "gui/Button.h"
#include "gui/Layouts.h"
#include "gui/Spacer.h"

namespace {

// Holds left before top, while SetBounds and the control constructors take top before left:
// SetBounds(5, 10, ...) shows up here as {10, 5, ...}.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const Rect&) const = default;
};

// Lets a failed EXPECT_EQ print the rectangle in readable form.
std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.left << ", " << r.top << ", " << r.width << " x " << r.height << ")";
}

Rect RectOf(Control* control) {
    return Rect{control->GetLeft(), control->GetTop(), control->GetWidth(), control->GetHeight()};
}

// Buttons of the sizes a case asks for, children of one form.
struct Items {
    // The form is the parent of the buttons made here and is not owned, so it has to outlive this
    // object.
    explicit Items(Control* form) : form_(form) {}
    Control* Button(int32_t width, int32_t height) {
        // Inside this struct the plain name Button means the method, hence the leading colons for
        // the class.
        auto button = std::make_unique<::Button>(form_, "B", 0, 0, "");
        button->SetWidth(width);
        button->SetHeight(height);
        made.push_back(std::move(button));
        // The vector holds pointers, so the returned address stays valid when later buttons make
        // it grow.
        return made.back().get();
    }
    // A nested layout the case keeps until it ends.
    template <class Kind, class... Arguments> Kind* Layout(Arguments... arguments) {
        layouts.push_back(std::make_unique<Kind>(arguments...));
        // The element just added is a Kind, so the cast down from AutoLayout is valid.
        return static_cast<Kind*>(layouts.back().get());
    }
    std::vector<std::unique_ptr<::Button>> made;
    // Declared after the buttons and therefore destroyed before them, so a layout does not outlive
    // the controls it points to.
    std::vector<std::unique_ptr<AutoLayout>> layouts;

  private:
    Control* form_;
};

struct LayoutCase {
    const char* name;
    // Builds the layout over items and sets its bounds; returns the layout and the items to check.
    std::function<std::unique_ptr<AutoLayout>(Items&, std::vector<Control*>&)> arrange;
    // One rectangle for each control the case lists, in the same order, shared spacers included.
    std::vector<Rect> expectedItems;
    // The layout's own rectangle after arranging; in many cases it is smaller than the bounds it
    // was offered.
    Rect expectedLayout;
};

// Takes the items in visual order from left to right, also when they are packed against the right
// end.
std::unique_ptr<AutoLayout> Horizontal(std::vector<Control*> items, bool alignToEnd) {
    auto layout = std::make_unique<HorizontalLayout>();
    layout->AddControls(items);
    layout->SetAlignToEnd(alignToEnd);
    return layout;
}

const LayoutCase LayoutCases[] = {
    {"horizontal items side by side with a spacer between",
     [](Items& make, std::vector<Control*>& items) {
         items = {make.Button(30, 16), DefaultSpacer(), make.Button(50, 20)};
         auto layout = Horizontal(items, false);
         // The lefts add up from 10: 10 + 30 = 40, then 4 for the spacer gives 44. The layout
         // shrinks from the offered 500 x 100 to the sum of the widths, 84, and the tallest item,
         // 20.
         layout->SetBounds(5, 10, 500, 100);
         return layout;
     },
     {{10, 5, 30, 16}, {40, 5, 4, 4}, {44, 5, 50, 20}},
     {10, 5, 84, 20}},
    {"horizontal aligned to the end: the spacer takes all it is offered",
     [](Items& make, std::vector<Control*>& items) {
         items = {make.Button(30, 16), DefaultSpacer(), make.Button(50, 16)};
         auto layout = Horizontal(items, true);
         // Placed from the right: the last button starts at 200 - 50 = 150. The spacer claims the
         // 150 left over and so lands at 0, but it uses up just its real width of 4, which puts
         // the first button at 150 - 4 - 30 = 116.
         layout->SetBounds(0, 0, 200, 16);
         return layout;
     },
     {{116, 0, 30, 16}, {0, 0, 4, 4}, {150, 0, 50, 16}},
     {0, 0, 84, 16}},
    {"vertical aligned to the end packs against the bottom, last item lowest",
     [](Items& make, std::vector<Control*>& items) {
         items = {make.Button(40, 20), make.Button(60, 30)};
         auto layout = std::make_unique<VerticalLayout>();
         layout->AddControls(items);
         layout->SetAlignToEnd(true);
         // The last item starts at 200 - 30 = 170 and the first at 170 - 20 = 150. The layout
         // still reports the offered top of 0 with the content's height of 50, so its rectangle
         // does not enclose the items.
         layout->SetBounds(0, 7, 100, 200);
         return layout;
     },
     {{7, 150, 40, 20}, {7, 170, 60, 30}},
     {7, 0, 60, 50}},
    {"vertical aligned to the end: a stretched item taller than its room fills what the last leaves",
     [](Items& make, std::vector<Control*>& items) {
         items = {make.Button(40, 300), make.Button(60, 16)};
         auto layout = std::make_unique<VerticalLayout>();
         layout->AddLayout(make.Layout<StretchLayout>(StretchLayout::Vertically, items[0]));
         layout->AddControl(items[1]);
         layout->SetAlignToEnd(true);
         // The bottom edge is 10 + 200 = 210, so the last button starts at 194. That leaves 200 -
         // 16 = 184 for the stretched one, which is cut down from 300 and starts at the top, 10.
         layout->SetBounds(10, 0, 100, 200);
         return layout;
     },
     {{0, 10, 40, 184}, {0, 194, 60, 16}},
     {0, 10, 60, 200}},
    {"vertical from the top",
     [](Items& make, std::vector<Control*>& items) {
         items = {make.Button(40, 20), TinySpacer(), make.Button(60, 30)};
         auto layout = std::make_unique<VerticalLayout>();
         layout->AddControls(items);
         // The tops add up from 3: 3 + 20 = 23, then 2 for the spacer gives 25. The height is 20 +
         // 2 + 30 = 52 and the width that of the widest item.
         layout->SetBounds(3, 7, 100, 200);
         return layout;
     },
     {{7, 3, 40, 20}, {7, 23, 2, 2}, {7, 25, 60, 30}},
     {7, 3, 60, 52}},
    {"equal cells side by side split the width",
     [](Items& make, std::vector<Control*>& items) {
         items = {make.Button(5, 5), make.Button(5, 5), make.Button(5, 5)};
         auto layout = std::make_unique<EqualSizedLayout>();
         layout->SetFlags(EqualSizedLayout::SideBySide);
         layout->AddControls(items);
         // 100 / 3 gives cells of 33. The pixel left over goes to no cell, yet the layout keeps
         // the full 100. The cells override the buttons' own 5 x 5.
         layout->SetBounds(0, 0, 100, 20);
         return std::unique_ptr<AutoLayout>(std::move(layout));
     },
     {{0, 0, 33, 20}, {33, 0, 33, 20}, {66, 0, 33, 20}},
     {0, 0, 100, 20}},
    {"equal cells stacked split the height",
     [](Items& make, std::vector<Control*>& items) {
         items = {make.Button(5, 5), make.Button(5, 5)};
         auto layout = std::make_unique<EqualSizedLayout>();
         layout->SetFlags(EqualSizedLayout::Stacked);
         layout->AddControls(items);
         // 41 / 2 gives rows of 20, so the second starts at 10 + 20 = 30 and the last pixel row
         // stays empty.
         layout->SetBounds(10, 0, 50, 41);
         return std::unique_ptr<AutoLayout>(std::move(layout));
     },
     {{0, 10, 50, 20}, {0, 30, 50, 20}},
     {0, 10, 50, 41}},
    {"aligned centred horizontally",
     [](Items& make, std::vector<Control*>& items) {
         items = {make.Button(40, 10)};
         auto layout = std::make_unique<AlignLayout>(AlignLayout::CentreHorizontally, nullptr);
         layout->AddControl(items[0]);
         // The button moves to (100 - 40) / 2 = 30. The layout itself stays at the offered corner
         // and takes the content's size, so its rectangle does not follow the button.
         layout->SetBounds(0, 0, 100, 50);
         return std::unique_ptr<AutoLayout>(std::move(layout));
     },
     {{30, 0, 40, 10}},
     {0, 0, 40, 10}},
    {"aligned right beats centred",
     [](Items& make, std::vector<Control*>& items) {
         items = {make.Button(40, 10)};
         auto layout = std::make_unique<AlignLayout>(AlignLayout::Right | AlignLayout::CentreHorizontally, nullptr);
         layout->AddControl(items[0]);
         // With both flags set the right edge decides: 100 - 40 = 60, not the centred 30.
         layout->SetBounds(0, 0, 100, 50);
         return std::unique_ptr<AutoLayout>(std::move(layout));
     },
     {{60, 0, 40, 10}},
     {0, 0, 40, 10}},
    {"aligned bottom beats centred vertically",
     [](Items& make, std::vector<Control*>& items) {
         items = {make.Button(40, 10)};
         auto layout = std::make_unique<AlignLayout>(AlignLayout::Bottom | AlignLayout::CentreVertically, nullptr);
         layout->AddControl(items[0]);
         // The bottom edge is 5 + 50 = 55, which gives a top of 55 - 10 = 45; centring would have
         // given 25.
         layout->SetBounds(5, 0, 100, 50);
         return std::unique_ptr<AutoLayout>(std::move(layout));
     },
     {{0, 45, 40, 10}},
     {0, 5, 40, 10}},
    {"stretched horizontally keeps the control's height",
     [](Items& make, std::vector<Control*>& items) {
         items = {make.Button(40, 10)};
         auto layout = std::make_unique<StretchLayout>(StretchLayout::Horizontally, items[0]);
         // The width becomes the offered 120, while the offered height of 50 is ignored in favour
         // of the button's 10.
         layout->SetBounds(3, 4, 120, 50);
         return std::unique_ptr<AutoLayout>(std::move(layout));
     },
     {{4, 3, 120, 10}},
     {4, 3, 120, 10}},
    {"a row stretched in width only centres an item vertically on its tallest one",
     [](Items& make, std::vector<Control*>& items) {
         items = {make.Button(60, 18), make.Button(40, 16)};
         auto* row = make.Layout<HorizontalLayout>();
         row->AddControl(items[0]);
         row->AddLayout(make.Layout<AlignLayout>(AlignLayout::CentreVertically,
                                                 make.Layout<StretchLayout>(StretchLayout::Horizontally, items[1])));
         auto layout = std::make_unique<StretchLayout>(StretchLayout::Horizontally, row);
         // The first button takes 60 of the 200, so the stretched one gets 140 at 10 + 60 = 70.
         // The row is as tall as its tallest item, 18, which puts the other at 100 + (18 - 16) / 2
         // = 101. Centring in the offered 50 would put it at 117.
         layout->SetBounds(100, 10, 200, 50);
         return std::unique_ptr<AutoLayout>(std::move(layout));
     },
     {{10, 100, 60, 18}, {70, 101, 140, 16}},
     {10, 100, 200, 18}},
    {"a row in a column centres an item vertically on its tallest one, not in what the column has left",
     [](Items& make, std::vector<Control*>& items) {
         items = {make.Button(30, 40), make.Button(20, 10), make.Button(50, 10)};
         auto* centred = make.Layout<AlignLayout>(AlignLayout::CentreVertically, nullptr);
         centred->AddControl(items[1]);
         auto* row = make.Layout<HorizontalLayout>();
         row->AddControl(items[0]);
         row->AddLayout(centred);
         auto layout = std::make_unique<VerticalLayout>();
         layout->AddLayout(row);
         layout->AddControl(items[2]);
         // The row is 40 tall, so its second item is centred at (40 - 10) / 2 = 15. Using the 300
         // the column offers would move it to 145 and make the row overlap the button that follows
         // at 40.
         layout->SetBounds(0, 0, 200, 300);
         return std::unique_ptr<AutoLayout>(std::move(layout));
     },
     {{0, 0, 30, 40}, {30, 15, 20, 10}, {0, 40, 50, 10}},
     {0, 0, 50, 50}},
    {"quadrants in the largest square, the top-left one empty",
     [](Items& make, std::vector<Control*>& items) {
         items = {make.Button(1, 1), make.Button(1, 1), make.Button(1, 1)};
         // The three arguments fill the top-right, bottom-left and bottom-right cells, in that
         // order.
         auto layout = std::make_unique<QuadLayout>(items[0], items[1], items[2]);
         // The largest square in 300 x 200 has sides of 200, which makes cells of 100 starting at
         // left 20 and top 10.
         layout->SetBounds(10, 20, 300, 200);
         return std::unique_ptr<AutoLayout>(std::move(layout));
     },
     {{120, 10, 100, 100}, {20, 110, 100, 100}, {120, 110, 100, 100}},
     {20, 10, 200, 200}},
};

class LayoutTest : public StandardControlTest {};

TEST_F(LayoutTest, LayoutsPlaceTheirItems) {
    for (const LayoutCase& layoutCase : LayoutCases) {
        SCOPED_TRACE(layoutCase.name);
        Control form(nullptr, "Form", 0, 0, 1000, 1000);
        // Declared after the form and before the layout: the layout goes first, then the items,
        // then their parent.
        Items make(&form);
        std::vector<Control*> items;
        const std::unique_ptr<AutoLayout> layout = layoutCase.arrange(make, items);
        // Must stop the case here, because the loop indexes the expected rectangles by the number
        // of items.
        ASSERT_EQ(items.size(), layoutCase.expectedItems.size());
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(RectOf(items[i]), layoutCase.expectedItems[i]) << "item " << i;
        EXPECT_EQ(RectOf(layout.get()), layoutCase.expectedLayout);
    }
}

TEST_F(LayoutTest, AQuadLayoutHasAFixedSizeAndTakesWhatIsOffered) {
    Button a(nullptr, "A", 0, 0, ""), b(nullptr, "B", 0, 0, ""), c(nullptr, "C", 0, 0, "");
    QuadLayout layout(&a, &b, &c);
    // The empty top-left cell is kept as an item with a null pointer, so code that walks the items
    // has to expect null.
    ASSERT_EQ(layout.GetItems().size(), 4u);
    EXPECT_EQ(layout.GetItems()[0].item, nullptr);
    EXPECT_EQ(layout.GetFixedWidth(), 120);
    EXPECT_EQ(layout.GetFixedHeight(), 120);
    EXPECT_EQ(layout.MeasureWidth(321), 321);
    // The shorter side decides: 90 x 400 gives a square of 90, even though the fixed size is 120.
    layout.SetBounds(0, 0, 90, 400);
    EXPECT_EQ(layout.GetWidth(), 90);
    EXPECT_EQ(layout.GetHeight(), 90);
    // Has to step over the null item in the first cell and still reach the three buttons.
    layout.Disable();
    EXPECT_TRUE(a.IsDisabled() && b.IsDisabled() && c.IsDisabled());
}

// Counts its destructions, so a double delete shows (and trips AddressSanitizer).
class CountedButton : public Button {
  public:
    // The counter belongs to the test and must outlive the button, as the destructor writes to it.
    CountedButton(int* deletions) : Button(nullptr, "Counted", 0, 0, ""), deletions_(deletions) {}
    ~CountedButton() override { ++*deletions_; }

  private:
    int* deletions_;
};

TEST_F(LayoutTest, ReleasingItemsDeletesEachOnceAndNeverTheSharedSpacers) {
    int deletions = 0;
    auto* first = new CountedButton(&deletions);
    auto* second = new CountedButton(&deletions);
    auto* nested = new HorizontalLayout;
    // The second button can be reached on two ways, through the nested layout and directly from
    // the outer one. The first is simply added twice.
    nested->AddControl(second);
    nested->AddControl(QuadSpacer());
    VerticalLayout layout;
    layout.AddControl(DefaultSpacer());
    layout.AddControl(first);
    layout.AddControl(first);
    layout.AddLayout(nested);
    layout.AddControl(second);
    // Duplicates have to be recognised across the nesting levels before anything is deleted; four
    // references to buttons must end in two deletions.
    layout.ReleaseItems(true);
    EXPECT_EQ(deletions, 2);
    EXPECT_TRUE(layout.GetItems().empty());
    // The shared spacers are alive and unchanged.
    EXPECT_EQ(DefaultSpacer()->GetName(), "DefaultSpacer");
    EXPECT_EQ(QuadSpacer()->GetFixedWidth(), 16);
}

TEST_F(LayoutTest, ReleasingWithoutDeletingOnlyEmptiesTheLists) {
    Button button(nullptr, "B", 0, 0, "");
    HorizontalLayout nested;
    nested.AddControl(&button);
    VerticalLayout layout;
    layout.AddLayout(&nested);
    layout.AddLayout(&nested);
    // The button and the nested layout live on the stack, so deleting them would be an error. The
    // nested layout is listed twice and is emptied as well, so meeting it again must do no harm.
    layout.ReleaseItems(false);
    EXPECT_TRUE(layout.GetItems().empty());
    EXPECT_TRUE(nested.GetItems().empty());
    EXPECT_EQ(button.GetName(), "B");
}

TEST_F(LayoutTest, EnablingAndDisablingReachNestedItemsButNotTheLayouts) {
    Button a(nullptr, "A", 0, 0, ""), b(nullptr, "B", 0, 0, "");
    HorizontalLayout nested;
    nested.AddControl(&b);
    VerticalLayout layout;
    layout.AddControl(&a);
    layout.AddLayout(&nested);
    // The call is passed down to the controls at the bottom of the nesting; the layouts on the way
    // keep their own flags unchanged. Hide and Show below follow the same rule.
    layout.Disable();
    EXPECT_TRUE(a.IsDisabled());
    EXPECT_TRUE(b.IsDisabled());
    EXPECT_FALSE(layout.IsDisabled());
    EXPECT_FALSE(nested.IsDisabled());
    layout.Enable();
    EXPECT_FALSE(a.IsDisabled());
    EXPECT_FALSE(b.IsDisabled());
    layout.Hide();
    EXPECT_TRUE(a.IsHidden() && b.IsHidden());
    EXPECT_FALSE(layout.IsHidden());
    layout.Show();
    EXPECT_FALSE(a.IsHidden() || b.IsHidden());
}

// A control whose fixed width is whatever the case says.
class FixedWidthControl : public Control {
  public:
    explicit FixedWidthControl(int32_t fixed) : Control(nullptr, "F", 0, 0, 10, 10), fixed_(fixed) {}
    int32_t GetFixedWidth() override { return fixed_; }

  private:
    int32_t fixed_;
};

// A fixed width of 0 means there is none and is skipped, so {0, 80, 60} gives 60. The oversized
// 5000000 is skipped too: beside 70 it does not count, and alone it gives 0, as an empty layout
// does.
TEST_F(LayoutTest, TheBaseFixedWidthIsTheSmallestPositiveOne) {
    const struct {
        std::vector<int32_t> fixed;
        int32_t expected;
    } cases[] = {
        {{0, 80, 60}, 60}, {{0, 0, 0}, 0}, {{5000000, 70}, 70}, {{5000000}, 0}, {{}, 0},
    };
    for (const auto& testCase : cases) {
        // Declared before the layout, so the controls are still there when the layout is
        // destroyed.
        std::vector<std::unique_ptr<FixedWidthControl>> controls;
        EqualSizedLayout layout;
        for (int32_t fixed : testCase.fixed) {
            controls.push_back(std::make_unique<FixedWidthControl>(fixed));
            layout.AddControl(controls.back().get());
        }
        EXPECT_EQ(layout.GetFixedWidth(), testCase.expected) << ::testing::PrintToString(testCase.fixed);
    }
}

TEST_F(LayoutTest, NullItemsAreNotAddedAndEmptyAlignLayoutsOnlyStoreTheirBounds) {
    Button button(nullptr, "B", 0, 0, "");
    button.SetWidth(30);
    HorizontalLayout layout;
    layout.AddControl(nullptr);
    layout.AddLayout(nullptr);
    layout.AddControls({nullptr, &button, nullptr});
    // A layout refuses to contain itself; otherwise walking down its items would not end.
    layout.AddLayout(&layout);
    ASSERT_EQ(layout.GetItems().size(), 1u);
    layout.SetBounds(0, 5, 100, 20);
    // The button starts at the offered left of 5: the rejected nulls leave no gap in front of it.
    EXPECT_EQ(button.GetLeft(), 5);

    AlignLayout align(AlignLayout::CentreHorizontally, nullptr);
    align.AddControl(nullptr);
    EXPECT_EQ(align.GetWidth(), 0);
    EXPECT_EQ(align.MeasureWidth(40), 0);
    EXPECT_EQ(align.GetFixedHeight(), 0);
    // Measured from its missing content: nothing.
    align.SetBounds(1, 2, 300, 400);
    EXPECT_EQ(RectOf(&align), (Rect{2, 1, 0, 0}));
    // The cast selects the constructor that takes a control. Without content even the stretched
    // direction comes out as 0 and not as the offered 300.
    StretchLayout stretch(StretchLayout::Horizontally, static_cast<Control*>(nullptr));
    stretch.SetBounds(1, 2, 300, 400);
    EXPECT_EQ(stretch.GetHeight(), 0);
    EXPECT_EQ(stretch.GetWidth(), 0);
}

TEST_F(LayoutTest, AttachingGivesEveryControlToItsParentOnce) {
    Control form(nullptr, "Form", 0, 0, 100, 100);
    Button a(&form, "A", 0, 0, ""), b(&form, "B", 0, 0, "");
    HorizontalLayout nested;
    nested.AddControl(&b);
    nested.AddControl(DefaultSpacer());
    VerticalLayout layout;
    layout.AddControl(&a);
    layout.AddLayout(&nested);
    layout.AttachItems();
    // The second call must find the buttons already attached and not list them again. The form
    // ends up with its own two buttons in layout order, and the shared spacer is not among its
    // children.
    layout.AttachItems();
    EXPECT_EQ(form.GetChildren(), (std::vector<Control*>{&a, &b}));
}

TEST_F(LayoutTest, RelayoutArrangesAgainWithTheCurrentBounds) {
    Control form(nullptr, "Form", 0, 0, 100, 100);
    Items make(&form);
    Control* a = make.Button(10, 10);
    Control* b = make.Button(20, 10);
    HorizontalLayout layout;
    layout.AddControls({a, b});
    // Places a at 3 and b at 3 + 10 = 13.
    layout.SetBounds(0, 3, 100, 10);
    a->SetWidth(15);
    // Takes no bounds and so has to reuse the left of 3 from before. With the new width of 15, b
    // moves to 3 + 15 = 18 and the layout grows to 15 + 20 = 35.
    layout.Relayout();
    EXPECT_EQ(b->GetLeft(), 18);
    EXPECT_EQ(layout.GetWidth(), 35);
}

} // namespace
