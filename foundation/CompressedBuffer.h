// CompressedBuffer: a block of bytes stored zlib-compressed inside the system's binary record
// files. Record layout, little-endian: int32 compressed length C (-1 = no data), int32
// uncompressed length U, then C bytes of one zlib stream (level 9).
//
// Made from memory it compresses and holds the compressed bytes, ready to be written; made from
// a stream it reads one record and holds the inflated bytes. Data that does not shrink is
// stored as zlib produces it (C may exceed U). A damaged record is refused before anything large
// is allocated: empty bytes, a log line and failbit on the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <vector>

class CompressedBuffer {
  public:
    // Compresses size bytes (a null pointer or a size of 0 or less stores no data: C = -1).
    CompressedBuffer(const void* data, int32_t size);
    // Reads one record. C of -1 or 0 is an empty, valid record and reads no data bytes.
    explicit CompressedBuffer(std::istream& stream);

    // Reads one record, inflating its data straight into the caller's room: destination is
    // asked for the U bytes once the lengths are checked (not for U = 0; from ParallelRoomSize
    // on, on a helper thread) and returns where they go (null, or throwing bad_alloc, refuses the record). True for a
    // record read whole (C of -1 or 0 asks for no room); otherwise false with the same log lines and failbit as reading
    // a CompressedBuffer. The lengths read are stored when asked for.
    static bool ReadRecord(std::istream& stream, const std::function<unsigned char*(size_t)>& destination,
                           int32_t* compressedLength = nullptr, int32_t* uncompressedLength = nullptr);

    // Writes the record; true only when the stream is still good afterwards. A failed stream
    // gets nothing.
    bool Write(std::ostream& stream) const;

    // Compressed bytes after compressing, inflated bytes after reading.
    const std::vector<unsigned char>& GetBytes() const { return bytes_; }
    std::vector<unsigned char>& GetBytes() { return bytes_; }
    int32_t GetCompressedLength() const { return compressedLength_; }
    int32_t GetUncompressedLength() const { return uncompressedLength_; }

    // Deflate's largest expansion ratio: a valid record never has U above this many times C.
    static constexpr int64_t MaxInflateRatio = 1032;
    // Compressed bytes are read in steps of this size, so a length the stream cannot supply is
    // never allocated whole.
    static constexpr size_t ReadStep = 1 << 20;
    // From this many inflated bytes on, ReadRecord asks for the room on a helper thread while it
    // reads the compressed bytes (only when the stream shows that they are all there).
    static constexpr int32_t ParallelRoomSize = 16 << 20;

  private:
    std::vector<unsigned char> bytes_;
    int32_t compressedLength_ = -1;
    int32_t uncompressedLength_ = 0;
};

// One zlib deflate at level 9 of sourceSize bytes into destination (capacity = length on entry).
// True only for a completed stream; length is then the bytes produced. Other results are
// reported with ReportZlibError. False for null pointers or a size of 0.
bool DeflateBuffer(const unsigned char* source, size_t& length, size_t sourceSize, unsigned char* destination);
// One zlib inflate of sourceSize bytes into destination (capacity = length on entry). True only
// when the stream ends within the capacity; length is then the bytes produced. Output that does
// not fit is reported as zlib's buffer error. False for null pointers or a size of 0.
bool InflateBuffer(const unsigned char* source, size_t& length, size_t sourceSize, unsigned char* destination);
// Logs the text of a zlib result code.
void ReportZlibError(int code);
// Releases the vector's unused capacity.
void TrimCapacity(std::vector<unsigned char>& bytes);
