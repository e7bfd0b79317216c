#include "navigation/VoxelObjectCache.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <vector>

#include "foundation/AesCipher.h"
#include "foundation/CompressedBuffer.h"
#include "foundation/DataKeys.h"
#include "foundation/Log.h"
#include "foundation/MemoryStream.h"
#include "foundation/Paths.h"
#include "foundation/Sha.h"
#include "foundation/StringHelpers.h"
#include "navigation/NavigationSessionFiles.h"
#include "render/VolumeTextureObject.h"

namespace {

// A fresh cipher per file, so every file chains from the same vector.
std::unique_ptr<AesCipher> MakeCacheCipher() {
    const std::string phrase = GetDataKey(DataKeyNames::VoxelCachePassPhrase);
    return std::make_unique<AesCipher>(phrase.substr(0, 32), GetSha256Hex(phrase), 1);
}

void PutInt32(unsigned char* destination, int32_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        destination[i] = static_cast<unsigned char>(bits >> (8 * i));
}

} // namespace

std::string VoxelObjectCachePath(const std::string& metaKey) {
    std::string name = metaKey + ".eco";
    if (!IsPlainName(metaKey) || !IsPlainName(name) || metaKey.find("..") != std::string::npos)
        name = GetSha256Hex(metaKey) + ".eco";
    return WorkingDirectory + "/Images/" + name;
}

int64_t VoxelObjectCacheFileSize(int64_t textLength) {
    return (textLength + 8 + 15) / 16 * 16;
}

bool MakeVoxelObjectCacheBlock(const std::string& text, std::vector<unsigned char>& block) {
    block.clear();
    if (text.empty() || text.size() > static_cast<size_t>(INT32_MAX - 8))
        return false;
    const CompressedBuffer compressed(text.data(), static_cast<int32_t>(text.size()));
    const int32_t length = static_cast<int32_t>(text.size());
    const int32_t compressedLength = compressed.GetCompressedLength();
    Log("Decompressed Size: " + FormatString("%u", static_cast<uint32_t>(length)));
    Log("Compressed Size: " + FormatString("%u", static_cast<uint32_t>(compressedLength)));
    // The block has room for the text's own length only: a text that does not shrink is not
    // cached (a cut stream would never inflate).
    if (compressedLength < 0 || compressedLength > length)
        return false;
    block.assign(static_cast<size_t>(length) + 8, 0);
    PutInt32(block.data(), compressedLength);
    PutInt32(block.data() + 4, length);
    std::memcpy(block.data() + 8, compressed.GetBytes().data(), static_cast<size_t>(compressedLength));
    return true;
}

bool WriteVoxelObjectCache(std::string path, std::shared_ptr<VolumeTextureObject> object) {
    if (!object)
        return false;
    std::vector<unsigned char> block;
    if (!MakeVoxelObjectCacheBlock(object->WritePolyDataToString(), block))
        return false;
    const std::vector<unsigned char> cipherText = MakeCacheCipher()->Encrypt(block);
    if (cipherText.empty())
        return false;

    // Written aside and renamed, so a load running meanwhile never reads half a file.
    const std::string partPath = path + ".part";
    {
        std::ofstream file(partPath, std::ios::binary | std::ios::trunc);
        if (!file)
            return false;
        file.write(reinterpret_cast<const char*>(cipherText.data()), static_cast<std::streamsize>(cipherText.size()));
        file.close();
        if (!file) {
            std::remove(partPath.c_str());
            return false;
        }
    }
    if (std::rename(partPath.c_str(), path.c_str()) != 0) {
        std::remove(partPath.c_str());
        return false;
    }
    Log("Encrypted Size: " + FormatString("%u", static_cast<uint32_t>(cipherText.size())));
    return true;
}

std::shared_ptr<VolumeTextureObject> ReadVoxelObjectCache(std::string path) {
    const std::vector<unsigned char> data = ReadWholeFile(path);
    if (data.size() < 32)
        return nullptr;
    const std::unique_ptr<AesCipher> cipher = MakeCacheCipher();
    // Only the blocks up to the end of the zlib stream are deciphered: the zero bytes after it
    // (as long as the text again) are never read. Each chained block needs only the cipher block
    // before it, so the first blocks decipher alone; the first one holds the stream's length.
    size_t needed = data.size();
    if (data.size() % AesCipher::BlockSize == 0) {
        const std::vector<unsigned char> first = cipher->Decrypt(data.data(), AesCipher::BlockSize);
        if (first.size() == AesCipher::BlockSize) {
            const int64_t compressed =
                static_cast<int32_t>(static_cast<uint32_t>(first[0]) | static_cast<uint32_t>(first[1]) << 8 |
                                     static_cast<uint32_t>(first[2]) << 16 | static_cast<uint32_t>(first[3]) << 24);
            // Room for at least the 32 bytes that a whole cache file has, in whole blocks.
            const int64_t end = std::max<int64_t>(8 + std::max<int64_t>(compressed, 0), 32);
            needed = std::min(data.size(), static_cast<size_t>((end + 15) / 16 * 16));
        }
    }
    const std::vector<unsigned char> plain = cipher->Decrypt(data.data(), needed);
    if (plain.size() < 32)
        return nullptr;
    MemoryStream buffer(plain.data(), plain.data() + plain.size());
    std::istream stream(&buffer);
    std::string text;
    const bool read = CompressedBuffer::ReadRecord(stream, [&text](size_t size) {
        text.resize(size);
        return reinterpret_cast<unsigned char*>(text.data());
    });
    if (!read || !stream || text.empty())
        return nullptr;
    auto object = std::make_shared<VolumeTextureObject>(text);
    if (!object->HasGeometry())
        return nullptr;
    // Only label objects' surfaces are cached: drawn cut as the extracted surface is, so a
    // session opened again shows the object as it did the first time.
    object->MarkNoCaps();
    return object;
}
