// The one OpenGL window and its main context, created and destroyed on the main thread;
// every step logs a progress line, every failure "* <line>|<operation> <message>".
#pragma once

#include <cstdint>
#include <string>

namespace GL {

// Records the processor count, opens the window (full screen when FullScreen is set; any
// stereo mode forces it) and calls InitGL. False after tearing everything down.
bool CreateGLWindow(const std::string& title, int32_t width, int32_t height, int32_t colorBits);
// Describes the chosen pixel format, shows the window and calls MakeGLContext.
bool InitGL(int32_t width, int32_t height);
// Creates and makes current the main context, stores the size, sets the initial GL state
// and starts GLEW.
bool MakeGLContext(int32_t width, int32_t height);
// Destroys the window (and a main context still alive with it), shows the cursor and stops
// video; a later CreateGLWindow starts afresh.
void KillGLWindow();
// Shutdown: makes no context current and deletes the main one.
void DeleteMainContext();
void ClearAndSwap();
// A unit quad over the viewport from a display list made on first use.
void DrawScreenQuad();
// Whether the calling thread has a GL context current.
bool HasCurrentContext();
// Changes whenever a new main context is made (GL objects of an earlier one are gone).
uint32_t ContextSerial();

} // namespace GL
