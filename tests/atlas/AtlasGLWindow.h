// The hidden window of a GL test suite of the atlas: made once per suite at the given size with
// the program's shader documents compiled, and closed with the shader manager.
#pragma once

#include <GL/glew.h>

#include "TestSupport.h"
#include "gui/DisplayState.h"
#include "gui/GLWindow.h"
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

} // namespace atlas_gl
