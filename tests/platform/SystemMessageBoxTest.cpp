#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "platform/SystemMessageBox.h"
#include "TestLog.h"
#include "TestSupport.h"

namespace {

TEST(SystemMessageBoxTest, HeadlessLogsAndTakesTheDefault) {
    testing_support::ScopedEnvironment headless("OCULENT_HEADLESS", "1");
    testing_support::TestLog log;
    EXPECT_EQ(SystemMessageBox("Error", "Unable to load configuration information", MessageBoxButtons::OK),
              MessageBoxAnswer::OK);
    EXPECT_EQ(SystemMessageBox("Window Size Mismatch", "fix?", MessageBoxButtons::YesNo), MessageBoxAnswer::No);
    const std::string text = log.Text();
    EXPECT_NE(text.find("Error"), std::string::npos);
    EXPECT_NE(text.find("Unable to load configuration information"), std::string::npos);
    EXPECT_NE(text.find("Window Size Mismatch"), std::string::npos);
}

TEST(SystemMessageBoxTest, ProviderAnswersInsteadOfTheHeadlessDefault) {
    std::string seenCaption, seenText;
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

} // namespace
