/*
 * Checks the binary volume file: its exact bytes, exact round trips, the refusal of damaged input,
 * and saves that fail or run in the background. Volume builds a filled in-memory volume, while
 * VolumeFileFields writes the same layout independently, so that reader and writer are each tested
 * against something other than themselves. A refused load has to leave the volume as it was, and a
 * refused or failed save has to leave no file. The hostile test asks less: overwritten bytes may
 * load, as long as the result passes ExpectConsistent.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <limits>
#include <random>

#include "TestLog.h"
#include "TestSupport.h"
#include "VolumeFileTesting.h"
#include "foundation/StringHelpers.h"
#include "render/BasicVolumeTexture.h"
#include "render/VolumeFile.h"

namespace {

using testing_support::PathExists;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;
using volume_file_testing::Int32Bytes;
using volume_file_testing::TextBytes;
using volume_file_testing::VolumeFileFields;

// Fills the fields with the values VolumeFileFields has by default, apart from the identity.
// WritesTheLayout compares the two byte for byte, so a value changed here must change there too.
std::shared_ptr<BasicVolumeTexture> Volume(int32_t w, int32_t h, int32_t d, std::vector<float> voxels,
                                           uint32_t format = GL_LUMINANCE, int32_t internal = GL_LUMINANCE16) {
    auto volume = std::make_shared<BasicVolumeTexture>();
    volume->name = "Series";
    volume->width = w;
    volume->height = h;
    volume->depth = d;
    volume->spacing = {0.5, 0.75, 2.0};
    volume->userTranslation = {1, 2, 3};
    volume->userRotation = {10, 20, 30};
    volume->userScale = {1, 1.5, 2};
    volume->voxels = std::move(voxels);
    volume->pixelFormat = format;
    volume->internalFormat = internal;
    volume->histogramBins = 2048;
    volume->valueMinimum = -1000.0;
    volume->valueMaximum = 3000.0;
    // Computes the identity now, since tests read the identity member directly.
    volume->GetIdentity();
    return volume;
}

// Random floats hardly compress, which keeps the files large: SaveFailingPartWayLeavesNoFile needs
// one that passes its size limit. Different seeds give volumes whose voxels can be told apart.
std::vector<float> Noise(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1e6f, 1e6f);
    std::vector<float> voxels(count);
    for (float& v : voxels)
        v = value(random);
    return voxels;
}

// Every field the file carries.
void ExpectSameFields(BasicVolumeTexture& a, BasicVolumeTexture& b) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.identity, b.identity);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.depth, b.depth);
    EXPECT_EQ(a.spacing, b.spacing);
    EXPECT_EQ(a.userTranslation, b.userTranslation);
    EXPECT_EQ(a.userRotation, b.userRotation);
    EXPECT_EQ(a.userScale, b.userScale);
    EXPECT_EQ(a.voxels, b.voxels);
    EXPECT_EQ(a.pixelType, b.pixelType);
    EXPECT_EQ(a.pixelFormat, b.pixelFormat);
    EXPECT_EQ(a.internalFormat, b.internalFormat);
    EXPECT_EQ(a.histogramBins, b.histogramBins);
    EXPECT_EQ(a.valueMinimum, b.valueMinimum);
    EXPECT_EQ(a.valueMaximum, b.valueMaximum);
}

TEST(VolumeFile, WritesTheLayout) {
    TempFolder folder;
    const auto volume = Volume(2, 2, 1, {0.0f, 0.25f, 0.5f, 1.0f});
    const std::string path = folder / "Series.set";
    ASSERT_TRUE(BasicVolumeTexture::SaveVolumeFile(path, volume));
    const std::string bytes = ReadFileBytes(path);
    // Version, name, identity, dimensions as the layout gives them.
    const std::string head = Int32Bytes(1) + std::string("\x07\0\0\0\x06\0\0\0Series\0", 15) +
                             std::string("\x29\0\0\0\x28\0\0\0", 8) + volume->identity + std::string(1, '\0') +
                             std::string("\x02\0\0\0\x02\0\0\0\x01\0\0\0", 12);
    // A text is stored as its length with the terminator, its length without, the characters and a
    // zero byte: Series gives 7 and 6, the 40-character identity 41 and 40. Integers are
    // little-endian. The explicit counts 15, 8 and 12 are needed because the literals hold zero
    // bytes.
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    // The whole file as the independent writer makes it (zlib level 9 is deterministic).
    VolumeFileFields fields;
    fields.identity = volume->identity;
    EXPECT_EQ(bytes, fields.Bytes());
    EXPECT_FALSE(PathExists(path + ".tmp"));
}

TEST(VolumeFile, RoundTripsExactly) {
    struct Case {
        const char* name;
        int32_t w, h, d;
        std::vector<float> voxels;
        uint32_t format;
        int32_t internal;
    };
    const Case cases[] = {
        {"grey", 3, 2, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, GL_LUMINANCE, GL_LUMINANCE16},
        {"rgba", 2, 1, 2, {1, 0, 0, 1, 0, 1, 0, 0.5f, 0, 0, 1, 0.25f, 1, 1, 1, 0}, GL_RGBA, GL_RGBA16F},
        {"noise", 16, 16, 8, Noise(16 * 16 * 8, 7), GL_LUMINANCE, GL_LUMINANCE16F_ARB},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        const auto written = Volume(c.w, c.h, c.d, c.voxels, c.format, c.internal);
        const std::string path = folder / (std::string(c.name) + ".set");
        ASSERT_TRUE(BasicVolumeTexture::SaveVolumeFile(path, written)) << c.name;
        const auto read = std::make_shared<BasicVolumeTexture>();
        ASSERT_TRUE(BasicVolumeTexture::LoadVolumeFile(path, read)) << c.name;
        ExpectSameFields(*written, *read);
        EXPECT_EQ(read->GetIdentity(), written->GetIdentity());
    }
}

TEST(VolumeFile, SeriesCacheNameHashesTheUid) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>("1.2.3"), 5, digest);
    EXPECT_EQ(SeriesCacheName("1.2.3"), "Series." + BytesToHex(digest, sizeof digest) + ".set");
}

// Each file is refused and the volume keeps what an earlier good load gave it.
TEST(VolumeFile, RefusesDamagedFields) {
    struct Case {
        const char* name;
        void (*change)(VolumeFileFields&);
    };
    // The path identity is 3 + 37 = 40 characters long, so only its characters are wrong. On the 2
    // by 2 by 1 grid, five voxels are no multiple of 4, while 20 are one and fail for having 5
    // components.
    const Case cases[] = {
        {"version 2", [](VolumeFileFields& f) { f.version = 2; }},
        {"identity with a path", [](VolumeFileFields& f) { f.identity = "../" + std::string(37, 'A'); }},
        {"lower-case identity", [](VolumeFileFields& f) { f.identity = std::string(40, 'a'); }},
        {"width 0", [](VolumeFileFields& f) { f.width = 0; }},
        {"width 65537", [](VolumeFileFields& f) { f.width = 65537; }},
        {"spacing 0", [](VolumeFileFields& f) { f.spacing[1] = 0; }},
        {"spacing NaN", [](VolumeFileFields& f) { f.spacing[2] = std::nan(""); }},
        {"rotation infinite", [](VolumeFileFields& f) { f.rotation[0] = HUGE_VAL; }},
        {"length not 4whdk", [](VolumeFileFields& f) { f.voxels.push_back(1.0f); }},
        {"five components", [](VolumeFileFields& f) { f.voxels.resize(20); }},
        {"compressed -1 with dimensions",
         [](VolumeFileFields& f) {
             // 16 is the right uncompressed size, 2 * 2 * 1 floats of 4 bytes, so the compressed
             // length alone is at fault.
             f.rawLengths = true;
             f.compressedLength = -1;
             f.uncompressedLength = 16;
         }},
        {"compressed 0 with dimensions",
         [](VolumeFileFields& f) {
             f.rawLengths = true;
             f.compressedLength = 0;
             f.uncompressedLength = 16;
         }},
        {"unsigned bytes", [](VolumeFileFields& f) { f.pixelType = GL_UNSIGNED_BYTE; }},
        {"rgba of one component", [](VolumeFileFields& f) { f.pixelFormat = GL_RGBA; }},
        {"depth internal format", [](VolumeFileFields& f) { f.internalFormat = GL_DEPTH_COMPONENT; }},
        {"bins -1", [](VolumeFileFields& f) { f.histogramBins = -1; }},
        {"bins 2^31-1", [](VolumeFileFields& f) { f.histogramBins = 0x7FFFFFFF; }},
        {"maximum NaN", [](VolumeFileFields& f) { f.valueMaximum = std::nan(""); }},
        {"minimum infinite", [](VolumeFileFields& f) { f.valueMinimum = -HUGE_VAL; }},
    };
    TempFolder folder;
    VolumeFileFields good;
    good.identity = std::string(40, 'C');
    WriteFileBytes(folder / "good.set", good.Bytes());
    const auto reference = std::make_shared<BasicVolumeTexture>();
    ASSERT_TRUE(BasicVolumeTexture::LoadVolumeFile(folder / "good.set", reference));
    for (const Case& c : cases) {
        VolumeFileFields fields = good;
        c.change(fields);
        WriteFileBytes(folder / "bad.set", fields.Bytes());
        const auto volume = std::make_shared<BasicVolumeTexture>();
        // Loading the good file first gives the volume contents that a half-applied bad load would
        // disturb.
        ASSERT_TRUE(BasicVolumeTexture::LoadVolumeFile(folder / "good.set", volume));
        EXPECT_FALSE(BasicVolumeTexture::LoadVolumeFile(folder / "bad.set", volume)) << c.name;
        ExpectSameFields(*volume, *reference);
    }
    // The layout's own limits still load: an empty identity, four components, bins 0.
    VolumeFileFields rgba = good;
    rgba.identity.clear();
    // Keeps the first 4 values and adds 12, giving 2 * 2 * 1 * 4 = 16.
    rgba.voxels.resize(16, 0.5f);
    rgba.pixelFormat = GL_RGBA;
    rgba.internalFormat = GL_RGBA16F;
    rgba.histogramBins = 0;
    WriteFileBytes(folder / "rgba.set", rgba.Bytes());
    EXPECT_TRUE(BasicVolumeTexture::LoadVolumeFile(folder / "rgba.set", std::make_shared<BasicVolumeTexture>()));
    EXPECT_FALSE(BasicVolumeTexture::LoadVolumeFile(folder / "missing.set", std::make_shared<BasicVolumeTexture>()));
    EXPECT_FALSE(BasicVolumeTexture::LoadVolumeFile(folder / "good.set", nullptr));
}

TEST(VolumeFile, BytesAfterTheLastFieldAreIgnored) {
    TempFolder folder;
    VolumeFileFields fields;
    WriteFileBytes(folder / "tail.set", fields.Bytes() + "trailing bytes");
    const auto volume = std::make_shared<BasicVolumeTexture>();
    // Both are set beforehand so that the checks below can see the load replace them.
    volume->textureReady = true;
    volume->identity = std::string(40, 'F');
    ASSERT_TRUE(BasicVolumeTexture::LoadVolumeFile(folder / "tail.set", volume));
    // The old texture no longer matches; the file's identity replaces the old one.
    EXPECT_FALSE(volume->textureReady);
    EXPECT_EQ(volume->identity, fields.identity);
}

// Every accepted file must describe itself consistently.
void ExpectConsistent(BasicVolumeTexture& volume) {
    // Widened before multiplying, as the product of three 32-bit dimensions can overflow.
    const size_t voxelsOfGrid =
        static_cast<size_t>(volume.width) * static_cast<size_t>(volume.height) * static_cast<size_t>(volume.depth);
    ASSERT_GT(voxelsOfGrid, 0u);
    EXPECT_EQ(volume.voxels.size(), voxelsOfGrid * static_cast<size_t>(volume.Components()));
    EXPECT_EQ(volume.pixelType, static_cast<uint32_t>(GL_FLOAT));
    EXPECT_GT(ComponentsOfInternalFormat(volume.internalFormat), 0);
    EXPECT_TRUE(std::isfinite(volume.valueMinimum) && std::isfinite(volume.valueMaximum));
    EXPECT_TRUE(volume.spacing.x > 0 && volume.spacing.y > 0 && volume.spacing.z > 0);
    EXPECT_LE(volume.histogramBins, MaxHistogramBins);
}

// Cut files, flipped bytes and hostile length fields: no crash, no large allocation.
TEST(VolumeFileHostile, DamagedFilesAreRefusedOrConsistent) {
    TempFolder folder;
    VolumeFileFields fields;
    fields.width = 4;
    fields.height = 3;
    fields.depth = 2;
    fields.voxels.resize(24);
    for (size_t i = 0; i < fields.voxels.size(); ++i)
        fields.voxels[i] = static_cast<float>(i);
    const std::string good = fields.Bytes();
    const std::string path = folder / "hostile.set";
    size_t accepted = 0;
    // Loads into a new volume each time, so a result cannot lean on an earlier one. Refusal is
    // fine here; only an accepted file has to pass the checks.
    const auto tryLoad = [&](const std::string& bytes) {
        WriteFileBytes(path, bytes);
        const auto volume = std::make_shared<BasicVolumeTexture>();
        if (BasicVolumeTexture::LoadVolumeFile(path, volume)) {
            ++accepted;
            ExpectConsistent(*volume);
        }
    };
    // The length stops one short of the whole file, so the uncut file is not among these and none
    // of them may load.
    for (size_t length = 0; length < good.size(); ++length)
        tryLoad(good.substr(0, length));
    EXPECT_EQ(accepted, 0u) << "a cut file was accepted";

    std::mt19937 random(1234);
    std::uniform_int_distribution<size_t> place(0, good.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = good;
        // One to four bytes are overwritten. A byte may get its old value back, or the same place
        // may be hit twice, so an accepted file is no failure in itself.
        const int flips = 1 + round % 4;
        for (int i = 0; i < flips; ++i)
            bytes[place(random)] = static_cast<char>(byte(random));
        tryLoad(bytes);
    }

    // Every 32-bit length field of the file: the two text records and the block.
    const size_t nameAt = 4, identityAt = nameAt + 8 + fields.name.size() + 1;
    const size_t blockAt = identityAt + 8 + fields.identity.size() + 1 + 12 + 96;
    for (size_t at : {nameAt, nameAt + 4, identityAt, identityAt + 4, blockAt, blockAt + 4})
        for (int32_t value : {-2, -1, 0, 0x7FFFFFFF, static_cast<int32_t>(0x80000000u)}) {
            std::string bytes = good;
            bytes.replace(at, 4, Int32Bytes(value));
            tryLoad(bytes);
        }
}

TEST(VolumeFile, SaveRefusesAndLeavesNoFile) {
    TempFolder folder;
    testing_support::TestLog log;
    // No voxels, no volume, a folder that is a file.
    EXPECT_FALSE(BasicVolumeTexture::SaveVolumeFile(folder / "empty.set", Volume(2, 2, 1, {})));
    EXPECT_FALSE(BasicVolumeTexture::SaveVolumeFile(folder / "none.set", nullptr));
    WriteFileBytes(folder / "plain", "x");
    EXPECT_FALSE(BasicVolumeTexture::SaveVolumeFile(folder / "plain/below.set", Volume(2, 2, 1, {0, 1, 2, 3})));
    EXPECT_EQ(testing_support::FilesBelow(folder.Path()), std::vector<std::string>{folder / "plain"});
}

// A write that fails part way (a file-size limit) reports false and leaves neither file.
TEST(VolumeFile, SaveFailingPartWayLeavesNoFile) {
    TempFolder folder;
    const std::string path = folder / "big.set";
    // 32 * 32 * 4 floats take 16384 bytes, and noise does not shrink below the 1024-byte limit set
    // in the child.
    const auto volume = Volume(32, 32, 4, Noise(32 * 32 * 4, 3));
    // The limit is set in a child process, as it holds for the whole process and would otherwise
    // stay in force for the tests that follow.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ ends the process; with it ignored, the write that passes the limit
        // fails with an error that SaveVolumeFile can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        // _exit runs no destructors or exit handlers, so the folder stays for the parent to check
        // and the child does not go on with the test program. The code is 0 when the save reported
        // failure, which is the result wanted here.
        _exit(BasicVolumeTexture::SaveVolumeFile(path, volume) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
    EXPECT_FALSE(PathExists(path));
    EXPECT_FALSE(PathExists(path + ".tmp"));
}

} // namespace

// A file written behind is the file SaveVolumeFile writes: fields taken when it was asked for,
// voxels from the copy handed over. Writes of one path follow each other in order, a load or a
// save of the path waits for them, and a refused volume starts nothing.
TEST(VolumeFile, WrittenBehindIsTheSavedFileAndIsWaitedFor) {
    TempFolder folder;
    const std::string path = folder / "Behind.set";
    const std::string now = folder / "Now.set";
    const auto first = Volume(16, 16, 8, Noise(16 * 16 * 8, 3));
    const auto second = Volume(16, 16, 8, Noise(16 * 16 * 8, 4));
    // The reference: second saved in the foreground, to be compared with what the background
    // writes leave.
    ASSERT_TRUE(BasicVolumeTexture::SaveVolumeFile(now, second));
    // Atomic because the callback may run on another thread. It is captured by reference, so the
    // writes have to be over before the test returns; WaitForVolumeFileWrites sees to that.
    std::atomic<int> written{0};
    for (const auto& volume : {first, second}) {
        const auto copy = std::make_shared<const std::vector<float>>(volume->voxels);
        // The aliasing shared_ptr points at the floats but owns the vector, so the voxels stay
        // alive for the writer after copy leaves its scope.
        ASSERT_TRUE(BasicVolumeTexture::SaveVolumeFileBehind(path, volume,
                                                             std::shared_ptr<const float>(copy, copy->data()),
                                                             copy->size(), [&written](bool ok) { written += ok; }));
    }
    // The fields are the ones asked for: a later change does not reach the file.
    {
        // The name is changed under the volume's lock and before the load, so a writer that read
        // the fields late could put Changed in the file.
        ScopedLock lock(second->volumeLock);
        second->name = "Changed";
    }
    const auto read = std::make_shared<BasicVolumeTexture>();
    // No explicit wait comes first: the load itself has to wait for both writes, or it could find
    // no file or the first volume's voxels.
    ASSERT_TRUE(BasicVolumeTexture::LoadVolumeFile(path, read));
    EXPECT_EQ(read->voxels, second->voxels) << "the later write comes last";
    EXPECT_EQ(read->name, "Series");
    BasicVolumeTexture::WaitForVolumeFileWrites();
    EXPECT_EQ(written.load(), 2);
    EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(now));

    // A count that is not the volume's, no copy, or no voxels: nothing is started.
    const auto copy = std::make_shared<const std::vector<float>>(first->voxels);
    const std::shared_ptr<const float> voxels(copy, copy->data());
    const auto empty = std::make_shared<BasicVolumeTexture>();
    // The volume has 16 * 16 * 8 = 2048 voxels, so 7 cannot be its count.
    EXPECT_FALSE(BasicVolumeTexture::SaveVolumeFileBehind(folder / "a.set", first, voxels, 7, {}));
    EXPECT_FALSE(BasicVolumeTexture::SaveVolumeFileBehind(folder / "b.set", first, nullptr, copy->size(), {}));
    // 0 matches the volume's own count, so the refusal is for having no voxels.
    EXPECT_FALSE(BasicVolumeTexture::SaveVolumeFileBehind(folder / "c.set", empty, voxels, 0, {}));
    // Waits first, since a write wrongly started could otherwise create its file after the check.
    BasicVolumeTexture::WaitForVolumeFileWrites();
    EXPECT_FALSE(PathExists(folder / "a.set") || PathExists(folder / "b.set") || PathExists(folder / "c.set"));
}
