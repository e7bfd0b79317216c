/*
 * Converts Latin-1 to UTF-8 byte by byte, and decodes UTF-8 to code points without ever failing,
 * putting U+FFFD where the bytes are malformed.
 */
#include "platform/TextEncoding.h"

std::string Latin1ToUtf8(const std::string& text) {
    std::string out;
    // A character takes at most two bytes, so the string does not grow again.
    out.reserve(text.size() * 2);
    for (unsigned char c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            // 0xE9 becomes 0xC3 0xA9: the top two bits go into the lead byte, the low six into the
            // second.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::vector<uint32_t> Utf8CodePoints(const std::string& text) {
    std::vector<uint32_t> points;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const unsigned char lead = bytes[i];
        size_t length = 0;
        uint32_t point = 0;
        if (lead < 0x80) {
            length = 1;
            point = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
        }
        // Length is still 0 for a stray continuation byte or a lead from 0xF8 up; a sequence cut
        // off by the end of the text fails here too.
        bool valid = length != 0 && i + length <= n;
        for (size_t k = 1; valid && k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                point = (point << 6) | (bytes[i + k] & 0x3F);
        }
        // Overlong forms and surrogates are not characters.
        static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        // 0xC0 0x80 decodes to 0, below the two-byte minimum 0x80, and is rejected.
        if (valid && (point < minimum[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)))
            valid = false;
        if (!valid) {
            points.push_back(0xFFFD);
            // Only one byte is skipped, so 0xC3 0x41 yields U+FFFD and then 'A'.
            ++i;
            continue;
        }
        points.push_back(point);
        i += length;
    }
    return points;
}
