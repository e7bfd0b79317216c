/*
 * Creates, refills and draws OpenGL textures. Pictures from resources, files or plain pixel arrays
 * are handed to SOIL and finish in AdoptSoilTexture, while StoreBottomUpRgb and the two Upload
 * functions give pixels straight to the GL. After an upload the level's size is read back from the
 * GL, and these direct paths take a mismatch as failure. A texture keeps both the picture's size
 * and the allocated size, which differ when a picture is padded to powers of two; Draw uses their
 * ratio to leave the padding out. GL work needs a current context, and the size limits read as 0
 * without one.
 */
#include "gui/Texture.h"

#include <GL/glew.h>
#include <SOIL/SOIL.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Resources.h"
#include "foundation/StringHelpers.h"
#include "gui/AttribStack.h"
#include "gui/GLWindow.h"
#include "gui/GuiTheme.h"
#include "gui/PictureHeader.h"

// One texture for the whole process. MakeColorTexture deletes its name and makes a new one, so a
// copy of the name kept elsewhere goes stale.
Texture ColorTexture;

namespace {

// The main context's serial in the high half, its GL_MAX_TEXTURE_SIZE in the low half: the
// value belongs to the context that told it, not to the process.
std::atomic<uint64_t> maxTextureSize{0};
// -1: ask the GL; 0 or 1: the forced answer.
std::atomic<int32_t> nonPowerOfTwoOverride{-1};

bool IsPowerOfTwo(int32_t n) {
    // A power of two has a single bit set: 64 & 63 is 0, while 96 & 95 is 64. Zero would pass the
    // bit test, hence the check for n > 0.
    return n > 0 && (n & (n - 1)) == 0;
}

// Size of one component, used to work out row lengths when UploadTexture2D pads a picture. A wider
// type missing from the list counts as one byte, and its rows would be copied too short.
int32_t BytesOfType(uint32_t type) {
    switch (type) {
    case GL_UNSIGNED_SHORT:
    case GL_SHORT:
    case GL_HALF_FLOAT:
        return 2;
    case GL_UNSIGNED_INT:
    case GL_INT:
    case GL_FLOAT:
        return 4;
    default:
        return 1;
    }
}

void ReadLevelSize(GLenum target, GLint& width, GLint& height) {
    // A failed GL query leaves its output alone, so zeroing first makes failure read as 0 by 0,
    // which callers can tell from a real size.
    width = height = 0;
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &height);
}

// The name is zeroed even without a context, so the owner never keeps a name it has given up. In
// that case the GL is not called at all.
void DeleteName(uint32_t& name) {
    if (name != 0 && GL::HasCurrentContext()) {
        const GLuint doomed = name;
        glDeleteTextures(1, &doomed);
    }
    name = 0;
}

// A new 2-D texture name, bound, with linear filtering and the given wrap mode.
GLuint GenerateBoundTexture2D(GLint wrapMode) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // The GL's default minifying filter expects mipmaps. Only level 0 is filled here, so without
    // this the texture would be incomplete and would not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapMode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapMode);
    return name;
}

} // namespace

// Also clears the orientation and the file name, so nothing about the old picture carries over to
// the next one loaded into this object.
void Texture::Release() {
    flipped = false;
    DeleteName(name);
    width = height = 0;
    allocatedWidth = allocatedHeight = 0;
    fileName.clear();
}

