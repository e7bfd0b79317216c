/*
 * Runs the texture record and its free functions against a real GL context: 2-D and 3-D uploads,
 * pictures that pass through SOIL, rows given bottom first, the shared one-colour texture and the
 * BMP writer. The fixture opens no window by itself, so a test that needs a context calls
 * OpenWindow first, and some calls are made without one on purpose. Results are judged either by
 * drawing and reading window pixels or by reading the texels back from GL. Some tests force the
 * answer about sides that are not powers of two; teardown withdraws that so it cannot reach the
 * next test.
 */
#include "GLTestWindow.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gui/ImageFiles.h"
#include "gui/Texture.h"

namespace {

class TextureTest : public GLWindowTest {
  protected:
    // Runs after every test of the fixture, including the one that has already called the base
    // TearDown itself, so the base version must bear being run again with its window closed.
    void TearDown() override {
        SetNonPowerOfTwoOverride(std::nullopt);
        GLWindowTest::TearDown();
    }

    // Reads level 0 as RGBA whatever the stored format. The width and height must be the allocated
    // ones, because GL writes the whole level: a 100 x 50 image padded to 128 x 64 would need
    // 32768 bytes, not 20000. Leaves no 2-D texture bound.
    static std::vector<unsigned char> ReadTexture(const Texture& texture, int width, int height) {
        std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
        glBindTexture(GL_TEXTURE_2D, texture.name);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return pixels;
    }

    // Pixel (x, y) of the row-major image: (2x, 4y, 100).
    static std::vector<unsigned char> Gradient(int width, int height) {
        // Three tightly packed bytes per pixel. The casts wrap, so red repeats every 128 columns
        // and green every 64 rows; larger images are still valid input, just periodic.
        std::vector<unsigned char> pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.insert(pixels.end(),
                              {static_cast<unsigned char>(2 * x), static_cast<unsigned char>(4 * y), 100});
        return pixels;
    }

    // One step of rounding per channel is allowed, and alpha is not compared.
    void ExpectNear(std::array<int, 4> pixel, int red, int green, int blue) const {
        EXPECT_NEAR(pixel[0], red, 1);
        EXPECT_NEAR(pixel[1], green, 1);
        EXPECT_NEAR(pixel[2], blue, 1);
    }
};

// The 2-D maximum an earlier context told is that context's: without a context (before the
// first window, or after a window closed in the same process) the answer is 0.
TEST_F(TextureTest, MaximumSizeOnlyWithAContext) {
    // The second round starts after a window has been closed, so a maximum still cached from the
    // first context would show up as a non-zero answer.
    for (int window = 0; window < 2; ++window) {
        SCOPED_TRACE(window);
        EXPECT_EQ(GetMaxTextureSize(), 0);
        EXPECT_EQ(GetMax3DTextureSize(), 0);
        OpenWindow(64, 64);
        GLint size = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        EXPECT_EQ(GetMaxTextureSize(), size);
        EXPECT_EQ(GetMaxTextureSize(), size) << "cached";
        glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &size);
        EXPECT_EQ(GetMax3DTextureSize(), size);
        // Closes the window by hand through the base class, which leaves the next round without a
        // context.
        GLWindowTest::TearDown();
    }
}

TEST_F(TextureTest, PaddedUploadDrawsOnlyTheImage) {
    OpenWindow(128, 128);
    const auto pixels = Gradient(100, 50);
    // Without support the sides grow to the next powers of two, 100 to 128 and 50 to 64; with it
    // they are allocated as given. The drawn result must be the same both ways.
    for (bool supported : {false, true}) {
        SetNonPowerOfTwoOverride(supported);
        Texture texture;
        ASSERT_TRUE(
            UploadTexture2D(texture, pixels.data(), 100, 50, GL_UNSIGNED_BYTE, GL_RGB, GL_RGB, GL_CLAMP_TO_EDGE));
        EXPECT_EQ(texture.width, 100);
        EXPECT_EQ(texture.height, 50);
        EXPECT_EQ(texture.allocatedWidth, supported ? 100 : 128);
        EXPECT_EQ(texture.allocatedHeight, supported ? 50 : 64);
        glClear(GL_COLOR_BUFFER_BIT);
        texture.Draw(0, 0, 100, 50, 255);
        // Image row 0 is drawn at the bottom; the padding never shows.
        ExpectNear(Pixel(0, 49), 0, 0, 100);
        // Window row 49 is the bottom of the drawn area and shows image row 0: column 99 gives red
        // 2 x 99 = 198 and green 0.
        ExpectNear(Pixel(99, 49), 198, 0, 100);
        // The top window row shows image row 49, so green is 4 x 49 = 196.
        ExpectNear(Pixel(0, 0), 0, 196, 100);
        ExpectNear(Pixel(99, 0), 198, 196, 100);
        // The first column right of the image must keep the clear colour; drawing across the
        // allocated width would spill here.
        ExpectNear(Pixel(100, 0), 0, 0, 0);
        texture.Release();
        EXPECT_EQ(texture.name, 0u);
    }
}

