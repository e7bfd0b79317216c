// Picture files whose headers claim more than their bytes hold, loaded through
// Texture::LoadFromFile: each is refused before the picture library decodes it, logged, and
// leaves the texture record as it was; the process's memory stays near where it started.
// Well-formed pictures of every kind the header reader knows still load.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "StandardControlsGL.h"
#include "foundation/Resources.h"
#include "gui/ImageFiles.h"
#include "gui/PictureHeader.h"
#include "gui/Texture.h"

namespace {

void Put16(std::string& bytes, size_t at, uint32_t value, bool big = false) {
    for (int i = 0; i < 2; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * (big ? 1 - i : i)));
}
void Put32(std::string& bytes, size_t at, uint32_t value, bool big = false) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * (big ? 3 - i : i)));
}

// A BMP with a 40-byte info header claiming width x height at 24 bits, cut to the given length.
std::string Bmp(int32_t width, int32_t height, size_t length) {
    std::string bytes(std::max<size_t>(length, 54), '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put32(bytes, 2, static_cast<uint32_t>(length));
    Put32(bytes, 10, 54);
    Put32(bytes, 14, 40);
    Put32(bytes, 18, static_cast<uint32_t>(width));
    Put32(bytes, 22, static_cast<uint32_t>(height));
    Put16(bytes, 26, 1);
    Put16(bytes, 28, 24);
    bytes.resize(length);
    return bytes;
}

// A PNG signature and IHDR chunk (8-bit RGBA) claiming width x height, with nothing after it.
std::string PngHeader(uint32_t width, uint32_t height) {
    std::string bytes("\x89PNG\r\n\x1a\n", 8);
    bytes.append(25, '\0');
    Put32(bytes, 8, 13, true);
    bytes.replace(12, 4, "IHDR");
    Put32(bytes, 16, width, true);
    Put32(bytes, 20, height, true);
    bytes[24] = 8;
    bytes[25] = 6;
    return bytes;
}

// A JPEG start and a baseline frame header claiming width x height, three components.
std::string JpegHeader(uint32_t width, uint32_t height) {
    std::string bytes("\xFF\xD8\xFF\xC0", 4);
    bytes.append(17, '\0');
    Put16(bytes, 4, 17, true);
    bytes[6] = 8;
    Put16(bytes, 7, height, true);
    Put16(bytes, 9, width, true);
    bytes[11] = 3;
    return bytes;
}

// An uncompressed 32-bit TGA header claiming width x height and no pixels.
std::string TgaHeader(uint32_t width, uint32_t height) {
    std::string bytes(18, '\0');
    bytes[2] = 2;
    Put16(bytes, 12, width);
    Put16(bytes, 14, height);
    bytes[16] = 32;
    return bytes;
}

std::string PsdHeader(uint32_t width, uint32_t height) {
    std::string bytes("8BPS", 4);
    bytes.append(22, '\0');
    Put16(bytes, 4, 1, true);
    Put16(bytes, 12, 3, true);
    Put32(bytes, 14, height, true);
    Put32(bytes, 18, width, true);
    Put16(bytes, 22, 8, true);
    Put16(bytes, 24, 3, true);
    return bytes;
}

// An uncompressed 32-bit DDS header claiming width x height and no pixels.
std::string DdsHeader(uint32_t width, uint32_t height) {
    std::string bytes("DDS ", 4);
    bytes.append(124, '\0');
    Put32(bytes, 4, 124);
    Put32(bytes, 12, height);
    Put32(bytes, 16, width);
    Put32(bytes, 76, 32);
    Put32(bytes, 80, 0x40);
    Put32(bytes, 88, 32);
    return bytes;
}

// Resident and peak memory of this process in KiB (/proc/self/status).
int64_t StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1));
    }
    return -1;
}

class HostilePictureTest : public StandardControlsGLTest {
  protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = folder_ / name;
        testing_support::WriteFileBytes(path, bytes);
        return path;
    }
};

