// MemoryStream: a stream buffer over an existing byte range, so that a block in memory can be
// read (or written) through a standard stream. It does not own the range and never grows:
// reading stops at the range's end and a write past it fails the stream.
#pragma once

#include <streambuf>

class MemoryStream : public std::streambuf {
  public:
    // Get and put areas both cover [begin, end).
    MemoryStream(char* begin, char* end) {
        setg(begin, begin, end);
        setp(begin, end);
    }
    MemoryStream(unsigned char* begin, unsigned char* end)
        : MemoryStream(reinterpret_cast<char*>(begin), reinterpret_cast<char*>(end)) {}
    // A read-only range: the put area is empty, so every write fails.
    MemoryStream(const char* begin, const char* end) {
        char* first = const_cast<char*>(begin);
        setg(first, first, const_cast<char*>(end));
    }
    MemoryStream(const unsigned char* begin, const unsigned char* end)
        : MemoryStream(reinterpret_cast<const char*>(begin), reinterpret_cast<const char*>(end)) {}

    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;
};
