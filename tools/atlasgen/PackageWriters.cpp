/*
 * Turns lists of records into the bytes of packaged files, mostly in layers: a plain little-endian
 * body is built first, then compressed where the format asks for it, and enciphered or scrambled
 * last. The later steps are functions of their own, so a caller can feed them other bytes. Keys
 * are fetched through GetDataKey at the moment of writing. Of the files, only the rule file stays
 * plain.
 */
#include "tools/atlasgen/PackageWriters.h"

#include <Poco/BinaryWriter.h>
#include <Poco/Crypto/Cipher.h>
#include <Poco/Crypto/CipherFactory.h>
#include <Poco/Crypto/CipherKey.h>
#include <Poco/Crypto/Crypto.h>
#include <Poco/Crypto/CryptoStream.h>
#include <Poco/DeflatingStream.h>
#include <mutex>
#include <sstream>
#include <zlib.h>

#include "foundation/AesCipher.h"
#include "foundation/CompressedBuffer.h"
#include "foundation/DataKeys.h"
#include "foundation/DecryptingFileStream.h"
#include "foundation/File.h"
#include "foundation/Sha.h"
#include "foundation/StringHelpers.h"

namespace sample_atlas {

namespace {

// A given count is written as it stands: three records with count 5 put 5 in front and still write
// three.
int32_t CountOf(size_t size, Count count) {
    return count ? *count : static_cast<int32_t>(size);
}

// The loader inflates a ".tiny" package into a buffer five times the whole file's length.
constexpr size_t TinyInflateRatio = 5;

std::once_flag CryptoInitialized;

// compressBound gives the largest possible size, and compress2 then sets length to the size used.
// An empty result means failure only, since even empty input makes a zlib stream of some bytes.
Bytes Deflate(const Bytes& data) {
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    Bytes out(length);
    if (compress2(out.data(), &length, data.data(), static_cast<uLong>(data.size()), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    out.resize(length);
    return out;
}

Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

} // namespace

// Both list lengths come before either list. A record named "Eye" with three points and one
// triangle takes 32 + 12 + 16 + 24 + 24 = 108 bytes, after the 4 of the count.
Bytes WriteModelData(const std::vector<OutlineRecord>& records, Count count) {
    ByteWriter out;
    out.Int32(CountOf(records.size(), count));
    for (const OutlineRecord& record : records) {
        for (int32_t field : {record.area, record.slice, record.layer, record.kept, record.structureId, record.chainKey,
                              record.linkKey, record.discarded})
            out.Int32(field);
        out.RecordString(record.name);
        out.Int32(record.kind);
        out.Int32(record.drawOrder);
        out.Int32(static_cast<int32_t>(record.points.size()));
        out.Int32(static_cast<int32_t>(record.triangles.size()));
        for (const GridPoint& point : record.points) {
            out.Float32(point.x);
            out.Float32(point.y);
        }
        for (const auto& triangle : record.triangles) {
            for (const GridPoint& point : triangle) {
                out.Float32(point.x);
                out.Float32(point.y);
            }
        }
    }
    // Data() returns a reference, so the move saves copying a buffer that is about to go.
    return std::move(out.Data());
}

Bytes ScramblePackagePayload(const Bytes& payload) {
    File file;
    EncryptorState state;
    Encryptor::Reset(file, state);
    file.Put(payload.size(), payload.data());
    // Steps back to just behind the header, so that Decrypt works on the payload alone; run over
    // plain bytes, the self-inverse scrambler scrambles them.
    file.SetPosition(static_cast<uint32_t>(Encryptor::HeaderSize));
    file.Decrypt(state);
    return std::move(file.Bytes());
}

BodyAreaPackage WriteBodyAreaPackage(const Bytes& modelData, bool tiny) {
    if (tiny) {
        Bytes stream = Deflate(modelData);
        const size_t fileLength = Encryptor::HeaderSize + stream.size();
        // Data that shrinks very well fails this: 2000 bytes deflated to 100 make a file of 110
        // with the 10-byte header, and 5 * 110 = 550 is too small. An empty stream, meaning a
        // failed Deflate, also falls through to the plain form.
        if (!stream.empty() && modelData.size() <= TinyInflateRatio * fileLength)
            return {ScramblePackagePayload(stream), true};
    }
    return {ScramblePackagePayload(modelData), false};
}

Bytes EncipherElementModelBytes(Bytes plain) {
    const std::string modelKey = GetDataKey(DataKeyNames::ElementModelKey);
    AesCipher cipher(modelKey.substr(0, 32), GetSha256Hex(modelKey), 1);
    return cipher.Encrypt(plain);
}

Bytes WriteElementModelFile(const std::vector<ModelEntry>& models, Count count) {
    ByteWriter inner;
    inner.UInt32(static_cast<uint32_t>(CountOf(models.size(), count)));
    for (const ModelEntry& model : models) {
        inner.Int32(model.structureId);
        inner.Int32(static_cast<int32_t>(model.text.size()));
        inner.Append(model.text.data(), model.text.size());
    }
    const CompressedBuffer record(inner.Data().data(), static_cast<int32_t>(inner.Size()));
    std::ostringstream recordStream;
    record.Write(recordStream);
    return EncipherElementModelBytes(ToBytes(recordStream.str()));
}

Bytes WriteHierarchyRecords(const std::vector<HierarchyEntry>& items, Count count) {
    std::ostringstream plain;
    // The field types choose what operator<< writes, here four 4-byte numbers and a string behind
    // its own length prefix, so changing a type in HierarchyEntry changes the format.
    Poco::BinaryWriter writer(plain, Poco::BinaryWriter::LITTLE_ENDIAN_BYTE_ORDER);
    writer << CountOf(items.size(), count);
    for (const HierarchyEntry& item : items)
        writer << item.id << item.parentId << item.structureId << item.order << item.name;
    writer.flush();
    return ToBytes(plain.str());
}

bool EncipherHierarchyBytes(const Bytes& plain, Bytes& bytes) {
    bytes.clear();
    std::ostringstream file;
    try {
        std::call_once(CryptoInitialized, [] { Poco::Crypto::initializeCrypto(); });
        Poco::Crypto::CipherKey key("aes-256-cbc", GetDataKey(DataKeyNames::HierarchyPassPhrase),
                                    GetDataKey(DataKeyNames::HierarchySalt), DecryptingFileStream::IterationCount,
                                    "md5");
        Poco::Crypto::Cipher::Ptr cipher(Poco::Crypto::CipherFactory::defaultFactory().createCipher(key));
        Poco::Crypto::EncryptingOutputStream encrypting(file, *cipher);
        // Bytes pass through deflating into encrypting and then into file, so compression comes
        // before the cipher; enciphered bytes would hardly shrink.
        Poco::DeflatingOutputStream deflating(encrypting, Poco::DeflatingStreamBuf::STREAM_ZLIB, Z_BEST_COMPRESSION);
        deflating.write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(plain.size()));
        // Innermost first: the zlib end goes through the cipher before its final padded block.
        deflating.close();
        encrypting.close();
    } catch (...) {
        // Poco's texts are not passed on: a cipher's message could quote its key material.
        return false;
    }
    bytes = ToBytes(file.str());
    return file.good();
}

bool WriteHierarchyFile(const std::vector<HierarchyEntry>& items, Bytes& bytes, Count count) {
    return EncipherHierarchyBytes(WriteHierarchyRecords(items, count), bytes);
}

// Each number goes through a small ByteWriter to fix its byte order, but the parts meet in a
// stream because WriteStringToStream writes to one.
Bytes WriteLogicFile(const std::vector<LogicEntry>& rules, Count count) {
    std::ostringstream out;
    ByteWriter head;
    head.UInt32(static_cast<uint32_t>(CountOf(rules.size(), count)));
    out.write(reinterpret_cast<const char*>(head.Data().data()), static_cast<std::streamsize>(head.Size()));
    for (const LogicEntry& rule : rules) {
        ByteWriter id;
        id.Int64(rule.id);
        out.write(reinterpret_cast<const char*>(id.Data().data()), static_cast<std::streamsize>(id.Size()));
        WriteStringToStream(rule.text, out);
    }
    return ToBytes(out.str());
}

} // namespace sample_atlas
