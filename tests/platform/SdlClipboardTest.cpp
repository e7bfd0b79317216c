// The SDL clipboard against another X program, xclip, on the same display. The display's
// clipboard is shared by every test on it, so this executable runs alone.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "PlatformWindow.h"
#include "TestLog.h"
#include "foundation/Clipboard.h"
#include "foundation/TaskQueue.h"
#include "platform/Process.h"
#include "platform/SdlClipboard.h"

namespace {

// The bound for another program's answer: only a hang reaches it.
constexpr auto PatienceLimit = testing_support::HangTimeout;

class SdlClipboardTest : public PlatformWindowTest {
  protected:
    void SetUp() override {
        PlatformWindowTest::SetUp();
        InstallSdlClipboard();
    }
    void TearDown() override {
        InstallClipboardBackend(nullptr);
        PlatformWindowTest::TearDown();
    }

    // Everything the program prints, while the window's events are pumped so that this
    // program can answer the other's request for the selection.
    static std::string OutputWhilePumping(const std::vector<std::string>& arguments) {
        ChildProcess child;
        EXPECT_TRUE(child.Start(arguments, true));
        std::string output;
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + PatienceLimit;
        int status = -1;
        while (std::chrono::steady_clock::now() < deadline) {
            Drain();
            while (child.ReadOutputLine(line, 10))
                output += line + "\n";
            if (child.Wait(0, status)) {
                while (child.ReadOutputLine(line, 1000))
                    output += line + "\n";
                break;
            }
        }
        EXPECT_EQ(status, 0);
        return output + child.PendingOutput();
    }

    // Pastes (pumping meanwhile) until the clipboard holds something other than the text; an
    // empty paste (an answer that came too late for SDL's wait) is tried again.
    static std::string PasteOtherThan(const std::string& text, std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::string pasted = PasteTextFromClipboard();
        while ((pasted == text || pasted.empty()) && std::chrono::steady_clock::now() < deadline) {
            Drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            pasted = PasteTextFromClipboard();
        }
        return pasted;
    }
};

TEST_F(SdlClipboardTest, CopiedLatin1TextPastesBackAndReachesOtherProgramsAsUtf8WithLineFeeds) {
    CopyTextToClipboard("Caf\xE9\r\nx");
    EXPECT_EQ(PasteTextFromClipboard(), "Caf\xE9\nx");
    EXPECT_EQ(OutputWhilePumping({"xclip", "-o", "-selection", "clipboard"}), "Caf\xC3\xA9\nx");
}

TEST_F(SdlClipboardTest, TextOfAnotherProgramPastesAsLatin1WithQuestionMarks) {
    CopyTextToClipboard("before");
    testing_support::TempFolder folder;
    const std::string path = folder.Path() + "/in.txt";
    testing_support::WriteFileBytes(path, "a\r\nb\xE2\x82\xAC");
    // Now and then the X server keeps the earlier owner (the two claims carry the same time):
    // a fresh xclip claims the selection again.
    std::string pasted = "before";
    for (int attempt = 0; attempt < 6 && pasted == "before"; ++attempt) {
        ChildProcess xclip;
        // In the foreground, so that it is ended (by its id) with the attempt.
        ASSERT_TRUE(xclip.Start({"xclip", "-i", "-quiet", "-selection", "clipboard", path}, false));
        pasted = PasteOtherThan("before", std::chrono::seconds(10));
    }
    EXPECT_EQ(pasted, "a\nb?");
}

TEST_F(SdlClipboardTest, TooLargeTextPastesAsNothingWithTheLogLine) {
    testing_support::TestLog log;
    CopyTextToClipboard(std::string(2 * 1024 * 1024, 'z'));
    EXPECT_EQ(PasteTextFromClipboard(), "");
    EXPECT_TRUE(log.Text().find("Too much data on the clipboard!!!") != std::string::npos);
}

TEST_F(SdlClipboardTest, WorkersPasteNothingAndTheirCopiesWaitForTheMainQueue) {
    CopyTextToClipboard("main");
    testing_support::TestLog log;
    std::string pasted = "unset";
    std::thread worker([&pasted] {
        pasted = PasteTextFromClipboard();
        CopyTextToClipboard("from worker");
    });
    worker.join();
    EXPECT_EQ(pasted, "");
    EXPECT_TRUE(log.Text().find("main thread only") != std::string::npos);
    EXPECT_EQ(PasteTextFromClipboard(), "main");
    MainTaskQueue().RunAll();
    EXPECT_EQ(PasteTextFromClipboard(), "from worker");
}

} // namespace