// Common end of the SOIL paths. Takes over the name SOIL returned, or 0 for failure, and leaves no
// 2-D texture bound after a success.
bool Texture::AdoptSoilTexture(uint32_t made) {
    // SOIL refills our name or makes a new one; on failure the name it was given is ours to free.
    if (made == 0)
        DeleteName(name);
    name = made;
    depth = 1;
    if (name != 0) {
        glBindTexture(GL_TEXTURE_2D, name);
        GLint w = 0, h = 0;
        // The size is asked of the GL because SOIL may have scaled the picture to suit the
        // hardware.
        ReadLevelSize(GL_TEXTURE_2D, w, h);
        width = w;
        height = h;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // SOIL's textures have no padding, so both sizes agree and Draw uses the whole texture.
    allocatedWidth = width;
    allocatedHeight = height;
    return name != 0;
}

bool Texture::LoadFromResource(uint16_t id) {
    const ResourceBytes bytes = FindResource("RCDATA", id);
    if (!bytes || !GL::HasCurrentContext()) {
        // A name SOIL does not refill is ours to free, not to leak.
        DeleteName(name);
        return false;
    }
    // Passing the present name lets SOIL refill it instead of making another. The flags multiply
    // the colours by alpha and put the picture's top row at the upper end of t, where Draw looks
    // for it when flipped is false.
    const GLuint made = SOIL_load_OGL_texture_from_memory(bytes.data, static_cast<int>(bytes.size), SOIL_LOAD_RGBA,
                                                          name, SOIL_FLAG_MULTIPLY_ALPHA | SOIL_FLAG_INVERT_Y);
    return AdoptSoilTexture(made);
}

bool Texture::LoadFromFile(const std::string& path, bool keepOrientation) {
    // Checked before the file is read, since the size limit used below is 0 without a context.
    if (!GL::HasCurrentContext()) {
        DeleteName(name);
        return false;
    }
    // Read once and decoded from memory, so the bytes checked are the bytes decoded.
    const std::vector<unsigned char> bytes = ReadWholeFile(path);
    if (bytes.empty()) {
        DeleteName(name);
        return false;
    }
    // Looks at the header against the size limit before SOIL decodes anything. An empty string
    // means the picture is accepted; otherwise the string is the reason that gets logged.
    const std::string refusal = PictureRefusal(bytes.data(), bytes.size(), GetMaxTextureSize());
    if (!refusal.empty()) {
        Log("Refused picture '" + path + "': " + refusal);
        return false;
    }
    unsigned flags = SOIL_FLAG_MULTIPLY_ALPHA;
    // With keepOrientation the first row stays at t = 0.
    if (!keepOrientation)
        flags |= SOIL_FLAG_INVERT_Y;
    const GLuint made =
        SOIL_load_OGL_texture_from_memory(bytes.data(), static_cast<int>(bytes.size()), SOIL_LOAD_RGBA, name, flags);
    return AdoptSoilTexture(made);
}

// Expects rows packed without gaps, w * h * channels bytes in all, with 1 to 4 channels. A height
// of 0 is taken as 1, so the buffer must then hold one full row. Bad arguments free the present
// texture.
bool Texture::CreateFromPixels(const unsigned char* pixels, int32_t w, int32_t h, int32_t channels, bool blueFirst) {
    if (h == 0)
        h = 1;
    if (!pixels || w <= 0 || h < 0 || channels < 1 || channels > 4 || !GL::HasCurrentContext()) {
        DeleteName(name);
        return false;
    }
    const unsigned char* source = pixels;
    std::vector<unsigned char> swizzled;
    // One or two channels have no red and blue to swap. With four, the alpha in byte 3 stays put:
    // {255, 0, 0, 9} becomes {0, 0, 255, 9}.
    if (blueFirst && channels >= 3) {
        // SOIL has no blue-first input; swap to red first on a copy.
        const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
        swizzled.assign(pixels, pixels + count * static_cast<size_t>(channels));
        for (size_t i = 0; i < count; ++i) {
            unsigned char* pixel = &swizzled[i * static_cast<size_t>(channels)];
            std::swap(pixel[0], pixel[2]);
        }
        source = swizzled.data();
    }
    const GLuint made =
        SOIL_create_OGL_texture(source, w, h, channels, name, SOIL_FLAG_MULTIPLY_ALPHA | SOIL_FLAG_INVERT_Y);
    return AdoptSoilTexture(made);
}

// Stores RGB rows directly, the first row at t = 0, without SOIL. A refusal before the upload
// leaves the texture as it was; a failure found afterwards deletes it.
bool Texture::StoreBottomUpRgb(const unsigned char* pixels, int32_t w, int32_t h, bool blueFirst) {
    if (!pixels || w <= 0 || h <= 0 || !GL::HasCurrentContext())
        return false;
    // SOIL scales such pictures; only it gives the same texels then.
    const int32_t maximum = GetMaxTextureSize();
    if (w > maximum || h > maximum || (!SupportsNonPowerOfTwoTextures() && (!IsPowerOfTwo(w) || !IsPowerOfTwo(h))))
        return false;
    const GLenum format = blueFirst ? GL_BGR : GL_RGB;
    GL::PushAttrib(GL_TEXTURE_BIT);
    // Unpack settings are client state, which PushAttrib does not cover, so they are saved
    // separately. Both stacks must be popped on every path from here.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // Rows of three-byte pixels are often not a multiple of 4: a width of 5 gives 15 bytes, and
    // the GL's default alignment would step 16 and skew the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    bool refill = false;
    // Storage is reused only when size and internal format both match, which saves allocating
    // again for a run of equally sized pictures. A texture with an RGBA format is given new RGB
    // storage under its old name instead.
    if (name != 0 && depth == 1) {
        glBindTexture(GL_TEXTURE_2D, name);
        GLint w0 = 0, h0 = 0, internal = 0;
        ReadLevelSize(GL_TEXTURE_2D, w0, h0);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
        refill = w0 == w && h0 == h && internal == GL_RGB;
    }
    if (refill) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, format, GL_UNSIGNED_BYTE, pixels);
    } else {
        if (name == 0) {
            GLuint made = 0;
            glGenTextures(1, &made);
            name = made;
        }
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, format, GL_UNSIGNED_BYTE, pixels);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // Read while the texture is still bound. glTexImage2D returns nothing, so the stored size is
    // how a refused allocation is noticed.
    GLint stored = 0, storedHeight = 0;
    ReadLevelSize(GL_TEXTURE_2D, stored, storedHeight);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopClientAttrib();
    GL::PopAttrib();
    depth = 1;
    if (stored != w || storedHeight != h) {
        width = height = allocatedWidth = allocatedHeight = 0;
        DeleteName(name);
        return false;
    }
    width = allocatedWidth = w;
    height = allocatedHeight = h;
    return true;
}

