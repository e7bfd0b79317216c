// Binary record helpers: raw little-endian values, stream strings and voxel blocks read
// against the bytes that remain, and files replaced only once they are written whole.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

static_assert(std::endian::native == std::endian::little, "navigation records are little-endian");

// Reads one record from a seekable stream. The bytes left are measured once at construction;
// every read is checked against them before anything is allocated or read, and the first
// failure makes every later read fail too.
class RecordReader {
  public:
    explicit RecordReader(std::istream& stream);

    bool ReadBytes(void* destination, size_t count);
    template <typename Value> bool ReadValue(Value& value) { return ReadBytes(&value, sizeof value); }
    // The stream string layout; a stored size beyond what remains fails before reading it.
    bool ReadString(std::string& text);
    // int32 byte count, then the bytes; a count below 0 or beyond what remains fails.
    bool ReadBlock(std::vector<unsigned char>& bytes);

    bool Good() const { return good_; }
    int64_t Remaining() const { return remaining_; }

  private:
    bool Fail();

    std::istream& stream_;
    int64_t remaining_ = 0;
    bool good_ = false;
};

template <typename Value> void WriteValue(std::ostream& stream, const Value& value) {
    stream.write(reinterpret_cast<const char*>(&value), sizeof value);
}
void WriteBytes(std::ostream& stream, const void* data, size_t count);
