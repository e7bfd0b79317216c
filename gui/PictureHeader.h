// Our own reading of a picture file's header, done before the picture library sees the bytes:
// the library trusts the header and allocates what it claims, so a few hostile bytes can ask it
// for gigabytes. Every format the library decodes (BMP, PNG, JPEG, TGA, PSD, Radiance HDR, DDS)
// is read here; anything else is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct PictureHeader {
    std::string format; // "BMP", "PNG", "JPEG", "TGA", "PSD", "HDR", "DDS"; empty when unknown
    int64_t width = 0;
    int64_t height = 0; // a top-down BMP's as its row count
    int32_t bitsPerPixel = 0;
    // The least file length that can hold the claimed pixels (for compressed formats the
    // length their best possible compression needs).
    uint64_t leastFileLength = 0;
};

// Reads the header from the first bytes of the file; false (format empty) when the bytes are no
// picture the library decodes or the header itself is cut.
bool ReadPictureHeader(const unsigned char* bytes, size_t length, PictureHeader& header);

// Empty when the picture may be decoded; else why not: an unknown format, a cut header, a side
// of 0, a negative or above maximumSide (both sides, the larger of the two), or a file shorter
// than its pixels need.
std::string PictureRefusal(const unsigned char* bytes, size_t length, int32_t maximumSide);