// Copies by way of main memory: the source's texels are read back, then go through
// CreateFromPixels like any other RGBA pixels. Equal names need no work and count as success, even
// when both are 0.
bool Texture::CopyFromTexture(uint32_t source) {
    if (source == name)
        return true;
    if (source == 0 || !GL::HasCurrentContext())
        return false;
    glBindTexture(GL_TEXTURE_2D, source);
    GLint w = 0, h = 0;
    ReadLevelSize(GL_TEXTURE_2D, w, h);
    if (w <= 0 || h <= 0) {
        glBindTexture(GL_TEXTURE_2D, 0);
        return false;
    }
    // Four bytes per texel, so 256 by 256 needs 262144 bytes. RGBA rows are a multiple of 4 bytes
    // long and so meet the GL's default pack alignment without gaps.
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return CreateFromPixels(pixels.data(), w, h, 4);
}

// Draws the picture with its corner at x, y and scaled to w by h. The matrix, colour and texture
// binding are saved and restored around it.
void Texture::Draw(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t alpha) const {
    // A record filled with a foreign name has no allocated size to scale by.
    if (name == 0 || allocatedWidth <= 0 || allocatedHeight <= 0)
        return;
    // A volume is drawn with two texture coordinates, which leaves the third at 0, so its first
    // slice is what shows.
    const GLenum target = depth == 1 ? GL_TEXTURE_2D : GL_TEXTURE_3D;
    glPushMatrix();
    GL::PushAttrib(GL_CURRENT_BIT | GL_TEXTURE_BIT);
    glTranslatef(static_cast<float>(x), static_cast<float>(y), 0.0f);
    glColor4ub(GuiTheme.text.red, GuiTheme.text.green, GuiTheme.text.blue, alpha);
    glEnable(target);
    glBindTexture(target, name);
    // Leaves the padding out: a picture 100 wide in a texture 128 wide uses u up to 0.78125.
    // Without padding both ratios are 1.
    const float u = static_cast<float>(width) / static_cast<float>(allocatedWidth);
    const float v = static_cast<float>(height) / static_cast<float>(allocatedHeight);
    // Unflipped pictures have their top row at the high end of t, so the quad's top edge takes v.
    const float top = flipped ? 0.0f : v;
    const float bottom = flipped ? v : 0.0f;
    glBegin(GL_TRIANGLE_FAN);
    glTexCoord2f(0.0f, top);
    glVertex2i(0, 0);
    glTexCoord2f(0.0f, bottom);
    glVertex2i(0, h);
    glTexCoord2f(u, bottom);
    glVertex2i(w, h);
    glTexCoord2f(u, top);
    glVertex2i(w, 0);
    glEnd();
    GL::PopAttrib();
    glPopMatrix();
}

