// The set's box coordinates (0..size in x and y) over a square window, as the slice views map
// them, with depth testing off and the window cleared to transparent black.
#pragma once

#include <GL/glew.h>

#include <glm/vec3.hpp>

inline void BeginBoxView(const glm::dvec3& size, int window) {
    glViewport(0, 0, window, window);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, size.x, 0.0, size.y, -1000.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
