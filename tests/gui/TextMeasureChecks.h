// Measuring checks shared by the fixed-advance font (headless) and the loaded font (GL):
// every expectation is computed from the font's own advances, line height and tab settings.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gui/Font.h"

namespace text_checks {

inline int32_t Adv(const Font& font, char c) {
    return font.Advance(static_cast<unsigned char>(c));
}

// The tab-stop rule written out: the next stop, or the one after when the gap is too small.
inline int32_t NextStop(const Font& font, int32_t pen) {
    int32_t stop = (pen / font.tabWidth + 1) * font.tabWidth;
    if (stop - pen < font.leastTabGap)
        stop += font.tabWidth;
    return stop;
}

inline void CheckTabStops(const Font& font) {
    ASSERT_GT(font.tabWidth, 0);
    EXPECT_EQ(font.GetTextWidth(""), 0);
    EXPECT_EQ(font.GetTextWidth("a\tb"), NextStop(font, Adv(font, 'a')) + Adv(font, 'b'));
    // A pen just short of a stop jumps to the stop after it.
    std::string nearStop;
    while (font.GetTextWidth(nearStop + "i") < font.tabWidth)
        nearStop += "i";
    const int32_t pen = font.GetTextWidth(nearStop);
    ASSERT_LT(pen, font.tabWidth);
    const int32_t expected = font.tabWidth - pen < font.leastTabGap ? 2 * font.tabWidth : font.tabWidth;
    EXPECT_EQ(font.GetTextWidth(nearStop + "\t"), expected);
    EXPECT_EQ(font.GetTextWidth(nearStop + "\tb"), expected + Adv(font, 'b'));
    EXPECT_EQ(font.GetPrefixWidth("abc", 2), Adv(font, 'a') + Adv(font, 'b'));
    EXPECT_EQ(font.GetPrefixWidth("abc", 99), font.GetTextWidth("abc"));
    EXPECT_EQ(font.GetMaxLineWidth({"a", "abc", "ab"}), font.GetTextWidth("abc"));
    EXPECT_EQ(font.GetMaxLineWidth({}), 0);
}

inline void CheckCaretIndices(const Font& font) {
    const std::string line = "Hello";
    EXPECT_EQ(font.GetCharIndexAt(0.0, ""), 0);
    EXPECT_EQ(font.GetCharIndexAt(font.GetTextWidth(line), line), 5);
    EXPECT_EQ(font.GetCharIndexAt(font.GetTextWidth(line) + 50.0, line), 5);
    EXPECT_EQ(font.GetCharIndexAt(Adv(font, 'H') / 2 - 0.5, line), 0);
    EXPECT_EQ(font.GetCharIndexAt(-3.0, line), 0);
    // Past the middle of the first glyph: after it.
    EXPECT_EQ(font.GetCharIndexAt(Adv(font, 'H') / 2 + 0.5, line), 1);
    // A trailing newline is not a place for the caret.
    EXPECT_EQ(font.GetCharIndexAt(1000.0, "ab\n"), 2);
    EXPECT_EQ(font.GetCharIndexAt(1000.0, "\n"), 0);

    const std::vector<std::string> lines = {"abc\n", "de\n", "fgh"};
    const double lh = font.lineHeight;
    EXPECT_EQ(font.GetTextIndexAt(0.0, 0.0, lines), 0);
    EXPECT_EQ(font.GetTextIndexAt(1000.0, lh + 1, lines), 6);
    EXPECT_EQ(font.GetTextIndexAt(0.0, 2 * lh, lines), 7);
    EXPECT_EQ(font.GetTextIndexAt(1000.0, 50 * lh, lines), 10);
    EXPECT_EQ(font.GetTextIndexAt(0.0, -5 * lh, lines), 0);
    EXPECT_EQ(font.GetTextIndexAt(10.0, 10.0, {}), 0);
}

inline void CheckWrapWithoutWidth(const Font& font) {
    std::vector<std::string> lines;
    font.WrapText(lines, "one\ntwo\nthree\n", 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"one\n", "two\n", "three"}));
    font.WrapText(lines, "a\n\nb", -4);
    EXPECT_EQ(lines, (std::vector<std::string>{"a\n", "\n", "b"}));
    font.WrapText(lines, "", 0);
    EXPECT_TRUE(lines.empty());
}

