// Rows of scrolled views read back and clicked where they are drawn: the click, the hover and
// the drag reach the row under the pointer, in its own coordinates, through every scrolling
// ancestor (a list alone, a list inside a scrolled form, a horizontal list inside one).
#include <optional>
#include <vector>

#include "StandardControlsGL.h"
#include "gui/Slider.h"
#include "gui/SubView.h"

namespace {

constexpr int Width = 420;
constexpr int Height = 480;
constexpr int RowCount = 50;
constexpr int Picked = 39; // the 40th row

ThemeColor ColorOfRow(int index) {
    return ThemeColor{static_cast<uint8_t>(10 + 4 * index), static_cast<uint8_t>(200 - 3 * index), 77};
}

// Fills its rectangle in its own colour and takes events as the standard controls do: only
// those whose point lies in it (parent's coordinates).
class PickRow : public Control {
  public:
    PickRow(int index, int32_t width, int32_t height)
        : Control(nullptr, "Row" + std::to_string(index), 0, 0, width, height), color_(ColorOfRow(index)) {}
    void DrawContent() override {
        glColor4ub(color_.red, color_.green, color_.blue, 255);
        glBegin(GL_QUADS);
        glVertex2i(0, 0);
        glVertex2i(0, GetHeight());
        glVertex2i(GetWidth(), GetHeight());
        glVertex2i(GetWidth(), 0);
        glEnd();
    }
    void OnMouseMove(MouseEventArgs& e) override {
        moves.push_back(e);
        Control::OnMouseMove(e);
    }
    void OnLeftClick(MouseEventArgs& e) override {
        if (!e.handled && Contains(e)) {
            selected = true;
            e.handled = true;
        }
    }
    void OnLeftDrag(MouseEventArgs& e) override { drags.push_back(e); }

    bool selected = false;
    std::vector<MouseEventArgs> moves;
    std::vector<MouseEventArgs> drags;

  private:
    const ThemeColor color_;
};

// Fills its rectangle in one colour, a form's other content.
class Filler : public Control {
  public:
    Filler(int32_t width, int32_t height) : Control(nullptr, "Filler", 0, 0, width, height) {}
    void DrawContent() override {
        glColor4ub(0, 0, 200, 255);
        glBegin(GL_QUADS);
        glVertex2i(0, 0);
        glVertex2i(0, GetHeight());
        glVertex2i(GetWidth(), GetHeight());
        glVertex2i(GetWidth(), 0);
        glEnd();
    }
};

// A form row holding a list, which it deletes.
class ListHolder : public Control {
  public:
    explicit ListHolder(bool horizontal) : Control(nullptr, "Holder", 0, 0, 300, 240) {
        list = new SubView(this, "List", 10, 15, 260, 200, horizontal, 0, 0);
        AddChild(list);
    }
    ~ListHolder() override {
        RemoveChild(list);
        delete list;
    }
    SubView* list = nullptr;
};

// Where a colour is drawn: its bounding box in window pixels, top-left origin.
struct Box {
    int left = Width;
    int top = Height;
    int right = -1;
    int bottom = -1;
    bool Empty() const { return right < left || bottom < top; }
    int CentreX() const { return (left + right) / 2; }
    int CentreY() const { return (top + bottom) / 2; }
};

struct Case {
    const char* name;
    bool nested;        // the list is a row of a scrolled form
    bool horizontal;    // the list's rows stand side by side
    float listPosition; // the list's bar position
    float formPosition; // the form's bar position
};

class ScrolledInputTest : public StandardControlsGLTest {
  protected:
    void SetUp() override { OpenGuiWindow(Width, Height); }

    Box Find(const std::vector<unsigned char>& frame, const ThemeColor& color) const {
        Box box;
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) {
                const unsigned char* p = &frame[(static_cast<size_t>(Height - 1 - y) * Width + x) * 4];
                if (std::abs(p[0] - color.red) <= 1 && std::abs(p[1] - color.green) <= 1 &&
                    std::abs(p[2] - color.blue) <= 1) {
                    box.left = std::min(box.left, x);
                    box.right = std::max(box.right, x);
                    box.top = std::min(box.top, y);
                    box.bottom = std::max(box.bottom, y);
                }
            }
        }
        return box;
    }
    std::vector<unsigned char> DrawAndRead(TestRoot& root) {
        ClearTo(0);
        root.Draw();
        std::vector<unsigned char> frame(static_cast<size_t>(Width) * Height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
        return frame;
    }
};

