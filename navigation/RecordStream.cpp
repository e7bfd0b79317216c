/*
 * Reads record fields against a count of the bytes left, so a size that cannot fit is refused
 * before it causes a large allocation. ReadBytes does the counting for raw values and blocks;
 * ReadString corrects the count itself because another function takes its bytes. Failures go
 * through Fail, which clears good_, and nothing sets it again after construction.
 */
#include "navigation/RecordStream.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "foundation/StringHelpers.h"

RecordReader::RecordReader(std::istream& stream) : stream_(stream) {
    if (!stream_)
        return;
    const std::streampos start = stream_.tellg();
    if (start == std::streampos(-1))
        return;
    // The length is measured by going to the end and back. If the stream cannot report or restore
    // its position, good_ stays false and every read fails.
    stream_.seekg(0, std::ios::end);
    const std::streampos end = stream_.tellg();
    stream_.seekg(start);
    if (!stream_ || end == std::streampos(-1) || end < start)
        return;
    remaining_ = static_cast<int64_t>(end - start);
    good_ = true;
}

bool RecordReader::Fail() {
    good_ = false;
    return false;
}

bool RecordReader::ReadBytes(void* destination, size_t count) {
    if (!good_ || static_cast<uint64_t>(remaining_) < count)
        return Fail();
    stream_.read(static_cast<char*>(destination), static_cast<std::streamsize>(count));
    if (static_cast<size_t>(stream_.gcount()) != count)
        return Fail();
    remaining_ -= static_cast<int64_t>(count);
    return true;
}

bool RecordReader::ReadString(std::string& text) {
    int32_t storedSize = 0;
    if (!good_ || remaining_ < 8 || !ReadValue(storedSize))
        return Fail();
    // Put the size back: the string reader takes the whole record.
    stream_.seekg(-static_cast<std::streamoff>(sizeof storedSize), std::ios::cur);
    remaining_ += static_cast<int64_t>(sizeof storedSize);
    // A string record takes 8 bytes plus storedSize, which must be at least 1. With 12 bytes left,
    // a stored size of 4 fits and 5 fails.
    if (!stream_ || storedSize < 1 || static_cast<int64_t>(storedSize) > remaining_ - 8)
        return Fail();
    if (!ReadStringFromStream(stream_, text))
        return Fail();
    remaining_ -= 8 + static_cast<int64_t>(storedSize);
    return true;
}

bool RecordReader::ReadBlock(std::vector<unsigned char>& bytes) {
    int32_t count = 0;
    if (!ReadValue(count) || count < 0 || static_cast<int64_t>(count) > remaining_)
        return Fail();
    // Filled through a small buffer: zero-filling a large vector first would touch every page
    // twice, and fresh pages are the dearest part of loading a scan.
    std::vector<unsigned char> read;
    read.reserve(static_cast<size_t>(count));
    // A step takes at most 1 MiB, so 2.5 MiB needs steps of 1, 1 and 0.5. A count of 0 skips the
    // loop and yields an empty block; bytes is replaced only after the last step has succeeded.
    std::vector<unsigned char> chunk(std::min<size_t>(static_cast<size_t>(count), size_t{1} << 20));
    for (size_t left = static_cast<size_t>(count); left > 0;) {
        const size_t step = std::min(left, chunk.size());
        if (!ReadBytes(chunk.data(), step))
            return false;
        read.insert(read.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(step));
        left -= step;
    }
    bytes = std::move(read);
    return true;
}

void WriteBytes(std::ostream& stream, const void* data, size_t count) {
    stream.write(static_cast<const char*>(data), static_cast<std::streamsize>(count));
}
