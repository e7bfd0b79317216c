// The real zenity under Xvfb, driven with real X input: the path typed into its location bar
// reaches the dialog's callback; a stop ends a chooser nobody answers.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "TestSupport.h"
#include "foundation/DialogWorkers.h"
#include "foundation/FileDialog.h"
#include "platform/Process.h"
#include "platform/ProgramFileChooser.h"

namespace {

constexpr int32_t boundMs = testing_support::HangTimeoutMs; // nothing waits this long when it works

// Runs xdotool and waits for it; its first output line (a window id for search) or empty.
std::string Xdotool(const std::vector<std::string>& arguments, int& status) {
    std::vector<std::string> all = {"xdotool"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    ChildProcess child;
    status = -1;
    if (!child.Start(all, true))
        return "";
    std::string line;
    child.ReadOutputLine(line, boundMs);
    if (!child.Wait(boundMs, status))
        child.Kill();
    return line;
}

std::string WaitForWindow(const std::string& title) {
    int status = 0;
    return Xdotool({"search", "--sync", "--name", title}, status);
}

class ZenityChooserTest : public ::testing::Test {
  protected:
    void SetUp() override { InstallFileChooser(std::make_shared<ProgramFileChooser>(false)); }
    void TearDown() override {
        StopDialogWorkers(boundMs);
        InstallFileChooser(nullptr);
    }
};

TEST_F(ZenityChooserTest, TypedPathReachesTheCallback) {
    testing_support::TempFolder fixture;
    const std::string file = fixture / "fixture.xml";
    testing_support::WriteFileBytes(file, "<Manifest/>");
    std::promise<std::string> chosen;
    auto answer = chosen.get_future();
    FileDialog dialog([&](std::string path) { chosen.set_value(path); });
    dialog.SetTitle("Oculent Chooser Test");
    dialog.SetFilter(testing_support::LiteralBytes("Manifest File (*.xml)\0*.xml\0All Files (*.*)\0*.*\0\0"));
    dialog.SetInitialDirectory(fixture.Path() + "/");
    FileDialog::ShowOpenAsync(&dialog);

    const std::string window = WaitForWindow("Oculent Chooser Test");
    ASSERT_FALSE(window.empty());
    // The dialog may take input only a moment after it is mapped: Ctrl+L selects the location
    // text, so a repeated attempt replaces what an earlier one typed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        Xdotool({"windowfocus", "--sync", window, "key", "ctrl+l", "type", "--delay", "30", file}, status);
        Xdotool({"key", "Return"}, status);
        answer.wait_for(std::chrono::seconds(3));
    }
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(answer.get(), file);
    EXPECT_TRUE(StopDialogWorkers(boundMs));
    EXPECT_EQ(dialog.GetPath(), file);
}

TEST_F(ZenityChooserTest, StopEndsAChooserNobodyAnswers) {
    int calls = 0;
    FileDialog dialog([&](std::string) { ++calls; });
    dialog.SetTitle("Oculent Unanswered Chooser");
    FileDialog::ShowSaveAsync(&dialog);
    ASSERT_FALSE(WaitForWindow("Oculent Unanswered Chooser").empty());
    EXPECT_TRUE(StopDialogWorkers(boundMs));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(dialog.IsBusy());
    int status = 0;
    Xdotool({"search", "--name", "Oculent Unanswered Chooser"}, status);
    EXPECT_NE(status, 0); // no such window any more
}

} // namespace