TEST_F(HostilePictureTest, HostileHeadersAreRefusedBeforeDecodingAndLeaveTheRecord) {
    OpenWindow(64, 64);
    const int32_t limit = GetMaxTextureSize();
    ASSERT_GT(limit, 0);
    ASSERT_LT(limit, 70000);
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string cutTga = TgaHeader(64, 64);
    cutTga.append(100, '\x7f');
    const std::vector<Case> cases = {
        {"huge.bmp", Bmp(70000, 70000, 60)},
        {"width0.bmp", Bmp(0, 16, 54 + 16 * 4)},
        {"height0.png", PngHeader(16, 0)},
        {"negative-width.bmp", Bmp(-4, 4, 54 + 4 * 12)},
        {"negative-height.png", PngHeader(4, 0xFFFFFFFEu)},
        {"least-height.bmp", Bmp(4, INT32_MIN, 54 + 4 * 12)},
        {"rows-2-31.png", PngHeader(1, 0x80000000u)},
        {"above-limit.png", PngHeader(static_cast<uint32_t>(limit) + 1, 1)},
        {"above-limit.jpg", JpegHeader(1, static_cast<uint32_t>(limit) + 1)},
        {"cut-after-header.bmp", Bmp(64, 64, 54)},
        {"cut-after-header.png", PngHeader(4096, 4096)},
        {"cut-after-header.jpg", JpegHeader(4096, 4096)},
        {"cut-after-header.tga", TgaHeader(64, 64)},
        {"cut-pixels.tga", cutTga},
        {"huge.psd", PsdHeader(30000, 30000)},
        {"cut-after-header.psd", PsdHeader(2000, 2000)},
        {"huge.hdr", std::string("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 30000 +X 30000\n")},
        {"cut-after-header.hdr", std::string("#?RADIANCE\n\n-Y 2000 +X 2000\n")},
        {"cut-after-header.dds", DdsHeader(4096, 4096)},
        {"no-picture.bin", std::string("just some text, no picture")},
    };

    // The record keeps an earlier picture through every refusal.
    Texture texture;
    const unsigned char white[4] = {255, 255, 255, 255};
    ASSERT_TRUE(UploadTexture2D(texture, white, 1, 1, GL_UNSIGNED_BYTE, GL_RGBA, GL_RGBA, GL_REPEAT));
    const uint32_t name = texture.name;

    // Peak memory counts from here: the refusals must not allocate what the headers claim.
    std::ofstream("/proc/self/clear_refs") << "5";
    const int64_t start = StatusKiB("VmRSS");
    for (const Case& test : cases) {
        const std::string path = Write(test.name, test.bytes);
        EXPECT_FALSE(texture.LoadFromFile(path)) << test.name;
        EXPECT_NE(LogText().find("Refused picture '" + path + "': "), std::string::npos) << test.name;
        EXPECT_EQ(texture.name, name) << test.name;
        EXPECT_EQ(texture.width, 1) << test.name;
        EXPECT_TRUE(glIsTexture(name)) << test.name;
    }
    const int64_t peak = StatusKiB("VmHWM");
    ASSERT_GT(start, 0);
    RecordProperty("peak_KiB_above_start", std::to_string(peak - start));
    EXPECT_LT(peak - start, 64 * 1024) << "KiB above the start";
    texture.Release();
}

TEST_F(HostilePictureTest, WellFormedPicturesOfEveryKindStillLoad) {
    OpenWindow(64, 64);
    // HDR, PSD, BMP stored top-down (negative height) and written from a texture, TGA, JPEG, PNG.
    std::string topDown = Bmp(2, -2, 54 + 2 * 8);
    for (size_t i = 54; i < topDown.size(); ++i)
        topDown[i] = static_cast<char>(i);
    const unsigned char pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
    Texture source;
    ASSERT_TRUE(UploadTexture2D(source, pixels, 2, 2, GL_UNSIGNED_BYTE, GL_RGBA, GL_RGBA, GL_REPEAT));
    ASSERT_TRUE(SaveTextureAsBmp(folder_ / "saved.bmp", source.name));
    std::vector<unsigned char> grey(24 * 16, 128);
    ASSERT_TRUE(SaveJpegFile(folder_ / "saved.jpg", grey.data(), 24, 16, 1));
    const ResourceBytes png = FindResource("RCDATA", 177);
    ASSERT_TRUE(png);
    struct Case {
        std::string path;
        int32_t width, height;
    };
    // A flat 2 x 2 Radiance picture and a raw 2 x 2 RGB Photoshop one.
    std::string hdr = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 2\n";
    hdr.append(16, '\x80');
    std::string psd = PsdHeader(2, 2);
    psd.append(14, '\0');
    psd.append(12, '\x40');
    const std::vector<Case> cases = {
        {Write("flat.hdr", hdr), 2, 2},
        {Write("raw.psd", psd), 2, 2},
        {Write("top-down.bmp", topDown), 2, 2},
        {folder_ / "saved.bmp", 2, 2},
        {Write("small.tga", MakeTga(5, 3, 1, 2, 3, 255)), 5, 3},
        {folder_ / "saved.jpg", 24, 16},
        {Write("face.png", std::string(reinterpret_cast<const char*>(png.data), png.size)), 64, 48},
    };
    for (const Case& test : cases) {
        Texture texture;
        EXPECT_TRUE(texture.LoadFromFile(test.path)) << test.path << LogText();
        EXPECT_EQ(texture.width, test.width) << test.path;
        EXPECT_EQ(texture.height, test.height) << test.path;
        texture.Release();
    }
    EXPECT_EQ(LogText().find("Refused picture"), std::string::npos) << LogText();
    source.Release();
}

} // namespace
