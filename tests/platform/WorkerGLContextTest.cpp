// Worker threads upload through their own shared contexts; the main context sees the bytes.
#include <GL/gl.h>

#include <array>
#include <latch>
#include <thread>

#include "PlatformWindow.h"
#include "platform/WorkerGLContext.h"

namespace {

// The main context must be current before a test body runs, since ReadOnMain reads through it. A
// failed assertion in SetUp keeps the body from running.
class WorkerGLContextTest : public PlatformWindowTest {
  protected:
    void SetUp() override {
        PlatformWindowTest::SetUp();
        ASSERT_TRUE(CreateMainGLContext()) << LastVideoError();
        ASSERT_TRUE(MakeMainGLContextCurrent()) << LastVideoError();
    }
};

struct Upload {
    bool made = false;
    bool currentInside = false;
    GLint packAlignment = 0;
    GLint unpackAlignment = 0;
    GLuint name = 0;
};

// Runs on the worker's thread. The context lives only for this call, yet the texture name stays
// usable afterwards, because the texture is shared with the main context. Without a context it
// returns before the first GL call, with name 0.
Upload UploadOnWorker(const std::array<unsigned char, 16>& pixels, std::latch* together = nullptr) {
    Upload result;
    WorkerGLContext context;
    result.made = context.IsCurrent();
    result.currentInside = HasCurrentGLContext();
    // Arriving before the check of made lets a worker without a context still release the other
    // one, which would otherwise wait for ever.
    if (together)
        together->arrive_and_wait();
    if (!result.made)
        return result;
    glGetIntegerv(GL_PACK_ALIGNMENT, &result.packAlignment);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &result.unpackAlignment);
    glGenTextures(1, &result.name);
    glBindTexture(GL_TEXTURE_2D, result.name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return result;
}

std::array<unsigned char, 16> ReadOnMain(GLuint name) {
    // 2 x 2 texels of 4 bytes fill the 16 exactly. glGetTexImage does not know the array's size,
    // so a larger texture would overrun it.
    std::array<unsigned char, 16> bytes{};
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return bytes;
}

TEST_F(WorkerGLContextTest, WorkerUploadIsSeenByTheMainContext) {
    const std::array<unsigned char, 16> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Upload upload;
    std::thread worker([&] { upload = UploadOnWorker(pixels); });
    worker.join();
    ASSERT_TRUE(upload.made);
    EXPECT_TRUE(upload.currentInside);
    // Row-by-row uploads of odd widths rely on byte alignment in every context.
    EXPECT_EQ(upload.packAlignment, 1);
    EXPECT_EQ(upload.unpackAlignment, 1);
    EXPECT_EQ(ReadOnMain(upload.name), pixels);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(WorkerGLContextTest, TwoWorkersAtOnce) {
    std::array<unsigned char, 16> first{}, second{};
    first.fill(40);
    second.fill(200);
    // A count of two holds each worker until both have tried to make a context, so the two
    // contexts exist at the same time.
    std::latch together(2);
    Upload a, b;
    std::thread one([&] { a = UploadOnWorker(first, &together); });
    std::thread two([&] { b = UploadOnWorker(second, &together); });
    one.join();
    two.join();
    ASSERT_TRUE(a.made && b.made);
    EXPECT_EQ(ReadOnMain(a.name), first);
    EXPECT_EQ(ReadOnMain(b.name), second);
}

TEST_F(WorkerGLContextTest, BareThreadHasNoContext) {
    // Starts true, so a false afterwards must have come from the thread: a context is current per
    // thread.
    bool current = true;
    std::thread bare([&] { current = HasCurrentGLContext(); });
    bare.join();
    EXPECT_FALSE(current);
    EXPECT_TRUE(HasCurrentGLContext());
}

TEST(WorkerGLContextWithoutWindowTest, FailsAndSaysWhy) {
    WorkerGLContext context;
    EXPECT_FALSE(context.IsCurrent());
    EXPECT_FALSE(context.Error().empty());
    EXPECT_FALSE(HasCurrentGLContext());
}

} // namespace