TEST_F(TextureTest, SmallUploadsReadBackExactlyAndReuseTheirName) {
    OpenWindow(64, 64);
    // The 60 bytes filled below are all different, since 7 is odd and the values wrap at 256, so a
    // swapped channel, texel or row fails the comparison.
    std::vector<unsigned char> pixels(3 * 5 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(7 * i + 3);
    Texture texture;
    ASSERT_TRUE(UploadTexture2D(texture, pixels.data(), 3, 5, GL_UNSIGNED_BYTE, GL_RGBA, GL_RGBA, GL_REPEAT));
    EXPECT_EQ(ReadTexture(texture, 3, 5), pixels);
    const uint32_t name = texture.name;
    // No byte equals its own complement, so every byte changes and stale texels cannot pass the
    // second read.
    for (auto& p : pixels)
        p = static_cast<unsigned char>(255 - p);
    ASSERT_TRUE(UploadTexture2D(texture, pixels.data(), 3, 5, GL_UNSIGNED_BYTE, GL_RGBA, GL_RGBA, GL_REPEAT));
    EXPECT_EQ(texture.name, name) << "same size replaces in place";
    EXPECT_EQ(ReadTexture(texture, 3, 5), pixels);

    const std::vector<unsigned char> one = {9, 8, 7, 6};
    Texture single;
    ASSERT_TRUE(UploadTexture2D(single, one.data(), 1, 1, GL_UNSIGNED_BYTE, GL_RGBA, GL_RGBA, GL_REPEAT));
    EXPECT_EQ(ReadTexture(single, 1, 1), one);
}

TEST_F(TextureTest, RefusedUploadsSayWhy) {
    OpenWindow(64, 64);
    Texture texture;
    // Four bytes are far fewer than some of the sizes claimed below, so a refusal has to come
    // before any pixel is read.
    const unsigned char dummy[4] = {};
    EXPECT_FALSE(UploadTexture2D(texture, dummy, 0, 4, GL_UNSIGNED_BYTE, GL_RGBA, GL_RGBA, GL_REPEAT));
    EXPECT_FALSE(UploadTexture2D(texture, nullptr, 4, 4, GL_UNSIGNED_BYTE, GL_RGBA, GL_RGBA, GL_REPEAT));
    const int32_t maximum = GetMaxTextureSize();
    EXPECT_FALSE(UploadTexture2D(texture, dummy, maximum + 1, 1, GL_UNSIGNED_BYTE, GL_RGBA, GL_RGBA, GL_REPEAT));
    // Exactly the maximum is still accepted. This upload does read its pixels, so it gets a full
    // row of four bytes per texel.
    std::vector<unsigned char> row(static_cast<size_t>(maximum) * 4, 50);
    EXPECT_TRUE(UploadTexture2D(texture, row.data(), maximum, 1, GL_UNSIGNED_BYTE, GL_RGBA, GL_RGBA, GL_REPEAT));
    texture.Release();

    const int32_t maximum3D = GetMax3DTextureSize();
    Texture volume;
    EXPECT_FALSE(UploadTexture3D(volume, dummy, maximum3D + 1, 1, 1, GL_UNSIGNED_BYTE, GL_RED, GL_R8));
    EXPECT_EQ(volume.name, 0u);
    const std::string log = LogText();
    EXPECT_NE(log.find("Missing Texture Argument"), std::string::npos);
    // The message gives the limit and then the sizes asked for: with a maximum of 16384 it would
    // hold "(16384): 16385, 1".
    EXPECT_NE(log.find("Maximum Texture Dimension Exceeded (" + std::to_string(maximum) +
                       "): " + std::to_string(maximum + 1) + ", 1"),
              std::string::npos);
    EXPECT_NE(log.find("Maximum Texture Dimension Exceeded (" + std::to_string(maximum3D) +
                       "): " + std::to_string(maximum3D + 1) + ", 1, 1"),
              std::string::npos);
    // The volume message begins like the 2-D one, so with equal maxima it could satisfy the 2-D
    // search as well. Different limits keep the two checks apart.
    EXPECT_LT(maximum3D, maximum);

    // The record refused above is used again: a failed upload must leave it fit for a good one.
    const unsigned char voxels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(UploadTexture3D(volume, voxels, 2, 2, 2, GL_UNSIGNED_BYTE, GL_RED, GL_R8));
    EXPECT_EQ(volume.depth, 2);
    EXPECT_NE(volume.name, 0u);
}

// Across its sides a volume ends at a transparent border; in depth it keeps its first and last
// slice's values up to its box's faces, where the volume programs cut it.
TEST_F(TextureTest, VolumeUploadClampsItsSidesToATransparentBorderAndItsDepthToItsEdge) {
    OpenWindow(64, 64);
    // Twelve voxels fill both shapes used here, 3 x 2 x 2 and then 2 x 3 x 2.
    const unsigned char voxels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Texture volume;
    ASSERT_TRUE(UploadTexture3D(volume, voxels, 3, 2, 2, GL_UNSIGNED_BYTE, GL_RED, GL_R8));
    EXPECT_EQ(volume.width, 3);
    EXPECT_EQ(volume.height, 2);
    EXPECT_EQ(volume.depth, 2);
    const uint32_t name = volume.name;

    // Someone leaves a white border on the name; the next upload into the record sets its own.
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glBindTexture(GL_TEXTURE_3D, name);
    glTexParameterfv(GL_TEXTURE_3D, GL_TEXTURE_BORDER_COLOR, white);
    glBindTexture(GL_TEXTURE_3D, 0);
    ASSERT_TRUE(UploadTexture3D(volume, voxels, 2, 3, 2, GL_UNSIGNED_BYTE, GL_RED, GL_R8));
    EXPECT_EQ(volume.name, name) << "a record with a name keeps it";

    glBindTexture(GL_TEXTURE_3D, name);
    // Starts at values no border here has, so a query that writes nothing fails the check.
    GLfloat border[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    glGetTexParameterfv(GL_TEXTURE_3D, GL_TEXTURE_BORDER_COLOR, border);
    for (GLfloat component : border)
        EXPECT_EQ(component, 0.0f);
    const std::pair<GLenum, GLint> wraps[] = {{GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER},
                                              {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER},
                                              {GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE}};
    for (const auto& [axis, expected] : wraps) {
        GLint wrap = 0;
        glGetTexParameteriv(GL_TEXTURE_3D, axis, &wrap);
        EXPECT_EQ(wrap, expected) << axis;
    }
    // The two-byte rows land tightly in these 12 bytes only while the pack alignment is 1 or 2;
    // GL's default of 4 would space them four bytes apart.
    unsigned char read[12] = {};
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RED, GL_UNSIGNED_BYTE, read);
    glBindTexture(GL_TEXTURE_3D, 0);
    EXPECT_TRUE(std::equal(std::begin(voxels), std::end(voxels), std::begin(read)));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Needs no context. Zero and negative sizes give 1, and a power of two gives itself instead of the
// next one up.
TEST(TextureSizes, NextPowerOfTwo) {
    const std::pair<int32_t, int32_t> cases[] = {{-3, 1},  {0, 1},    {1, 1},     {2, 2},  {3, 4},
                                                 {64, 64}, {65, 128}, {100, 128}, {50, 64}};
    for (const auto& [n, power] : cases)
        EXPECT_EQ(NextPowerOfTwo(n), power) << n;
}

TEST_F(TextureTest, PicturesAndBuffersThroughSoil) {
    OpenWindow(64, 64);
    Texture picture;
    ASSERT_TRUE(picture.LoadFromResource(117));
    EXPECT_EQ(picture.width, 32);
    EXPECT_EQ(picture.height, 32);
    EXPECT_EQ(picture.allocatedWidth, 32);
    // A failed load does not keep the earlier picture: the record that held resource 117 ends with
    // name 0.
    EXPECT_FALSE(picture.LoadFromResource(9999));
    EXPECT_EQ(picture.name, 0u);

    const unsigned char blueFirst[3] = {255, 0, 0};
    Texture swizzled;
    // With the last argument true the bytes are taken as blue, green, red, so a leading 255 must
    // read back in the third channel.
    ASSERT_TRUE(swizzled.CreateFromPixels(blueFirst, 1, 1, 3, true));
    const auto read = ReadTexture(swizzled, 1, 1);
    EXPECT_EQ(read[0], 0);
    EXPECT_EQ(read[1], 0);
    EXPECT_EQ(read[2], 255);

    Texture copy;
    ASSERT_TRUE(copy.CopyFromTexture(swizzled.name));
    EXPECT_NE(copy.name, swizzled.name);
    EXPECT_EQ(copy.width, 1);
    // SOIL premultiplies again on the way in, rounding 255 x 255 / 256 down by one.
    EXPECT_NEAR(ReadTexture(copy, 1, 1)[2], 255, 1);
    EXPECT_FALSE(copy.CopyFromTexture(0));
}

// Rows given bottom first land as SOIL puts the same picture given top first: every size and
// both channel orders, refilled in place at the same size and remade at another.
TEST_F(TextureTest, BottomUpRowsStoreTheTexelsSoilStores) {
    OpenWindow(64, 64);
    struct Case {
        int width, height;
        bool blueFirst;
    };
    Texture stored;
    // The order matters: 1 x 1 fills an empty record, the repeated 333 x 7 takes the refill path,
    // and 1920 x 1080 comes last because the checks after the loop expect that size. Rows of 3, 9
    // and 999 bytes are not multiples of four, so wrong row alignment would show.
    for (const Case& c : {Case{1, 1, true}, Case{3, 2, false}, Case{333, 7, true}, Case{333, 7, true},
                          Case{64, 33, false}, Case{1920, 1080, true}}) {
        const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height);
        std::vector<unsigned char> topFirst = Gradient(c.width, c.height);
        topFirst[0] ^= static_cast<unsigned char>(c.width); // the same size twice differs
        const size_t rowBytes = static_cast<size_t>(c.width) * 3;
        std::vector<unsigned char> bottomFirst(topFirst.size());
        // Mirrors the rows: with a height of 7, row 0 is copied to row 6 and row 6 to row 0.
        for (int row = 0; row < c.height; ++row)
            std::copy_n(topFirst.begin() + static_cast<ptrdiff_t>(row * rowBytes), rowBytes,
                        bottomFirst.begin() + static_cast<ptrdiff_t>((c.height - 1 - row) * rowBytes));
        Texture soil;
        ASSERT_TRUE(soil.CreateFromPixels(topFirst.data(), c.width, c.height, 3, c.blueFirst)) << label;
        // The name and size are taken before the store, which overwrites them in the record.
        const uint32_t before = stored.name;
        const bool sameSize = stored.width == c.width && stored.height == c.height;
        ASSERT_TRUE(stored.StoreBottomUpRgb(bottomFirst.data(), c.width, c.height, c.blueFirst)) << label;
        EXPECT_TRUE(ReadTexture(stored, c.width, c.height) == ReadTexture(soil, c.width, c.height)) << label;
        EXPECT_EQ(std::tuple(stored.width, stored.height, stored.allocatedWidth, stored.allocatedHeight, stored.depth),
                  std::tuple(soil.width, soil.height, soil.allocatedWidth, soil.allocatedHeight, soil.depth))
            << label;
        // Reading back as RGBA can hide a different storage format, so the internal formats are
        // compared as well.
        GLint storedFormat = 0, soilFormat = 0;
        glBindTexture(GL_TEXTURE_2D, stored.name);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &storedFormat);
        glBindTexture(GL_TEXTURE_2D, soil.name);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &soilFormat);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(storedFormat, soilFormat) << label;
        if (sameSize) {
            EXPECT_EQ(stored.name, before) << label << ": refilled in place";
        }
        soil.Release();
    }

    // Without sides that are not powers of two only SOIL's scaling stores it: refused, untouched.
    SetNonPowerOfTwoOverride(false);
    const std::vector<unsigned char> odd = Gradient(3, 3);
    const uint32_t name = stored.name;
    EXPECT_FALSE(stored.StoreBottomUpRgb(odd.data(), 3, 3, false));
    EXPECT_EQ(std::tuple(stored.name, stored.width, stored.height), std::tuple(name, 1920, 1080));
    // Both sides are powers of two here, so the missing pixels are the reason for the refusal, not
    // the size.
    EXPECT_FALSE(stored.StoreBottomUpRgb(nullptr, 4, 4, false));
    stored.Release();
}

