/*
 * Checks the message box without showing one, and the line breaking of its text. A call to
 * SystemMessageBox is answered by the provider if one is set, and otherwise, when headless, by a
 * default answer with the caption and text logged. The provider outlives the test that sets it, so
 * it has to be taken away again before the next test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "TestLog.h"
#include "TestSupport.h"
#include "foundation/Log.h"
#include "platform/SystemMessageBox.h"

namespace {

TEST(SystemMessageBoxTest, HeadlessLogsAndTakesTheDefault) {
    testing_support::ScopedEnvironment headless("OCULENT_HEADLESS", "1");
    testing_support::TestLog log;
    EXPECT_EQ(SystemMessageBox("Error", "Unable to load configuration information", MessageBoxButtons::OK),
              MessageBoxAnswer::OK);
    // The default depends on the buttons: a question with Yes and No is answered No, so an
    // unattended run agrees to nothing.
    EXPECT_EQ(SystemMessageBox("Window Size Mismatch", "fix?", MessageBoxButtons::YesNo), MessageBoxAnswer::No);
    const std::string text = log.Text();
    EXPECT_NE(text.find("Error"), std::string::npos);
    EXPECT_NE(text.find("Unable to load configuration information"), std::string::npos);
    EXPECT_NE(text.find("Window Size Mismatch"), std::string::npos);
}

TEST(SystemMessageBoxTest, ProviderAnswersInsteadOfTheHeadlessDefault) {
    std::string seenCaption, seenText;
    // The lambda holds references to this test's local strings and must not stay installed after
    // the test returns.
    SetMessageBoxProvider([&](const std::string& caption, const std::string& text, MessageBoxButtons buttons) {
        seenCaption = caption;
        seenText = text;
        return buttons == MessageBoxButtons::YesNo ? MessageBoxAnswer::Yes : MessageBoxAnswer::OK;
    });
    EXPECT_EQ(SystemMessageBox("Quit?", "Sure?", MessageBoxButtons::YesNo), MessageBoxAnswer::Yes);
    EXPECT_EQ(seenCaption, "Quit?");
    EXPECT_EQ(seenText, "Sure?");
    SetMessageBoxProvider(nullptr);
    EXPECT_EQ(SystemMessageBox("Quit?", "Sure?", MessageBoxButtons::YesNo), MessageBoxAnswer::No);
}

// The width is inclusive: "exactly ten" has 11 characters and stays whole at 11. "the quick" has
// 9, and " brown" would make it 15, so the line breaks there at 10. A word longer than the width
// is kept whole on its own line, and line feeds already in the text stay.
TEST(SystemMessageBoxTest, LongTextsAreBrokenAtBlanksIntoLinesOfTheGivenWidth) {
    const struct {
        const char* text;
        size_t columns;
        const char* wrapped;
    } cases[] = {
        {"", 10, ""},
        {"short", 10, "short"},
        {"the quick brown fox jumps", 10, "the quick\nbrown fox\njumps"},
        {"exactly ten", 11, "exactly ten"},
        {"a\n\nparagraph after a blank line", 12, "a\n\nparagraph\nafter a\nblank line"},
        {"C:/a/very/long/path/with/no/blanks at the end", 10, "C:/a/very/long/path/with/no/blanks\nat the end"},
        {"line one\nline two", 40, "line one\nline two"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrapMessageText(c.text, c.columns), c.wrapped) << c.text;

    // The start-up question about the window size, as the program asks it.
    const std::string question =
        "The window size indicated in the configuration file does not equal the maximum screen size available for "
        "the application, would you like to fix this?";
    const std::string wrapped = WrapMessageText(question, 70);
    std::string joined = wrapped;
    // The question has no line feeds of its own, so turning them all back into blanks must restore
    // it exactly.
    std::replace(joined.begin(), joined.end(), '\n', ' ');
    EXPECT_EQ(joined, question) << "only blanks become line breaks";
    size_t start = 0;
    for (size_t end = wrapped.find('\n'); start < wrapped.size(); end = wrapped.find('\n', start)) {
        // After the last line find gives npos; min turns that into the text's length, so this line
        // is measured too before the loop ends.
        EXPECT_LE(std::min(end, wrapped.size()) - start, 70u) << wrapped;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

} // namespace
