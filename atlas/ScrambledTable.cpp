/*
 * Reads binary tables whose fields are enciphered, one field at a time. The reader opens the file,
 * measures it and restarts the cipher; from then on the enciphered reads share one stream position
 * and one cipher state, so fields must be read in the order and sizes in which they were stored.
 * PlainInt32 is the exception that leaves the cipher state alone.
 */
#include "atlas/ScrambledTable.h"

#include <cstring>

#include "foundation/Paths.h"

std::string AtlasTablePath(const std::string& name) {
    return WorkingDirectory + "/Oculent/Tess/" + name;
}

int32_t LittleEndianInt32(const unsigned char* bytes) {
    const uint32_t value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return static_cast<int32_t>(value);
}

bool ReadScrambledField(std::istream& stream, EncryptorState& state, void* bytes, size_t count) {
    if (!stream.good())
        return false;
    // Deciphering happens in this buffer, so the caller's bytes change only after a complete read.
    // Its size limits a field to eight bytes; a larger count is refused before anything is read.
    unsigned char buffer[8];
    if (count > sizeof buffer)
        return false;
    stream.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(count));
    if (static_cast<size_t>(stream.gcount()) != count)
        return false;
    Encryptor::Apply(state, buffer, count);
    std::memcpy(bytes, buffer, count);
    return true;
}

ScrambledTableReader::ScrambledTableReader(const std::string& name)
    : stream_(NativePath(AtlasTablePath(name)), std::ios::binary) {
    open_ = stream_.is_open();
    if (open_) {
        // The size is taken first and the stream then put back to the start, because Restart must
        // not find it at the end.
        stream_.seekg(0, std::ios::end);
        size_ = static_cast<int64_t>(stream_.tellg());
        stream_.seekg(0, std::ios::beg);
        if (size_ < 0)
            size_ = 0;
    }
    Encryptor::Restart(stream_, state_);
}

int64_t ScrambledTableReader::Remaining() {
    if (!stream_.good())
        return 0;
    const auto position = static_cast<int64_t>(stream_.tellg());
    // Gives 0 when the position is unknown or beyond the measured size, so the result is never
    // negative: size 100 at position 36 leaves 64.
    return position < 0 || position > size_ ? 0 : size_ - position;
}

bool ScrambledTableReader::Int32(int32_t& field) {
    unsigned char bytes[4];
    if (!ReadScrambledField(stream_, state_, bytes, sizeof bytes))
        return false;
    field = LittleEndianInt32(bytes);
    return true;
}

bool ScrambledTableReader::Byte(uint8_t& field) {
    return ReadScrambledField(stream_, state_, &field, 1);
}

bool ScrambledTableReader::Bool(bool& field) {
    uint8_t value = 0;
    if (!Byte(value))
        return false;
    // Any non-zero byte counts as true, and the field keeps its value when the read fails.
    field = value != 0;
    return true;
}

bool ScrambledTableReader::String(std::string& text) {
    return Encryptor::ReadString(stream_, text, state_);
}

bool ScrambledTableReader::Skip(size_t count) {
    unsigned char bytes[8];
    // Reads the bytes instead of seeking, so they pass through the cipher state like any other
    // field. At most eight can be skipped per call.
    return ReadScrambledField(stream_, state_, bytes, count);
}

bool ScrambledTableReader::PlainInt32(int32_t& field) {
    if (!stream_.good())
        return false;
    unsigned char bytes[4];
    // Read straight from the stream without touching state_, for a number stored unenciphered
    // between the other fields.
    stream_.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    if (stream_.gcount() != sizeof bytes)
        return false;
    field = LittleEndianInt32(bytes);
    return true;
}

// Unlike the field reads, a short read is accepted: only the bytes that arrived are deciphered,
// and their number is returned. The caller must provide room for count bytes and compare the
// result with it.
size_t ScrambledTableReader::Block(unsigned char* bytes, size_t count) {
    if (!stream_.good() || count == 0)
        return 0;
    stream_.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(count));
    const auto read = static_cast<size_t>(stream_.gcount());
    Encryptor::Apply(state_, bytes, read);
    return read;
}
