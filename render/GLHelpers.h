// Program-wide drawing helpers: the pops that restore the GL matrix, attribute and
// client-attribute stacks, RAII guards that pair every push with its pop even when a drawing
// scope throws, and the full-screen quad of a texture rendered upside down.
#pragma once

#include <cstdint>

namespace GL {

// Pops the model-view matrix stack (leaving the model-view matrix mode selected).
void PopMatrix();
void PopAttrib();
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

} // namespace GL

// One quad over (0, 0)-(width, height) whose texture coordinates turn a texture rendered
// upside down in window coordinates the right way up.
void DrawFullScreenQuad(int32_t width, int32_t height);
