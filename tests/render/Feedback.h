// GL feedback capture for the drawing tests: what a drawing sends to the rasteriser, as window
// coordinates with colours and texture coordinates, grouped by primitive.
#pragma once

#include <GL/glew.h>

#include <array>
#include <functional>
#include <vector>

namespace feedback {

struct Vertex {
    std::array<float, 4> position{};
    std::array<float, 4> color{};
    std::array<float, 4> texture{};
};

struct Primitive {
    // GL_POINT_TOKEN, GL_LINE_TOKEN (a reset counts as a line), GL_POLYGON_TOKEN.
    GLenum kind = 0;
    std::vector<Vertex> vertices;
};

// Runs the drawing in GL_FEEDBACK mode with GL_4D_COLOR_TEXTURE and parses what it sent.
inline std::vector<Primitive> Capture(const std::function<void()>& draw, size_t capacity = 1 << 16) {
    std::vector<GLfloat> buffer(capacity);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_4D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint count = glRenderMode(GL_RENDER);
    std::vector<Primitive> primitives;
    const auto readVertex = [&](GLint& at) {
        Vertex vertex;
        for (int i = 0; i < 4; ++i)
            vertex.position[static_cast<size_t>(i)] = buffer[static_cast<size_t>(at++)];
        for (int i = 0; i < 4; ++i)
            vertex.color[static_cast<size_t>(i)] = buffer[static_cast<size_t>(at++)];
        for (int i = 0; i < 4; ++i)
            vertex.texture[static_cast<size_t>(i)] = buffer[static_cast<size_t>(at++)];
        return vertex;
    };
    for (GLint at = 0; at < count;) {
        const auto token = static_cast<GLenum>(buffer[static_cast<size_t>(at++)]);
        Primitive primitive;
        GLint vertices = 0;
        switch (token) {
        case GL_POINT_TOKEN:
            primitive.kind = GL_POINT_TOKEN;
            vertices = 1;
            break;
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN:
            primitive.kind = GL_LINE_TOKEN;
            vertices = 2;
            break;
        case GL_POLYGON_TOKEN:
            primitive.kind = GL_POLYGON_TOKEN;
            vertices = static_cast<GLint>(buffer[static_cast<size_t>(at++)]);
            break;
        default:
            // Pass-through and bitmap tokens carry one or no value; nothing else is drawn here.
            ++at;
            continue;
        }
        for (GLint i = 0; i < vertices; ++i)
            primitive.vertices.push_back(readVertex(at));
        primitives.push_back(std::move(primitive));
    }
    return primitives;
}

} // namespace feedback
