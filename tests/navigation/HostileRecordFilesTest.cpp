// Damaged and hostile record and list files: every one reads as false, changes nothing and
// allocates no more than the file holds (the sanitizer pass caps single allocations at 64 MB).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

#include "NavigationTestData.h"
#include "TestSupport.h"
#include "navigation/NavigationRecordList.h"

namespace {

using navigation_test::ReadRecord;
using navigation_test::RecordBytes;

// Copies the value in the machine's own byte order, the same way WithInt32At does.
std::string Int32Bytes(int32_t value) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// Works on a copy, so one good record can serve many damaged variants. The offset is not checked:
// offset + 4 must lie within the bytes.
std::string WithInt32At(std::string bytes, size_t offset, int32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
}

// Reads the bytes into a record filled with other values and checks that it stays as it was.
template <typename Record> void ExpectRefused(const std::string& bytes, Record kept, const std::string& what) {
    // Comparing the written form covers each field that RecordBytes writes, without a comparison
    // operator for every record type.
    const std::string before = RecordBytes(kept);
    EXPECT_FALSE(ReadRecord(kept, bytes)) << what;
    EXPECT_EQ(RecordBytes(kept), before) << what;
}

TEST(HostileRecordFiles, StringSizesBeyondTheData) {
    // The record opens with a string: its stored size is at offset 0 and its length at offset 4.
    // The cases damage one of the two and leave the rest intact.
    const std::string tracking = RecordBytes(navigation_test::SampleTracking("Pointer", 1));
    const NavigationTrackingData kept = navigation_test::SampleTracking("Kept", 9);
    const struct {
        const char* name;
        int32_t storedSize;
    } cases[] = {
        {"minus one", -1},
        {"largest", 0x7FFFFFFF},
        {"larger than the file", static_cast<int32_t>(tracking.size())},
        {"zero", 0},
    };
    // The size of the whole record is too large as well, because the size field itself already
    // uses four of those bytes. A stored size of zero is refused too.
    for (const auto& c : cases)
        ExpectRefused(WithInt32At(tracking, 0, c.storedSize), kept, c.name);
    // The length field disagreeing with the stored size.
    ExpectRefused(WithInt32At(tracking, 4, 100), kept, "length beyond the stored size");
    ExpectRefused(WithInt32At(tracking, 4, -1), kept, "negative length");

    const std::string point = RecordBytes(navigation_test::SamplePoint("P1"));
    ExpectRefused(WithInt32At(point, 0, 0x7FFFFFFF), navigation_test::SamplePoint("Kept"), "point meta name");
}

TEST(HostileRecordFiles, VoxelCountsBeyondTheData) {
    auto image = navigation_test::SampleImage("Head", 0);
    image->Endianness = false;
    const std::string bytes = RecordBytes(*image);
    // This record ends with the four-byte voxel count and one last byte, so the count starts at
    // size - 5. That is why even a count of 2 is too large: only one byte follows it.
    const size_t countOffset = bytes.size() - 1 - 4;
    auto kept = navigation_test::SampleImage("Kept", 6);
    for (int32_t count : {-5, 0x7FFFFFFF, 2, INT32_MIN}) {
        // Starts each round with a known name and voxels, so a read that changes either before
        // failing is caught.
        NavigationImage read;
        read.DeviceName = "Kept";
        read.Voxels = {1, 2, 3};
        EXPECT_FALSE(ReadRecord(read, WithInt32At(bytes, countOffset, count))) << count;
        EXPECT_EQ(read.DeviceName, "Kept");
        EXPECT_EQ(read.Voxels, (std::vector<unsigned char>{1, 2, 3}));
    }

    // A huge count at the end of a small object file.
    auto object = navigation_test::SampleObject("Tumour", 0);
    // An object record ends with the count itself and has no byte after it, hence size - 4 below.
    const std::string objectBytes = RecordBytes(*object);
    NavigationObject read;
    read.DeviceName = "Kept";
    EXPECT_FALSE(ReadRecord(read, WithInt32At(objectBytes, objectBytes.size() - 4, 0x7FFFFFFF)));
    EXPECT_EQ(read.DeviceName, "Kept");
}

// optionalTail is the number of last bytes a record may lack and still be readable; those cuts are
// not tried. For a record of 100 bytes and a tail of 1, lengths 0 to 98 must fail and the full 100
// must succeed. The tail is added to length, not subtracted from the size, so the unsigned
// arithmetic cannot wrap below zero.
template <typename Record> void ExpectEveryCutRefused(const Record& record, size_t optionalTail, const char* kind) {
    const std::string bytes = RecordBytes(record);
    for (size_t length = 0; length + optionalTail < bytes.size(); ++length) {
        Record read;
        const std::string before = RecordBytes(read);
        EXPECT_FALSE(ReadRecord(read, bytes.substr(0, length))) << kind << " cut at " << length;
        EXPECT_EQ(RecordBytes(read), before) << kind << " cut at " << length;
    }
    // Without this check, a reader that refuses everything would pass the loop above.
    Record whole;
    EXPECT_TRUE(ReadRecord(whole, bytes)) << kind;
}

TEST(HostileRecordFiles, RecordsCutAtEveryByte) {
    ExpectEveryCutRefused(navigation_test::SampleImageMeta("Head"), 0, "image meta");
    ExpectEveryCutRefused(navigation_test::SampleObjectMeta("Tumour"), 0, "object meta");
    // The image is the one kind whose last byte is optional, hence the 1.
    ExpectEveryCutRefused(*navigation_test::SampleImage("Head", 10), 1, "image");
    ExpectEveryCutRefused(*navigation_test::SampleObject("Tumour", 10), 0, "object");
    ExpectEveryCutRefused(navigation_test::SamplePoint("P1"), 0, "point");
    ExpectEveryCutRefused(navigation_test::SampleTrajectory("T1"), 0, "trajectory");
    ExpectEveryCutRefused(navigation_test::SampleTracking("Pointer", 1), 0, "tracking");
}

TEST(HostileRecordFiles, ListCountsAndCutLists) {
    testing_support::TempFolder folder;
    NavigationRecordList<NavigationPoint> source;
    source.Append(std::vector<NavigationPoint>{navigation_test::SamplePoint("A"), navigation_test::SamplePoint("B"),
                                               navigation_test::SamplePoint("C")});
    const std::string path = folder / "Points.pts";
    ASSERT_TRUE(source.WriteToFile(path));
    const std::string bytes = testing_support::ReadFileBytes(path);
    // A list file is a four-byte count followed by the records back to back. The second record
    // therefore starts at 4 plus the size of the first, and its first field is a string size.
    const size_t secondRecord = 4 + RecordBytes(navigation_test::SamplePoint("A")).size();

    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"count minus one", WithInt32At(bytes, 0, -1)},
        {"a million over three records", WithInt32At(bytes, 0, 1000000)},
        {"four over three records", WithInt32At(bytes, 0, 4)},
        {"largest count", WithInt32At(bytes, 0, 0x7FFFFFFF)},
        {"cut inside the last record", bytes.substr(0, bytes.size() - 3)},
        {"cut inside the count", bytes.substr(0, 2)},
        {"empty file", ""},
        {"damaged string in the second record", WithInt32At(bytes, secondRecord, 0x7FFFFFFF)},
    };
    // Counts that are too high and cuts near the end come after records that read well, so the
    // empty result also shows that no partial list is kept.
    for (const auto& c : cases) {
        testing_support::WriteFileBytes(path, c.bytes);
        NavigationRecordList<NavigationPoint> list;
        ASSERT_TRUE(list.ReadFromFile(folder / "missing.pts") == false);
        EXPECT_FALSE(list.ReadFromFile(path)) << c.name;
        EXPECT_TRUE(list.GetLoaded().empty()) << c.name;
    }

    // A list that fails after a good read leaves nothing loaded.
    testing_support::WriteFileBytes(path, bytes);
    NavigationRecordList<NavigationPoint> list;
    ASSERT_TRUE(list.ReadFromFile(path));
    EXPECT_EQ(list.GetLoaded().size(), 3u);
    // The same list object holds three records from the read before, and the failed read must
    // clear them.
    testing_support::WriteFileBytes(path, WithInt32At(bytes, 0, -1));
    EXPECT_FALSE(list.ReadFromFile(path));
    EXPECT_TRUE(list.GetLoaded().empty());

    // Four zero bytes are a valid list without records and read as true, unlike the empty file
    // above, which lacks even the count.
    testing_support::WriteFileBytes(path, Int32Bytes(0));
    EXPECT_TRUE(list.ReadFromFile(path));
    EXPECT_TRUE(list.GetLoaded().empty());
}

TEST(HostileRecordFiles, UnseekableStreamsAreRefused) {
    const std::string bytes = RecordBytes(navigation_test::SampleTracking("Pointer", 1));
    // Supplies just a read area. The standard stream buffer's default seek functions report
    // failure, so a reader cannot find out how much data is left. The bytes are a complete record,
    // which leaves the missing seek as the reason for the refusal. The buffer points into the
    // string, so the string must outlive the stream.
    struct Unseekable : std::streambuf {
        explicit Unseekable(const std::string& data) {
            char* begin = const_cast<char*>(data.data());
            setg(begin, begin, begin + data.size());
        }
    } unseekable(bytes);
    std::istream stream(&unseekable);
    NavigationTrackingData read;
    EXPECT_FALSE(read.Read(stream));
    EXPECT_EQ(read.Name, "");
}

} // namespace
