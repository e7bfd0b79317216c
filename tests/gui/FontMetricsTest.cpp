#include <gtest/gtest.h>

#include "TextMeasureChecks.h"
#include "gui/Font.h"

namespace {

TEST(FontMetrics, AFixedAdvanceFontMeasuresWithoutGL) {
    const auto font = Font::FromMetrics(8, 16, 10, 8, 2);
    EXPECT_EQ(font->tabWidth, 64);
    EXPECT_EQ(font->leastTabGap, 16);
    EXPECT_EQ(font->Advance('a'), 8);
    EXPECT_EQ(font->Advance('\n'), 0);
    EXPECT_EQ(font->Advance(127), 0);
    EXPECT_EQ(font->Advance(0xE9), 8);
    EXPECT_FALSE(font->IsUsable());
    // "a\tb": a (8), to the stop at 64 (gap 56), b (8).
    EXPECT_EQ(font->GetTextWidth("a\tb"), 72);
    // Seven letters end at 56: the gap to 64 is below 16, so the tab goes on to 128.
    EXPECT_EQ(font->GetTextWidth("abcdefg\tb"), 136);
    text_checks::CheckAll(*font);
}

TEST(FontMetrics, WrapAtAWidthKeepsBreakCharactersOnTheirLines) {
    const auto font = Font::FromMetrics(8, 16, 10, 8, 2);
    std::vector<std::string> lines;
    font->WrapText(lines, "ab cd ef", 40);
    EXPECT_EQ(lines, (std::vector<std::string>{"ab ", "cd ef"}));
    font->WrapText(lines, "ab\ncd", 400);
    EXPECT_EQ(lines, (std::vector<std::string>{"ab\n", "cd"}));
    // A single character wider than the width yields an empty line and moves on.
    const auto wide = Font::FromMetrics(50, 16, 10, 8, 2);
    wide->WrapText(lines, "ab", 20);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "");
}

TEST(FontMetrics, ElidingEndsInDotsAndFits) {
    const auto font = Font::FromMetrics(8, 16, 10, 8, 2);
    EXPECT_EQ(font->ElideText(100, "short"), "short");
    // Room 100 - (24 + 1) = 75: nine letters (72) precede the first index whose sum reaches 75.
    EXPECT_EQ(font->ElideText(100, "abcdefghijklmnop"), "abcdefghi...");
    EXPECT_EQ(font->ElideText(30, "abcdefghijklmnop"), "abcdefghijklmnop");
}

TEST(FontMetrics, AFontWithoutSpaceWidthStillExpandsTabs) {
    const auto font = Font::FromMetrics(0, 16, 10, 8, 2);
    EXPECT_EQ(font->GetTextWidth("a\tb"), 0);
    std::vector<std::string> lines;
    font->WrapText(lines, "a\tb c", 5);
    std::string joined;
    for (const auto& line : lines)
        joined += line;
    EXPECT_EQ(joined, "a\tb c");
}

TEST(FontMetrics, DrawingWithoutListsOnlyMeasures) {
    const auto font = Font::FromMetrics(8, 16, 10, 8, 2);
    EXPECT_EQ(font->DrawText("a\tb", 0, 0), 72);
    EXPECT_EQ(font->DrawTextOnBackground("ab", 0, 0), 16);
    EXPECT_EQ(font->DrawTextWithSelection("abcd", 3, 1, ColorRGBA{255, 0, 0, 255}, true, 0, 0), 32);
    EXPECT_EQ(font->DrawLinesWithCaret(0, true, 0, 0, 0, 0, {"ab\n", "abcd"}), 32);
    EXPECT_EQ(font->DrawLinesWithSelection(ColorRGBA{}, {"ab\n", "abc"}, 0, 4, true, 0, 0, 0, 0), 24);
}

} // namespace
