// ScrambledTableReader: the reading scheme every scrambled atlas table shares. The file is
// opened in binary mode from the program folder's "Oculent/Tess/", the keystream restarted and
// the 10-byte header skipped; then each field is unscrambled as it is read, so fields must be
// read in file order. A fixed-size field is read only while the stream is good and keeps its
// value otherwise; strings are read by Encryptor::ReadString, which reads nothing from a
// failed stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "foundation/Encryptor.h"

// Program folder + "/Oculent/Tess/" + name.
std::string AtlasTablePath(const std::string& name);

// Reads and unscrambles count bytes while the stream is good; the bytes are written only when
// all of them were read.
bool ReadScrambledField(std::istream& stream, EncryptorState& state, void* bytes, size_t count);

class ScrambledTableReader {
  public:
    explicit ScrambledTableReader(const std::string& name);

    bool IsOpen() const { return open_; }
    bool Good() const { return stream_.good(); }
    // Bytes after the read position; 0 once the stream has failed.
    int64_t Remaining();

    bool Int32(int32_t& field);
    bool Byte(uint8_t& field);
    bool Bool(bool& field);
    bool String(std::string& text);
    // Reads and unscrambles count bytes that mean nothing to the reader.
    bool Skip(size_t count);
    // A field stored plain, the keystream not moving.
    bool PlainInt32(int32_t& field);
    // Up to count bytes unscrambled as one block; the number read.
    size_t Block(unsigned char* bytes, size_t count);

    std::istream& Stream() { return stream_; }
    EncryptorState& State() { return state_; }

  private:
    std::ifstream stream_;
    EncryptorState state_;
    int64_t size_ = 0;
    bool open_ = false;
};

// Little-endian int32 at bytes.
int32_t LittleEndianInt32(const unsigned char* bytes);
