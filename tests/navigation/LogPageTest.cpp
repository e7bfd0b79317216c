/*
 * Drives the log page inside a real window: the tests write to the process-wide session or to the
 * window's scene, call the window's Update, and read the text box back. Text reaches the box
 * through that update pass, so each check on new lines follows one. The fixture opens the log page
 * first.
 */
#include <gtest/gtest.h>

#include "NavigationFormTesting.h"
#include "TestAtlasView.h"
#include "gui/TextBox.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLForm.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLLogForm.h"
#include "navigation/IGTLSet.h"
#include "navigation/NavigationGlobals.h"
#include "render/Camera.h"
#include "render/DrawSettings.h"

namespace {

// Splits at each newline and drops whatever follows the last one: "a\nb\n" gives a and b, while
// "a\nb" gives only a.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start))
        lines.push_back(text.substr(start, end - start));
    return lines;
}

class LogPageTest : public NavigationFormTest {
  protected:
    void SetUp() override {
        NavigationFormTest::SetUp();
        ResetShownLogCounts();
        session_ = GetIGTLInterface();
        window_ = std::make_unique<IGTLForm>(&root_, "IGTLForm", 0, 0, 800, 600);
        // The cast is unchecked, so index 7 has to be the log page; the toggle clicked below uses
        // the same index.
        page_ = static_cast<IGTLLogForm*>(window_->GetPage(7));
        window_->Show();
        window_->GetToggle(7)->PerformClick();
    }
    void TearDown() override {
        // The window was built on the base fixture's root and fonts, so it goes before the base
        // teardown drops the fonts. The page pointer dangles from here on.
        window_.reset();
        NavigationFormTest::TearDown();
    }
    std::string Shown() { return page_->LogText()->GetText(); }

    std::shared_ptr<IGTLInterface> session_;
    std::unique_ptr<IGTLForm> window_;
    IGTLLogForm* page_ = nullptr;
};

TEST_F(LogPageTest, ShowsTheNewestSessionLinesFirstAndAtMost128) {
    EXPECT_TRUE(page_->SessionToggle()->IsChecked());
    EXPECT_FALSE(page_->SceneToggle()->IsChecked());
    EXPECT_TRUE(page_->LogText()->IsDisabled());
    EXPECT_TRUE(page_->LogText()->IsMultiLine());
    // The session outlives a single test, so the box is expected to be empty only if nothing was
    // logged before.
    const int32_t before = session_->GetChangeCount();
    window_->Update();
    if (before == 0) {
        EXPECT_EQ(Shown(), "");
    }

    session_->Log("first line of the test");
    window_->Update();
    ASSERT_FALSE(Lines(Shown()).empty());
    EXPECT_NE(Lines(Shown())[0].find("first line of the test"), std::string::npos);

    for (int line = 1; line <= 130; ++line)
        session_->Log("numbered " + std::to_string(line));
    window_->Update();
    const auto lines = Lines(Shown());
    // With 130 numbered lines and a limit of 128, newest first, the box runs from 130 down to 3;
    // 1, 2 and the earlier line fall off.
    ASSERT_EQ(lines.size(), 128u);
    EXPECT_NE(lines.front().find("numbered 130"), std::string::npos);
    EXPECT_NE(lines.back().find("numbered 3"), std::string::npos);

    // Hidden: no polling.
    window_->GetToggle(0)->PerformClick();
    session_->Log("while hidden");
    window_->Update();
    EXPECT_EQ(Lines(Shown())[0].find("while hidden"), std::string::npos);
    window_->GetToggle(7)->PerformClick();
    window_->Update();
    EXPECT_NE(Lines(Shown())[0].find("while hidden"), std::string::npos);
}

TEST_F(LogPageTest, TogglesStayExclusiveAndTheSceneSourceWaitsForItsLines) {
    page_->SceneToggle()->PerformClick();
    EXPECT_TRUE(page_->SceneToggle()->IsChecked());
    EXPECT_FALSE(page_->SessionToggle()->IsChecked());
    // Clicking the toggle that is already checked hands the check to the other one, so exactly one
    // source stays selected.
    page_->SceneToggle()->PerformClick();
    EXPECT_FALSE(page_->SceneToggle()->IsChecked());
    EXPECT_TRUE(page_->SessionToggle()->IsChecked());
    page_->SessionToggle()->PerformClick();
    EXPECT_TRUE(page_->SceneToggle()->IsChecked());
    EXPECT_FALSE(page_->SessionToggle()->IsChecked());

    // "Set" before any scene: the session text stays.
    page_->SessionToggle()->PerformClick();
    session_->Log("session text");
    window_->Update();
    page_->SceneToggle()->PerformClick();
    window_->Update();
    EXPECT_NE(Shown().find("session text"), std::string::npos);

    ScopedTestAtlasView view;
    view->SetSettings(std::make_shared<DrawSettings>());
    view->SetCameraPointer(std::make_shared<Camera>());
    window_->Update();
    auto scene = window_->GetSet();
    ASSERT_TRUE(scene);
    scene->SetLogPath("");
    // The scene now exists but has loaded nothing, so the session text is still expected although
    // the scene source is selected.
    window_->Update();
    EXPECT_NE(Shown().find("session text"), std::string::npos);
    scene->LoadPoints({});
    // Loaded last, so its message must be the top line.
    scene->LoadScan(nullptr);
    window_->Update();
    EXPECT_NE(Lines(Shown())[0].find("IGTLSet::LoadScan(158):  Attempting to Load Image: nullptr"), std::string::npos);
}

} // namespace
