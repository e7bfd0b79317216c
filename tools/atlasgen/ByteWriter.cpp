/*
 * Builds binary records in a growing byte vector, low byte first on whatever machine runs it. The
 * scrambled writer lets ByteWriter append a field and then scrambles just the bytes added, with
 * one keystream state carried from field to field. Fields must therefore be appended in the order
 * in which they are read back.
 */
#include "tools/atlasgen/ByteWriter.h"

#include <cstring>

#include "foundation/DataKeys.h"

namespace sample_atlas {

void ByteWriter::Int32(int32_t value) {
    UInt32(static_cast<uint32_t>(value));
}

void ByteWriter::UInt32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes_.push_back(static_cast<unsigned char>(value >> shift));
}

void ByteWriter::Int64(int64_t value) {
    const auto bits = static_cast<uint64_t>(value);
    for (int shift = 0; shift < 64; shift += 8)
        bytes_.push_back(static_cast<unsigned char>(bits >> shift));
}

void ByteWriter::Float32(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    UInt32(bits);
}

void ByteWriter::Byte(uint8_t value) {
    bytes_.push_back(value);
}

void ByteWriter::Append(const void* data, size_t count) {
    const auto* first = static_cast<const unsigned char*>(data);
    bytes_.insert(bytes_.end(), first, first + count);
}

// "Eye" gives the numbers 4 and 3, three characters and a zero, 12 bytes in all; an empty string
// still takes 9.
void ByteWriter::RecordString(const std::string& text) {
    const auto length = static_cast<int32_t>(text.size());
    Int32(length + 1);
    Int32(length);
    Append(text.data(), text.size());
    Byte(0);
}

ScrambledTableWriter::ScrambledTableWriter() {
    // The setting's form check guarantees exactly Encryptor::HeaderSize printable characters.
    const std::string header = GetDataKey(DataKeyNames::ScramblerHeader);
    // Goes straight to out_, so the header stays readable and uses up no keystream.
    out_.Append(header.data(), header.size());
    Encryptor::Restart(state_);
}

void ScrambledTableWriter::Int32(int32_t value) {
    const size_t mark = out_.Size();
    out_.Int32(value);
    ScrambleFrom(mark);
}

void ScrambledTableWriter::Byte(uint8_t value) {
    const size_t mark = out_.Size();
    out_.Byte(value);
    ScrambleFrom(mark);
}

void ScrambledTableWriter::String(const std::string& text) {
    const size_t mark = out_.Size();
    out_.RecordString(text);
    ScrambleFrom(mark);
}

void ScrambledTableWriter::Block(const Bytes& bytes) {
    const size_t mark = out_.Size();
    out_.Append(bytes.data(), bytes.size());
    ScrambleFrom(mark);
}

void ScrambledTableWriter::PlainInt32(int32_t value) {
    out_.Int32(value);
}

// Works from an offset and not a pointer, because the append in between may have moved the
// vector's storage.
void ScrambledTableWriter::ScrambleFrom(size_t mark) {
    Encryptor::Apply(state_, out_.Data().data() + mark, out_.Size() - mark);
}

} // namespace sample_atlas
