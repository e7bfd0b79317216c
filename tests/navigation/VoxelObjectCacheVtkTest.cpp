/*
 * Exercises the disk cache of voxel-object meshes at two levels. The first fixture calls the
 * block, write, read and path functions directly and checks lengths, log order, cut files and
 * refusals. The derived fixture goes through IGTLSet::LoadVoxelObject, which writes the cache file
 * on a first load and reads it on a later one. Each test gets its own temporary program folder,
 * whose Images subfolder must exist before a write, while the data keys are global and are reset
 * after every test.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "NavigationTestData.h"
#include "SceneTestData.h"
#include "TestLog.h"
#include "foundation/DataKeys.h"
#include "foundation/Paths.h"
#include "navigation/IGTLSet.h"
#include "navigation/VoxelObjectCache.h"

using namespace navigation_test;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::TestLog;
using testing_support::WriteFileBytes;

namespace {

// Moves on by one character after each hit, so overlapping matches count too: "aa" is found twice
// in "aaa".
size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class VoxelObjectCacheTest : public testing::Test {
  protected:
    // The cache writer does not create folders, so without this each write into Images would fail.
    void SetUp() override { std::filesystem::create_directories(folder_ / "Images"); }
    // A pass phrase set by one test would otherwise still be in force for the next.
    void TearDown() override { SetDataKeys({}); }

    std::shared_ptr<VolumeTextureObject> Ball() { return MakeSphereObject(4.0f, 1.0, 2.0, 3.0); }

    TempFolder folder_;
    // Must stay below folder_: its initializer reads folder_.Path(), and reverse destruction ends
    // it before the folder goes.
    ScopedProgramFolder program_{folder_.Path()};
};

TEST_F(VoxelObjectCacheTest, FileSizeIsTextPlusEightRoundedToBlocks) {
    // 1000 + 8 is already 63 blocks of 16, while 1001 + 8 = 1009 goes up to the next multiple,
    // 1024.
    EXPECT_EQ(VoxelObjectCacheFileSize(1000), 1008);
    EXPECT_EQ(VoxelObjectCacheFileSize(1001), 1024);
    EXPECT_EQ(VoxelObjectCacheFileSize(8), 16);
}

TEST_F(VoxelObjectCacheTest, RoundTripKeepsTheMeshAndLogsTheSizesInOrder) {
    auto ball = Ball();
    const std::string text = ball->WritePolyDataToString();
    const std::string path = folder_ / "Images/ball.eco";
    TestLog log;
    ASSERT_TRUE(WriteVoxelObjectCache(path, ball));
    const std::string file = ReadFileBytes(path);
    // The length follows from the uncompressed text, not from how well it compressed.
    EXPECT_EQ(static_cast<int64_t>(file.size()), VoxelObjectCacheFileSize(static_cast<int64_t>(text.size())));
    EXPECT_FALSE(testing_support::PathExists(path + ".part"));

    const std::string logged = log.Text();
    const size_t decompressed = logged.find("Decompressed Size: " + std::to_string(text.size()) + "\n");
    // The compressed size is not known here, so only its label is sought. If the first line was
    // not found, npos + 1 wraps to 0 and the search still runs; the assertions below then report
    // it.
    const size_t compressed = logged.find("Compressed Size: ", decompressed + 1);
    const size_t encrypted = logged.find("Encrypted Size: " + std::to_string(file.size()) + "\n");
    ASSERT_NE(decompressed, std::string::npos);
    ASSERT_NE(compressed, std::string::npos);
    ASSERT_NE(encrypted, std::string::npos);
    EXPECT_LT(decompressed, compressed);
    EXPECT_LT(compressed, encrypted);
    // The pass phrase never reaches the log.
    EXPECT_EQ(logged.find(GetDataKey(DataKeyNames::VoxelCachePassPhrase)), std::string::npos);

    auto read = ReadVoxelObjectCache(path);
    ASSERT_TRUE(read);
    auto original = MeshOf(*ball);
    auto restored = MeshOf(*read);
    EXPECT_EQ(restored->GetNumberOfPoints(), original->GetNumberOfPoints());
    EXPECT_EQ(restored->GetNumberOfCells(), original->GetNumberOfCells());
    // Compared without a tolerance: the text form has to bring back each coordinate exactly.
    for (vtkIdType i = 0; i < original->GetNumberOfPoints(); ++i)
        for (int axis = 0; axis < 3; ++axis)
            ASSERT_EQ(restored->GetPoint(i)[axis], original->GetPoint(i)[axis]);
}

TEST_F(VoxelObjectCacheTest, ShortForeignAndMissingFilesCountAsMissing) {
    const std::string path = folder_ / "Images/x.eco";
    EXPECT_FALSE(ReadVoxelObjectCache(path));
    // 31 bytes is one short of two blocks, 32 is two whole blocks of foreign content, and 33 is
    // one byte over.
    WriteFileBytes(path, testing_support::RandomBytes(31, 1));
    EXPECT_FALSE(ReadVoxelObjectCache(path));
    WriteFileBytes(path, testing_support::RandomBytes(32, 2));
    EXPECT_FALSE(ReadVoxelObjectCache(path));
    WriteFileBytes(path, testing_support::RandomBytes(33, 3)); // not whole blocks
    EXPECT_FALSE(ReadVoxelObjectCache(path));

    SetDataKeys({{DataKeyNames::VoxelCachePassPhrase, "0123456789ABCDEF0123456789ABCDEF01234"}});
    // The same file reads while its key is set and is refused once the keys are reset, so the key
    // alone makes the difference.
    ASSERT_TRUE(WriteVoxelObjectCache(path, Ball()));
    EXPECT_TRUE(ReadVoxelObjectCache(path));
    SetDataKeys({});
    EXPECT_FALSE(ReadVoxelObjectCache(path));
}

// The zero bytes after the zlib stream carry nothing: a file cut at the end of the stream's
// last block still reads, one cut a block earlier (inside the stream) or off a block edge does not.
TEST_F(VoxelObjectCacheTest, OnlyTheBlocksUpToTheEndOfTheStreamCount) {
    auto ball = Ball();
    std::vector<unsigned char> block;
    ASSERT_TRUE(MakeVoxelObjectCacheBlock(ball->WritePolyDataToString(), block));
    // The first four bytes hold the compressed length, low byte first. The top byte is widened
    // before its shift because a value of 128 or more would not fit a signed int.
    const size_t compressed = block[0] | block[1] << 8 | block[2] << 16 | static_cast<size_t>(block[3]) << 24;
    // Eight header bytes plus the stream, rounded up to a block: a stream of 100 bytes gives (108
    // + 15) / 16 * 16 = 112.
    const size_t streamEnd = (8 + compressed + 15) / 16 * 16;
    const std::string path = folder_ / "Images/ball.eco";
    ASSERT_TRUE(WriteVoxelObjectCache(path, ball));
    const std::string whole = ReadFileBytes(path);
    // Leaves more than one block after the stream, so the cut at streamEnd + 16 really shortens
    // the file.
    ASSERT_GT(whole.size(), streamEnd + 16) << "the text should compress to well below its length";
    const struct {
        size_t length;
        bool reads;
    } cuts[] = {{whole.size(), true},
                {streamEnd + 16, true},
                {streamEnd, true},
                {streamEnd - 16, false},
                {streamEnd + 5, false}};
    for (const auto& cut : cuts) {
        // Cuts the copy in memory, so no case depends on the one before. The cut at streamEnd + 5
        // keeps the whole stream and fails only for its length.
        WriteFileBytes(path, whole.substr(0, cut.length));
        const auto read = ReadVoxelObjectCache(path);
        EXPECT_EQ(read != nullptr, cut.reads) << cut.length << " of " << whole.size();
        if (read) {
            EXPECT_EQ(MeshOf(*read)->GetNumberOfPoints(), MeshOf(*ball)->GetNumberOfPoints());
        }
    }
}

TEST_F(VoxelObjectCacheTest, TextsThatDoNotShrinkMakeNoBlock) {
    std::vector<unsigned char> block;
    EXPECT_FALSE(MakeVoxelObjectCacheBlock("", block));
    // Random bytes do not deflate to less than their own length, so there is no gain to store; the
    // refused calls leave the block empty.
    EXPECT_FALSE(MakeVoxelObjectCacheBlock(testing_support::RandomBytes(4000, 7), block));
    EXPECT_TRUE(block.empty());
    ASSERT_TRUE(MakeVoxelObjectCacheBlock(std::string(1000, 'a'), block));
    EXPECT_EQ(block.size(), 1008u);
    // The text length follows the compressed length, also low byte first: 1000 is 232 + 3 * 256.
    EXPECT_EQ(block[4] | block[5] << 8, 1000);
    // An object without a mesh has nothing to store, and the refused write leaves no file behind.
    EXPECT_FALSE(WriteVoxelObjectCache(folder_ / "Images/none.eco", std::make_shared<VolumeTextureObject>()));
    EXPECT_FALSE(testing_support::PathExists(folder_ / "Images/none.eco"));
}

TEST_F(VoxelObjectCacheTest, WritingIntoAMissingFolderFails) {
    EXPECT_FALSE(WriteVoxelObjectCache(folder_ / "Missing/ball.eco", Ball()));
    EXPECT_FALSE(testing_support::PathExists(folder_ / "Missing"));
}

TEST_F(VoxelObjectCacheTest, ServerKeysNeverLeaveTheImagesFolder) {
    const std::string images = folder_.Path() + "/Images/";
    EXPECT_EQ(VoxelObjectCachePath("1-Liver-7-Liver-(4, 3, 2)"), images + "1-Liver-7-Liver-(4, 3, 2).eco");
    // Keys with separators, dots alone or control characters must not reach the path as they are;
    // the file name becomes 64 upper-case hex digits plus the four characters of ".eco".
    for (const std::string& key : std::vector<std::string>{"a/b", "..", "../../etc/x", "a\\b", "a\nb"}) {
        const std::string path = VoxelObjectCachePath(key);
        ASSERT_EQ(path.substr(0, images.size()), images) << key;
        const std::string name = path.substr(images.size());
        EXPECT_EQ(name.size(), 64u + 4u) << key;
        // The first character that is no hex digit sits at index 64, the dot, so all before it are
        // digits.
        EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF"), 64u) << key;
    }
}

// Inherits the folder and key handling, and adds a labelled object that is loaded through a set
// instead of through the cache functions.
class VoxelObjectLoadTest : public VoxelObjectCacheTest {
  protected:
    std::shared_ptr<IGTLSet> MakeSet() {
        auto set = std::make_shared<IGTLSet>(nullptr, nullptr);
        set->SetLogPath("");
        return set;
    }
    std::shared_ptr<NavigationObject> object_ = BallLabelObject("Ball", {12, 12, 12}, {6, 6, 6}, 3.5);
};

TEST_F(VoxelObjectLoadTest, SecondLoadAddsNothingAndLogsOnlyItsFirstLine) {
    auto set = MakeSet();
    ASSERT_TRUE(set->LoadVoxelObject(object_));
    const int32_t before = set->GetChangeCount();
    ASSERT_TRUE(set->LoadVoxelObject(object_));
    // The second load moves the count by one and repeats the attempt line, yet the object list
    // stays at one entry.
    EXPECT_EQ(set->GetChangeCount(), before + 1);
    EXPECT_EQ(CountOf(set->GetText(), "Attempting to Load Voxel Object: " + object_->GetKey()), 2u);
    ASSERT_EQ(set->GetObjects().size(), 1u);
    auto mesh = set->GetObjects()[0];
    EXPECT_EQ(mesh->lookupName, object_->Meta.GetKey());
    EXPECT_EQ(mesh->displayName, "Ball");
    EXPECT_EQ(mesh->description, "Voxel Object");
    EXPECT_EQ(mesh->color, (std::array<uint8_t, 4>{10, 200, 30, 255}));
    EXPECT_TRUE(testing_support::PathExists(VoxelObjectCachePath(object_->Meta.GetKey())));
}

TEST_F(VoxelObjectLoadTest, BrokenOrDeletedCacheFilesAreExtractedAndWrittenAgain) {
    const std::string path = VoxelObjectCachePath(object_->Meta.GetKey());
    ASSERT_TRUE(MakeSet()->LoadVoxelObject(object_));
    const std::string good = ReadFileBytes(path);
    ASSERT_FALSE(good.empty());

    // A later load reads the file: an object without voxels still gets its mesh.
    auto empty = std::make_shared<NavigationObject>();
    // The cache path comes from the Meta key, so the same Meta leads this voxel-less object to the
    // file written above.
    empty->Meta = object_->Meta;
    empty->Meta.RecordNumber = object_->Meta.RecordNumber;
    auto cachedSet = MakeSet();
    ASSERT_TRUE(cachedSet->LoadVoxelObject(empty));
    EXPECT_EQ(cachedSet->GetObjects().size(), 1u);

    // The random case has a valid length but foreign content; the empty string selects deletion.
    for (const std::string& broken : {testing_support::RandomBytes(32, 9), std::string()}) {
        if (broken.empty())
            std::filesystem::remove(path);
        else
            WriteFileBytes(path, broken);
        // A fresh set is needed, since one that already holds the object would add nothing.
        // Comparing with the first file also requires that writing the same object twice gives
        // identical bytes.
        auto set = MakeSet();
        ASSERT_TRUE(set->LoadVoxelObject(object_));
        ASSERT_EQ(set->GetObjects().size(), 1u);
        EXPECT_TRUE(set->GetObjects()[0]->HasGeometry());
        EXPECT_EQ(ReadFileBytes(path), good);
    }
}

} // namespace
