/*
 * Builds off-screen targets, switches between their layers and gives their GL names back. Create
 * allocates the textures and leaves frame buffer 0 bound, so a caller binds frameBuffer itself
 * before BindTarget selects one colour and depth pair. The context serial noted in Create stays
 * with the names until the destructor, which deletes them, directly or through GLTaskQueue, only
 * if that serial still matches. The manager keeps its entries in creation order and finds them by
 * name.
 */
#include "render/FrameBufferObject.h"

#include <GL/glew.h>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "foundation/TaskQueue.h"
#include "gui/AttribStack.h"
#include "gui/ControlLifetime.h"
#include "gui/GLWindow.h"
#include "platform/SystemMessageBox.h"
#include "render/GLExtensions.h"

std::shared_ptr<FrameBufferObjectManager> FrameBufferObjectManagerInstance =
    std::make_shared<FrameBufferObjectManager>();
std::shared_ptr<FrameBufferObject> DepthFrameBuffer;
int32_t InteractionScale = 1;

int32_t EffectiveInteractionScale() {
    return InteractionScale == 2 ? 2 : 1;
}

namespace {

const char* const BoxText = "There was an error generating the proper framebuffer.";
const char* const BoxCaption = "Framebuffer creation error.";

// Logs an incomplete status; false for it, true for a complete frame buffer.
bool LogFramebufferStatus() {
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE)
        return true;
    Log(FramebufferStatusText(status) + FormatString("%u", status));
    return false;
}

// The context offers the frame buffer entry points used here (core since 3.0).
bool HasFrameBuffers() {
    // ContextGLVersion gives major * 100 + minor: 3.0 is 300 and passes, while 2.1 is 201 and
    // needs the extension.
    return ContextGLVersion() >= 300 || ContextHasExtension("GL_ARB_framebuffer_object");
}

// A copy of the names that can outlive the object, so a posted deletion never reaches back into
// it.
struct Names {
    uint32_t frameBuffer = 0;
    std::vector<uint32_t> textures;
};

void DeleteNames(const Names& names) {
    if (names.frameBuffer != 0)
        glDeleteFramebuffers(1, &names.frameBuffer);
    if (!names.textures.empty())
        glDeleteTextures(static_cast<GLsizei>(names.textures.size()), names.textures.data());
}

void SetTextureParameters() {
    // Only level 0 is allocated, so the minifying filter must not use mipmaps; GL's default one
    // would leave the texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

} // namespace

std::string FramebufferStatusText(uint32_t status) {
    // Stays for a status without a case below, such as the 0 that glCheckFramebufferStatus returns
    // on an error.
    const char* name = "Unknown ERROR";
    switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT:
        name = "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT:
        name = "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER:
        name = "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER";
        break;
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER:
        name = "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER";
        break;
    case GL_FRAMEBUFFER_UNSUPPORTED:
        name = "GL_FRAMEBUFFER_UNSUPPORTED";
        break;
    default:
        break;
    }
    return std::string("CheckFramebufferStatus() ERROR:\n\t") + name + "\n";
}

bool CheckFramebufferStatus() {
    if (LogFramebufferStatus())
        return true;
    SystemMessageBox(BoxCaption, BoxText, MessageBoxButtons::OK);
    return false;
}

