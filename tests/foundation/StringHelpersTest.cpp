/*
 * Checks the string helpers: cutting, trimming, replacing, splitting, conversion of numbers and
 * hex, formatting of text and time, and a limit on XML nesting. Most tests compare fixed inputs
 * with fixed results, among them many empty, negative and out-of-range arguments. The locale tests
 * make a German locale in a temporary folder, select it for one category and check that numbers
 * and bytes above 127 are treated as before. Their fixture returns to the C locale before it drops
 * LOCPATH and the folder.
 */
#include "foundation/StringHelpers.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

using testing_support::TempFolder;

std::string Lines(int count, const std::string& ending) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "line " + std::to_string(i) + ending;
    return text;
}

// The actual value is computed while the table is being built, so the name is what tells a failing
// call from the others.
struct TextCase {
    const char* name;
    std::string actual;
    std::string expected;
};

TEST(StringHelpers, TextOperations) {
    // SubString takes start and count. From 4 with count 3 only "o" is left, and a negative start
    // or count gives an empty string. The count INT64_MAX has to be cut to the characters left, as
    // adding it to the start would overflow.
    const std::string hello = "hello";
    // The replacement comes first, then the search text, then the subject. ReplaceAll goes through
    // the text once and does not look at its own output: three backslashes with pairs replaced by
    // one become two, not one. RemoveAll does look again: "aabcbcx" loses "abc", which forms
    // "abcx", and that leaves "x". PadWithZeros takes the number of zeros to add, not a width, so
    // "7" with 1 gives "07". InsertText moves a position outside the text to the nearer end, while
    // EraseChar then changes nothing.
    const TextCase cases[] = {
        {"SubString start 4 count 3", SubString(hello, 4, 3), "o"},
        {"SubString start 5", SubString(hello, 5, 3), ""},
        {"SubString start 9", SubString(hello, 9, 3), ""},
        {"SubString count 0", SubString(hello, 1, 0), ""},
        {"SubString to the end", SubString(hello, 1, static_cast<int64_t>(hello.size())), "ello"},
        {"SubString negative start", SubString(hello, -1, 3), ""},
        {"SubString negative count", SubString(hello, 1, -3), ""},
        {"SubString huge count", SubString(hello, 2, INT64_MAX), "llo"},
        {"TrimWhitespace around x", TrimWhitespace(" \tx "), "x"},
        {"TrimWhitespace blank", TrimWhitespace(" "), ""},
        {"TrimWhitespace letter", TrimWhitespace("x"), "x"},
        {"TrimWhitespace inner kept", TrimWhitespace("\r\n a b\v\f"), "a b"},
        {"TrimChar zeros", TrimChar(std::string("ab\0\0", 4), '\0'), "ab"},
        {"TrimChar all", TrimChar("xxx", 'x'), ""},
        {"ReplaceAll LF to CRLF", ReplaceAll("\r\n", "\n", Lines(100, "\n")), Lines(100, "\r\n")},
        {"ReplaceAll backslash pairs", ReplaceAll("\\", "\\\\", "a\\\\\\b"), "a\\\\b"},
        {"ReplaceAll empty search", ReplaceAll("x", "", "abc"), "abc"},
        {"ReplaceAll replacement holds search", ReplaceAll("aa", "a", "aba"), "aabaa"},
        {"ReplaceFirst", ReplaceFirst("X", "b", "abcb"), "aXcb"},
        {"ReplaceFirst absent", ReplaceFirst("X", "z", "abc"), "abc"},
        {"ReplaceFirst empty search", ReplaceFirst("X", "", "abc"), "abc"},
        {"RemoveAll formed occurrences", RemoveAll("ab", "aabb"), ""},
        {"RemoveAll nested", RemoveAll("abc", "aabcbcx"), "x"},
        {"RemoveAll empty search", RemoveAll("", "abc"), "abc"},
        {"ToUpper", ToUpper("aZ1-q"), "AZ1-Q"},
        {"ToLower", ToLower("aZ1-Q"), "az1-q"},
        {"PadWithZeros", PadWithZeros("7", 1), "07"},
        {"PadWithZeros negative", PadWithZeros("7", -2), "7"},
        {"AppendRepeatedChar", AppendRepeatedChar("a", 3, ' '), "a   "},
        {"AppendRepeatedChar negative", AppendRepeatedChar("a", -3, ' '), "a"},
        {"InsertText middle", InsertText("ac", 1, "b"), "abc"},
        {"InsertText past end", InsertText("ab", 7, "c"), "abc"},
        {"InsertText negative", InsertText("bc", -4, "a"), "abc"},
        {"EraseChar", EraseChar("abc", 1), "ac"},
        {"EraseChar at end", EraseChar("abc", 3), "abc"},
        {"EraseChar negative", EraseChar("abc", -1), "abc"},
        {"ToString double", ToString(-0.5), "-0.50000"},
        {"ToString double 2.5", ToString(2.5), "2.50000"},
        {"ToString uint32", ToString(static_cast<uint32_t>(-1)), "4294967295"},
        {"ToString int32", ToString(static_cast<int32_t>(-2147483647 - 1)), "-2147483648"},
        {"ToString int64", ToString(static_cast<int64_t>(-9000000000LL)), "-9000000000"},
        {"ToString unsigned char", ToString(static_cast<unsigned char>(255)), "255"},
        {"ToString unsigned short", ToString(static_cast<unsigned short>(65535)), "65535"},
        {"ToString char", ToString('q'), "q"},
        {"ToString bool", ToString(true) + ToString(false), "10"},
        {"ToString null", ToString(static_cast<const char*>(nullptr)), ""},
        {"BytesToHex", BytesToHex({0x00, 0x0A, 0xFF, 0x7b}), "000AFF7B"},
        {"BytesToString", BytesToString({'a', 0, 'b'}), std::string("a\0b", 3)},
        {"FormatColorHex", FormatColorHex(1, 0xAB, 255, 0), "01ABFF00"},
        {"FormatTime epoch", FormatTime("%Y-%m-%d %H:%M:%S", 0), "1970-01-01 00:00:00"},
        {"FormatTime stamp", FormatTime("%Y%m%d %H%M%S", 1425287107), "20150302 090507"},
        {"FormatTime too long", FormatTime("%Y-%m-%d %H:%M:%S %Y-%m-%d %H:%M:%S %Y-%m-%d %H:%M:%S %H:%M:%S", 0), ""},
        {"FormatTime 64 characters", FormatTime((std::string(45, 'x') + "%Y-%m-%d %H:%M:%S").c_str(), 0), ""},
        {"FormatTime 63 characters", FormatTime((std::string(44, 'x') + "%Y-%m-%d %H:%M:%S").c_str(), 0),
         std::string(44, 'x') + "1970-01-01 00:00:00"},
    };
    // The date and time pattern expands to 19 characters. With 44 letters in front the result has
    // 63 and is returned; with 45 it has 64 and comes back empty, not cut short.
    for (const TextCase& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(StringHelpers, SearchingAndCounting) {
    EXPECT_EQ(CountOccurrences("f(g(x))", "("), 2);
    // The first "a" starts a match that fails, so the search must try again from the very next
    // character.
    EXPECT_EQ(CountOccurrences("aab", "ab"), 1);
    // A match cut off by the end of the text does not count.
    EXPECT_EQ(CountOccurrences("xab", "abc"), 0);
    EXPECT_EQ(CountOccurrences("aaaa", "aa"), 2); // non-overlapping
    EXPECT_EQ(CountOccurrences("abc", ""), 0);
    EXPECT_EQ(FindSubstring("abcabc", "ca"), 2u);
    EXPECT_EQ(FindSubstring("abc", "x"), std::string::npos);
    // A null search text is found at position 0, the same answer std::string::find gives for an
    // empty one.
    EXPECT_EQ(FindSubstring("abc", nullptr), 0u);
}

TEST(StringHelpers, SplitString) {
    using Pieces = std::vector<std::string>;
    // A delimiter at the start or next to another yields an empty piece, but one at the very end
    // does not. So "," gives one empty piece and an empty text gives none.
    EXPECT_EQ(SplitString(",a,,b,", ','), (Pieces{"", "a", "", "b"}));
    EXPECT_EQ(SplitString("a", ','), (Pieces{"a"}));
    EXPECT_EQ(SplitString(",", ','), (Pieces{""}));
    EXPECT_EQ(SplitString("", ','), Pieces{});
    EXPECT_EQ(SplitString("a,b", ','), (Pieces{"a", "b"}));
}

TEST(StringHelpers, HexToBytes) {
    using ByteVector = std::vector<unsigned char>;
    // Digits are taken in pairs and in either case; the fifth has no partner and is dropped.
    EXPECT_EQ(HexToBytes("0aFF1"), (ByteVector{0x0A, 0xFF}));
    EXPECT_EQ(HexToBytes(""), ByteVector{});
    EXPECT_EQ(HexToBytes("z1"), ByteVector{0}); // no leading hex digit
    EXPECT_EQ(HexToBytes("1z"), ByteVector{1}); // as many digits as the pair holds
    EXPECT_EQ(HexToBytes(BytesToHex({0, 1, 0x80, 0xFE})), (ByteVector{0, 1, 0x80, 0xFE}));
}

// The parsers skip leading blanks and stop at the first character that does not belong to the
// number, so "12abc" still counts as a number and gives 12.
TEST(StringHelpers, ParsesNumbersFromTheStart) {
    EXPECT_EQ(ToInt("12abc"), 12);
    EXPECT_EQ(ToInt("  -7"), -7);
    EXPECT_EQ(ToInt("abc"), 0);
    EXPECT_FALSE(IsNumber("abc"));
    EXPECT_TRUE(IsNumber("12abc"));
    EXPECT_TRUE(IsNumber(" -1.5e3"));
    EXPECT_FALSE(IsNumber(""));
    EXPECT_TRUE(IsInteger("12abc"));
    // This value does not fit 32 bits, so the check must not be limited to the range of int.
    EXPECT_TRUE(IsInteger("-9000000000"));
    EXPECT_FALSE(IsInteger("x12"));
    EXPECT_DOUBLE_EQ(ToDouble("2.5"), 2.5);
    // Text without a number gives 0 as well, so only IsNumber can tell it from a real zero.
    EXPECT_DOUBLE_EQ(ToDouble("nothing"), 0.0);
    EXPECT_FLOAT_EQ(ToFloat("0.25x"), 0.25f);
}

TEST(StringHelpers, FormatStringOfAnyLength) {
    const std::string long5000(5000, 'x');
    EXPECT_EQ(FormatString("%s", long5000.c_str()), long5000);
    // The pieces before and after the long text show that nothing is cut off at the end, whatever
    // the length of the result.
    EXPECT_EQ(FormatString("%d|%s|%c", 42, long5000.c_str(), 'z'), "42|" + long5000 + "|z");
    EXPECT_EQ(FormatString("%s", ""), "");
    EXPECT_EQ(FormatString("%1.5f", 0.125), "0.12500");
}

TEST(StringHelpers, GetCurrentTime64StoresAndReturns) {
    int64_t now = 0;
    int64_t& returned = GetCurrentTime64(now);
    // The returned reference must be the argument itself and not a copy, which only comparing the
    // addresses can show.
    EXPECT_EQ(&returned, &now);
    // The clock moves on, so only a lower bound can be checked.
    EXPECT_GT(now, 1600000000);
}

// Bytes 128..255 are neither white space nor letters to the helpers.
void ExpectHighBytesUnchanged() {
    for (int value = 128; value < 256; ++value) {
        // Where char is signed these values become negative, and passing such a char directly to
        // the functions of <cctype> is undefined. The helpers have to cope with that.
        const std::string single(1, static_cast<char>(value));
        EXPECT_EQ(TrimWhitespace(single), single) << value;
        EXPECT_EQ(ToUpper(single), single) << value;
        EXPECT_EQ(ToLower(single), single) << value;
        // The space and the tab go, but the trimming has to stop at the high byte between them.
        EXPECT_EQ(TrimWhitespace(" " + single + "\t"), single) << value;
    }
}

TEST(StringHelpers, HighBytesUnchanged) {
    ExpectHighBytesUnchanged();
}

// Locales made for the test with localedef into a private folder (LOCPATH), so the test does
// not depend on the machine's generated locales.
class StringHelpersInLocale : public testing::Test {
  protected:
    // The folder comes first because LOCPATH is set to its path, and both must be in place before
    // setlocale looks for the locale.
    void SetUp() override {
        locales_ = std::make_unique<TempFolder>();
        locpath_ = std::make_unique<testing_support::ScopedEnvironment>("LOCPATH", locales_->Path().c_str());
    }
    void TearDown() override {
        // Tests that follow expect the C locale again. LOCPATH is put back next and the folder
        // goes last, so the variable does not name a folder that is already gone.
        std::setlocale(LC_ALL, "C");
        locpath_.reset();
        locales_.reset();
    }

    // Makes and selects the locale for the category; skips the test when localedef is missing.
    void UseLocale(int category, const std::string& charmap) {
        const std::string name = "de_DE." + charmap;
        const int made = testing_support::MakeGermanLocale(locales_->Path(), charmap);
        // 0 means that the tool is missing, which skips the test; a result other than 0 and 1 is a
        // failure.
        if (made == 0)
            GTEST_SKIP() << "localedef is not installed";
        ASSERT_EQ(made, 1) << "localedef did not run";
        ASSERT_NE(std::setlocale(category, name.c_str()), nullptr) << "cannot select " << name;
    }

  private:
    std::unique_ptr<TempFolder> locales_;
    std::unique_ptr<testing_support::ScopedEnvironment> locpath_;
};

TEST_F(StringHelpersInLocale, NumbersUseAPointUnderACommaLocale) {
    UseLocale(LC_NUMERIC, "UTF-8");
    // A skip or a failed ASSERT inside UseLocale returns only from UseLocale, so the test has to
    // ask for both and leave by itself.
    if (IsSkipped() || HasFatalFailure())
        return;
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    // Proves that the comma is in force. Under a locale with a point the checks below would pass
    // without showing anything.
    ASSERT_STREQ(probe, "2,5") << "the locale does not use a decimal comma";

    EXPECT_EQ(ToString(2.5), "2.50000");
    EXPECT_EQ(FormatString("%.2f", 0.25), "0.25");
    EXPECT_DOUBLE_EQ(ToDouble("2.5"), 2.5);
    EXPECT_FLOAT_EQ(ToFloat("2.5"), 2.5f);
    EXPECT_TRUE(IsNumber("2.5"));
    // The process locale itself is left as it was.
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    EXPECT_STREQ(probe, "2,5");
}

TEST_F(StringHelpersInLocale, HighBytesUnchangedUnderALatin1Locale) {
    UseLocale(LC_CTYPE, "ISO-8859-1");
    if (IsSkipped() || HasFatalFailure())
        return;
    // 0xE4 and 0xC4 are the small and capital a with dots in Latin-1. The check makes sure that
    // this locale does change high bytes, so leaving them alone is up to the helpers.
    ASSERT_EQ(std::toupper(0xE4), 0xC4) << "the locale does not map Latin-1 letters";
    ExpectHighBytesUnchanged();
}

TEST(XmlNestingAtMost, CountsOnlyElementNesting) {
    // Builds n elements inside each other: 2 gives "<a><a></a></a>", which has a depth of 2.
    auto nested = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += "<a>";
        for (int i = 0; i < n; ++i)
            text += "</a>";
        return text;
    };
    struct Case {
        std::string text;
        int32_t limit;
        bool expected;
    };
    // A self-closing element adds no level, so "<a/>" passes with limit 0 while "<a></a>" does
    // not. Tags inside comments, CDATA sections and quoted attribute values are not counted
    // either, which leaves one level in the long case. Each "<a>" has 3 characters, so cutting at
    // 65 * 3 keeps just the 65 opening tags.
    const Case cases[] = {
        {"", 0, true},
        {"<a/>", 0, true},
        {"<a></a>", 0, false},
        {nested(64), 64, true},
        {nested(65), 64, false},
        {nested(65).substr(0, 65 * 3), 64, false}, // unclosed elements count as open
        {"<?xml version=\"1.0\" ?><!-- <a><b><c> --><a x=\"<b>\" y='>'><![CDATA[<c><d>]]></a>", 1, true},
        {"<a><b/><b/><b></b></a>", 2, true},
        {"<a><b><c/></b></a>", 1, false},
        {"not xml at all", 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XmlNestingAtMost(c.text, c.limit), c.expected) << c.text.substr(0, 80) << " limit " << c.limit;
    // None of these elements is closed, so the depth reaches 100000. A check that called itself
    // for each level could run out of stack here.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<Item>";
    EXPECT_FALSE(XmlNestingAtMost(deep, 64));
}

} // namespace
