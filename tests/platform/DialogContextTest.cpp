// The asynchronous dialogs' workers under a real main context: the file dialogs' callbacks run
// with a shared context of their own, the folder dialog's without.
#include <GL/gl.h>

#include <array>
#include <chrono>
#include <future>
#include <thread>

#include "PlatformWindow.h"
#include "foundation/DialogWorkers.h"
#include "foundation/FileDialog.h"
#include "foundation/FolderDialog.h"
#include "platform/ProgramFileChooser.h"

namespace {

// Answers with a fixed path and shows no window, so the dialog's callback runs without a user.
class AnswersAtOnce : public FileChooser {
  public:
    std::optional<std::string> Choose(const FileChooserRequest&, ChooserStop&) override { return "/data/chosen.xml"; }
};

// Filled on the worker and read by the test only after CalledBack. A promise can be fulfilled
// once, so each dialog needs a fresh one.
struct CallbackRun {
    std::promise<void> done;
    std::thread::id thread;
    bool context = false;
    GLuint texture = 0;
};

// Four RGBA texels for a 2 x 2 texture, all different so that a swapped or missing texel shows.
const std::array<unsigned char, 16> pixels = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 1, 2, 3, 4};

void MakeTexture(CallbackRun& run) {
    run.thread = std::this_thread::get_id();
    run.context = HasCurrentGLContext();
    // GL may be called only with a current context; without one the texture stays 0.
    if (run.context) {
        glGenTextures(1, &run.texture);
        glBindTexture(GL_TEXTURE_2D, run.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Comes last, so the other fields are complete when the waiting test wakes.
    run.done.set_value();
}

// Waits for the callback (bounded only against a hang), then joins the worker.
bool CalledBack(CallbackRun& run) {
    bool called = run.done.get_future().wait_for(std::chrono::minutes(5)) == std::future_status::ready;
    // The stop stands first in the condition so that it runs even after a timeout; the worker
    // holds references to the test's locals.
    return StopDialogWorkers(-1) && called;
}

class DialogContextTest : public PlatformWindowTest {
  protected:
    void SetUp() override {
        PlatformWindowTest::SetUp();
        ASSERT_TRUE(CreateMainGLContext()) << LastVideoError();
        ASSERT_TRUE(MakeMainGLContextCurrent()) << LastVideoError();
        InstallPlatformDialogs();
        // Installed last, so this chooser is the one in force whatever the call above sets up.
        InstallFileChooser(std::make_shared<AnswersAtOnce>());
    }
    void TearDown() override {
        // Workers end before the chooser, the hooks and the window they may use are taken away.
        StopDialogWorkers(-1);
        InstallFileChooser(nullptr);
        InstallDialogGLHooks({});
        PlatformWindowTest::TearDown();
    }
};

TEST_F(DialogContextTest, FileDialogCallbacksRunOnTheWorkerWithASharedContext) {
    for (bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        CallbackRun run;
        FileDialog dialog([&](std::string) { MakeTexture(run); });
        if (save)
            FileDialog::ShowSaveAsync(&dialog, nullptr);
        else
            FileDialog::ShowOpenAsync(&dialog, nullptr);
        ASSERT_TRUE(CalledBack(run));
        EXPECT_NE(run.thread, std::this_thread::get_id());
        ASSERT_TRUE(run.context);
        std::array<unsigned char, 16> read{};
        // The texture was made in the worker's context; reading its texels here through the main
        // one proves that the two share objects.
        glBindTexture(GL_TEXTURE_2D, run.texture);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(read, pixels);
        glDeleteTextures(1, &run.texture);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_TRUE(HasCurrentGLContext()); // the caller keeps its own
    }
}

TEST_F(DialogContextTest, FolderDialogCallsBackOnItsWorkerWithoutAContext) {
    CallbackRun run;
    FolderDialog dialog([&](std::string) { MakeTexture(run); });
    // Uses the same callback as the file dialogs, so only the missing context makes it skip the
    // texture.
    FolderDialog::ShowAsync(&dialog);
    ASSERT_TRUE(CalledBack(run));
    EXPECT_NE(run.thread, std::this_thread::get_id());
    EXPECT_FALSE(run.context);
}

} // namespace
