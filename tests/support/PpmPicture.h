// A picture written as a binary PPM file, for looking at what a test or benchmark drew.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace testing_support {

// Writes width × height pixels, top row first; rgbAt(x, y) gives the pixel at column x of row y
// counted from the top. False when the file cannot be written.
template <typename RgbAt> bool WritePpm(const std::string& path, int32_t width, int32_t height, RgbAt rgbAt) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    bool written = true;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const std::array<unsigned char, 3> rgb = rgbAt(x, y);
            written = written && std::fwrite(rgb.data(), 1, 3, file) == 3;
        }
    }
    return std::fclose(file) == 0 && written;
}

} // namespace testing_support
