/*
 * Works out from a picture's bytes which format they hold, what size and depth they claim, and the
 * shortest file that could carry that many pixels. ReadPictureHeader picks one reader by
 * signature, and the readers fill the same PictureHeader without decoding pixels. PictureRefusal
 * runs that reading first, then tests the sides, the depth, the side limit and the file length in
 * that order, and words the first objection it meets. The readers check the length before they
 * touch a fixed offset.
 */
#include "gui/PictureHeader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Putting the bytes together by hand makes the result independent of the host's byte order and of
// p's alignment: 0x34 0x12 gives 0x1234.
uint32_t Le16(const unsigned char* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8);
}
// Each byte is made unsigned before its shift; as an int, a top byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t Le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint32_t Be16(const unsigned char* p) {
    return static_cast<uint32_t>(p[0] << 8 | p[1]);
}
uint32_t Be32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}
// The cast takes the 32 bits as two's complement before widening, so 0xFFFFFFFF becomes -1, not
// 4294967295.
int64_t Signed32(uint32_t value) {
    return static_cast<int32_t>(value);
}

// Adding b - 1 before the integer division rounds up: 33 bits over 32 give 64 / 32 = 2. b must not
// be 0.
uint64_t CeilDiv(uint64_t a, uint64_t b) {
    return (a + b - 1) / b;
}
// Sizes are multiplied only once both sides are known to be positive.
uint64_t Side(int64_t side) {
    return side > 0 ? static_cast<uint64_t>(side) : 0;
}

// The length is compared first, so memcmp does not read past a short buffer. strlen measures the
// magic, which therefore cannot contain a zero byte.
bool StartsWith(const unsigned char* bytes, size_t length, const char* magic) {
    const size_t size = std::strlen(magic);
    return length >= size && std::memcmp(bytes, magic, size) == 0;
}

bool ReadBmp(const unsigned char* b, size_t length, PictureHeader& header) {
    if (length < 26)
        return false;
    const uint32_t offset = Le32(b + 10);
    const uint32_t infoSize = Le32(b + 14);
    uint32_t compression = 0;
    // The info header's own size tells two layouts apart: 12 bytes with unsigned 16-bit sides, or
    // 40 and more with signed 32-bit sides and a compression field. The first ends within the 26
    // bytes already checked, the second needs 34.
    if (infoSize == 12) {
        header.width = Le16(b + 18);
        header.height = Le16(b + 20);
        header.bitsPerPixel = static_cast<int32_t>(Le16(b + 24));
    } else {
        if (infoSize < 40 || length < 34)
            return false;
        header.width = Signed32(Le32(b + 18));
        // A negative height is a picture stored from the top row down.
        header.height = std::abs(Signed32(Le32(b + 22)));
        header.bitsPerPixel = static_cast<int32_t>(Le16(b + 28));
        compression = Le32(b + 30);
    }
    // Rows are padded to whole 4-byte units: 10 pixels of 24 bits are 240 bits, which take 8 units
    // or 32 bytes.
    const uint64_t rowBytes = CeilDiv(Side(header.width) * static_cast<uint64_t>(header.bitsPerPixel), 32) * 4;
    // Run-length rows can be as short as their end-of-line mark.
    const bool runLength = compression == 1 || compression == 2;
    // The pixel offset already covers the headers and any palette. Ten such rows at offset 54 need
    // 54 + 32 * 10 = 374 bytes.
    header.leastFileLength = offset + (runLength ? 2 : rowBytes * Side(header.height));
    header.format = "BMP";
    return true;
}