// Returns 0 when the limit is unknown. Callers compare sizes against it, so every picture is then
// refused as too large.
int32_t GetMaxTextureSize() {
    // Asked before a context exists (or after it went) the GL has no answer.
    if (!GL::HasCurrentContext())
        return 0;
    const uint64_t serial = GL::ContextSerial();
    // Serial and size share one atomic word, so a reader cannot pair one context's serial with
    // another's limit, and relaxed order is enough. Serial 2 with a limit of 16384 is stored as
    // 0x0000000200004000. A new context has another serial, so the GL is asked again.
    const uint64_t cached = maxTextureSize.load(std::memory_order_relaxed);
    if (cached >> 32 == serial && (cached & 0xFFFFFFFFu) != 0)
        return static_cast<int32_t>(cached & 0xFFFFFFFFu);
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    // A failed answer is not cached, so the next call asks again.
    if (size <= 0)
        return 0;
    maxTextureSize.store(serial << 32 | static_cast<uint32_t>(size), std::memory_order_relaxed);
    return size;
}

int32_t GetMax3DTextureSize() {
    if (!GL::HasCurrentContext())
        return 0;
    GLint size = 0;
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &size);
    return size > 0 ? size : 0;
}

// A forced answer wins over the GL's. Without one, GLEW must already be initialised for its flags
// to mean anything.
bool SupportsNonPowerOfTwoTextures() {
    const int32_t forced = nonPowerOfTwoOverride.load(std::memory_order_relaxed);
    if (forced >= 0)
        return forced == 1;
    return GLEW_VERSION_2_0 || GLEW_ARB_texture_non_power_of_two;
}

// An empty optional stores -1, which returns the decision to the GL.
void SetNonPowerOfTwoOverride(std::optional<bool> supported) {
    nonPowerOfTwoOverride.store(supported ? (*supported ? 1 : 0) : -1, std::memory_order_relaxed);
}

// 100 gives 128, 128 stays 128, and anything below 2 gives 1. Doubling stops at 2^30 because the
// next shift would overflow int32_t; a larger n therefore gets a result smaller than itself.
int32_t NextPowerOfTwo(int32_t n) {
    int32_t power = 1;
    while (power < n && power < (1 << 30))
        power <<= 1;
    return power;
}

// Formats not listed count as four channels, which suits RGBA and BGRA. Together with BytesOfType
// this gives the size of a pixel when padding.
int32_t ChannelsOfFormat(uint32_t format) {
    switch (format) {
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA:
    case GL_LUMINANCE:
        return 1;
    case GL_LUMINANCE_ALPHA:
        return 2;
    case GL_RGB:
    case GL_BGR:
        return 3;
    default:
        return 4;
    }
}

