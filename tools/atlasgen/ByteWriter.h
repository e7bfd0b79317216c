// ByteWriter: little-endian building of the atlas's binary records in memory, and
// ScrambledTableWriter, which puts a scrambled table's 10-character header and then scrambles
// every field as it is appended, on a keystream of its own (the scrambler is its own inverse,
// so this is the mirror of the readers' field-by-field unscrambling).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Encryptor.h"

namespace sample_atlas {

using Bytes = std::vector<unsigned char>;

class ByteWriter {
  public:
    void Int32(int32_t value);
    void UInt32(uint32_t value);
    void Int64(int64_t value);
    void Float32(float value);
    void Byte(uint8_t value);
    void Append(const void* data, size_t count);
    // The system's record string: int32 length + 1, int32 length, the characters and a zero.
    void RecordString(const std::string& text);

    size_t Size() const { return bytes_.size(); }
    Bytes& Data() { return bytes_; }
    const Bytes& Data() const { return bytes_; }

  private:
    Bytes bytes_;
};

class ScrambledTableWriter {
  public:
    // Puts the ScramblerHeader data key and restarts the keystream from the ScramblerSeed key.
    ScrambledTableWriter();

    // Scrambled fields, the keystream running on from field to field.
    void Int32(int32_t value);
    void Byte(uint8_t value);
    void String(const std::string& text);
    // A block of bytes scrambled as one (the tumour structure entries).
    void Block(const Bytes& bytes);
    // A field stored plain (L.tss's record pairs); the keystream does not move.
    void PlainInt32(int32_t value);

    const Bytes& Data() const { return out_.Data(); }

  private:
    void ScrambleFrom(size_t mark);

    ByteWriter out_;
    EncryptorState state_;
};

} // namespace sample_atlas
