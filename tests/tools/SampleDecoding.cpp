/*
 * Decodes the sample's files into plain records that tests can compare. The table readers share
 * ScrambledReader, which carries one cipher state along the stream, so fields must be read in
 * exactly the order in which they are stored, including those nobody uses. Body-area packages and
 * element models are first turned into a byte buffer and then parsed by a bounds-checked memory
 * reader, while the hierarchy is read through a decrypting stream and the logic file directly.
 * Nearly all readers insist on ending exactly at the end of the data: those returning a table give
 * back an empty one otherwise, those returning bool give false.
 */
#include "SampleDecoding.h"

#include <Poco/BinaryReader.h>
#include <cstring>
#include <fstream>
#include <sstream>
#include <zlib.h>

#include "foundation/AesCipher.h"
#include "foundation/CompressedBuffer.h"
#include "foundation/DataKeys.h"
#include "foundation/DecryptingFileStream.h"
#include "foundation/File.h"
#include "foundation/Paths.h"
#include "foundation/Sha.h"
#include "foundation/StringHelpers.h"

namespace sample_decoding {

using namespace sample_atlas;

namespace {

// Independent of the host's byte order: 10 27 00 00 in hex is 16 + 39 * 256 = 10000, and four FF
// bytes give -1. The bytes are widened to unsigned first because shifting a promoted int by 24
// could overflow it.
int32_t LittleEndian32(const unsigned char* bytes) {
    return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

// Reads little-endian values from memory, refusing to pass the end.
class MemoryReader {
  public:
    // Keeps a reference, so the buffer must outlive the reader and stay unchanged while it is in
    // use.
    explicit MemoryReader(const Bytes& bytes) : bytes_(bytes) {}
    bool Int32(int32_t& value) {
        // position_ never exceeds the size, so the subtraction cannot wrap. On failure neither the
        // position nor the output changes.
        if (bytes_.size() - position_ < 4)
            return false;
        value = LittleEndian32(bytes_.data() + position_);
        position_ += 4;
        return true;
    }
    bool Float32(float& value) {
        int32_t bits = 0;
        if (!Int32(bits))
            return false;
        // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0, not
        // 1065353216.
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }
    bool Text(size_t count, std::string& text) {
        // Comparing against the remaining bytes avoids position_ + count, which could wrap for a
        // huge count.
        if (bytes_.size() - position_ < count)
            return false;
        text.assign(reinterpret_cast<const char*>(bytes_.data() + position_), count);
        position_ += count;
        return true;
    }
    bool AtEnd() const { return position_ == bytes_.size(); }

  private:
    const Bytes& bytes_;
    size_t position_ = 0;
};

bool ReadPoint(MemoryReader& reader, GridPoint& point) {
    // The && fixes the order, x before y, and stops at the first value that is missing.
    return reader.Float32(point.x) && reader.Float32(point.y);
}

} // namespace

ScrambledReader::ScrambledReader(std::istream& stream) : stream_(stream) {
    // Must come before the first read, since every later call goes on from the state set up here.
    Encryptor::Restart(stream_, state_);
}

int32_t ScrambledReader::Int32() {
    // Zeroed so that a short read does not leave indeterminate bytes. The value is then
    // meaningless, which is why the table readers check Good() before they hand out their result.
    unsigned char bytes[4] = {};
    stream_.read(reinterpret_cast<char*>(bytes), 4);
    Encryptor::Apply(state_, bytes, 4);
    return LittleEndian32(bytes);
}

uint8_t ScrambledReader::Byte() {
    unsigned char byte = 0;
    stream_.read(reinterpret_cast<char*>(&byte), 1);
    Encryptor::Apply(state_, &byte, 1);
    return byte;
}

std::string ScrambledReader::String() {
    std::string text;
    Encryptor::ReadString(stream_, text, state_);
    return text;
}

// Leaves state_ alone, so scrambled values that follow continue as if these four bytes had not
// been there.
int32_t ScrambledReader::PlainInt32() {
    unsigned char bytes[4] = {};
    stream_.read(reinterpret_cast<char*>(bytes), 4);
    return LittleEndian32(bytes);
}

bool ScrambledReader::AtEnd() {
    // peek() also reports the end for a stream that has already failed, so this alone does not
    // prove a complete read. Reaching the end sets eofbit as well, which is why the final checks
    // ask Good() first.
    return stream_.peek() == std::char_traits<char>::eof();
}

std::vector<LayerEntry> ReadLayerTable(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    ScrambledReader reader(file);
    // The two leading values are not used, but skipping the reads would leave both the stream
    // position and the cipher state wrong for the count that follows.
    reader.Int32();
    reader.Int32();
    std::vector<LayerEntry> entries(static_cast<size_t>(reader.Int32()));
    for (LayerEntry& entry : entries) {
        // Only the header of this table is scrambled; the rows are stored plain.
        entry.structureId = reader.PlainInt32();
        entry.layer = reader.PlainInt32();
    }
    // A truncated file and one with bytes left over both give an empty table, so a caller cannot
    // mistake a partial read for a result.
    return reader.Good() && reader.AtEnd() ? entries : std::vector<LayerEntry>{};
}

std::vector<StructureNameEntry> ReadStructureNames(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    ScrambledReader reader(file);
    reader.Int32();
    reader.Int32();
    std::vector<StructureNameEntry> entries(static_cast<size_t>(reader.Int32()));
    for (StructureNameEntry& entry : entries) {
        entry.id = reader.Int32();
        entry.searchable = reader.Byte();
        entry.name = reader.String();
        entry.searchName = reader.String();
        // The count stands directly before the alternative names and may be 0, in which case the
        // next entry follows at once.
        entry.alternativeNames.resize(static_cast<size_t>(reader.Int32()));
        for (std::string& alternative : entry.alternativeNames)
            alternative = reader.String();
    }
    return reader.Good() && reader.AtEnd() ? entries : std::vector<StructureNameEntry>{};
}

std::vector<StructureColorEntry> ReadStructureColors(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    ScrambledReader reader(file);
    reader.Int32();
    reader.Int32();
    std::vector<StructureColorEntry> entries(static_cast<size_t>(reader.Int32()));
    for (StructureColorEntry& entry : entries) {
        entry.structureId = reader.Int32();
        for (uint8_t& channel : entry.rgba)
            channel = reader.Byte();
    }
    return reader.Good() && reader.AtEnd() ? entries : std::vector<StructureColorEntry>{};
}

// This list has no count; it runs up to a 0, which is included in the result. The ids 5, 9, 0 at
// the end of the file return all three and set endsAfterZero. Data after the 0, or a file that
// stops without one, leaves it false.
std::vector<int32_t> ReadAvoidanceStructures(const std::string& path, bool& endsAfterZero) {
    std::ifstream file(path, std::ios::binary);
    ScrambledReader reader(file);
    std::vector<int32_t> ids;
    // Testing for the end before each read prevents an extra id from being made out of missing
    // bytes.
    while (!reader.AtEnd() && reader.Good()) {
        ids.push_back(reader.Int32());
        if (ids.back() == 0)
            break;
    }
    endsAfterZero = !ids.empty() && ids.back() == 0 && reader.AtEnd();
    return ids;
}

DiagnosticInfoTables ReadDiagnosticInfo(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    ScrambledReader reader(file);
    DiagnosticInfoTables tables;
    tables.groups.resize(static_cast<size_t>(reader.Int32()));
    for (DiagnosticGroupEntry& group : tables.groups) {
        group.id = reader.Int32();
        group.title = reader.String();
    }
    tables.records.resize(static_cast<size_t>(reader.Int32()));
    for (DiagnosticRecordEntry& record : tables.records) {
        record.structureId = reader.Int32();
        record.flag = reader.Byte();
        record.groupId = reader.Int32();
        record.text = reader.String();
    }
    // Two lists of identical layout follow each other, each with its own count. The order of the
    // pointers is the order in the file.
    for (auto* lists : {&tables.relatedLists, &tables.secondLists}) {
        lists->resize(static_cast<size_t>(reader.Int32()));
        for (StructureListEntry& list : *lists) {
            list.key = reader.Int32();
            list.ids.resize(static_cast<size_t>(reader.Int32()));
            for (int32_t& id : list.ids)
                id = reader.Int32();
        }
    }
    return reader.Good() && reader.AtEnd() ? tables : DiagnosticInfoTables{};
}

std::vector<TumorEntry> ReadTumors(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    ScrambledReader reader(file);
    std::vector<TumorEntry> entries(static_cast<size_t>(reader.Int32()));
    for (TumorEntry& entry : entries) {
        entry.forMale = reader.Byte();
        entry.forFemale = reader.Byte();
        entry.bodyArea = reader.Int32();
        // The number of texts is given by the entry type, not by the file, so changing it there
        // shifts everything read afterwards.
        for (std::string& text : entry.texts)
            text = reader.String();
        entry.riskStructureId = reader.Int32();
        entry.targetStructureId = reader.Int32();
        entry.midline = reader.Byte();
        entry.lateral = reader.Byte();
        entry.structures.resize(static_cast<size_t>(reader.Int32()));
        for (TumorStructureEntry& structure : entry.structures) {
            structure.structureId = reader.Int32();
            structure.firstSide = reader.Byte();
            structure.secondSide = reader.Byte();
            // Two bytes of each structure are dropped, yet they must be read to keep the stream
            // and the cipher state in step.
            reader.Byte();
            reader.Byte();
        }
    }
    return reader.Good() && reader.AtEnd() ? entries : std::vector<TumorEntry>{};
}

// Parses a count followed by that many records of variable length. On false, `records` may still
// hold those parsed before the error, so callers must look at the result first.
bool ParseModelData(const Bytes& data, std::vector<OutlineRecord>& records) {
    records.clear();
    MemoryReader reader(data);
    int32_t count = 0;
    if (!reader.Int32(count) || count < 0)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        OutlineRecord record;
        int32_t size = 0, length = 0, pointCount = 0, triangleCount = 0;
        // The order of these pointers is the order of the fields in the data.
        for (int32_t* field : {&record.area, &record.slice, &record.layer, &record.kept, &record.structureId,
                               &record.chainKey, &record.linkKey, &record.discarded, &size, &length}) {
            if (!reader.Int32(*field))
                return false;
        }
        std::string stored;
        // `size` counts the terminating zero and `length` does not: a name of four characters has
        // length 4 and size 5. Testing length before the read keeps a negative size from turning
        // into a huge count, and back() is never called on an empty string.
        if (size != length + 1 || length < 0 || !reader.Text(static_cast<size_t>(size), stored) || stored.back() != 0)
            return false;
        record.name = stored.substr(0, static_cast<size_t>(length));
        // Both counts are limited before the resizes below, so a damaged value cannot ask for an
        // enormous allocation.
        if (!reader.Int32(record.kind) || !reader.Int32(record.drawOrder) || !reader.Int32(pointCount) ||
            !reader.Int32(triangleCount) || pointCount < 0 || triangleCount < 0 || pointCount > 100000 ||
            triangleCount > 100000)
            return false;
        record.points.resize(static_cast<size_t>(pointCount));
        for (GridPoint& point : record.points) {
            if (!ReadPoint(reader, point))
                return false;
        }
        record.triangles.resize(static_cast<size_t>(triangleCount));
        for (auto& triangle : record.triangles) {
            for (GridPoint& point : triangle) {
                if (!ReadPoint(reader, point))
                    return false;
            }
        }
        records.push_back(std::move(record));
    }
    return reader.AtEnd();
}

// Loads and decrypts the whole file, drops the header and, for the tiny variant, inflates the rest
// before parsing.
bool ReadBodyAreaPackage(const std::string& path, bool tiny, std::vector<OutlineRecord>& records) {
    File file;
    if (file.Load(path) != FileSuccess)
        return false;
    // Reset has to precede Decrypt, and the bytes are taken only after both.
    Encryptor::Reset(file);
    file.Decrypt();
    const Bytes& bytes = file.Bytes();
    Bytes data(bytes.begin() + Encryptor::HeaderSize, bytes.end());
    if (tiny) {
        // uncompress needs the capacity in `length` and replaces it with the real size. A file of
        // 1000 bytes gets a buffer of 5000; content that inflates beyond that makes the call fail,
        // and the function returns false.
        uLongf length = 5 * bytes.size();
        Bytes inflated(length);
        if (uncompress(inflated.data(), &length, data.data(), static_cast<uLong>(data.size())) != Z_OK)
            return false;
        inflated.resize(length);
        data = std::move(inflated);
    }
    return ParseModelData(data, records);
}

bool ReadElementModelFile(const std::string& path, std::vector<ModelEntry>& models) {
    models.clear();
    const std::vector<unsigned char> file = ReadWholeFile(path);
    const std::string modelKey = GetDataKey(DataKeyNames::ElementModelKey);
    // Both cipher arguments come from the same key text: its first 32 characters, and the hex
    // digest of the whole text.
    AesCipher cipher(modelKey.substr(0, 32), GetSha256Hex(modelKey), 1);
    const std::vector<unsigned char> plain = cipher.Decrypt(file);
    // Rejects a result that is too short before the compressed record is built from it.
    if (plain.size() < 32)
        return false;
    std::istringstream stream(std::string(plain.begin(), plain.end()));
    CompressedBuffer record(stream);
    const Bytes& inner = record.GetBytes();
    // The reader refers to `inner`, so `record` and `inner` must stay in scope until parsing is
    // done.
    MemoryReader reader(inner);
    int32_t count = 0;
    if (!reader.Int32(count) || count < 0)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        ModelEntry model;
        int32_t length = 0;
        // Unlike the outline names, this text has a single length and no terminating zero.
        if (!reader.Int32(model.structureId) || !reader.Int32(length) || length < 0 ||
            !reader.Text(static_cast<size_t>(length), model.text))
            return false;
        models.push_back(std::move(model));
    }
    return reader.AtEnd();
}

