/*
 * Checks how text changes on its way to and from the clipboard, using a backend in memory in place
 * of the system's. Copying goes through the installed backend and is judged by what that backend
 * received; pasting is judged by what comes back for a given raw content. The backend is global
 * state, so the fixture installs it before each test and removes it afterwards.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "foundation/Clipboard.h"

namespace {

// The clipboard in memory: what was set, and what a paste finds.
class MemoryClipboard : public ClipboardBackend {
  public:
    // Every call is recorded, so a test can tell one hand-over from several or none.
    void SetText(const std::string& text) override { sets.push_back(text); }
    std::optional<std::string> GetRawText() override { return held; }

    std::vector<std::string> sets;
    // No value means that the clipboard offers no text.
    std::optional<std::string> held;
};

class ClipboardTest : public ::testing::Test {
  protected:
    void SetUp() override { InstallClipboardBackend(clipboard); }
    void TearDown() override { InstallClipboardBackend(nullptr); }

    std::shared_ptr<MemoryClipboard> clipboard = std::make_shared<MemoryClipboard>();
};

TEST_F(ClipboardTest, CopyEndsEveryLineWithCarriageReturnAndLineFeed) {
    struct Case {
        std::string text;
        std::string handed;
    };
    // Carriage returns are dropped and each line feed becomes a pair, so "a\rb\n" gives "ab\r\n".
    // Texts with a zero byte need an explicit length, or the literal would end there.
    const std::vector<Case> cases = {
        {"a\nb", "a\r\nb"}, {"a\r\nb", "a\r\nb"},   {"a\rb\n", "ab\r\n"},
        {"", ""},           {"\n\n", "\r\n\r\n"},   {std::string("x\0y", 3), std::string("x\0y", 3)},
        {"\r\r\r", ""},     {"caf\xE9", "caf\xE9"},
    };
    for (const Case& c : cases) {
        clipboard->sets.clear();
        CopyTextToClipboard(c.text);
        ASSERT_EQ(clipboard->sets.size(), 1u);
        EXPECT_EQ(clipboard->sets[0], c.handed);
    }
}

TEST_F(ClipboardTest, PasteRemovesCarriageReturnsAndTrailingZerosAndRefusesTooMuch) {
    struct Case {
        std::optional<std::string> held;
        std::string pasted;
        bool logged;
    };
    // The longest text that is accepted; one byte more reaches MaxClipboardSize and gives an empty
    // paste and a log line. Zeros are cut only at the end, so "a\0b" stays whole.
    const std::string largest(MaxClipboardSize - 1, 'x');
    const std::vector<Case> cases = {
        {std::string("a\r\nb"), "a\nb", false},
        {std::nullopt, "", false},
        {std::string("lone\rcr"), "lonecr", false},
        {std::string("ab\0\0", 4), "ab", false},
        {std::string("a\0b", 3), std::string("a\0b", 3), false},
        {std::string("\x7F\xFF\x01", 3), std::string("\x7F\xFF\x01", 3), false},
        {largest, largest, false},
        {std::string(MaxClipboardSize, 'x'), "", true},
    };
    for (const Case& c : cases) {
        testing_support::LogCapture log;
        clipboard->held = c.held;
        EXPECT_EQ(PasteTextFromClipboard(), c.pasted);
        EXPECT_EQ(log.Contains("Too much data on the clipboard!!!"), c.logged);
    }
}

TEST(ClipboardWithoutBackendTest, CopyDoesNothingAndPasteGivesNothing) {
    InstallClipboardBackend(nullptr);
    CopyTextToClipboard("text");
    EXPECT_EQ(PasteTextFromClipboard(), "");
}

} // namespace
