/*
 * Stores a volume in one binary file and reads it back: little-endian numbers, the compressed
 * voxel block, then pixel formats, bins and value range. The fields carry no tags, so the reader
 * must take them in exactly the order the writer puts them. Saving copies the fields into a header
 * under the volume's lock and writes a temporary file that is renamed once complete; loading fills
 * and checks a separate record and only then locks and changes the volume. Writes may also run on
 * a worker, and a shared map of handles by path makes later readers and writers of that path wait.
 */
#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include "foundation/CompressedBuffer.h"
#include "foundation/LargeBuffers.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Sha.h"
#include "foundation/Workers.h"
#include "foundation/StringHelpers.h"
#include "render/BasicVolumeTexture.h"
#include "render/VolumeFile.h"

namespace {

// The reader accepts this number alone, so a change to the field layout needs a new one, and files
// with the old number are then refused.
constexpr int32_t VolumeFileVersion = 1;
constexpr int32_t MaxVolumeSide = 65536;

// Shifting the bytes out fixes their order whatever the host's own: 258 is written as 02 01 00 00.
void PutInt32(std::ostream& stream, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    const char bytes[4] = {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
                           static_cast<char>((bits >> 16) & 0xFF), static_cast<char>((bits >> 24) & 0xFF)};
    stream.write(bytes, 4);
}

void PutDouble(std::ostream& stream, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    stream.write(bytes, 8);
}

void PutVector(std::ostream& stream, const glm::dvec3& vector) {
    for (int i = 0; i < 3; ++i)
        PutDouble(stream, vector[i]);
}

bool GetInt32(std::istream& stream, int32_t& value) {
    unsigned char bytes[4];
    if (!stream.read(reinterpret_cast<char*>(bytes), 4))
        return false;
    // Each byte is widened to unsigned before its shift; a top byte of 0x80 or more would
    // otherwise overflow a signed int.
    value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                                 (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
    return true;
}

bool GetDouble(std::istream& stream, double& value) {
    unsigned char bytes[8];
    if (!stream.read(reinterpret_cast<char*>(bytes), 8))
        return false;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool GetVector(std::istream& stream, glm::dvec3& vector) {
    for (int i = 0; i < 3; ++i)
        if (!GetDouble(stream, vector[i]))
            return false;
    return true;
}

bool IsFinite(const glm::dvec3& vector) {
    return std::isfinite(vector.x) && std::isfinite(vector.y) && std::isfinite(vector.z);
}

// The identity becomes part of a path: empty, or 40 upper-case hexadecimal digits.
bool IsIdentityText(const std::string& text) {
    if (text.empty())
        return true;
    if (text.size() != 40)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// The fields a volume file holds before and after its voxels.
struct VolumeFileHeader {
    std::string name;
    std::string identity;
    int32_t width = 0, height = 0, depth = 0;
    glm::dvec3 spacing{0.0}, translation{0.0}, rotation{0.0}, scale{1.0};
    int32_t pixelType = 0, pixelFormat = 0, internalFormat = 0, histogramBins = 0;
    double valueMinimum = 0.0, valueMaximum = 0.0;
};

// Every field of a volume file, read before anything of the volume changes.
struct VolumeFileRecord : VolumeFileHeader {
    std::vector<float> voxels;
};

// Gives back false so that a check can log and leave in one return; line is the caller's, which
// tells apart refusals with the same reason.
bool Refuse(int line, const std::string& path, const char* reason) {
    Log(FormatString("* %d|BasicVolumeTexture::LoadVolumeFile %s: %s", line, reason, path.c_str()));
    return false;
}

bool ReadVolumeFile(const std::string& path, VolumeFileRecord& r) {
    std::ifstream in(NativePath(path), std::ios::binary);
    if (!in)
        return false;
    int32_t version = 0;
    if (!GetInt32(in, version) || version != VolumeFileVersion)
        return Refuse(__LINE__, path, "Unknown version");
    if (!ReadStringFromStream(in, r.name) || !ReadStringFromStream(in, r.identity) || !IsIdentityText(r.identity))
        return Refuse(__LINE__, path, "Bad name or identity");
    if (!GetInt32(in, r.width) || !GetInt32(in, r.height) || !GetInt32(in, r.depth))
        return Refuse(__LINE__, path, "File cut short");
    // The upper bound also keeps the byte count computed below in range: 4 * 65536 * 65536 * 65536
    // is 2^50, well inside 64 bits.
    for (int32_t side : {r.width, r.height, r.depth})
        if (side < 1 || side > MaxVolumeSide)
            return Refuse(__LINE__, path, "Bad dimensions");
    if (!GetVector(in, r.spacing) || !GetVector(in, r.translation) || !GetVector(in, r.rotation) ||
        !GetVector(in, r.scale))
        return Refuse(__LINE__, path, "File cut short");
    if (!IsFinite(r.spacing) || !(r.spacing.x > 0 && r.spacing.y > 0 && r.spacing.z > 0) || !IsFinite(r.translation) ||
        !IsFinite(r.rotation) || !IsFinite(r.scale))
        return Refuse(__LINE__, path, "Bad spacing or transform");
    // The block's lengths are checked against the dimensions before the block is read.
    const std::streampos blockStart = in.tellg();
    int32_t compressed = 0, uncompressed = 0;
    if (!GetInt32(in, compressed) || !GetInt32(in, uncompressed))
        return Refuse(__LINE__, path, "File cut short");
    // The block must hold one to four whole multiples of this. For 256 x 256 x 100 it is
    // 26,214,400: a length of 104,857,600 gives 4 components, while 30,000,000 leaves a remainder
    // and is refused.
    const int64_t voxelBytes = 4LL * r.width * r.height * r.depth;
    if (uncompressed <= 0 || uncompressed % voxelBytes != 0 || uncompressed / voxelBytes > 4)
        return Refuse(__LINE__, path, "Voxel count differs from the dimensions");
    const auto components = static_cast<int32_t>(uncompressed / voxelBytes);
    // A block without data belongs to a stale cache.
    if (compressed == -1 || compressed == 0)
        return Refuse(__LINE__, path, "No voxel data");
    // ReadRecord takes the two lengths itself, so the stream goes back to them.
    in.seekg(blockStart);
    // The block inflates straight into the voxels.
    int32_t inflated = 0;
    const bool read = CompressedBuffer::ReadRecord(
        in,
        [&r](size_t size) {
            const size_t count = (size + sizeof(float) - 1) / sizeof(float);
            // The order matters: reserve leaves the memory unwritten for FaultInPages, and resize
            // then fills it without moving it, because the capacity already suffices.
            r.voxels.reserve(count);
            FaultInPages(r.voxels.data(), count * sizeof(float));
            r.voxels.resize(count);
            return reinterpret_cast<unsigned char*>(r.voxels.data());
        },
        nullptr, &inflated);
    // The inflated length must be the one checked above, or the voxel array would not match width,
    // height and depth.
    if (!read || !in || inflated != uncompressed)
        return Refuse(__LINE__, path, "Bad voxel block");
    if (!GetInt32(in, r.pixelType) || !GetInt32(in, r.pixelFormat) || !GetInt32(in, r.internalFormat) ||
        !GetInt32(in, r.histogramBins) || !GetDouble(in, r.valueMinimum) || !GetDouble(in, r.valueMaximum))
        return Refuse(__LINE__, path, "File cut short");
    // The voxels are held as floats, so no other pixel type is accepted, and the pixel format must
    // have as many components as the block's length gave.
    if (r.pixelType != GL_FLOAT || ComponentsOfPixelFormat(static_cast<uint32_t>(r.pixelFormat)) != components ||
        ComponentsOfInternalFormat(r.internalFormat) == 0)
        return Refuse(__LINE__, path, "Bad pixel formats");
    if (r.histogramBins < 0 || r.histogramBins > MaxHistogramBins || !std::isfinite(r.valueMinimum) ||
        !std::isfinite(r.valueMaximum))
        return Refuse(__LINE__, path, "Bad bins or value range");
    return true;
}

} // namespace

std::string SeriesCacheName(const std::string& seriesInstanceUid) {
    return "Series." + GetSha1Hex(seriesInstanceUid) + ".set";
}

namespace {

// The volume's fields as its file holds them; under the volume's lock.
VolumeFileHeader HeaderOf(BasicVolumeTexture& v) {
    VolumeFileHeader h;
    h.name = v.name;
    h.identity = v.GetIdentity();
    h.width = v.width;
    h.height = v.height;
    h.depth = v.depth;
    h.spacing = v.spacing;
    h.translation = v.userTranslation;
    h.rotation = v.userRotation;
    h.scale = v.userScale;
    h.pixelType = static_cast<int32_t>(v.pixelType);
    h.pixelFormat = static_cast<int32_t>(v.pixelFormat);
    h.internalFormat = v.internalFormat;
    h.histogramBins = v.histogramBins;
    h.valueMinimum = v.valueMinimum;
    h.valueMaximum = v.valueMaximum;
    return h;
}

bool RefuseLargeVolume(size_t count, const std::string& path) {
    // The block's length is a signed 32-bit number: 536,870,911 floats (2,147,483,644 bytes) pass,
    // one more makes 2^31 bytes and is refused.
    if (count * sizeof(float) <= 0x7FFFFFFFu)
        return false;
    Log(FormatString("* %d|BasicVolumeTexture::SaveVolumeFile Volume too large: %s", __LINE__, path.c_str()));
    return true;
}

bool WriteVolumeFile(const std::string& path, const VolumeFileHeader& h, const float* voxels, size_t count) {
    const CompressedBuffer block(voxels, static_cast<int32_t>(count * sizeof(float)));
    const std::string target = NativePath(path);
    // The temporary file lies beside the target, so the rename stays within one folder and a
    // failed write leaves the target as it was.
    const std::string temporary = target + ".tmp";
    bool ok = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) {
            PutInt32(out, VolumeFileVersion);
            WriteStringToStream(h.name, out);
            WriteStringToStream(h.identity, out);
            PutInt32(out, h.width);
            PutInt32(out, h.height);
            PutInt32(out, h.depth);
            PutVector(out, h.spacing);
            PutVector(out, h.translation);
            PutVector(out, h.rotation);
            PutVector(out, h.scale);
            ok = block.Write(out);
            PutInt32(out, h.pixelType);
            PutInt32(out, h.pixelFormat);
            PutInt32(out, h.internalFormat);
            PutInt32(out, h.histogramBins);
            PutDouble(out, h.valueMinimum);
            PutDouble(out, h.valueMaximum);
            out.flush();
            // Stream errors stick, so this one test covers the puts above, once the flush has
            // pushed out the buffered bytes. Closing can fail as well and is tested separately,
            // before the rename.
            ok = ok && out.good();
            out.close();
            ok = ok && !out.fail();
        }
    }
    if (ok && std::rename(temporary.c_str(), target.c_str()) != 0)
        ok = false;
    if (!ok) {
        std::remove(temporary.c_str());
        Log(FormatString("* %d|BasicVolumeTexture::SaveVolumeFile Write failed: %s", __LINE__, path.c_str()));
    }
    return ok;
}

// The volume files being written behind, by path: a reader or another writer of a path waits
// for its write first.
std::mutex pendingWritesMutex;
// Guarded by pendingWritesMutex and keyed by NativePath(path). A finished handle stays here until
// the next SaveVolumeFileBehind drops it.
std::map<std::string, WorkerHandle> pendingWrites;

// Copies the handle under the mutex and joins it after letting the mutex go, so a long write does
// not hold up other paths. Callers wait before they lock the volume, which stays usable meanwhile.
void WaitForPendingWrite(const std::string& path) {
    WorkerHandle pending;
    {
        std::lock_guard<std::mutex> guard(pendingWritesMutex);
        const auto found = pendingWrites.find(NativePath(path));
        if (found == pendingWrites.end())
            return;
        pending = found->second;
    }
    pending.Join();
}

} // namespace

// Writes on the calling thread and holds the volume's lock throughout, because the voxels are read
// in place.
bool BasicVolumeTexture::SaveVolumeFile(const std::string& path, const std::shared_ptr<BasicVolumeTexture>& volume) {
    if (!volume)
        return false;
    WaitForPendingWrite(path);
    BasicVolumeTexture& v = *volume;
    ScopedLock lock(v.volumeLock);
    if (v.RefuseReleased(__LINE__, "BasicVolumeTexture::SaveVolumeFile") || v.voxels.empty() ||
        RefuseLargeVolume(v.voxels.size(), path))
        return false;
    return WriteVolumeFile(path, HeaderOf(v), v.voxels.data(), v.voxels.size());
}

// True means that the write was queued, not that it succeeded; the outcome goes to written, which
// runs on the worker. The worker uses a copied header and its own share of voxels, so it needs
// neither the volume nor its lock, but the array must not change until the write ends.
bool BasicVolumeTexture::SaveVolumeFileBehind(const std::string& path,
                                              const std::shared_ptr<BasicVolumeTexture>& volume,
                                              std::shared_ptr<const float> voxels, size_t count,
                                              std::function<void(bool)> written) {
    if (!volume || !voxels)
        return false;
    VolumeFileHeader header;
    {
        BasicVolumeTexture& v = *volume;
        ScopedLock lock(v.volumeLock);
        if (v.RefuseReleased(__LINE__, "BasicVolumeTexture::SaveVolumeFile") || v.voxels.empty() ||
            RefuseLargeVolume(v.voxels.size(), path))
            return false;
        // The header's dimensions come from the volume and the data from the caller, so their
        // counts must agree for the file to be readable.
        if (count != v.voxels.size())
            return false;
        header = HeaderOf(v);
    }
    // Held until the new handle is in place, so two requests for one path cannot both follow the
    // same earlier write.
    std::lock_guard<std::mutex> guard(pendingWritesMutex);
    for (auto entry = pendingWrites.begin(); entry != pendingWrites.end();)
        entry = entry->second.IsFinished() ? pendingWrites.erase(entry) : std::next(entry);
    // Writes of one path follow each other, in the order they were asked for.
    WorkerHandle& slot = pendingWrites[NativePath(path)];
    // The capture previous = slot is made before the assignment, so it holds the earlier handle.
    // With writes A, B and C asked for one path, B joins A, C joins B, and the map keeps C.
    slot = StartWorker("Volume file write", [path, header = std::move(header), voxels = std::move(voxels), count,
                                             written = std::move(written), previous = slot]() mutable {
            previous.Join();
            const bool ok = WriteVolumeFile(path, header, voxels.get(), count);
            if (written)
                written(ok);
        });
    return true;
}

// Joining the last handle of each path is enough, since that write has itself joined the one
// before it. Writes asked for after the handles are copied are not waited for.
void BasicVolumeTexture::WaitForVolumeFileWrites() {
    std::vector<WorkerHandle> pending;
    {
        std::lock_guard<std::mutex> guard(pendingWritesMutex);
        for (const auto& [path, handle] : pendingWrites)
            pending.push_back(handle);
    }
    for (WorkerHandle& handle : pending)
        handle.Join();
}

bool BasicVolumeTexture::LoadVolumeFile(const std::string& path, const std::shared_ptr<BasicVolumeTexture>& volume) {
    if (!volume)
        return false;
    WaitForPendingWrite(path);
    // The file is read and checked before the lock is taken, so a slow read does not block the
    // volume's other users.
    VolumeFileRecord r;
    if (!ReadVolumeFile(path, r))
        return false;
    BasicVolumeTexture& v = *volume;
    ScopedLock lock(v.volumeLock);
    v.name = r.name;
    v.identity = r.identity;
    v.width = r.width;
    v.height = r.height;
    v.depth = r.depth;
    v.spacing = r.spacing;
    v.userTranslation = r.translation;
    v.userRotation = r.rotation;
    v.userScale = r.scale;
    // The swap avoids a copy and leaves the old voxels in r. As r was declared before the lock,
    // they are freed after the lock is released.
    v.voxels.swap(r.voxels);
    v.pixelType = static_cast<uint32_t>(r.pixelType);
    v.pixelFormat = static_cast<uint32_t>(r.pixelFormat);
    v.internalFormat = r.internalFormat;
    v.histogramBins = r.histogramBins;
    v.valueMinimum = r.valueMinimum;
    v.valueMaximum = r.valueMaximum;
    // New voxels: the texture and the cached slice must be made again.
    v.textureReady = false;
    v.cachedSlice = -1;
    // Saving refuses a volume whose voxels were released, so the flag must go once new ones are in
    // place.
    v.voxelsReleased_ = false;
    v.refusals_.clear();
    return true;
}
