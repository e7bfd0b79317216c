// The fixture of the rendering GL tests: a window whose context compiles the shader documents,
// message boxes counted instead of shown, and float render targets read back exactly.
#pragma once

#include <GL/glew.h>

#include <array>
#include <string>
#include <vector>

#include "GLTestWindow.h"
#include "PixelReference.h"
#include "platform/SystemMessageBox.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"

class RenderGLTest : public GLWindowTest {
  protected:
    void SetUp() override {
        SetMessageBoxProvider([this](const std::string& caption, const std::string& text, MessageBoxButtons) {
            boxes_.push_back({caption, text});
            return MessageBoxAnswer::OK;
        });
    }
    void TearDown() override {
        SetMessageBoxProvider({});
        SetShaderGateOverride(std::nullopt);
        if (GL::HasCurrentContext())
            glUseProgram(0);
        CurrentShader = nullptr;
        ShaderManagerInstance.reset();
        GLWindowTest::TearDown();
    }

    // The window, then every shader document compiled; false when any failed.
    bool OpenWithShaders(int32_t width = 64, int32_t height = 64) {
        OpenWindow(width, height);
        return LoadShaders();
    }

    std::shared_ptr<Shader> Program(const std::string& name) const {
        return ShaderManagerInstance ? ShaderManagerInstance->GetShader(name) : nullptr;
    }

    struct Box {
        std::string caption;
        std::string text;
    };
    std::vector<Box> boxes_;
};

// An off-screen RGBA32F colour texture with a 32-bit float depth texture, bound while it lives.
class FloatTarget {
  public:
    FloatTarget(int32_t width, int32_t height) : width_(width), height_(height) {
        color_ = pixel_reference::NewTexture(GL_TEXTURE_2D, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
        depth_ = pixel_reference::NewTexture(GL_TEXTURE_2D, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, width, height, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &frameBuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth_, 0);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glViewport(0, 0, width, height);
        // The window's start-up state blends; the programs' own output is compared.
        for (GLenum state : {GL_BLEND, GL_ALPHA_TEST, GL_CULL_FACE, GL_LIGHTING, GL_TEXTURE_2D, GL_SCISSOR_TEST})
            glDisable(state);
        glClearColor(0, 0, 0, 0);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    ~FloatTarget() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &frameBuffer_);
        glDeleteTextures(1, &color_);
        glDeleteTextures(1, &depth_);
    }
    FloatTarget(const FloatTarget&) = delete;
    FloatTarget& operator=(const FloatTarget&) = delete;

    // Pixel (x, y) from the bottom left.
    std::array<float, 4> Color(int x, int y) const {
        std::array<float, 4> rgba{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, rgba.data());
        return rgba;
    }
    float Depth(int x, int y) const {
        float depth = 0;
        glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        return depth;
    }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

  private:
    int32_t width_;
    int32_t height_;
    uint32_t frameBuffer_ = 0;
    uint32_t color_ = 0;
    uint32_t depth_ = 0;
};