bool FrameBufferObject::Create(int32_t count, int32_t requestedWidth, int32_t requestedHeight) {
    // Every return below needs its own PopAttrib. The frame buffer binding belongs to no attribute
    // group, so it is reset by hand at the end.
    GL::PushAttrib(GL_ALL_ATTRIB_BITS);
    ok = HasFrameBuffers();
    if (!ok) {
        GL::PopAttrib();
        return false;
    }
    width = requestedWidth;
    height = requestedHeight;
    GLint maxAttachments = 0;
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &maxAttachments);
    Log(FormatString("Max Color Attachments: %d", maxAttachments));
    if (count > maxAttachments || count < 1) {
        ok = false;
        GL::PopAttrib();
        return false;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    Log(FormatString("Max Renderbuffer Size: %d", maxSize));
    if (width > maxSize || height > maxSize || width < 1 || height < 1) {
        ok = false;
        GL::PopAttrib();
        return false;
    }
    // Set before the first name is generated, since the destructor compares it. The returns above
    // leave frameBuffer 0 and the lists empty on a new object, which then has nothing to delete.
    contextSerial_ = GL::ContextSerial();
    colorTextures.assign(static_cast<size_t>(count), 0);
    depthTextures.assign(static_cast<size_t>(count), 0);
    glGenFramebuffers(1, &frameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);

    Log("Creating Render Texture");
    glGenTextures(count, colorTextures.data());
    for (int32_t i = 0; i < count; ++i) {
        glBindTexture(GL_TEXTURE_2D, colorTextures[static_cast<size_t>(i)]);
        SetTextureParameters();
        // With no pixels passed, format and type only have to be a legal combination, and the
        // contents are undefined until cleared or drawn.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, width, height, 0, GL_RGBA, GL_UNSIGNED_SHORT, nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), GL_TEXTURE_2D,
                               colorTextures[static_cast<size_t>(i)], 0);
        // The check stands first in the && so that it still runs and logs after an earlier
        // attachment has failed.
        ok = LogFramebufferStatus() && ok;
    }

    Log("Creating Depth Buffers");
    // Both depth formats carry 8 stencil bits, so either one fits the combined attachment point
    // below.
    const bool floatDepth =
        ContextHasExtension("GL_ARB_depth_buffer_float") && ContextHasExtension("GL_EXT_packed_depth_stencil");
    glGenTextures(count, depthTextures.data());
    for (int32_t i = 0; i < count; ++i) {
        glBindTexture(GL_TEXTURE_2D, depthTextures[static_cast<size_t>(i)]);
        SetTextureParameters();
        if (floatDepth)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH32F_STENCIL8, width, height, 0, GL_DEPTH_STENCIL,
                         GL_FLOAT_32_UNSIGNED_INT_24_8_REV, nullptr);
        else
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, width, height, 0, GL_DEPTH_STENCIL,
                         GL_UNSIGNED_INT_24_8, nullptr);
        // There is only one depth-stencil point, so each pass replaces the previous texture and
        // checks this one together with all the colour textures. The last one stays attached until
        // BindTarget picks another.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D,
                               depthTextures[static_cast<size_t>(i)], 0);
        ok = LogFramebufferStatus() && ok;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // A failed check keeps the names; the destructor frees them as usual, and ok tells the caller.
    if (!ok) {
        Log("DANGER DANGER DANGER!");
        SystemMessageBox(BoxCaption, BoxText, MessageBoxButtons::OK);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GL::PopAttrib();
    return ok;
}

void FrameBufferObject::BindTarget(int32_t index, uint32_t clearMask, float clearDepth) {
    if (index < 0 || static_cast<size_t>(index) >= colorTextures.size())
        return;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D,
                           depthTextures[static_cast<size_t>(index)], 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(index));
    // Clearing after the switch reaches the selected pair only. The clear colour, write masks and
    // scissor are whatever the caller has set.
    if (clearMask != 0) {
        glClearDepth(clearDepth);
        glClear(clearMask);
    }
}

FrameBufferObject::~FrameBufferObject() {
    Names names;
    names.frameBuffer = frameBuffer;
    names.textures = colorTextures;
    names.textures.insert(names.textures.end(), depthTextures.begin(), depthTextures.end());
    if (names.frameBuffer == 0 && names.textures.empty())
        return;
    const uint32_t serial = contextSerial_;
    // Frame buffers are not shared between contexts: only the main context may delete them.
    if (IsMainThread() && GL::HasCurrentContext()) {
        if (serial == GL::ContextSerial())
            DeleteNames(names);
        return;
    }
    // The serial is compared when the task runs, not here, because the main context may be
    // replaced in between.
    GLTaskQueue().Post([names, serial] {
        if (serial == GL::ContextSerial())
            DeleteNames(names);
    });
}

std::shared_ptr<FrameBufferObjectManager::Entry>
FrameBufferObjectManager::CreateFrameBuffer(const std::string& name, int32_t count, int32_t width, int32_t height) {
    auto entry = std::make_shared<Entry>();
    entry->name = name;
    entry->frameBuffer = std::make_shared<FrameBufferObject>();
    // The entry is listed whatever Create returns, so a frame buffer that failed can be found too,
    // with ok false.
    entry->frameBuffer->Create(count, width, height);
    entries.push_back(entry);
    return entry;
}

std::shared_ptr<FrameBufferObjectManager::Entry> FrameBufferObjectManager::Find(const std::string& name) const {
    // Names are not kept unique: of two equal ones the entry made first is returned.
    for (const auto& entry : entries)
        if (entry->name == name)
            return entry;
    return nullptr;
}
