// The logic forms drawn with the real GUI font and read back: the clause lines of a result row
// and of its popup at their indents, and the logic search box's open list.
#include <GL/glew.h>

#include <memory>

#include "atlas/AtlasHooks.h"
#include "atlas/Element.h"
#include "atlas/StructureNames.h"
#include "atlas_ui/LogicEngine.h"
#include "atlas_ui/LogicLeaf.h"
#include "atlas_ui/LogicRoot.h"
#include "atlas_ui/LogicSearchBox.h"
#include "atlas_ui/LogicsResultListItem.h"
#include "gui/AutoLayout.h"
#include "gui/PopupForm.h"
#include "gui/Projection.h"
#include "gui/SubView.h"
#include "tests/gui/FramePictures.h"

namespace {

constexpr int Width = 400;
constexpr int Height = 400;
const ThemeColor Green{0, 255, 0};

class LogicFormGLTest : public StandardControlsGLTest {
  protected:
    void SetUp() override {
        ResetStructureNamesForTesting();
        ResetElementTableForTesting();
        ResetLogicEngineForTesting();
        OpenGuiWindow(Width, Height);
        AddName(1, "Lung");
        AddName(2, "Lumbar");
        AddName(3, "Lunate");
        AddName(4, "Liver");
    }
    void TearDown() override {
        ResetLogicEngineForTesting();
        ResetStructureNamesForTesting();
        ResetElementTableForTesting();
        GetAtlasHooks() = AtlasHooks{};
        StandardControlsGLTest::TearDown();
    }
    static void AddName(int32_t id, const std::string& name) {
        auto record = std::make_unique<StructureNameRecord>();
        record->id = id;
        record->name = name;
        record->element = Element::Lookup(id, true);
        Element::Lookup(id, true)->nameRecord = record.get();
        StructureNameRecords().push_back(std::move(record));
    }
    // The first column from the left, within the control's rows, with a pixel brighter than 60
    // in any channel (the background is black); -1 when none.
    int FirstLitColumn(Control* control) const {
        const int top = Height - control->GetScreenTop();
        for (int x = 0; x < Width; ++x)
            for (int y = top; y < top + control->GetHeight() && y < Height; ++y) {
                const auto p = Pixel(x, y);
                if (p[0] > 60 || p[1] > 60 || p[2] > 60)
                    return x;
            }
        return -1;
    }
};

TEST_F(LogicFormGLTest, ClauseLinesDrawAtTheirIndents) {
    TestRoot root(Width, Height);
    ASSERT_TRUE(Intelligence::GetInstance()->AddStatement(1, "(1 ^ 2) | 3 IMPLIES 4"));
    Intelligence::GetInstance()->ExpandAll();
    const std::vector<LogicResult> results = Intelligence::GetInstance()->Evaluate({3});
    ASSERT_EQ(results.size(), 1u);
    auto row = std::make_unique<LogicsResultListItem>(&root, "LogicsResultListItem", results[0]);
    row->SetTop(20);
    row->SetLeft(20);
    root.AddChild(row.get());

    ClearTo(0);
    root.Draw();
    const std::vector<AutoLayout::Item>& shown = row->GetShownView()->GetContentLayout()->GetItems();
    ASSERT_EQ(shown.size(), 1u);
    // The leaf's check box starts after the indent of depth 1.
    EXPECT_EQ(FirstLitColumn(shown[0].item), 20 + LogicIndent);

    // The popup's lines, drawn alone over black at the popup's place.
    PopupForm* popup = row->GetPopup();
    popup->SetTop(0);
    popup->SetLeft(0);
    ClearTo(0);
    SetGuiOrthoProjection();
    glLoadIdentity();
    glTranslatef(static_cast<float>(popup->GetLeft()), static_cast<float>(popup->GetTop()), 0.0f);
    row->GetHiddenView()->Draw();
    const std::vector<AutoLayout::Item>& lines = row->GetHiddenView()->GetContentLayout()->GetItems();
    ASSERT_EQ(lines.size(), 5u);
    const int origin = row->GetHiddenView()->GetScreenLeft();
    // "Any of:" at 0, leaf 3 at 1, "All of:" at 1, leaves 1 and 2 at 2; a type label's text
    // starts a few units after its indent.
    const int leafAt1 = FirstLitColumn(lines[1].item) - origin;
    EXPECT_EQ(leafAt1, LogicIndent);
    EXPECT_EQ(FirstLitColumn(lines[3].item) - origin, 2 * LogicIndent);
    EXPECT_EQ(FirstLitColumn(lines[4].item) - origin, 2 * LogicIndent);
    const int anyOf = FirstLitColumn(lines[0].item) - origin;
    const int allOf = FirstLitColumn(lines[2].item) - origin;
    EXPECT_GE(anyOf, 1);
    EXPECT_LE(anyOf, 8);
    EXPECT_EQ(allOf - anyOf, LogicIndent);
    root.RemoveChild(row.get());
}

TEST_F(LogicFormGLTest, OpenListIsWhiteWithTheSelectedRowHighlighted) {
    FramePictures pictures;
    TestRoot root(Width, Height);
    LogicSearchBox box(&root, "TextSearch");
    box.SetTop(10);
    box.SetLeft(10);
    root.AddChild(&box);
    box.SetHighlightColor(ColorRGBA{0, 255, 0, 255});
    box.SetText("lu");
    box.OnUpdate();
    ASSERT_EQ(box.GetMatches().size(), 3u);
    const int lh = TextFont->lineHeight;
    const auto rowTop = [&](int row) { return 10 + lh * (row + 1) + 4; };
    MouseEventArgs over;
    over.x = 30;
    over.y = rowTop(1) + 2;
    box.OnMouseMove(over);
    ASSERT_EQ(box.GetSelected(), 1);

    ClearTo(0);
    root.Draw();
    // The white fill over the grey frame picture, inside the list's box.
    EXPECT_TRUE(IsColor(10 + box.GetListWidth() - 4, 10 + lh + box.GetListHeight() / 2, 128, 128, 128));
    auto countNear = [&](int row, const ThemeColor& c) {
        int count = 0;
        for (int y = rowTop(row); y < rowTop(row) + lh; ++y)
            for (int x = 14; x < 10 + box.GetListWidth() - 4; ++x) {
                const auto p = Pixel(x, y);
                count += std::abs(p[0] - c.red) < 40 && std::abs(p[1] - c.green) < 40 && std::abs(p[2] - c.blue) < 40;
            }
        return count;
    };
    EXPECT_GT(countNear(1, Green), 0);
    EXPECT_EQ(countNear(0, Green), 0);
    EXPECT_GT(countNear(0, ThemeColor{255, 255, 255}), 0);
    root.RemoveChild(&box);
}

} // namespace
