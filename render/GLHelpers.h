// Program-wide drawing helpers: the pops that restore the GL matrix, attribute and
// client-attribute stacks, RAII guards that pair every push with its pop even when a drawing
// scope throws, and the full-screen quad of a texture rendered upside down.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "gui/AttribStack.h"

namespace GL {

// Pops the model-view matrix stack (leaving the model-view matrix mode selected).
void PopMatrix();
void PopClientAttrib();

// Pushes the matrix stack of the current matrix mode; pops that same stack when it ends.
class ScopedMatrix {
  public:
    ScopedMatrix();
    ~ScopedMatrix();
    ScopedMatrix(const ScopedMatrix&) = delete;
    ScopedMatrix& operator=(const ScopedMatrix&) = delete;

  private:
    int32_t mode_ = 0;
};

class ScopedAttrib {
  public:
    explicit ScopedAttrib(uint32_t mask);
    ~ScopedAttrib();
    ScopedAttrib(const ScopedAttrib&) = delete;
    ScopedAttrib& operator=(const ScopedAttrib&) = delete;
};

class ScopedClientAttrib {
  public:
    explicit ScopedClientAttrib(uint32_t mask);
    ~ScopedClientAttrib();
    ScopedClientAttrib(const ScopedClientAttrib&) = delete;
    ScopedClientAttrib& operator=(const ScopedClientAttrib&) = delete;
};

// The caller's scissor, narrowed to a window (x, y, width, height) for some draws and given
// back by Restore or at the end; a caller's box stays in force (the two intersect).
class ScissorState {
  public:
    ScissorState();
    ~ScissorState();
    ScissorState(const ScissorState&) = delete;
    ScissorState& operator=(const ScissorState&) = delete;

    // No window gives the caller's scissor back.
    void Narrow(const std::optional<std::array<int32_t, 4>>& window) const;
    void Restore() const;

  private:
    bool enabled_;
    std::array<int32_t, 4> box_{};
    mutable bool narrowed_ = false;
};

} // namespace GL

// One quad over (0, 0)-(width, height) whose texture coordinates turn a texture rendered
// upside down in window coordinates the right way up.
void DrawFullScreenQuad(int32_t width, int32_t height);