TEST_F(TextureTest, WithoutAContextNothingTouchesGl) {
    Texture texture;
    // A made-up name: there is no context in which it could exist. Copying a record's own name
    // still reports success, and Release still clears it.
    texture.name = 5;
    EXPECT_TRUE(texture.CopyFromTexture(5));
    texture.Release();
    EXPECT_EQ(texture.name, 0u);
    EXPECT_FALSE(texture.LoadFromResource(117));
}

TEST_F(TextureTest, ForeignNameDrawsNothing) {
    OpenWindow(64, 64);
    const unsigned char white[4] = {255, 255, 255, 255};
    Texture owner;
    ASSERT_TRUE(UploadTexture2D(owner, white, 1, 1, GL_UNSIGNED_BYTE, GL_RGBA, GL_RGBA, GL_REPEAT));
    // Has the owner's name and size but never went through an upload. Those fields alone must not
    // be enough to draw, or the white texel would cover the window's centre.
    Texture foreign;
    foreign.name = owner.name;
    foreign.width = foreign.height = 1;
    glClear(GL_COLOR_BUFFER_BIT);
    foreign.Draw(0, 0, 64, 64, 255);
    ExpectNear(Pixel(32, 32), 0, 0, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureTest, ColorTextureHoldsTheColour) {
    OpenWindow(64, 64);
    const uint8_t color[4] = {10, 20, 30, 40};
    MakeColorTexture(color);
    const uint32_t first = ColorTexture.name;
    EXPECT_EQ(ReadTexture(ColorTexture, 1, 1), (std::vector<unsigned char>{10, 20, 30, 40}));
    MakeColorTexture(color);
    // Fails only if the first name is still a texture while the record has moved to another one.
    // Keeping the name and deleting the old one both pass, so repeated calls leave no texture
    // behind.
    EXPECT_FALSE(glIsTexture(first) && first != ColorTexture.name);
}

TEST_F(TextureTest, BmpOfATwoByTwoTexture) {
    OpenWindow(64, 64);
    const unsigned char pixels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Texture texture;
    ASSERT_TRUE(UploadTexture2D(texture, pixels, 2, 2, GL_UNSIGNED_BYTE, GL_RGBA, GL_RGBA, GL_REPEAT));
    ASSERT_TRUE(SaveTextureAsBmp(folder_ / "t.bmp", texture.name));
    const std::string bytes = testing_support::ReadFileBytes(folder_ / "t.bmp");
    // 14 bytes of file header, 40 of info header and 2 x 2 pixels of four bytes make 70.
    ASSERT_EQ(bytes.size(), 70u);
    // BMP fields are little-endian, so the bytes are joined from the highest address down: 46 00
    // 00 00 in hex gives 70. The cast keeps bytes above 127 from being sign-extended where char is
    // signed.
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(u32(2), 70u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 2u);
    EXPECT_EQ(u32(22), 2u);
    EXPECT_EQ(u32(34), 16u);
    EXPECT_EQ(u32(6), 0u);
    // Two 16-bit fields read at once: the plane count in the low half, the bit depth in the high
    // half.
    EXPECT_EQ(u32(26), 1u | 32u << 16) << "one plane, 32 bits per pixel";
    EXPECT_EQ(u32(30), 0u);
    for (size_t at = 38; at < 54; at += 4)
        EXPECT_EQ(u32(at), 0u) << at;
    // Every pixel as BGRA, rows in the order the GL returns them (the upload's first row first).
    const std::string expected = {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16};
    EXPECT_EQ(bytes.substr(54), expected);
}

} // namespace
