// Off-screen targets: a frame buffer with as many RGBA16F colour textures as depth-stencil
// textures, used by the ray caster's depth images and the atlas' depth peeling; the named list
// they are made through, and the program-wide frame-buffer seams. Main thread, main context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FrameBufferObject {
  public:
    FrameBufferObject() = default;
    // Deletes the names at once on the main thread with a context current, else posts the
    // deletion to GLTaskQueue; names of an earlier main context are only forgotten.
    ~FrameBufferObject();
    FrameBufferObject(const FrameBufferObject&) = delete;
    FrameBufferObject& operator=(const FrameBufferObject&) = delete;

    // count colour and count depth textures of width x height; ok when the context has frame
    // buffers, the count and size are within its limits and every check passed. Incomplete
    // states are logged and end in one "Framebuffer creation error." box.
    bool Create(int32_t count, int32_t width, int32_t height);
    // Depth texture index becomes the depth-stencil attachment and colour attachment index
    // the draw buffer; a non-zero mask clears with that clear depth. Needs the frame buffer bound.
    void BindTarget(int32_t index, uint32_t clearMask, float clearDepth);

    uint32_t frameBuffer = 0;
    std::vector<uint32_t> colorTextures;
    std::vector<uint32_t> depthTextures;
    int32_t width = 0;
    int32_t height = 0;
    bool ok = false;

  private:
    uint32_t contextSerial_ = 0;
};

// Reads the status of the bound frame buffer; when it is incomplete, logs its line and the
// status in decimal, shows the "Framebuffer creation error." box and returns false.
bool CheckFramebufferStatus();
// The logged text for a status ("CheckFramebufferStatus() ERROR:\n\t...\n").
std::string FramebufferStatusText(uint32_t status);

// Named frame buffers ("FBO_3D", ...), made through CreateFrameBuffer.
class FrameBufferObjectManager {
  public:
    struct Entry {
        std::string name;
        std::shared_ptr<FrameBufferObject> frameBuffer;
    };
    // Makes the frame buffer, creates it (count, width, height) and appends the entry.
    std::shared_ptr<Entry> CreateFrameBuffer(const std::string& name, int32_t count, int32_t width, int32_t height);
    std::shared_ptr<Entry> Find(const std::string& name) const;

    std::vector<std::shared_ptr<Entry>> entries;
};

// The program-wide list of named frame buffers (a new, empty manager at start).
extern std::shared_ptr<FrameBufferObjectManager> FrameBufferObjectManagerInstance;
// The atlas' 3-D frame buffer ("FBO_3D"); empty until the atlas view makes it. The ray caster
// reads its colour textures 0-3 and depth texture 2.
extern std::shared_ptr<FrameBufferObject> DepthFrameBuffer;
// The 3-D view's resolution divisor: 1, or 2 while a mouse button is held.
extern int32_t InteractionScale;
// InteractionScale as depth passes use it: 2 stays 2, anything else counts as 1.
int32_t EffectiveInteractionScale();
