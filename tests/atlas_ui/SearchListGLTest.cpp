// The search box's open list drawn with the real GUI font over stand-in frame pictures (the
// fill is grey, so white rows show) and read back.
#include <memory>

#include "atlas/AtlasHooks.h"
#include "atlas/Element.h"
#include "atlas/StructureNames.h"
#include "atlas_ui/SearchBox.h"
#include "tests/gui/FramePictures.h"

namespace {

constexpr int Width = 400;
constexpr int Height = 400;
constexpr int BoxTop = 10;
constexpr int BoxLeft = 10;
const ThemeColor Green{0, 255, 0};

// Draws an open list of three rows, each with a different reason for its colour, and checks pixels
// read back from the window. The names go straight into the tables and not through a file, and the
// box is driven by calling its handlers, so no key or focus is involved.
class SearchListGLTest : public StandardControlsGLTest {
  protected:
    void SetUp() override {
        // Both tables are global; a name left over from another test could add a row and move the
        // ones measured here.
        ResetStructureNamesForTesting();
        ResetElementTableForTesting();
        OpenGuiWindow(Width, Height);
        // Rows in name order: Lumbar (has a model), Lunate (shown, red), Lung (plain).
        AddName(1, "Lung");
        AddName(2, "Lumbar");
        AddName(3, "Lunate");
        // A null entry is enough: the mark asks for a model list that is not empty, not for a
        // usable model.
        Element::Lookup(2, false)->models.push_back(nullptr);
        Element::Lookup(3, false)->shownLeft = true;
        Element::Lookup(3, false)->color = ColorRGBA{255, 0, 0, 255};
    }
    void TearDown() override {
        // The records hold plain pointers to elements, so they are dropped before the element
        // table.
        ResetStructureNamesForTesting();
        ResetElementTableForTesting();
        GetAtlasHooks() = AtlasHooks{};
        StandardControlsGLTest::TearDown();
    }
    // Fills in only the id, the name and the element. The other fields keep their defaults, which
    // must leave the record searchable for the test to find three matches.
    static void AddName(int32_t id, const std::string& name) {
        auto record = std::make_unique<StructureNameRecord>();
        record->id = id;
        record->name = name;
        record->element = Element::Lookup(id, true);
        StructureNameRecords().push_back(std::move(record));
    }
    // The top of a row's text: one line for the box, the rows above it and 4 pixels of margin.
    // With a line height of 16, row 0 would start at 10 + 16 + 4 = 30.
    int RowTop(int row) const { return BoxTop + TextFont->lineHeight * (row + 1) + 4; }
    // Pixels of a rectangle whose channels are each within 40 of the colour and clearly away
    // from the grey fill.
    int CountNear(int left, int top, int width, int height, const ThemeColor& c) const {
        int count = 0;
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x) {
                const auto p = Pixel(x, y);
                // The comparison adds 0 or 1. For a channel of 255 it accepts 216 and up, so the
                // fill at 128 and faint glyph edges are not counted.
                count += std::abs(p[0] - c.red) < 40 && std::abs(p[1] - c.green) < 40 && std::abs(p[2] - c.blue) < 40;
            }
        return count;
    }
};

TEST_F(SearchListGLTest, ListBoxOutlineRowColoursAndModelMark) {
    FramePictures pictures;
    TestRoot root(Width, Height);
    SearchBox box(&root, "Searchbox", BoxTop, BoxLeft, 200);
    root.AddChild(&box);
    box.SetHighlightColor(ColorRGBA{0, 255, 0, 255});
    box.SetText("lu");
    // The update does the matching, so it must follow SetText before the matches can be read.
    box.OnUpdate();
    ASSERT_EQ(box.GetMatches().size(), 3u);
    MouseEventArgs over;
    over.x = BoxLeft + 20;
    over.y = RowTop(2) + 2;
    // Selects row 2, Lung, which is therefore the highlighted row in both drawings below.
    box.OnMouseMove(over);
    ASSERT_EQ(box.GetSelected(), 2);

    // The list hangs one line below the top of the box; halfway down, its left edge shows the
    // outline and no text.
    const int listMiddle = BoxTop + TextFont->lineHeight + box.GetListHeight() / 2;
    // Only the hover control differs between the passes: it turns the outline from grey to the
    // highlight colour. The pixels of the last pass stay in place for the row checks below.
    for (bool hovered : {false, true}) {
        SCOPED_TRACE(hovered ? "hovered" : "not hovered");
        Control::SetHoverControl(hovered ? &box : nullptr);
        ClearTo(0);
        root.Draw();
        const ThemeColor outline = hovered ? Green : ThemeColor{96, 96, 96};
        EXPECT_TRUE(IsColor(BoxLeft, listMiddle, outline.red, outline.green, outline.blue));
        // Inside: the white fill over the grey frame picture.
        EXPECT_TRUE(IsColor(BoxLeft + box.GetListWidth() - 4, listMiddle, 128, 128, 128));
    }

    const int lh = TextFont->lineHeight;
    // Names start after a tab's width, and that gap is where the model mark is drawn.
    const int prefix = TextFont->GetTextWidth("\t");
    // The rectangle of a name without its first two letters, the ones that match "lu". For "Lung"
    // it covers "ng", and the extra pixel keeps the edge of the "u" out.
    auto nameRest = [&](int row, const std::string& name) {
        const int left = BoxLeft + 4 + prefix + TextFont->GetTextWidth(name.substr(0, 2)) + 1;
        const int width = TextFont->GetTextWidth(name) - TextFont->GetTextWidth(name.substr(0, 2)) - 1;
        return std::array<int, 4>{left, RowTop(row), width, lh};
    };
    const auto lumbar = nameRest(0, "Lumbar"), lunate = nameRest(1, "Lunate"), lung = nameRest(2, "Lung");
    // Three states give three colours: Lumbar is neither shown nor selected and is white, Lunate
    // is shown and takes its element's red, and Lung is selected and takes the highlight green.
    EXPECT_GT(CountNear(lumbar[0], lumbar[1], lumbar[2], lumbar[3], ThemeColor{255, 255, 255}), 0);
    EXPECT_EQ(CountNear(lumbar[0], lumbar[1], lumbar[2], lumbar[3], Green), 0);
    EXPECT_GT(CountNear(lunate[0], lunate[1], lunate[2], lunate[3], ThemeColor{255, 0, 0}), 0);
    EXPECT_GT(CountNear(lung[0], lung[1], lung[2], lung[3], Green), 0);
    EXPECT_EQ(CountNear(lung[0], lung[1], lung[2], lung[3], ThemeColor{255, 255, 255}), 0);

    // The "*" only on the row of the structure with a model.
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        // Adds up all three text colours, so the mark is found whatever colour its row has. The
        // width stops 2 pixels short of the name so that no letter is counted.
        const int ink = CountNear(BoxLeft + 4, RowTop(row), prefix - 2, lh, ThemeColor{255, 255, 255}) +
                        CountNear(BoxLeft + 4, RowTop(row), prefix - 2, lh, ThemeColor{255, 0, 0}) +
                        CountNear(BoxLeft + 4, RowTop(row), prefix - 2, lh, Green);
        EXPECT_EQ(ink > 0, row == 0);
    }
    // The hover control still points at the local box, so it is cleared before the box goes out of
    // scope.
    Control::SetHoverControl(nullptr);
}

} // namespace