bool ReadPng(const unsigned char* b, size_t length, PictureHeader& header) {
    // 33 bytes are the 8-byte signature and the whole IHDR chunk: length 4, type 4, data 13,
    // checksum 4. The fields below are read at fixed offsets, so IHDR must come first.
    if (length < 33 || std::memcmp(b + 12, "IHDR", 4) != 0)
        return false;
    // PNG allows sides up to 2^31 - 1: read as signed, larger claims come out negative.
    header.width = Signed32(Be32(b + 16));
    header.height = Signed32(Be32(b + 20));
    const uint32_t depth = b[24];
    int32_t channels = 0;
    // The colour type gives the samples per pixel: grey and palette index one, grey with alpha
    // two, RGB three, RGBA four. 8-bit RGBA thus comes to 32 bits.
    switch (b[25]) {
    case 0:
    case 3:
        channels = 1;
        break;
    case 2:
        channels = 3;
        break;
    case 4:
        channels = 2;
        break;
    case 6:
        channels = 4;
        break;
    default:
        return false;
    }
    header.bitsPerPixel = channels * static_cast<int32_t>(depth);
    // Each row carries a filter byte; deflate packs at most 1032 bytes into one.
    const uint64_t rowBytes = 1 + CeilDiv(Side(header.width) * static_cast<uint64_t>(header.bitsPerPixel), 8);
    // For 100 x 100 pixels of 8-bit RGB a row is 1 + 300 bytes, the image 30100, which packs into
    // no less than 30, so the file needs 63.
    header.leastFileLength = 33 + CeilDiv(rowBytes * Side(header.height), 1032);
    header.format = "PNG";
    return true;
}

bool ReadJpeg(const unsigned char* b, size_t length, PictureHeader& header) {
    // Starts behind the 2-byte start mark and walks from marker to marker until a frame header
    // gives the size. Each pass moves forward by at least one byte, so the loop ends.
    size_t at = 2;
    while (at + 4 <= length) {
        if (b[at] != 0xFF)
            return false;
        const unsigned char marker = b[at + 1];
        // Moves by one byte, not two, because the next 0xFF may be the prefix of the real marker,
        // as in FF FF C0.
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        // These markers stand alone. Reading a length after them would take the next marker's
        // bytes for a size.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) // the image's end or scan before any frame
            return false;
        const uint32_t segment = Be16(b + at + 2);
        // C4, C8 and CC lie inside the frame range but are Huffman tables, a reserved code and
        // arithmetic conditioning, none of which holds the picture's size.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // The last byte read is the component count at at + 9. The fixed part of a frame
            // segment is 8 bytes: length 2, precision 1, sides 4, count 1.
            if (at + 10 > length || segment < 8)
                return false;
            header.height = Be16(b + at + 5);
            header.width = Be16(b + at + 7);
            const uint32_t components = b[at + 9];
            header.bitsPerPixel = static_cast<int32_t>(components * b[at + 4]);
            // A sequential Huffman scan spends at least a bit on every 8 x 8 block.
            const bool sequential = marker == 0xC0 || marker == 0xC1;
            const uint64_t blocks = CeilDiv(Side(header.width), 8) * CeilDiv(Side(header.height), 8);
            // A sequential 640 x 480 picture has 80 * 60 = 4800 blocks and so at least 600 bytes
            // of scan. For other frame types only the bytes up to the frame's end are required.
            header.leastFileLength = at + 2 + segment + (sequential ? CeilDiv(blocks, 8) : 0);
            header.format = "JPEG";
            return true;
        }
        // A segment length counts its own two bytes but not the marker's, so it cannot be below 2,
        // and the next marker lies 2 + segment further on.
        if (segment < 2)
            return false;
        at += 2 + segment;
    }
    return false;
}

bool ReadPsd(const unsigned char* b, size_t length, PictureHeader& header) {
    if (length < 26 || Be16(b + 4) != 1)
        return false;
    const uint64_t channels = Be16(b + 12);
    header.height = Signed32(Be32(b + 14));
    header.width = Signed32(Be32(b + 18));
    const uint64_t depth = Be16(b + 22);
    header.bitsPerPixel = static_cast<int32_t>(channels * depth);
    // Three section lengths and the compression, then per row and channel either the raw
    // samples or a run count and at least one run per 128 pixels, whichever is less.
    const uint64_t w = Side(header.width);
    const uint64_t leastRow = std::min(CeilDiv(w * depth, 8), 2 + 2 * CeilDiv(w, 128));
    // With 3 channels of 256 x 256 at 8 bits, a raw row is 256 bytes and a packed one 2 + 2 * 2 =
    // 6, so the file needs 40 + 3 * 256 * 6 = 4648.
    header.leastFileLength = 26 + 12 + 2 + channels * Side(header.height) * leastRow;
    header.format = "PSD";
    return true;
}

