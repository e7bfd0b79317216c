// The hidden window of a GL test suite of the atlas: made once per suite at the given size with
// the program's shader documents compiled, and closed with the shader manager.
#pragma once

#include <GL/glew.h>

#include <memory>

#include "TestSupport.h"
#include "atlas/DualPeeling.h"
#include "foundation/ProgramSwitches.h"
#include "gui/DisplayState.h"
#include "gui/GLWindow.h"
#include "render/FrameBufferObject.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "resources/ProgramResources.h"

namespace atlas_gl {

// Whether the window opened and the shaders built.
struct WindowState {
    bool open = false;
    bool shadersBuilt = false;
};

inline WindowState OpenWindow(const char* title, int size) {
    RegisterProgramResources();
    FullScreen = false;
    StereoMode = 0;
    WindowState state;
    state.open = GL::CreateGLWindow(title, size, size, 32);
    if (!state.open)
        return state;
    testing_support::KeepGLDriverModulesLoaded();
    state.shadersBuilt = LoadShaders();
    return state;
}

inline void CloseWindow() {
    if (GL::HasCurrentContext())
        glUseProgram(0);
    CurrentShader = nullptr;
    ShaderManagerInstance.reset();
    GL::DeleteMainContext();
    GL::KillGLWindow();
    FullScreen = true;
}

// The window of the suite running now: opened by its SetUpTestSuite, checked by each test.
inline WindowState& SuiteWindow() {
    static WindowState state;
    return state;
}

inline bool SuiteWindowReady() {
    return SuiteWindow().open && SuiteWindow().shadersBuilt;
}

// The targets, "FBO_3D" and programs a peeled frame leaves process-wide, dropped while the
// window's context still exists.
inline void ReleaseFrameObjects() {
    ReleasePeelingTargets();
    DepthFrameBuffer.reset();
    FrameBufferObjectManagerInstance = std::make_shared<FrameBufferObjectManager>();
    DepthPeelingShaders() = {};
}

// A size × size view with plain alpha blending and none of the states a frame may leave on; the
// body-area texture stays out of the picture.
inline void ResetFrameState(int size) {
    ViewportSize = {size, size};
    ConfiguredWidth = size;
    ConfiguredHeight = size;
    glViewport(0, 0, size, size);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (GLenum state : {GL_LIGHTING, GL_TEXTURE_2D, GL_CULL_FACE, GL_DEPTH_TEST, GL_ALPHA_TEST})
        glDisable(state);
    NoBodyAreaTexture = true;
}

inline void OpenSuiteWindow(const char* title, int size) {
    SuiteWindow() = OpenWindow(title, size);
}

inline void CloseSuiteWindow() {
    ReleaseFrameObjects();
    CloseWindow();
    SuiteWindow() = WindowState{};
}

} // namespace atlas_gl