bool ReadHierarchyFile(const std::string& path, std::vector<HierarchyEntry>& items) {
    items.clear();
    DecryptingFileStream stream(path, "aes-256-cbc", GetDataKey(DataKeyNames::HierarchyPassPhrase),
                                GetDataKey(DataKeyNames::HierarchySalt));
    // The byte order is stated explicitly so that the result does not depend on the host.
    Poco::BinaryReader reader(stream, Poco::BinaryReader::LITTLE_ENDIAN_BYTE_ORDER);
    int32_t count = 0;
    reader >> count;
    if (!stream.good() || count < 0 || count > 100000)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        HierarchyEntry item;
        // The width of each read follows from the member's type, so changing a type in
        // HierarchyEntry changes the format expected here. The name carries its own length prefix,
        // as Poco's BinaryReader defines it.
        reader >> item.id >> item.parentId >> item.structureId >> item.order >> item.name;
        if (!stream.good())
            return false;
        items.push_back(std::move(item));
    }
    // The zlib stream ends right behind the last record.
    return stream.get() == std::char_traits<char>::eof() && !stream.bad();
}

// Reads this file without any cipher: a 32-bit count, then a 64-bit id and a string for each rule.
std::vector<LogicEntry> ReadLogicFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char count[4] = {};
    file.read(reinterpret_cast<char*>(count), 4);
    std::vector<LogicEntry> rules(static_cast<uint32_t>(LittleEndian32(count)));
    for (LogicEntry& rule : rules) {
        unsigned char id[8] = {};
        file.read(reinterpret_cast<char*>(id), 8);
        // The low half goes through uint32_t so that its top bit is not extended into the high
        // half. With low bytes FF FF FF FF and a high half of 0 the id is 4294967295, not -1.
        rule.id = static_cast<int64_t>(static_cast<uint32_t>(LittleEndian32(id))) |
                  static_cast<int64_t>(LittleEndian32(id + 4)) << 32;
        ReadStringFromStream(file, rule.text);
    }
    // good() has to be evaluated before peek(), because peeking at the end sets eofbit and good()
    // would then be false for a complete file.
    return file.good() && file.peek() == std::char_traits<char>::eof() ? rules : std::vector<LogicEntry>{};
}

} // namespace sample_decoding
