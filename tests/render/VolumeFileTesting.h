// Volume files written by the tests' own writer (the layout written out field by field, zlib
// as the compressor), so readers meet files our writer did not make.
#pragma once

#include <GL/glew.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace volume_file_testing {

// Writes little-endian whatever the host's byte order, because byte i is taken by shifting out
// bits 8i to 8i + 7. The cast to unsigned keeps the shift free of sign bits. 2048, which is 0x800,
// gives the bytes 00 08 00 00.
inline std::string Int32Bytes(int32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
    return bytes;
}

// Copies the bit pattern into an integer so that it can be shifted out low byte first, as
// Int32Bytes does. 1.0 gives six zero bytes, then F0 3F.
inline std::string DoubleBytes(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, 8);
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>(bits >> (8 * i));
    return bytes;
}

// Puts two lengths before the text, the first counting the closing zero byte and the second not.
// "Series" gives 7, then 6, then its six letters and a zero: 15 bytes in total.
inline std::string TextBytes(const std::string& text) {
    const auto length = static_cast<int32_t>(text.size());
    return Int32Bytes(length + 1) + Int32Bytes(length) + text + std::string(1, '\0');
}

// The output starts at zlib's worst-case size. compress2 then overwrites length with the size it
// really used, and the resize cuts the string to that.
inline std::string Compress(const std::vector<float>& voxels) {
    const auto* source = reinterpret_cast<const Bytef*>(voxels.data());
    const uLong size = voxels.size() * sizeof(float);
    uLongf length = compressBound(size);
    std::string output(length, '\0');
    compress2(reinterpret_cast<Bytef*>(output.data()), &length, source, size, 9);
    output.resize(length);
    return output;
}

// The defaults agree with one another: 2 x 2 x 1 gives four voxels. Bytes does not compare the
// dimensions with the voxel count, so a test that changes one field gets a file with exactly that
// mismatch.
struct VolumeFileFields {
    int32_t version = 1;
    std::string name = "Series";
    std::string identity = "0123456789ABCDEF0123456789ABCDEF01234567";
    int32_t width = 2, height = 2, depth = 1;
    double spacing[3] = {0.5, 0.75, 2.0};
    double translation[3] = {1, 2, 3};
    double rotation[3] = {10, 20, 30};
    double scale[3] = {1, 1.5, 2};
    std::vector<float> voxels{0.0f, 0.25f, 0.5f, 1.0f};
    // Override the block's lengths when set.
    bool rawLengths = false;
    int32_t compressedLength = 0;
    int32_t uncompressedLength = 0;
    int32_t pixelType = GL_FLOAT;
    int32_t pixelFormat = GL_LUMINANCE;
    int32_t internalFormat = GL_LUMINANCE16;
    int32_t histogramBins = 2048;
    double valueMinimum = -1000.0;
    double valueMaximum = 3000.0;

    std::string Bytes() const {
        std::string bytes = Int32Bytes(version) + TextBytes(name) + TextBytes(identity) + Int32Bytes(width) +
                            Int32Bytes(height) + Int32Bytes(depth);
        for (const double* vector : {spacing, translation, rotation, scale})
            for (int i = 0; i < 3; ++i)
                bytes += DoubleBytes(vector[i]);
        const std::string block = Compress(voxels);
        // With raw lengths the two given numbers are written and the block itself is left out, so
        // pixelType follows them directly. Otherwise the lengths are the real ones, the second
        // being 16 for the four default floats.
        if (rawLengths)
            bytes += Int32Bytes(compressedLength) + Int32Bytes(uncompressedLength);
        else
            bytes += Int32Bytes(static_cast<int32_t>(block.size())) +
                     Int32Bytes(static_cast<int32_t>(voxels.size() * sizeof(float))) + block;
        bytes += Int32Bytes(pixelType) + Int32Bytes(pixelFormat) + Int32Bytes(internalFormat) +
                 Int32Bytes(histogramBins) + DoubleBytes(valueMinimum) + DoubleBytes(valueMaximum);
        return bytes;
    }
};

} // namespace volume_file_testing
