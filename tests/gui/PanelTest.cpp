// Panel without GL: growth to its layout, the reported size one unit larger, clicks reaching
// its own EventOccured and the context menu.
#include "gui/Panel.h"

#include "FormControls.h"
#include "StandardControls.h"
#include "gui/Form.h"
#include "gui/Layouts.h"
#include "gui/Menu.h"

namespace {

// Keeps every sender passed to EventOccured, so a test can count the clicks that arrived and see
// which control they name.
class RecordingPanel : public Panel {
  public:
    using Panel::Panel;
    void EventOccured(Control* sender) override { senders.push_back(sender); }
    std::vector<Control*> senders;
};

class PanelTest : public StandardControlTest {
  protected:
    // A panel whose layout needs 200 x 100.
    static void FillPanel(Panel& panel) {
        auto* layout = new VerticalLayout();
        auto* content = new FixedControl(&panel, "Content", 0, 0, 200, 100);
        layout->AddControl(content);
        // The content goes into both the layout, which measures it, and the child list, which
        // EmptyPanel uses to find and delete it.
        panel.AddChild(content);
        panel.SetLayout(layout);
    }
    static void EmptyPanel(Panel& panel) {
        for (Control* child : panel.GetChildren()) {
            panel.RemoveChild(child);
            delete child;
        }
    }
};

TEST_F(PanelTest, ArrangeGrowsToTheLayoutAndTheReportedSizeIsOneMore) {
    // The 200 x 100 content gains 6 each way, giving 206 x 106. A GUI only 150 wide cuts the width
    // to 150 but leaves the height and the reported 207 x 107 alone.
    const struct { int32_t guiWidth, width, height; } cases[] = {{1280, 206, 106}, {150, 150, 106}};
    for (const auto& c : cases) {
        ResetGuiState(c.guiWidth, 1024);
        Panel panel(nullptr, "P", 0, 0, 10, 10);
        FillPanel(panel);
        panel.ArrangeDefault();
        EXPECT_EQ(panel.GetWidth(), c.width) << c.guiWidth;
        EXPECT_EQ(panel.GetHeight(), c.height) << c.guiWidth;
        EXPECT_EQ(panel.GetFixedWidth(), 207);
        EXPECT_EQ(panel.GetFixedHeight(), 107);
        EXPECT_EQ(panel.GetDrawBorder(), true);
        EXPECT_EQ(panel.GetBorderColor().red, 96);
        EmptyPanel(panel);
    }
}

TEST_F(PanelTest, ALayoutAroundAPanelCountsItsReportedSize) {
    Form form(nullptr, "F", 0, 0, 10, 10, false);
    auto* panel = new Panel(nullptr, "P", 0, 0, 10, 10);
    FillPanel(*panel);
    form.SetContent(panel);
    auto* row = new HorizontalLayout();
    row->AddControl(panel);
    EXPECT_EQ(row->GetFixedWidth(), 207);
    // Deleting the row leaves the panel alive; the form still holds it, and EmptyPanel uses it at
    // the end.
    delete row;
    // The form reserves the reported size: 207 + 2 margins.
    EXPECT_EQ(form.GetWidth(), 227);
    // 107 reported, 20 for the two margins and 24 more make 151; the width has no such extra part.
    EXPECT_EQ(form.GetHeight(), 107 + 20 + 24);
    EmptyPanel(*panel);
}

TEST_F(PanelTest, ClicksReachTheOwnEventOccuredUnhandled) {
    TestRoot root(1280, 1024);
    RecordingPanel panel(&root, "P", 100, 100, 50, 50);
    root.AddChild(&panel);
    root.Click(120, 120);
    root.Press(120, 120);
    root.MoveHeld(130, 130);
    // Pressing and dragging inside the panel adds nothing to the first click. The second entry
    // comes with the release, although the pointer has moved by 10 since the press.
    EXPECT_EQ(panel.senders.size(), 1u);
    root.Release(130, 130);
    EXPECT_EQ(panel.senders, (std::vector<Control*>{&panel, &panel}));

    MouseEventArgs click;
    click.x = 120;
    click.y = 120;
    panel.OnLeftClick(click);
    EXPECT_FALSE(click.handled);
}

TEST_F(PanelTest, ARightClickRaisesThePanelAndOpensItsMenuForItself) {
    TestRoot root(1280, 1024);
    Panel panel(&root, "P", 100, 100, 50, 50);
    Control other(&root, "Other", 0, 0, 10, 10);
    root.AddChild(&other);
    root.AddChild(&panel);
    Menu menu(nullptr, "PanelMenu");
    menu.AddItem("Item", Menu::TextAction());
    panel.SetContextMenu(&menu);
    CurrentMouseEvent.x = 120;
    CurrentMouseEvent.y = 130;
    MouseEventArgs event = CurrentMouseEvent;
    panel.OnRightClick(event);
    EXPECT_FALSE(event.handled);
    EXPECT_EQ(root.GetChildren().front(), &panel);
    EXPECT_EQ(ModalCaptureControl.load(), &menu);
    // The menu carries the panel it was opened for as its user data, and opens at the event's
    // position.
    EXPECT_EQ(menu.GetUserData(), &panel);
    EXPECT_EQ(menu.GetLeft(), 120);
    EXPECT_EQ(menu.GetTop(), 130);
    // The menu is a local, so the global capture must let go of it before the test returns, or it
    // would point at a destroyed control.
    SetModalCaptureControl(nullptr);
}

TEST_F(PanelTest, BadSizesGiveNoNegativeWidths) {
    Panel bare(nullptr, "Bare", 0, 0, 0, 0);
    bare.ArrangeDefault();
    // With no content only the 6 of the frame and the extra 1 are left.
    EXPECT_EQ(bare.GetFixedWidth(), 7);
    Panel panel(nullptr, "P", 0, 0, 4, 4);
    FillPanel(panel);
    // Twice 50 is far more than the panel's starting width of 4, so a plain subtraction would give
    // the layout -96. The final 300 equals the content's 200 plus twice 50.
    panel.Arrange(50, 50);
    EXPECT_GE(panel.GetLayout()->GetWidth(), 0);
    EXPECT_EQ(panel.GetWidth(), 300);
    EmptyPanel(panel);
}

} // namespace