bool ReadHdr(const unsigned char* b, size_t length, PictureHeader& header) {
    // Header lines up to an empty one, then "-Y height +X width".
    size_t at = 0;
    bool emptyLine = false;
    while (at < length && !emptyLine) {
        const unsigned char* end = static_cast<const unsigned char*>(std::memchr(b + at, '\n', length - at));
        if (!end)
            return false;
        const size_t next = static_cast<size_t>(end - b) + 1;
        // The difference includes the newline, so 1 means there is nothing else on the line.
        emptyLine = next - at == 1;
        at = next;
    }
    const unsigned char* end =
        at < length ? static_cast<const unsigned char*>(std::memchr(b + at, '\n', length - at)) : nullptr;
    if (!end)
        return false;
    // The buffer has no terminator; the copy gives sscanf a text that stops at the end of this
    // line.
    const std::string line(reinterpret_cast<const char*>(b + at), static_cast<size_t>(end - (b + at)));
    long long height = 0, width = 0;
    char tail = 0;
    // The %c catches anything left after the width. It would raise the count to 3, so exactly 2
    // means that the line ends there.
    if (std::sscanf(line.c_str(), "-Y %lld +X %lld%c", &height, &width, &tail) != 2)
        return false;
    // Huge claims are cut to 2^40 with their sign kept, so a negative side still reaches
    // PictureRefusal as negative.
    header.height = std::clamp<long long>(height, -(1LL << 40), 1LL << 40);
    header.width = std::clamp<long long>(width, -(1LL << 40), 1LL << 40);
    header.bitsPerPixel = 32;
    // A run-length row is a 4-byte mark and at least one run per channel and 127 pixels.
    const uint64_t w = Side(header.width);
    // The 8 is four channels with a count and a value byte each. 1270 pixels take 5080 bytes raw
    // but 4 + 8 * 10 = 84 packed; a single pixel is shorter raw, 4 against 12.
    const uint64_t leastRow = std::min<uint64_t>(4 * w, 4 + 8 * CeilDiv(w, 127));
    header.leastFileLength = static_cast<uint64_t>(end - b) + 1 + leastRow * Side(header.height);
    header.format = "HDR";
    return true;
}

bool ReadDds(const unsigned char* b, size_t length, PictureHeader& header) {
    // 128 bytes are the 4-byte magic and a header of 124, which must state that size itself.
    if (length < 128 || Le32(b + 4) != 124)
        return false;
    header.height = Signed32(Le32(b + 12));
    header.width = Signed32(Le32(b + 16));
    const uint64_t w = Side(header.width), h = Side(header.height);
    if (Le32(b + 80) & 0x4) { // compressed: 4 x 4 blocks of 8 (DXT1) or 16 bytes
        const bool dxt1 = std::memcmp(b + 84, "DXT1", 4) == 0;
        header.bitsPerPixel = dxt1 ? 4 : 8;
        // A block that is only partly covered is stored whole: 100 x 50 in DXT1 needs 128 + 25 *
        // 13 * 8 = 2728 bytes. Only one image is counted, without smaller mip levels.
        header.leastFileLength = 128 + CeilDiv(w, 4) * CeilDiv(h, 4) * (dxt1 ? 8 : 16);
    } else {
        header.bitsPerPixel = static_cast<int32_t>(Le32(b + 88));
        header.leastFileLength = 128 + CeilDiv(w * static_cast<uint64_t>(header.bitsPerPixel), 8) * h;
    }
    header.format = "DDS";
    return true;
}

