// The interface of every 3-D scene object: drawn flat in the 2-D views and as a mesh in the
// 3-D view.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include <array>
#include <cstdint>
#include <vector>

class RenderObject {
  public:
    virtual ~RenderObject() = default;
    virtual void Draw2D() = 0;
    virtual void Draw3D() = 0;

    // The flat outline the 2-D views draw.
    std::vector<glm::dvec2> outline;
    std::array<uint8_t, 4> color{255, 0, 255, 255};
    glm::dmat4 transform{1.0};
};
