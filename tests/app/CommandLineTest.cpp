/*
 * Runs argument lists through ParseOptions and checks the globals they leave behind. Parse builds
 * an argv, calls ParseOptions and then CheckWindowSize, since a requested size is judged only in
 * that second step. The fixture supplies a saved size, a fixed work area and a recorder in place
 * of the debug console, so results do not depend on the machine's screen. The globals outlive a
 * parse, so the table test resets them before each row.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ShellTestSupport.h"
#include "app/Globals.h"
#include "app/main/CommandLine.h"
#include "app/main/StartupServices.h"
#include "foundation/ProgramSwitches.h"
#include "gui/DisplayState.h"
#include "gui/GuiTheme.h"
#include "gui/WindowConfig.h"

namespace {

// One command line and the check to run after it. The checks capture nothing and read the globals,
// so they must run before the next reset.
struct OptionRow {
    std::vector<std::string> arguments;
    std::function<void()> check;
};

class CommandLineTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The saved size is what a refused request falls back to: widths of 10000, "abc" and 0 all
        // end at 800, and a height of 49 ends at 600.
        testing_support::WriteFileBytes(folder_ / "config.cfg", "800\n600\n100\n");
        SetWindowSizeHooks(WindowSizeHooks{[](WorkArea& area) {
                                               area = WorkArea{0, 0, 1920, 1200};
                                               return true;
                                           },
                                           [] { return false; }, [] { return false; }});
        // The recorder captures this fixture, so TearDown must take it out before the fixture is
        // gone.
        GetStartupServices().openDebugConsole = [this](int32_t lines) { consoles_.push_back(lines); };
    }
    void TearDown() override {
        GetStartupServices().openDebugConsole = nullptr;
        SetWindowSizeHooks({});
        ShellTest::TearDown();
    }

    // Parses "oculent" + the arguments and settles the window size as start-up does.
    std::optional<int> Parse(const std::vector<std::string>& arguments) {
        std::vector<std::string> storage{"oculent"};
        storage.insert(storage.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // argv points into the strings held by storage, which therefore must not grow or change
        // from here on. The closing null matches what main receives.
        for (std::string& argument : storage)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const auto result = ParseOptions(static_cast<int>(storage.size()), argv.data());
        // The size is settled as for a window, with FullScreen off for the length of the call. The
        // parsed value is then put back so that the rows can check it.
        const bool fullScreen = FullScreen;
        FullScreen = false;
        CheckWindowSize();
        FullScreen = fullScreen;
        return result;
    }

    std::vector<int32_t> consoles_;
};

TEST_F(CommandLineTest, EachRowAppliesItsOptionsOnlyWhenTheWholeLineParses) {
    // A width of 1023 comes out as 1020, the next lower multiple of four. The row with "--bogus"
    // expects FullScreen to stay true, because one bad option cancels the good one before it.
    const std::vector<OptionRow> rows = {
        {{"--width", "1023"}, [] { EXPECT_EQ(ConfiguredWidth.load(), 1020); }},
        {{"--width", "10000"}, [] { EXPECT_EQ(ConfiguredWidth.load(), 800); }},
        {{"--width", "abc"}, [] { EXPECT_EQ(ConfiguredWidth.load(), 800); }},
        {{"--width", "0"}, [] { EXPECT_EQ(ConfiguredWidth.load(), 800); }},
        {{"--height", "49"}, [] { EXPECT_EQ(ConfiguredHeight.load(), 600); }},
        {{"--height", "700"}, [] { EXPECT_EQ(ConfiguredHeight.load(), 700); }},
        {{"--stereo-twoview", "--stereo-active"},
         [] {
             // On its own "--stereo-active" gives mode 2. Together with the two-view or the
             // passive option the result is 1, although the active option comes last on the line.
             EXPECT_EQ(StereoMode, 1);
             EXPECT_TRUE(TwoViewStereo);
         }},
        {{"--stereo-passive", "--stereo-active"},
         [] {
             EXPECT_EQ(StereoMode, 1);
             EXPECT_FALSE(TwoViewStereo);
         }},
        {{"--stereo-active"}, [] { EXPECT_EQ(StereoMode, 2); }},
        {{"--windowed", "--bogus"}, [] { EXPECT_TRUE(FullScreen); }},
        {{"--windowed"}, [] { EXPECT_FALSE(FullScreen); }},
        {{"--initial-opacity", "100"},
         [] {
             // An accepted opacity goes to two places, the start value and the theme's alpha. The
             // next row's 50 is refused and leaves 255.
             EXPECT_EQ(InitialOpacity, 100);
             EXPECT_EQ(GuiTheme.guiAlpha, 100);
         }},
        {{"--initial-opacity", "50"}, [] { EXPECT_EQ(InitialOpacity, 255); }},
        {{"-E"}, [] { EXPECT_TRUE(ThinClientEmulation); }},
        {{"--ignore-models"}, [] { EXPECT_TRUE(IgnoreModels); }},
        {{"--reg"}, [] { EXPECT_TRUE(SemiAutoRegistration); }},
        {{"-B"}, [] { EXPECT_TRUE(NoBodyArea); }},
        {{"--no-infoform"}, [] { EXPECT_TRUE(NoInfoForm); }},
        {{"-A"}, [] { EXPECT_TRUE(NoAutoComplete); }},
        {{"--no-bodyareatexture"}, [] { EXPECT_TRUE(NoBodyAreaTexture); }},
        {{"--lines", "--no-lines", "--force-lines", "-S"}, [] { EXPECT_TRUE(FullScreen); }},
    };
    for (const OptionRow& row : rows) {
        ResetShellGlobals();
        SCOPED_TRACE(row.arguments.front() + (row.arguments.size() > 1 ? " " + row.arguments[1] : ""));
        // No value means that start-up goes on. That holds for a line that failed to parse as
        // well; an exit code comes back for help.
        EXPECT_FALSE(Parse(row.arguments).has_value());
        row.check();
    }
}

TEST_F(CommandLineTest, ParseErrorsAreLoggedAndOnlyDebugActs) {
    testing_support::TestLog log;
    Parse({"--windowed", "--bogus"});
    EXPECT_TRUE(FullScreen);
    EXPECT_NE(log.Text().find("Command Line Error: "), std::string::npos) << log.Text();
    EXPECT_TRUE(consoles_.empty());

    // "--debug" takes effect although the line fails. The list holds exactly one entry, so the
    // failed line before it opened no console.
    Parse({"--debug", "--bogus"});
    EXPECT_EQ(consoles_, std::vector<int32_t>{150});
}

TEST_F(CommandLineTest, CommandFilesAreNotRead) {
    // The file holds a valid option, so reading it would have switched FullScreen off. The
    // argument is expected to fail as an unknown one instead.
    testing_support::WriteFileBytes(folder_ / "list", "--windowed\n");
    testing_support::TestLog log;
    Parse({"@" + (folder_ / "list")});
    EXPECT_TRUE(FullScreen);
    EXPECT_NE(log.Text().find("Command Line Error: "), std::string::npos) << log.Text();
}

TEST_F(CommandLineTest, HelpEndsTheProcessWithZeroAndTheExecutableIsLogged) {
    testing_support::TestLog log;
    const auto exitCode = Parse({"--help"});
    // Stops the test here if there is no value, since the next line dereferences it.
    ASSERT_TRUE(exitCode.has_value());
    EXPECT_EQ(*exitCode, 0);
    // Help opens a console of 50 lines, where "--debug" asks for 150.
    EXPECT_EQ(consoles_, std::vector<int32_t>{50});
    EXPECT_NE(log.Text().find("Executable: /"), std::string::npos) << log.Text();
    EXPECT_FALSE(ExecutablePath.empty());
}

} // namespace
