// File: an in-memory byte buffer with one read/write position. A disk file is loaded into it
// whole, read value by value, or built value by value and saved whole. Operations return a
// FileError and log what went wrong. One thread uses one File.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct EncryptorState;

enum FileError : int32_t {
    FileSuccess = 0,
    BufferOutOfMemory = 1,    // the buffer could not be made large enough
    BufferEndOfBuffer = 2,    // the read would pass the end of the data
    BufferNoData = 3,         // the buffer (or the file to load) is empty
    BufferCopyFailed = 4,     // a copy did not arrive intact, or a stored string is invalid
    BufferFileOpenFailed = 5, // the disk file could not be opened, read or written
};

class File {
  public:
    // Largest buffer a File holds: its position is 32-bit and callers read sizes as int32.
    static constexpr uint32_t MaxSize = 0x7FFFFFFF;

    File() = default;
    virtual ~File();
    File(const File&) = default;
    File& operator=(const File&) = default;

    // Empties the bytes, keeping their memory; position 0.
    virtual void Clear();

    // Copies count bytes from the position and advances it. 3 for an empty buffer, 2 when fewer
    // than count bytes remain (destination and position unchanged).
    FileError Get(size_t count, void* destination);
    // Writes count bytes at the position, growing the buffer (new bytes zero), and advances it.
    // 1 when the buffer would pass MaxSize or cannot grow: nothing allocated, source not read.
    FileError Put(size_t count, const void* source);
    // A string in the stream string layout (int32 stored size = length + 1, int32 length, the
    // bytes and their zero). 2 at the end or when the stored bytes pass it; 4 for a stored size
    // outside 1 ... 1048576 or a length outside 0 ... stored size - 1 (above 1 MiB only the two
    // fields are read). The text is changed only on success.
    FileError GetString(std::string& text);

    // Reads a whole disk file; position 0. 3 "BufferNoData" for a missing or empty file,
    // 5 when it cannot be opened or read, 1 when it does not fit.
    FileError Load(const std::string& path);
    // Writes the whole buffer, whatever the position; 5 when the file cannot be written whole.
    FileError Save(const std::string& path);

    // Unscrambles the bytes from the position to the end in place, on the calling thread's
    // keystream or the given one.
    void Decrypt();
    void Decrypt(EncryptorState& state);

    uint32_t GetPosition() const { return position_; }
    void SetPosition(uint32_t position) { position_ = position; }
    size_t GetSize() const { return bytes_.size(); }
    std::vector<unsigned char>& Bytes() { return bytes_; }
    const std::vector<unsigned char>& Bytes() const { return bytes_; }

  private:
    std::vector<unsigned char> bytes_;
    uint32_t position_ = 0;
};
