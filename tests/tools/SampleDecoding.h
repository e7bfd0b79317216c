// Independent decoding of the sample atlas files for the tests: the scrambler through Encryptor,
// zlib, AesCipher and CompressedBuffer, DecryptingFileStream and Poco's binary reader. None of
// the generator's writing code is used here.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "foundation/Encryptor.h"
#include "tools/atlasgen/PackageWriters.h"
#include "tools/atlasgen/TableWriters.h"

namespace sample_decoding {

using sample_atlas::Bytes;

// Reads a scrambled table field by field: skips the header, then unscrambles each item.
class ScrambledReader {
  public:
    explicit ScrambledReader(std::istream& stream);
    int32_t Int32();
    uint8_t Byte();
    std::string String();
    int32_t PlainInt32();
    bool Good() const { return stream_.good(); }
    // True when nothing is left to read.
    bool AtEnd();

  private:
    std::istream& stream_;
    EncryptorState state_;
};

std::vector<sample_atlas::LayerEntry> ReadLayerTable(const std::string& path);
std::vector<sample_atlas::StructureNameEntry> ReadStructureNames(const std::string& path);
std::vector<sample_atlas::StructureColorEntry> ReadStructureColors(const std::string& path);
// The ids up to and including the terminating 0, and whether the file ended right after it.
std::vector<int32_t> ReadAvoidanceStructures(const std::string& path, bool& endsAfterZero);
sample_atlas::DiagnosticInfoTables ReadDiagnosticInfo(const std::string& path);
std::vector<sample_atlas::TumorEntry> ReadTumors(const std::string& path);

// The model data of a package: plain, or for ".tiny" inflated by zlib into at most five times
// the file's length. False when it does not unpack or parse whole.
bool ReadBodyAreaPackage(const std::string& path, bool tiny, std::vector<sample_atlas::OutlineRecord>& records);
bool ParseModelData(const Bytes& data, std::vector<sample_atlas::OutlineRecord>& records);

// Decrypted with AesCipher under the data keys in force and inflated through CompressedBuffer.
bool ReadElementModelFile(const std::string& path, std::vector<sample_atlas::ModelEntry>& models);

// Through DecryptingFileStream and Poco's little-endian binary reader.
bool ReadHierarchyFile(const std::string& path, std::vector<sample_atlas::HierarchyEntry>& items);

std::vector<sample_atlas::LogicEntry> ReadLogicFile(const std::string& path);

} // namespace sample_decoding
