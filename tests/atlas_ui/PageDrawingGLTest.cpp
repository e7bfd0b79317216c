// Knowledge pages drawn in a real GL window: element links in their three colours, a picture
// from a PNG below the program folder, and the rule.
#include <zlib.h>

#include "atlas/AtlasHooks.h"
#include "atlas/Element.h"
#include "atlas/StructureNames.h"
#include "atlas_ui/ElementLink.h"
#include "atlas_ui/TextControl.h"
#include "tests/gui/StandardControlsGL.h"

namespace {

// Builds knowledge pages from markup, draws them in a window and judges the result by reading
// pixels back. The fixture resets the atlas hooks, structure names and element table, and swaps
// the theme highlight for a colour of its own so that link states can be told apart. Tests place
// the page at the origin, call BuildPage, then Redraw, and only then sample colours. Child
// positions serve directly as window positions, which holds only while page and root share that
// origin.
constexpr int Width = 320;
constexpr int Height = 240;

// A PNG of one colour, written with zlib.
std::string MakePng(uint32_t width, uint32_t height, unsigned char r, unsigned char g, unsigned char b) {
    // Most significant byte first, as PNG wants: 24 becomes 0, 0, 0, 24. The brace list keeps the
    // zero bytes, where a C string would stop at the first.
    const auto be32 = [](uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    };
    // The length counts the data alone, while the checksum covers kind and data. For the 13-byte
    // header the length says 13 and the checksum runs over 17 bytes.
    const auto chunk = [&](const std::string& kind, const std::string& data) {
        const std::string body = kind + data;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
        return be32(static_cast<uint32_t>(data.size())) + body + be32(static_cast<uint32_t>(crc));
    };
    std::string raw;
    for (uint32_t y = 0; y < height; ++y) {
        // Each row starts with a filter byte, zero for unfiltered, so a 24-pixel row takes 1 + 24
        // * 4 = 97 bytes.
        raw.push_back('\0');
        for (uint32_t x = 0; x < width; ++x)
            raw += std::string{static_cast<char>(r), static_cast<char>(g), static_cast<char>(b), '\xff'};
    }
    // Passed to compress as the buffer's capacity and returned as the packed length, so the string
    // has to be cut to it before the chunk is written.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    packed.resize(size);
    // Eight bits per channel with alpha, which must agree with the four bytes per pixel written
    // above.
    const std::string header = be32(width) + be32(height) + std::string{8, 6, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", packed) + chunk("IEND", "");
}

class PageDrawingGLTest : public StandardControlsGLTest {
  protected:
    void SetUp() override {
        OpenGuiWindow(Width, Height);
        GetAtlasHooks() = AtlasHooks{};
        ResetStructureNamesForTesting();
        ResetElementTableForTesting();
        // Saved before the overwrite below, since the theme is global and TearDown puts this value
        // back.
        savedHighlight_ = GuiTheme.highlight;
        // The theme's highlight is the link colour by default; another one tells them apart.
        GuiTheme.highlight = ThemeColor{255, 255, 0};
    }
    void TearDown() override {
        GuiTheme.highlight = savedHighlight_;
        ResetElementTableForTesting();
        StandardControlsGLTest::TearDown();
    }
    // How many pixels of the control's rectangle (page at the origin) have the colour.
    int CountColor(Control& item, int r, int g, int b) {
        int count = 0;
        // The far edges are excluded: a control at left 10 and 100 wide is read from x = 10 to
        // 109.
        for (int y = item.GetTop(); y < item.GetTop() + item.GetHeight(); ++y)
            for (int x = item.GetLeft(); x < item.GetLeft() + item.GetWidth(); ++x)
                count += IsColor(x, y, r, g, b) ? 1 : 0;
        return count;
    }
    void Redraw(TestRoot& root) {
        // Clears to black first, so pixels of an earlier frame cannot be counted in this one.
        ClearTo(0);
        root.Update();
        root.Draw();
    }

    ThemeColor savedHighlight_;
};

TEST_F(PageDrawingGLTest, ElementLinksTakeTheColourOfTheirState) {
    TestRoot root(Width, Height);
    TextControl page(&root, "TextControl", 0, 0, Width, Height);
    root.AddChild(&page);
    page.BuildPage("<{77, MMMMMMMMWWWW}>");
    auto* link = dynamic_cast<ElementLink*>(page.GetChildren().at(0));
    ASSERT_NE(link, nullptr);
    Redraw(root);
    Element* element = link->GetElement();
    ASSERT_NE(element, nullptr);
    // Differs from both the plain link colour and the test's highlight, so a count belongs to a
    // single state.
    element->color = ColorRGBA{10, 200, 30, 255};
    // The last row sets both flags, which shows that the highlight wins over the element's own
    // colour.
    const struct {
        const char* name;
        bool shown;
        bool highlighted;
        std::array<int, 3> expected;
    } cases[] = {
        {"neither", false, false, {128, 128, 255}},
        {"shown on a side", true, false, {10, 200, 30}},
        {"highlighted", true, true, {255, 255, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        element->shownLeft = c.shown;
        element->highlighted = c.highlighted;
        Redraw(root);
        EXPECT_GT(CountColor(*link, c.expected[0], c.expected[1], c.expected[2]), 10);
        for (const auto& other : cases) {
            // Skips the row's own colour; the other two must not occur in the link at all.
            if (other.expected != c.expected) {
                EXPECT_EQ(CountColor(*link, other.expected[0], other.expected[1], other.expected[2]), 0);
            }
        }
    }
    // Both flags are off again, so only the hover can bring the highlight colour.
    element->shownLeft = false;
    element->highlighted = false;
    Control::SetHoverControl(link);
    Redraw(root);
    EXPECT_GT(CountColor(*link, 255, 255, 0), 10);
    // The hover control is global and the link goes away with the page, so the pointer must not
    // outlast the test.
    Control::SetHoverControl(nullptr);
}

TEST_F(PageDrawingGLTest, APictureIsDrawnAtItsPlace) {
    testing_support::WriteFileBytes(folder_ / "pics/a.png", MakePng(24, 12, 255, 0, 0));
    // Picture names resolve against the working directory, so it has to be the folder holding pics
    // before the page is built.
    testing_support::ScopedWorkingDirectory cwd(folder_.Path());
    TestRoot root(Width, Height);
    TextControl page(&root, "TextControl", 0, 0, Width, Height);
    root.AddChild(&page);
    page.BuildPage("text above\n<([pics/a.png])>\n<([../outside.png])>");
    // The refused picture still takes an item, hence three children; its refusal is looked for in
    // the log below.
    ASSERT_EQ(page.GetChildren().size(), 3u);
    Control* picture = page.GetChildren().at(1);
    EXPECT_EQ(picture->GetName(), "PictureControl");
    EXPECT_EQ(picture->GetHeight(), 12);
    Redraw(root);
    const int centreX = picture->GetLeft() + picture->GetWidth() / 2;
    const int centreY = picture->GetTop() + picture->GetHeight() / 2;
    // Fitted to its height and centred in the item's width.
    EXPECT_TRUE(IsColor(centreX, centreY, 255, 0, 0));
    // The picture is 24 by 12 and drawn unscaled, so it reaches 12 pixels sideways and 6 up and
    // down from its centre. An offset of 10 across and 4 down is inside, while 14 across is
    // background.
    EXPECT_TRUE(IsColor(centreX - 10, centreY + 4, 255, 0, 0));
    EXPECT_TRUE(IsColor(centreX - 14, centreY, 0, 0, 0));
    EXPECT_TRUE(IsColor(centreX, picture->GetTop() - 2, 0, 0, 0));
    EXPECT_NE(LogText().find("Refused picture '../outside.png'"), std::string::npos);
}

TEST_F(PageDrawingGLTest, TheRuleIsATwoPixelWhiteLineAtHalfItsHeight) {
    TestRoot root(Width, Height);
    TextControl page(&root, "TextControl", 0, 0, Width, Height);
    root.AddChild(&page);
    page.BuildPage("above\n<HR>\nbelow");
    Control* rule = page.GetChildren().at(1);
    ASSERT_EQ(rule->GetName(), "HR");
    const int lineHeight = TextFont->lineHeight;
    EXPECT_EQ(rule->GetHeight(), lineHeight / 2);
    Redraw(root);
    const int middle = rule->GetTop() + rule->GetHeight() / 2;
    const int x = rule->GetLeft() + rule->GetWidth() / 2;
    int whiteRows = 0;
    // Goes one row beyond the item at both ends, so a line that is too thick or out of place
    // changes the count.
    for (int y = rule->GetTop() - 1; y <= rule->GetTop() + rule->GetHeight(); ++y)
        whiteRows += IsColor(x, y, 255, 255, 255) ? 1 : 0;
    EXPECT_EQ(whiteRows, 2);
    // A two-pixel line can lie on either side of the half height, so one of the two rows is
    // enough.
    EXPECT_TRUE(IsColor(x, middle, 255, 255, 255) || IsColor(x, middle - 1, 255, 255, 255));
    // Sampled again near the left edge to show that the line spans the item and is not just a mark
    // in the middle.
    EXPECT_TRUE(IsColor(rule->GetLeft() + 2, middle, 255, 255, 255) ||
                IsColor(rule->GetLeft() + 2, middle - 1, 255, 255, 255));
}

} // namespace
