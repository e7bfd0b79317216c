#include "render/GLNameRelease.h"

#include <GL/glew.h>

#include "foundation/TaskQueue.h"
#include "gui/GLWindow.h"

namespace {

void DeleteTextureOfContext(uint32_t name, uint32_t serial) {
    if (serial == GL::ContextSerial())
        glDeleteTextures(1, &name);
}

void DeleteListOfContext(uint32_t name, uint32_t serial) {
    if (serial == GL::ContextSerial())
        glDeleteLists(name, 1);
}

} // namespace

void ReleaseTextureName(uint32_t name, uint32_t contextSerial) {
    if (name == 0 || contextSerial != GL::ContextSerial())
        return;
    if (GL::HasCurrentContext()) {
        DeleteTextureOfContext(name, contextSerial);
        return;
    }
    // Volumes die on loader threads that have no context.
    GLTaskQueue().Post([name, contextSerial] { DeleteTextureOfContext(name, contextSerial); });
}

void ReleaseListName(uint32_t name, uint32_t contextSerial) {
    if (name == 0 || contextSerial != GL::ContextSerial())
        return;
    if (GL::HasCurrentContext()) {
        DeleteListOfContext(name, contextSerial);
        return;
    }
    GLTaskQueue().Post([name, contextSerial] { DeleteListOfContext(name, contextSerial); });
}
