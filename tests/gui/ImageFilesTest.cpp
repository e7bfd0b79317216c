// JPEG files decoded again with libjpeg as the oracle.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "TestLog.h"
#include "TestSupport.h"
#include "foundation/Log.h"
#include "gui/ImageFiles.h"

namespace {

struct Decoded {
    int width = 0, height = 0, components = 0;
    std::vector<unsigned char> pixels;
};

// Returns zero sizes and no pixels when the file cannot be opened. libjpeg's standard error
// handler exits the process on a fatal error, so a damaged file would end the whole test run
// instead of failing one test.
Decoded DecodeJpeg(const std::string& path) {
    Decoded out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return out;
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler must be in place before the decompressor is created, because creation can
    // already report errors.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    // The output sizes are read after jpeg_start_decompress, which settles them.
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.components = info.output_components;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height * out.components);
    while (info.output_scanline < info.output_height) {
        // Rows are packed without padding, 17 x 3 = 51 bytes for the colour picture.
        // jpeg_read_scanlines advances output_scanline, which moves the row and ends the loop.
        JSAMPROW row = &out.pixels[static_cast<size_t>(info.output_scanline) * out.width * out.components];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return out;
}

// A smooth picture that JPEG keeps within a few levels at quality 100.
std::vector<unsigned char> Gradient(int width, int height, int channels) {
    // Values must stay below 256 or the cast wraps and puts a hard edge in the picture. The
    // largest used, 17 x 9 with 3 channels, peaks at 40 + 64 + 48 + 40 = 192.
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                pixels[(static_cast<size_t>(y) * width + x) * channels + c] =
                    static_cast<unsigned char>(40 + 4 * x + 6 * y + 20 * c);
    return pixels;
}

TEST(ImageFilesTest, JpegRoundTripsWithinThreeLevels) {
    testing_support::TempFolder folder;
    for (int channels : {3, 1}) {
        const std::string path = folder / ("image" + std::to_string(channels) + ".jpg");
        // Neither 17 nor 9 is a multiple of JPEG's 8-pixel block, so the partly filled blocks at
        // the right and bottom edges are tested too.
        const auto pixels = Gradient(17, 9, channels);
        ASSERT_TRUE(SaveJpegFile(path, pixels.data(), 17, 9, channels));
        const Decoded decoded = DecodeJpeg(path);
        EXPECT_EQ(decoded.width, 17);
        EXPECT_EQ(decoded.height, 9);
        ASSERT_EQ(decoded.components, channels);
        ASSERT_EQ(decoded.pixels.size(), pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i)
            EXPECT_NEAR(decoded.pixels[i], pixels[i], 3) << "channels " << channels << " byte " << i;
    }
}

TEST(ImageFilesTest, FourChannelsAreWrittenAsRgb) {
    testing_support::TempFolder folder;
    const auto pixels = Gradient(8, 8, 4);
    ASSERT_TRUE(SaveJpegFile(folder / "rgba.jpg", pixels.data(), 8, 8, 4));
    // JPEG output has no alpha here, so four channels in must come back as three.
    EXPECT_EQ(DecodeJpeg(folder / "rgba.jpg").components, 3);
}

TEST(ImageFilesTest, UnwritablePathFailsAndSaysSo) {
    testing_support::TempFolder folder;
    testing_support::TestLog log;
    const auto pixels = Gradient(4, 4, 3);
    EXPECT_FALSE(SaveJpegFile(folder / "missing/folder/x.jpg", pixels.data(), 4, 4, 3));
    EXPECT_NE(log.Text().find("Unable to open/save file!"), std::string::npos);
    // The folder exists this time, so the null pixels are the only reason to fail.
    EXPECT_FALSE(SaveJpegFile(folder / "null.jpg", nullptr, 4, 4, 3));
}

TEST(ImageFilesTest, BmpOfNoTextureIsAnEmptyImage) {
    testing_support::TempFolder folder;
    ASSERT_TRUE(SaveTextureAsBmp(folder / "empty.bmp", 0));
    const std::string bytes = testing_support::ReadFileBytes(folder / "empty.bmp");
    // A 14-byte file header plus a 40-byte info header and no pixels. The bytes checked below are
    // the low ones of little-endian fields: file size at 2, pixel offset at 10, info header size
    // at 14 and bits per pixel at 28.
    ASSERT_EQ(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<unsigned char>(bytes[2]), 54);
    EXPECT_EQ(static_cast<unsigned char>(bytes[10]), 54);
    EXPECT_EQ(static_cast<unsigned char>(bytes[14]), 40);
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 32);
    // Texture 0 was just saved successfully, so this failure comes from the missing folder.
    EXPECT_FALSE(SaveTextureAsBmp(folder / "no/folder.bmp", 0));
}

} // namespace