// Refills the texture when the size is unchanged, otherwise deletes it and makes a new one.
// Arguments refused at the start leave the texture untouched; a failed upload leaves it with name
// 0 and size 0.
bool UploadTexture2D(Texture& texture, const void* pixels, int32_t width, int32_t height, uint32_t pixelType,
                     uint32_t pixelFormat, int32_t internalFormat, int32_t wrapMode) {
    if (width == 0 || height == 0)
        return false;
    if (!pixels) {
        Log("Missing Texture Argument");
        return false;
    }
    const int32_t maximum = GetMaxTextureSize();
    if (width > maximum || height > maximum || width < 0 || height < 0) {
        Log(FormatString("Maximum Texture Dimension Exceeded (%d): %d, %d", maximum, width, height));
        return false;
    }
    texture.depth = 1;
    GLint w = 0, h = 0;
    if (texture.name != 0) {
        GL::PushAttrib(GL_TEXTURE_BIT);
        glBindTexture(GL_TEXTURE_2D, texture.name);
        ReadLevelSize(GL_TEXTURE_2D, w, h);
        // Only the size is compared, so a refill keeps the internal format and wrap mode the
        // texture was made with; internalFormat and wrapMode matter only for a new one.
        if (w == width && h == height) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, pixelFormat, pixelType, pixels);
            glBindTexture(GL_TEXTURE_2D, 0);
            GL::PopAttrib();
            return true;
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        GL::PopAttrib();
        DeleteName(texture.name);
    }
    // Pushed before the new name is bound, so the pop restores the caller's binding.
    GL::PushAttrib(GL_TEXTURE_BIT);
    texture.name = GenerateBoundTexture2D(wrapMode);
    // Without support for other sizes the picture goes into the low corner of a larger texture:
    // 100 by 60 is stored in 128 by 64, the rest zero-filled.
    if (!SupportsNonPowerOfTwoTextures() && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))) {
        const int32_t paddedWidth = NextPowerOfTwo(width);
        const int32_t paddedHeight = NextPowerOfTwo(height);
        // Rows are whole pixels of the given type, so wider types are copied whole too.
        const size_t pixelBytes =
            static_cast<size_t>(ChannelsOfFormat(pixelFormat)) * static_cast<size_t>(BytesOfType(pixelType));
        std::vector<unsigned char> padded(static_cast<size_t>(paddedWidth) * static_cast<size_t>(paddedHeight) *
                                          pixelBytes);
        const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
        // Rows are copied one by one because the strides differ: with 4-byte pixels, row 1 starts
        // at byte 400 of a source 100 wide but at byte 512 of a texture 128 wide.
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(&padded[static_cast<size_t>(row) * static_cast<size_t>(paddedWidth) * pixelBytes],
                        static_cast<const unsigned char*>(pixels) + static_cast<size_t>(row) * rowBytes, rowBytes);
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, paddedWidth, paddedHeight, 0, pixelFormat, pixelType,
                     padded.data());
        ReadLevelSize(GL_TEXTURE_2D, w, h);
        texture.allocatedWidth = w;
        texture.allocatedHeight = h;
        const bool uploaded = w == paddedWidth && h == paddedHeight;
        // Turns the padded result back into the picture's own size, so the check below serves both
        // branches. A failed upload becomes 0 by 0 and fails there.
        w = uploaded ? width : 0;
        h = uploaded ? height : 0;
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, pixelFormat, pixelType, pixels);
        ReadLevelSize(GL_TEXTURE_2D, w, h);
        texture.allocatedWidth = w;
        texture.allocatedHeight = h;
    }
    if (w == width && h == height) {
        texture.width = width;
        texture.height = height;
        glBindTexture(GL_TEXTURE_2D, 0);
        GL::PopAttrib();
        return true;
    }
    texture.width = texture.height = 0;
    glBindTexture(GL_TEXTURE_2D, 0);
    DeleteName(texture.name);
    GL::PopAttrib();
    return false;
}