// TGA has no magic: the loader takes whatever has a valid image type, colour map and depth.
bool ReadTga(const unsigned char* b, size_t length, PictureHeader& header) {
    if (length < 18)
        return false;
    const uint32_t type = b[2];
    const uint32_t mapType = b[1];
    const uint32_t depth = b[16];
    // Types 9 to 11 are the run-length forms of 1 to 3, which the type >= 9 test below relies on.
    const bool knownType = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    const bool knownDepth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    if (!knownType || mapType > 1 || !knownDepth)
        return false;
    header.width = Le16(b + 12);
    header.height = Le16(b + 14);
    header.bitsPerPixel = static_cast<int32_t>(depth);
    const uint64_t pixelBytes = CeilDiv(depth, 8);
    // Number of map entries times whole bytes per entry: 256 entries of 24 bits are 768 bytes.
    const uint64_t mapBytes = mapType ? Le16(b + 5) * CeilDiv(b[7], 8) : 0;
    const uint64_t pixels = Side(header.width) * Side(header.height);
    // A run-length packet is a count byte and one pixel for up to 128 pixels.
    const uint64_t data = type >= 9 ? CeilDiv(pixels, 128) * (1 + pixelBytes) : pixels * pixelBytes;
    // b[0] is the length of the ID field behind the 18-byte header. Without ID and map, 64 x 64
    // pixels of 32 bits need 18 + 16384 bytes raw, or 18 + 32 * 5 = 178 run-length coded.
    header.leastFileLength = 18 + b[0] + mapBytes + data;
    header.format = "TGA";
    return true;
}

} // namespace

bool ReadPictureHeader(const unsigned char* bytes, size_t length, PictureHeader& header) {
    header = PictureHeader{};
    bool read = false;
    // TGA must stay last, as it is tried on bytes that matched no signature.
    if (StartsWith(bytes, length, "BM"))
        read = ReadBmp(bytes, length, header);
    else if (StartsWith(bytes, length, "\x89PNG\r\n\x1a\n"))
        read = ReadPng(bytes, length, header);
    else if (StartsWith(bytes, length, "\xFF\xD8"))
        read = ReadJpeg(bytes, length, header);
    else if (StartsWith(bytes, length, "8BPS"))
        read = ReadPsd(bytes, length, header);
    else if (StartsWith(bytes, length, "#?RADIANCE\n") || StartsWith(bytes, length, "#?RGBE\n"))
        read = ReadHdr(bytes, length, header);
    else if (StartsWith(bytes, length, "DDS "))
        read = ReadDds(bytes, length, header);
    else
        read = ReadTga(bytes, length, header);
    // A reader can fail after storing fields, as ReadPng does on an unknown colour type, so they
    // are cleared again.
    if (!read)
        header = PictureHeader{};
    return read;
}

std::string PictureRefusal(const unsigned char* bytes, size_t length, int32_t maximumSide) {
    PictureHeader header;
    // Null is tested here because ReadPictureHeader does not test for it.
    if (!bytes || !ReadPictureHeader(bytes, length, header))
        return "no picture header the loader reads";
    const std::string size = std::to_string(header.width) + " x " + std::to_string(header.height);
    // Must come before the length test: a side of 0 or below makes the pixel part of the least
    // length 0, which even a tiny file could meet.
    if (header.width <= 0 || header.height <= 0)
        return header.format + " of " + size + " pixels";
    if (header.bitsPerPixel <= 0 || header.bitsPerPixel > 128)
        return header.format + " of " + std::to_string(header.bitsPerPixel) + " bits per pixel";
    if (header.width > maximumSide || header.height > maximumSide)
        return header.format + " of " + size + " pixels, above the texture limit of " + std::to_string(maximumSide);
    // A file of exactly the least length passes.
    if (length < header.leastFileLength)
        return header.format + " of " + size + " pixels in " + std::to_string(length) + " bytes, fewer than the " +
               std::to_string(header.leastFileLength) + " they need";
    return std::string();
}
