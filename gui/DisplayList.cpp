/*
 * Manages one GL display list from recording to deletion. The name is stored with the serial of
 * the context it was made under, and both recording and release go through ReleaseName, which
 * deletes only while that serial is still current.
 */
#include "gui/DisplayList.h"

#include <GL/glew.h>

#include "foundation/TaskQueue.h"
#include "gui/GLWindow.h"

namespace {

void DeleteListOfContext(uint32_t name, uint32_t serial) {
    // Tested again when the task runs, because the main context may have been replaced since the
    // deletion was posted.
    if (serial != GL::ContextSerial())
        return;
    glDeleteLists(name, 1);
}

} // namespace

glDisplayListSimple::~glDisplayListSimple() {
    ReleaseName();
}

void glDisplayListSimple::Reset() {
    ReleaseName();
}

bool glDisplayListSimple::NeedsRebuild() {
    ForgetStaleName();
    return name_ == 0;
}

void glDisplayListSimple::ForgetStaleName() {
    if (name_ != 0 && contextSerial_ != GL::ContextSerial())
        name_ = 0;
}

bool glDisplayListSimple::BeginRecording() {
    // The new name is made before the old one goes, so the two never coincide.
    const GLuint name = glGenLists(1);
    ReleaseName();
    // The old list is already gone here, so name_ stays 0 and NeedsRebuild keeps answering true.
    if (name == 0)
        return false;
    name_ = name;
    contextSerial_ = GL::ContextSerial();
    ++recordings_;
    glNewList(name, GL_COMPILE);
    return true;
}

void glDisplayListSimple::EndRecording() {
    glEndList();
}

void glDisplayListSimple::Call() const {
    if (name_ != 0)
        glCallList(name_);
}

void glDisplayListSimple::ReleaseName() {
    const uint32_t name = name_;
    const uint32_t serial = contextSerial_;
    name_ = 0;
    if (name == 0 || serial != GL::ContextSerial())
        return;
    if (GL::HasCurrentContext()) {
        glDeleteLists(name, 1);
        return;
    }
    // Loaders drop shape objects and volumes on threads without a context.
    GLTaskQueue().Post([name, serial] { DeleteListOfContext(name, serial); });
}