// About 200 Latin-1 texts with words, tabs, newlines and long words.
inline std::vector<std::string> Corpus() {
    std::mt19937 random(20240611u);
    const std::vector<std::string> words = {"the",
                                            "scan",
                                            "of",
                                            "a",
                                            "liver",
                                            "dose",
                                            "\xE9t\xE9",
                                            "Gr\xF6\xDF"
                                            "e",
                                            "W",
                                            "iii",
                                            "axial",
                                            "MMMMMMMMMMMMMMMMMMMMMMMMMMMMM",
                                            "x"};
    std::vector<std::string> corpus;
    for (int t = 0; t < 200; ++t) {
        std::string text;
        const int count = static_cast<int>(random() % 30);
        for (int w = 0; w < count; ++w) {
            text += words[random() % words.size()];
            const unsigned separator = random() % 10;
            text += separator == 0 ? "\n" : separator == 1 ? "\t" : separator == 2 ? "  " : " ";
        }
        if (t % 7 == 0)
            text += std::string(static_cast<size_t>(random() % 60), 'w');
        corpus.push_back(text);
    }
    corpus.push_back("");
    corpus.push_back("\n");
    corpus.push_back("trailing\n");
    return corpus;
}

inline int32_t WidestAdvance(const Font& font) {
    return *std::max_element(font.advances.begin(), font.advances.end());
}

// The visible part of a wrapped line: its trailing break characters take no visible room.
inline std::string Visible(std::string line) {
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return line;
}

inline void CheckWrapCorpus(const Font& font) {
    // A line may come out one glyph wider than the width (the first byte after a cut is not
    // measured); when that byte is a tab, by a whole tab step.
    const int32_t glyph = WidestAdvance(font);
    const int32_t step = std::max(glyph, font.tabWidth + font.leastTabGap);
    std::vector<std::string> lines;
    for (const std::string& text : Corpus()) {
        for (int32_t width = 1; width <= 400; width += 13) {
            font.WrapText(lines, text, width);
            std::string joined;
            for (const std::string& line : lines) {
                joined += line;
                const std::string visible = Visible(line);
                const int32_t bound = width + (visible.find('\t') == std::string::npos ? glyph : step);
                ASSERT_LE(font.GetTextWidth(visible), bound) << width << " [" << line << "]";
            }
            ASSERT_EQ(joined, text) << width;
        }
    }
}

inline void CheckElideCorpus(const Font& font) {
    const int32_t dots = font.GetTextWidth("...");
    const int32_t least = dots + 2 * WidestAdvance(font);
    for (std::string text : Corpus()) {
        text.erase(std::remove(text.begin(), text.end(), '\t'), text.end());
        for (int32_t width = 1; width <= 400; width += 7) {
            const std::string elided = font.ElideText(width, text);
            if (font.GetTextWidth(text) < width) {
                ASSERT_EQ(elided, text);
            } else if (width >= least) {
                ASSERT_GE(elided.size(), 3u);
                ASSERT_EQ(elided.substr(elided.size() - 3), "...");
                ASSERT_LT(font.GetTextWidth(elided), width) << width << " [" << text << "]";
                ASSERT_EQ(text.compare(0, elided.size() - 3, elided, 0, elided.size() - 3), 0);
            }
        }
    }
    // No room at all: the text itself.
    EXPECT_EQ(font.ElideText(0, "abcdef"), "abcdef");
}

inline void CheckWrapCutsLongWords(const Font& font) {
    std::vector<std::string> lines;
    const std::string word(40, 'm');
    const int32_t width = 10 * Adv(font, 'm');
    font.WrapText(lines, word, width);
    ASSERT_GT(lines.size(), 1u);
    std::string joined;
    for (const std::string& line : lines)
        joined += line;
    EXPECT_EQ(joined, word);
    EXPECT_LE(font.GetTextWidth(lines[0]), width + Adv(font, 'm'));
}

inline void CheckAll(const Font& font) {
    CheckTabStops(font);
    CheckCaretIndices(font);
    CheckWrapWithoutWidth(font);
    CheckWrapCutsLongWords(font);
    CheckWrapCorpus(font);
    CheckElideCorpus(font);
}

} // namespace text_checks
