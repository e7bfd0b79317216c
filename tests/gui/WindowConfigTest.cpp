// config.cfg and the start-up size check, in a private program folder with an injected work
// area, session kind and answers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

#include "TestLog.h"
#include "TestSupport.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "gui/DisplayState.h"
#include "gui/WindowConfig.h"
#include "platform/SystemMessageBox.h"

namespace {

using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

// One start-up situation and its expected outcome. The defaults mean full screen, no files, a
// local session and the answer No, so a row names only what differs. Designated initializers must
// follow the declaration order, so moving a field here breaks the rows that use it.
struct Case {
    const char* name = "";
    std::optional<std::string> config{};         // program folder's config.cfg
    std::optional<std::string> fallbackConfig{}; // Oculent/config.cfg
    bool fullScreen = true;
    int32_t stereo = 0;
    bool remote = false;
    bool debugger = false;
    MessageBoxAnswer answer = MessageBoxAnswer::No;
    int32_t requestedWidth = 0, requestedHeight = 0;
    // Expected:
    int32_t width = 0, height = 0, scale = 0;
    bool asked = false;
    std::optional<std::string> writtenConfig{}; // program folder's config.cfg afterwards (nullopt: absent)
};

class WindowConfigTest : public ::testing::Test {
  protected:
    // These settings outlive a test. The hooks and the message box provider also hold references
    // to the case and to locals of Run, which are gone once Run returns, so they must be removed
    // before other code can call them.
    void TearDown() override {
        SetWindowSizeHooks({});
        SetMessageBoxProvider(nullptr);
        SetRequestedWindowSize(0, 0);
        FullScreen = true;
        StereoMode = 0;
        GuiScale = 100;
    }

    // Plays one case in a fresh temporary folder: files first, then global state, hooks and the
    // scripted answer, and only then CheckWindowSize, which depends on all of them. Each call sets
    // everything again, so rows of a table do not affect each other.
    void Run(const Case& c) {
        testing_support::TempFolder folder;
        testing_support::ScopedWorkingDirectory inside(folder.Path());
        // The result is dropped; the call is made for its effect, and only after the working
        // directory has moved into the temporary folder.
        GetWorkingDirectory();
        testing_support::TestLog log;
        if (c.config)
            WriteFileBytes(folder / "config.cfg", *c.config);
        if (c.fallbackConfig)
            WriteFileBytes(folder / "Oculent/config.cfg", *c.fallbackConfig);
        FullScreen = c.fullScreen;
        StereoMode = c.stereo;
        // The starting scale is also what rows without a usable scale expect: both "1024 768" and
        // "640 480 0" end at 100. Without this line a 120 from one row could leak into the next.
        GuiScale = 100;
        SetRequestedWindowSize(c.requestedWidth, c.requestedHeight);
        // The hooks are, in order, the work area, whether the session is remote and whether a
        // debugger is attached. The work area comes from members, so a test can change it before
        // calling Run.
        SetWindowSizeHooks({[&](WorkArea& area) {
                                area = WorkArea{0, 0, workWidth_, workHeight_};
                                return true;
                            },
                            [&] { return c.remote; }, [&] { return c.debugger; }});
        // Counts the questions instead of noting just that one came, so asking twice fails as
        // well.
        int asked = 0;
        SetMessageBoxProvider([&](const std::string& caption, const std::string&, MessageBoxButtons buttons) {
            EXPECT_EQ(caption, "Window Size Mismatch");
            EXPECT_EQ(buttons, MessageBoxButtons::YesNo);
            ++asked;
            return c.answer;
        });
        EXPECT_TRUE(CheckWindowSize()) << c.name;
        EXPECT_EQ(ConfiguredWidth.load(), c.width) << c.name;
        EXPECT_EQ(ConfiguredHeight.load(), c.height) << c.name;
        EXPECT_EQ(GuiScale, c.scale) << c.name;
        EXPECT_EQ(asked, c.asked ? 1 : 0) << c.name;
        // The comparison is byte for byte, so it also proves that a file was left alone: "1024
        // 768" keeps its space and a CRLF file its line ends. Without an expected text the file
        // must not exist at all.
        if (c.writtenConfig)
            EXPECT_EQ(ReadFileBytes(folder / "config.cfg"), *c.writtenConfig) << c.name;
        else
            EXPECT_FALSE(testing_support::PathExists(folder / "config.cfg")) << c.name;
        EXPECT_FALSE(testing_support::PathExists(folder / "config.cfg.tmp")) << c.name;
        // The log object ends with Run, so its text is kept for tests that check messages
        // afterwards.
        log_ = log.Text();
    }

