/*
 * Two entry points share one routine that takes the deleting function as a parameter, so textures
 * and lists follow the same rules.
 */
#include "render/GLNameRelease.h"

#include <GL/glew.h>

#include "foundation/TaskQueue.h"
#include "gui/GLWindow.h"

namespace {

void DeleteTextureOfContext(uint32_t name, uint32_t serial) {
    // Compared again here because a posted deletion may run after the main context has changed.
    if (serial == GL::ContextSerial())
        glDeleteTextures(1, &name);
}

void DeleteListOfContext(uint32_t name, uint32_t serial) {
    if (serial == GL::ContextSerial())
        glDeleteLists(name, 1);
}

void Release(uint32_t name, uint32_t contextSerial, void (*deleteName)(uint32_t, uint32_t)) {
    // Name 0 means nothing was made, so no task is queued for it.
    if (name == 0 || contextSerial != GL::ContextSerial())
        return;
    if (GL::HasCurrentContext()) {
        deleteName(name, contextSerial);
        return;
    }
    // Volumes die on loader threads that have no context.
    GLTaskQueue().Post([name, contextSerial, deleteName] { deleteName(name, contextSerial); });
}

} // namespace

void ReleaseTextureName(uint32_t name, uint32_t contextSerial) {
    Release(name, contextSerial, DeleteTextureOfContext);
}

void ReleaseListName(uint32_t name, uint32_t contextSerial) {
    Release(name, contextSerial, DeleteListOfContext);
}
