// A job thread started from the main context gets a context that shares its objects.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "GLTestWindow.h"
#include "foundation/Workers.h"
#include "gui/GLWorker.h"

TEST_F(GLWindowTest, AGLWorkerUploadsATextureTheMainContextReads) {
    OpenWindow(64, 64);
    const std::vector<uint8_t> pixels = {10, 20, 30, 40, 50, 60, 70, 80, 90}; // 3 x 3, odd rows
    std::atomic<bool> hadContext{false};
    GLuint name = 0;
    WorkerHandle worker = StartGLWorker("Upload job", [&] {
        hadContext = GL::HasCurrentContext();
        if (!hadContext)
            return;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8, 3, 3, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        glFinish();
    });
    worker.Join();
    ASSERT_TRUE(hadContext.load()) << LogText();
    ASSERT_NE(name, 0u);
    std::vector<uint8_t> read(9);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, read.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &name);
    EXPECT_EQ(read, pixels);
    EXPECT_TRUE(GL::HasCurrentContext()) << "the main context stays current on the main thread";

    // Started from a thread without a context, the job gets none even while the main one exists.
    std::atomic<bool> nestedHadContext{true};
    std::thread plain([&] { StartGLWorker("Plain job", [&] { nestedHadContext = GL::HasCurrentContext(); }).Join(); });
    plain.join();
    EXPECT_FALSE(nestedHadContext.load());
    EXPECT_TRUE(JoinWorkers(-1));
    EXPECT_EQ(RunningWorkerCount(), 0);
}