TEST_F(ScrolledInputTest, ClickHoverAndDragReachTheRowDrawnUnderThePointer) {
    const Case cases[] = {
        {"a list scrolled down", false, false, 0.77f, 0.0f},
        {"a list scrolled down inside a scrolled form", true, false, 0.77f, 0.55f},
        {"a list scrolled across inside a scrolled form", true, true, 0.85f, 0.55f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGuiState(Width, Height);
        TestRoot root(Width, Height);
        // The form deletes its rows, the holder its list and the list its rows.
        std::unique_ptr<SubView> form;
        std::unique_ptr<SubView> alone;
        SubView* list = nullptr;
        if (c.nested) {
            form = std::make_unique<SubView>(&root, "Form", 20, 30, 360, 420, false, 0, 0);
            root.AddChild(form.get());
            auto* holder = new ListHolder(c.horizontal);
            list = holder->list;
            form->AddControl(new Filler(300, 400));
            form->AddControl(holder);
            form->AddControl(new Filler(300, 400));
        } else {
            alone = std::make_unique<SubView>(&root, "List", 40, 20, 260, 200, c.horizontal, 0, 0);
            list = alone.get();
            root.AddChild(list);
        }
        std::vector<PickRow*> rows;
        for (int i = 0; i < RowCount; ++i) {
            rows.push_back(c.horizontal ? new PickRow(i, 24, 120) : new PickRow(i, 200, 24));
            list->AddControl(rows.back());
        }
        Slider* listBar = c.horizontal ? list->GetHorizontalScrollbar() : list->GetVerticalScrollbar();
        ASSERT_FALSE(listBar->IsHidden());
        listBar->ChooseValue(c.listPosition);
        if (form) {
            ASSERT_FALSE(form->GetVerticalScrollbar()->IsHidden());
            form->GetVerticalScrollbar()->ChooseValue(c.formPosition);
            ASSERT_GT(form->VerticalOffset(), 300.0f);
        }
        // The known offset puts the 40th row well inside the list, far from its laid-out place.
        const float offset = c.horizontal ? list->HorizontalOffset() : list->VerticalOffset();
        ASSERT_GT(offset, 700.0f);

        const std::vector<unsigned char> frame = DrawAndRead(root);
        const Box picked = Find(frame, ColorOfRow(Picked));
        const Box before = Find(frame, ColorOfRow(Picked - 1));
        ASSERT_FALSE(picked.Empty());
        ASSERT_FALSE(before.Empty());
        ASSERT_GE(picked.right - picked.left, 20);
        ASSERT_GE(picked.bottom - picked.top, 20);
        // The control map's rectangle is where the row is drawn.
        EXPECT_EQ(rows[Picked]->GetScreenLeft(), picked.left);
        EXPECT_EQ(ViewportSize.height - rows[Picked]->GetScreenTop(), picked.top);

        const int x = picked.CentreX();
        const int y = picked.CentreY();
        root.Click(x, y);
        for (int i = 0; i < RowCount; ++i)
            EXPECT_EQ(rows[i]->selected, i == Picked) << "row " << i;

        // Hover: the row is hovered with the pointer inside it, and told in its own terms when
        // the pointer moves on to its neighbour.
        rows[Picked]->moves.clear();
        root.Move(x + 1, y + 1);
        EXPECT_EQ(HoverControl.load(), rows[Picked]);
        ASSERT_FALSE(rows[Picked]->moves.empty());
        EXPECT_TRUE(rows[Picked]->Contains(rows[Picked]->moves.back()));
        root.Move(before.CentreX(), before.CentreY());
        EXPECT_EQ(HoverControl.load(), rows[Picked - 1]);
        EXPECT_FALSE(rows[Picked]->Contains(rows[Picked]->moves.back()));

        // Drag: every step reaches the row, at the point's offset from the row's drawn corner.
        for (PickRow* row : rows)
            row->drags.clear();
        root.Press(x, y);
        root.MoveHeld(x + 3, y + 2);
        root.MoveHeld(x + 6, y + 4);
        root.Release(x + 6, y + 4);
        ASSERT_EQ(rows[Picked]->drags.size(), 3u);
        const MouseEventArgs& step = rows[Picked]->drags.front();
        EXPECT_EQ(step.x - rows[Picked]->GetLeft(), x + 3 - picked.left);
        EXPECT_EQ(step.y - rows[Picked]->GetTop(), y + 2 - picked.top);
        for (const MouseEventArgs& drag : rows[Picked]->drags)
            EXPECT_TRUE(rows[Picked]->Contains(drag));
        for (int i = 0; i < RowCount; ++i) {
            if (i != Picked) {
                EXPECT_TRUE(rows[i]->drags.empty()) << "row " << i;
            }
        }
        ResetGuiState(Width, Height);
        root.RemoveChild(form ? form.get() : list);
    }
}

} // namespace