    int32_t workWidth_ = 1920;
    int32_t workHeight_ = 1080;
    std::string log_;
};

TEST_F(WindowConfigTest, SizeTable) {
    // All rows use the 1920 by 1080 work area. In "garbage height" the width 640 is kept, the
    // height becomes the work area's 1080, and the scale stays 100 although 150 follows the bad
    // value. A remote session likewise ignores the scale of 150 in its file. Only a mismatch in
    // full screen, without stereo, debugger, remote session or requested size, leads to a
    // question.
    const Case cases[] = {
        {.name = "two values", .config = "1024 768", .fullScreen = false, .width = 1024, .height = 768, .scale = 100,
         .asked = false, .writtenConfig = "1024 768"},
        {.name = "fallback copied", .config = "", .fallbackConfig = "800\n600\n120\n", .fullScreen = false,
         .width = 800, .height = 600, .scale = 120, .asked = false, .writtenConfig = "800\n600\n120\n"},
        {.name = "equal to the work area", .config = "1920\n1080\n100\n", .width = 1920, .height = 1080, .scale = 100,
         .asked = false, .writtenConfig = "1920\n1080\n100\n"},
        {.name = "mismatch asks, Yes saves", .config = "1920\n1200\n150\n", .answer = MessageBoxAnswer::Yes,
         .width = 1920, .height = 1080, .scale = 150, .asked = true, .writtenConfig = "1920\n1080\n150\n"},
        {.name = "mismatch, No keeps", .config = "1920\n1200\n150\n", .width = 1920, .height = 1200, .scale = 150,
         .asked = true, .writtenConfig = "1920\n1200\n150\n"},
        {.name = "windowed never asks", .config = "1920\n1200\n", .fullScreen = false, .width = 1920, .height = 1200,
         .scale = 100, .asked = false, .writtenConfig = "1920\n1200\n"},
        {.name = "stereo never asks", .config = "1920\n1200\n", .stereo = 1, .width = 1920, .height = 1200,
         .scale = 100, .asked = false, .writtenConfig = "1920\n1200\n"},
        {.name = "debugger never asks", .config = "1920\n1200\n", .debugger = true, .width = 1920, .height = 1200,
         .scale = 100, .asked = false, .writtenConfig = "1920\n1200\n"},
        {.name = "CRLF reads as LF", .config = "1920\r\n1200\r\n150\r\n", .fullScreen = false, .width = 1920,
         .height = 1200, .scale = 150, .asked = false, .writtenConfig = "1920\r\n1200\r\n150\r\n"},
        {.name = "scale below 1", .config = "640 480 0", .fullScreen = false, .width = 640, .height = 480,
         .scale = 100, .asked = false, .writtenConfig = "640 480 0"},
        {.name = "garbage height", .config = "640 abc 150", .fullScreen = false, .width = 640, .height = 1080,
         .scale = 100, .asked = false, .writtenConfig = "640 abc 150"},
        {.name = "requested size wins", .config = "1920\n1200\n", .requestedWidth = 1020, .requestedHeight = 700,
         .width = 1020, .height = 700, .scale = 100, .asked = false, .writtenConfig = "1920\n1200\n"},
        {.name = "remote takes the work area", .config = "800 600 150", .remote = true, .width = 1920,
         .height = 1080, .scale = 100, .asked = false, .writtenConfig = "800 600 150"},
    };
    for (const auto& c : cases)
        Run(c);
}

TEST_F(WindowConfigTest, OddWorkAreaWidthIsRoundedDownToFour) {
    // 1366 is 4 * 341 + 2, so the width becomes 1364, while the height stays 728. With no config
    // file, the answer Yes creates one holding the rounded size.
    workWidth_ = 1366;
    workHeight_ = 728;
    Run({.name = "1366", .answer = MessageBoxAnswer::Yes, .width = 1364, .height = 728, .scale = 100, .asked = true,
         .writtenConfig = "1364\n728\n100\n"});
}

TEST_F(WindowConfigTest, NoFileAndNoAnswerTakesTheWorkArea) {
    workWidth_ = 1280;
    workHeight_ = 1024;
    // Answering No still uses the work area for this run but writes no file.
    Run({.name = "no file, No", .width = 1280, .height = 1024, .scale = 100, .asked = true, .writtenConfig = {}});
    const size_t fallback = log_.find("Window size not configured; using the work area");
    const size_t start = log_.find("Program Start (Width=1280, Height=1024, Scale=100)");
    // npos is the largest size_t, so a missing start message would pass the order check below;
    // both messages must be found first.
    ASSERT_NE(fallback, std::string::npos);
    ASSERT_NE(start, std::string::npos);
    EXPECT_LT(fallback, start);
}

TEST_F(WindowConfigTest, SaveConfigWritesOneValuePerLine) {
    testing_support::TempFolder folder;
    testing_support::ScopedWorkingDirectory inside(folder.Path());
    GetWorkingDirectory();
    // The old text is longer than the 14 new bytes, so a save that failed to drop the old contents
    // would leave a tail behind.
    WriteFileBytes(folder / "config.cfg", "old contents that are longer than the new ones\n");
    SaveConfig(1280, 1024, 150);
    EXPECT_EQ(ReadFileBytes(folder / "config.cfg"), "1280\n1024\n150\n");
}

TEST(FileTimeTest, MissingFileAndStamps) {
    testing_support::TempFolder folder;
    EXPECT_EQ(GetFileModifiedTime(folder / "nothing.txt"), folder / "nothing.txt does not exist.");
    std::tm time{};
    // tm_year counts from 1900 and tm_mon from 0, so month 2 is March and prints as "03".
    // One-digit parts are padded with a zero.
    time.tm_year = 2024 - 1900;
    time.tm_mon = 2;
    time.tm_mday = 5;
    time.tm_hour = 9;
    time.tm_min = 15;
    time.tm_sec = 2;
    EXPECT_EQ(FormatFileTimeStamp(time), "20240305 091502");
    WriteFileBytes(folder / "file.txt", "x");
    const std::string stamp = GetFileModifiedTime(folder / "file.txt");
    // Eight date digits, a space and six time digits make 15 characters, with the space at index
    // 8. The time itself depends on the clock, so just the shape is checked.
    EXPECT_EQ(stamp.size(), 15u) << stamp;
    EXPECT_EQ(stamp[8], ' ');
}

TEST(SaveFolderTest, CreatesTheUserFolder) {
    testing_support::TempFolder folder;
    testing_support::ScopedWorkingDirectory inside(folder.Path());
    GetWorkingDirectory();
    CreateUserSaveDirectory();
    // The second call meets an existing folder and must leave it in place.
    CreateUserSaveDirectory();
    struct stat status {};
    EXPECT_EQ(stat((folder / "Oculent/Tess/SaveFiles").c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(UserFolderName, "SaveFiles");
}

} // namespace
