#include "gui/ClassPicture.h"

#include "gui/GLWindow.h"

void ClassPicture::LoadIfNeeded() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!GL::HasCurrentContext())
        return;
    const uint32_t serial = GL::ContextSerial();
    if (loaded_ && contextSerial_ == serial)
        return;
    if (loaded_) {
        // The name belonged to a context that no longer exists: forget it, never delete it.
        texture_ = Texture();
    }
    texture_.LoadFromResource(resource_);
    loaded_ = true;
    contextSerial_ = serial;
}