// Allocates the volume anew on each call, keeping the name if there is one. Pixels are not checked
// here: with no unpack buffer bound, the GL takes null as a request for storage with undefined
// contents.
bool UploadTexture3D(Texture& texture, const void* pixels, int32_t width, int32_t height, int32_t depth,
                     uint32_t pixelType, uint32_t pixelFormat, int32_t internalFormat) {
    if (width == 0 || height == 0 || depth == 0)
        return false;
    // The 3-D limit is far below the 2-D one (2048 against 16384 on llvmpipe).
    const int32_t maximum = GetMax3DTextureSize();
    if (width > maximum || height > maximum || depth > maximum || width < 0 || height < 0 || depth < 0) {
        Log(FormatString("Maximum Texture Dimension Exceeded (%d): %d, %d, %d", maximum, width, height, depth));
        return false;
    }
    if (texture.name == 0) {
        GLuint name = 0;
        glGenTextures(1, &name);
        texture.name = name;
    }
    GL::PushAttrib(GL_TEXTURE_BIT);
    glBindTexture(GL_TEXTURE_3D, texture.name);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Samples beyond the sides blend into the transparent border set below, instead of smearing
    // the outermost texels outwards.
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    // In depth a slice stands for a slab as thick as its spacing: blended with a border, a
    // one-slice volume could never show its own value and every volume's first and last
    // half-slab would fade. The volume programs cut the depth at the box's faces instead.
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    const GLfloat transparentBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glTexParameterfv(GL_TEXTURE_3D, GL_TEXTURE_BORDER_COLOR, transparentBlack);
    glTexImage3D(GL_TEXTURE_3D, 0, internalFormat, width, height, depth, 0, pixelFormat, pixelType, pixels);
    GLint w = 0, h = 0, d = 0;
    ReadLevelSize(GL_TEXTURE_3D, w, h);
    // ReadLevelSize covers only two dimensions, so the depth is asked for separately while the
    // texture is still bound.
    glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH, &d);
    glBindTexture(GL_TEXTURE_3D, 0);
    GL::PopAttrib();
    if (w == width && h == height && d == depth) {
        texture.width = texture.allocatedWidth = width;
        texture.height = texture.allocatedHeight = height;
        texture.depth = depth;
        return true;
    }
    texture.width = texture.height = texture.depth = 0;
    DeleteName(texture.name);
    return false;
}

// Makes a single RGBA texel. With GL_REPEAT every texture coordinate lands on it, so textured
// drawing gives a plain colour. The caller needs a current context and four readable bytes.
void MakeColorTexture(const uint8_t color[4]) {
    DeleteName(ColorTexture.name);
    GL::PushAttrib(GL_TEXTURE_BIT);
    ColorTexture.name = GenerateBoundTexture2D(GL_REPEAT);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, color);
    GL::PopAttrib();
    ColorTexture.width = ColorTexture.height = ColorTexture.depth = 1;
    ColorTexture.allocatedWidth = ColorTexture.allocatedHeight = 1;
}

// Pairs t0 with y1 and t1 with y0, so t runs against y: with t from 0 to 1 and y from 0 to 50, t =
// 1 lands at y = 0. Binding and enabling the texture is left to the caller.
void DrawTexturedQuad(int32_t s0, int32_t s1, int32_t t0, int32_t t1, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    glBegin(GL_QUADS);
    glTexCoord2i(s0, t0);
    glVertex2i(x0, y1);
    glTexCoord2i(s0, t1);
    glVertex2i(x0, y0);
    glTexCoord2i(s1, t1);
    glVertex2i(x1, y0);
    glTexCoord2i(s1, t0);
    glVertex2i(x1, y1);
    glEnd();
}

// Same corner order as the integer version, for parts of a texture: s from 0 to 0.5 shows the left
// half, which whole-number coordinates cannot express.
void DrawTexturedQuad(double s0, double s1, double t0, double t1, double x0, double x1, double y0, double y1) {
    glBegin(GL_QUADS);
    glTexCoord2d(s0, t0);
    glVertex2d(x0, y1);
    glTexCoord2d(s0, t1);
    glVertex2d(x0, y0);
    glTexCoord2d(s1, t1);
    glVertex2d(x1, y0);
    glTexCoord2d(s1, t0);
    glVertex2d(x1, y1);
    glEnd();
}
