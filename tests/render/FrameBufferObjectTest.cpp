/*
 * Runs FrameBufferObject and its manager against a real GL context and checks the results through
 * GL queries, the captured log and the message boxes recorded in boxes_. Create makes one colour
 * and one depth texture per requested target, and BindTarget then selects a pair by index.
 * Destruction may happen on another thread, in which case the GL names live on until the draw pass
 * tasks run. The closing tests cover lookup by name in the manager and the global interaction
 * scale.
 */
#include <thread>

#include "RenderGLTest.h"
#include "foundation/StringHelpers.h"
#include "foundation/TaskQueue.h"
#include "render/FrameBufferObject.h"

namespace {

class FrameBufferObjectTest : public RenderGLTest {
  protected:
    // The base set-up runs first, then the window is opened, because the GL queries in the test
    // bodies need a current context.
    void SetUp() override {
        RenderGLTest::SetUp();
        OpenWindow(32, 32);
    }
    static GLint Integer(GLenum name) {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }
    // Reads a property of mipmap level 0. The texture has to be bound for the query, and the 2D
    // binding of the active unit is set to 0 afterwards, not to its former value.
    static GLint TextureLevel(uint32_t texture, GLenum parameter) {
        GLint value = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, parameter, &value);
        glBindTexture(GL_TEXTURE_2D, 0);
        return value;
    }
};

TEST_F(FrameBufferObjectTest, CreatesFloatColourAndDepthStencilTextures) {
    FrameBufferObject frameBuffer;
    ASSERT_TRUE(frameBuffer.Create(4, 64, 64)) << LogText();
    EXPECT_TRUE(frameBuffer.ok);
    EXPECT_NE(frameBuffer.frameBuffer, 0u);
    ASSERT_EQ(frameBuffer.colorTextures.size(), 4u);
    ASSERT_EQ(frameBuffer.depthTextures.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(TextureLevel(frameBuffer.colorTextures[i], GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA16F);
        EXPECT_EQ(TextureLevel(frameBuffer.colorTextures[i], GL_TEXTURE_WIDTH), 64);
        EXPECT_EQ(TextureLevel(frameBuffer.depthTextures[i], GL_TEXTURE_INTERNAL_FORMAT), GL_DEPTH32F_STENCIL8);
    }
    const std::string log = LogText();
    EXPECT_NE(log.find(FormatString("Max Color Attachments: %d\n", Integer(GL_MAX_COLOR_ATTACHMENTS))),
              std::string::npos);
    EXPECT_NE(log.find(FormatString("Max Renderbuffer Size: %d\n", Integer(GL_MAX_RENDERBUFFER_SIZE))),
              std::string::npos);
    EXPECT_NE(log.find("Creating Render Texture"), std::string::npos);
    EXPECT_NE(log.find("Creating Depth Buffers"), std::string::npos);
    EXPECT_EQ(log.find("DANGER"), std::string::npos);
    EXPECT_TRUE(boxes_.empty());
    // Create must leave the default framebuffer bound, or later drawing would land in the new
    // object.
    EXPECT_EQ(Integer(GL_FRAMEBUFFER_BINDING), 0);
}

TEST_F(FrameBufferObjectTest, BindTargetClearsTheChosenDepthTexture) {
    FrameBufferObject frameBuffer;
    ASSERT_TRUE(frameBuffer.Create(4, 16, 16));
    // The test binds the framebuffer itself before BindTarget, since the draw buffer and
    // attachment queries below refer to the bound one.
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer.frameBuffer);
    frameBuffer.BindTarget(2, GL_DEPTH_BUFFER_BIT, 0.5f);
    EXPECT_EQ(Integer(GL_DRAW_BUFFER), static_cast<GLint>(GL_COLOR_ATTACHMENT2));
    GLint attached = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &attached);
    EXPECT_EQ(static_cast<uint32_t>(attached), frameBuffer.depthTextures[2]);
    float depth = 0;
    // Index 2 must have become both the draw buffer and the depth attachment. Reading back one
    // pixel then shows that the clear to 0.5 reached that depth texture.
    glReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_FLOAT_EQ(depth, 0.5f);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(FrameBufferObjectTest, RefusesCountsAndSizesBeyondTheLimits) {
    const GLint maxAttachments = Integer(GL_MAX_COLOR_ATTACHMENTS);
    const GLint maxSize = Integer(GL_MAX_RENDERBUFFER_SIZE);
    struct Case {
        int32_t count;
        int32_t width;
        const char* lastLine;
        const char* absentLine;
    };
    // Each case exceeds one limit by one and names the last log line to appear and the first that
    // must not. Too many targets stops Create before the renderbuffer size is logged, and too
    // great a width stops it before any texture is announced.
    for (const Case& c : {Case{maxAttachments + 1, 16, "Max Color Attachments: ", "Max Renderbuffer Size: "},
                          Case{1, maxSize + 1, "Max Renderbuffer Size: ", "Creating Render Texture"}}) {
        testing_support::TestLog log;
        GLuint probe = 0;
        // The probe name stays in use until the next one has been generated; if it were deleted
        // earlier, GL could hand out the same name again.
        glGenFramebuffers(1, &probe);
        FrameBufferObject frameBuffer;
        EXPECT_FALSE(frameBuffer.Create(c.count, c.width, 16));
        EXPECT_FALSE(frameBuffer.ok);
        EXPECT_EQ(frameBuffer.frameBuffer, 0u);
        EXPECT_TRUE(frameBuffer.colorTextures.empty());
        EXPECT_NE(log.Text().find(c.lastLine), std::string::npos) << c.count;
        EXPECT_EQ(log.Text().find(c.absentLine), std::string::npos) << c.count;
        // No name was generated in between (the driver hands out names in order).
        GLuint next = 0;
        glGenFramebuffers(1, &next);
        EXPECT_EQ(next, probe + 1);
        glDeleteFramebuffers(1, &next);
        glDeleteFramebuffers(1, &probe);
    }
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(FrameBufferObjectTest, AnEmptyFrameBufferIsReportedIncomplete) {
    GLuint empty = 0;
    glGenFramebuffers(1, &empty);
    glBindFramebuffer(GL_FRAMEBUFFER, empty);
    // The check looks at the currently bound framebuffer. One with no attachments is incomplete,
    // which must produce the log line and exactly one message box.
    EXPECT_FALSE(CheckFramebufferStatus());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &empty);
    // The log turns the line feeds of the text into blanks.
    EXPECT_NE(
        LogText().find(FormatString("CheckFramebufferStatus() ERROR: \tGL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT %u",
                                    static_cast<unsigned>(GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT))),
        std::string::npos)
        << LogText();
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "Framebuffer creation error.");
    EXPECT_EQ(boxes_[0].text, "There was an error generating the proper framebuffer.");
}

