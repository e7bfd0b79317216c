// The GUI's GL texture record and the helpers that fill it: pictures from the resources and
// image files (SOIL), pixel buffers, read-back copies, checked 2-D and 3-D uploads, the shared
// one-texel colour texture and quad drawing. All of it runs on the thread whose GL context is
// current (the main one, or a worker's own shared context).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class Texture {
  public:
    // Makes no GL call, so records can be built anywhere (workers, before the window).
    Texture() = default;

    // Deletes the GL name only while a context is current; otherwise it is forgotten.
    void Release();
    // RCDATA picture of that number: forced RGBA, premultiplied alpha, flipped on upload.
    bool LoadFromResource(uint16_t id);
    // A file whose header claims more than the GL texture limit or than its length holds is
    // refused before decoding, logged, and leaves the record as it was.
    bool LoadFromFile(const std::string& path, bool keepOrientation = false);
    // Channels 1-4; blue first means BGR(A) pixels. A height of 0 counts as 1.
    bool CreateFromPixels(const unsigned char* pixels, int32_t width, int32_t height, int32_t channels,
                          bool blueFirst = false);
    // Three-channel pixels with the bottom row first, stored as CreateFromPixels stores the same
    // picture given top row first (the same texels), without a copy on the CPU: a texture of the
    // same size and format is refilled in place. False, the record as it was, when only
    // CreateFromPixels can make it (a size the GL cannot hold as it is); false without a texture
    // when the GL refused the pixels.
    bool StoreBottomUpRgb(const unsigned char* pixels, int32_t width, int32_t height, bool blueFirst);
    bool CopyFromTexture(uint32_t source);
    // Draws the image part over (x, y)-(x + width, y + height) tinted with the text colour.
    void Draw(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t alpha) const;

    uint32_t name = 0;
    int32_t allocatedWidth = 0;
    int32_t allocatedHeight = 0;
    int32_t width = 0;
    int32_t height = 0;
    // 1 for a 2-D texture, else the depth of a 3-D one.
    int32_t depth = 1;
    // When true, Draw shows the first row at the top.
    bool flipped = false;
    std::string fileName;

  private:
    // Takes the texture SOIL made (0 when it failed), reads its size and sets its filtering.
    bool AdoptSoilTexture(uint32_t made);
};

// The shared one-texel colour texture (MakeColorTexture).
extern Texture ColorTexture;

// GL_MAX_TEXTURE_SIZE with a current context (cached for the main context it came from); 0
// without one.
int32_t GetMaxTextureSize();
// GL_MAX_3D_TEXTURE_SIZE with a current context; 0 without one.
int32_t GetMax3DTextureSize();
// Whether textures may have sides that are not powers of two. Tests force an answer with
// the override (an empty optional asks the GL again).
bool SupportsNonPowerOfTwoTextures();
void SetNonPowerOfTwoOverride(std::optional<bool> supported);
// The least power of two not below n (1 for n <= 1).
int32_t NextPowerOfTwo(int32_t n);
// Bytes per pixel of a GL pixel format.
int32_t ChannelsOfFormat(uint32_t format);

bool UploadTexture2D(Texture& texture, const void* pixels, int32_t width, int32_t height, uint32_t pixelType,
                     uint32_t pixelFormat, int32_t internalFormat, int32_t wrapMode);
bool UploadTexture3D(Texture& texture, const void* pixels, int32_t width, int32_t height, int32_t depth,
                     uint32_t pixelType, uint32_t pixelFormat, int32_t internalFormat);
void MakeColorTexture(const uint8_t color[4]);
// One quad with integer texture coordinates (rectangle textures).
void DrawTexturedQuad(int32_t s0, int32_t s1, int32_t t0, int32_t t1, int32_t x0, int32_t x1, int32_t y0, int32_t y1);
// The same corners with fractional coordinates; mixed-type callers cast.
void DrawTexturedQuad(double s0, double s1, double t0, double t1, double x0, double x1, double y0, double y1);
