// An open menu drawn by the root over everything, with the sub-menu of its hovered row.
#include "StandardControlsGL.h"
#include "gui/Menu.h"

namespace {

constexpr int Width = 320;
constexpr int Height = 200;

// The body picture (132) is one flat colour.
constexpr int PanelRed = 40;
constexpr int PanelGreen = 44;
constexpr int PanelBlue = 64;

class MenuDrawingTest : public StandardControlsGLTest {
  protected:
    void SetUp() override { OpenGuiWindow(Width, Height); }
    bool IsPanel(int x, int y) const { return IsColor(x, y, PanelRed, PanelGreen, PanelBlue); }
};

TEST_F(MenuDrawingTest, TheOpenMenuAndItsHoveredSubMenuAreDrawnOnTop) {
    TestRoot root(Width, Height);
    Control form(&root, "Form", 0, 0, Width, Height);
    root.AddChild(&form);
    Menu menu(nullptr, "Menu");
    menu.AddItem("One", Menu::TextAction());
    auto* sub = new Menu(nullptr, "More");
    sub->AddItem("Deeper item", Menu::TextAction());
    menu.AddItem(sub);
    const int line = TextFont->lineHeight;
    menu.OpenAt(&form, 40, 30, nullptr);
    root.Draw();
    const int right = 40 + menu.GetWidth();
    const int bottom = 30 + menu.GetHeight();
    // Inside, right of the short texts: the body; outside: nothing.
    EXPECT_TRUE(IsPanel(right - 10, 30 + 4));
    EXPECT_TRUE(IsPanel(right - 10, bottom - 3));
    EXPECT_TRUE(IsColor(right + 5, 30 + 4, 0, 0, 0));
    EXPECT_TRUE(IsColor(38, 30 + 4, 0, 0, 0));
    EXPECT_TRUE(IsColor(45, bottom + 3, 0, 0, 0));

    // Hovering the second row shows its sub-menu beside it.
    root.Move(45, 30 + line + 5);
    ClearTo(0);
    root.Draw();
    const int subLeft = right - 2;
    const int subTop = 30 + line - 2;
    EXPECT_TRUE(IsPanel(subLeft + sub->GetWidth() - 5, subTop + 4));

    // Closed, it is gone.
    root.Click(5, 190);
    ClearTo(0);
    root.Draw();
    for (int y = 0; y < Height; y += 2)
        for (int x = 0; x < Width; x += 2)
            ASSERT_TRUE(IsColor(x, y, 0, 0, 0)) << x << ", " << y;
}

} // namespace