TEST_F(FrameBufferObjectTest, StatusTexts) {
    EXPECT_EQ(FramebufferStatusText(GL_FRAMEBUFFER_UNSUPPORTED),
              "CheckFramebufferStatus() ERROR:\n\tGL_FRAMEBUFFER_UNSUPPORTED\n");
    EXPECT_EQ(FramebufferStatusText(GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER),
              "CheckFramebufferStatus() ERROR:\n\tGL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER\n");
    // A value that matches no known status falls back to the unknown text.
    EXPECT_EQ(FramebufferStatusText(12345), "CheckFramebufferStatus() ERROR:\n\tUnknown ERROR\n");
}

TEST_F(FrameBufferObjectTest, OneDestroyedOnAWorkerIsDeletedAtTheNextDrawPass) {
    auto frameBuffer = std::make_unique<FrameBufferObject>();
    ASSERT_TRUE(frameBuffer->Create(2, 8, 8));
    // The names are copied now because the object that holds them is gone once the worker has
    // reset the pointer.
    const uint32_t name = frameBuffer->frameBuffer;
    const auto textures = frameBuffer->colorTextures;
    // The worker has no current GL context and so can't delete GL objects itself. Joining it first
    // ensures that the destructor has finished before the names are checked.
    std::thread worker([&frameBuffer] { frameBuffer.reset(); });
    worker.join();
    EXPECT_TRUE(glIsFramebuffer(name));
    EXPECT_TRUE(glIsTexture(textures[0]));
    // The deferred deletion runs here, on the thread that owns the context, and removes the
    // framebuffer together with its textures.
    RunDrawPassTasks(true);
    EXPECT_FALSE(glIsFramebuffer(name));
    EXPECT_FALSE(glIsTexture(textures[0]));
    EXPECT_FALSE(glIsTexture(textures[1]));
}

TEST_F(FrameBufferObjectTest, TheManagerAppendsNamedEntries) {
    FrameBufferObjectManager manager;
    const auto entry = manager.CreateFrameBuffer("FBO_3D", 4, 64, 64);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "FBO_3D");
    ASSERT_TRUE(entry->frameBuffer);
    EXPECT_TRUE(entry->frameBuffer->ok);
    EXPECT_EQ(entry->frameBuffer->width, 64);
    ASSERT_EQ(manager.entries.size(), 1u);
    // Find returns the very entry that CreateFrameBuffer handed out, and an empty result for a
    // name that was not added.
    EXPECT_EQ(manager.Find("FBO_3D"), entry);
    EXPECT_FALSE(manager.Find("FBO_2D"));
    // The program-wide seams start empty.
    ASSERT_TRUE(FrameBufferObjectManagerInstance);
    EXPECT_FALSE(DepthFrameBuffer);
}

TEST_F(FrameBufferObjectTest, OnlyTwoCountsAsAnInteractionScale) {
    // Any scale in the table other than 2 has the effect of 1, so 0 and 3 both fall back to 1.
    for (const auto& [value, effective] : std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 2}, {0, 1}, {3, 1}}) {
        InteractionScale = value;
        EXPECT_EQ(EffectiveInteractionScale(), effective) << value;
    }
    // The scale is a global, so it is set back to 1 for tests that run later in the same process.
    InteractionScale = 1;
}

} // namespace
