// The binary records byte for byte: the list and session files of other installations hold them.
#include <gtest/gtest.h>

#include <filesystem>

#include "NavigationTestData.h"
#include "TestSupport.h"

namespace {

using navigation_test::Hex;
using navigation_test::ReadRecord;
using navigation_test::RecordBytes;

// A string is stored as its length plus one, its length, its characters and a closing zero, the
// two counts as 32-bit little-endian integers. A string of n characters takes 9 + n bytes: 9 for
// the empty one, 10 for "P". Keep this constant above defaultImageMeta, which is built from it:
// objects at namespace scope are initialised in the order of their definitions.
const std::string emptyString = Hex("01 00 00 00  00 00 00 00  00");
// Five empty strings, time stamp 0, size (0, 0, 0), scalar type 0.
const std::string defaultImageMeta = emptyString + emptyString + emptyString + emptyString + emptyString +
                                     std::string(8, '\0') + std::string(6, '\0') + std::string(4, '\0');

// Tracking data starts with its Name and embeds no meta, so the first nine bytes are the unset
// name. The type (4), tip (16) and matrix (64) follow, which makes 9 + 4 + 16 + 64 = 93 bytes, the
// smallest record of this kind.
TEST(NavigationRecordBytes, EmptyStringIsNineBytes) {
    NavigationTrackingData record;
    const std::string bytes = RecordBytes(record);
    EXPECT_EQ(bytes.substr(0, 9), Hex("01 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(bytes.size(), 9u + 4 + 16 + 64);
    EXPECT_EQ(static_cast<int64_t>(bytes.size()), NavigationTrackingData::MinimumRecordSize);
}

// The image meta comes first and takes 5 * 9 + 8 + 6 + 4 = 63 bytes when unset, so Name starts at
// offset 63. Floats are stored as little-endian IEEE singles: 0.5 is 3F000000 and appears as 00 00
// 00 3F.
TEST(NavigationRecordBytes, PointWithSmallValues) {
    NavigationPoint point;
    point.Name = "P";
    point.GroupName = "G";
    point.RGBA = {1, 2, 3, 4};
    point.Position = {1, 2, -1};
    point.Diameter = 0.5f;
    const std::string expected = defaultImageMeta +
                                 Hex("02 00 00 00  01 00 00 00  50 00"       // Name "P"
                                     "02 00 00 00  01 00 00 00  47 00"       // GroupName "G"
                                     "01 02 03 04"                           // RGBA
                                     "00 00 80 3F  00 00 00 40  00 00 80 BF" // Position 1, 2, -1
                                     "00 00 00 3F") +                        // Diameter 0.5
                                 emptyString;                                // Owner
    EXPECT_EQ(RecordBytes(point), expected);

    // Reading starts from the hand-written bytes, not from the writer's output, so a mistake made
    // alike in Read and Write would still show. Writing the read record again also covers the
    // embedded meta, which the single checks leave out.
    NavigationPoint read;
    ASSERT_TRUE(ReadRecord(read, expected));
    EXPECT_EQ(read.Name, "P");
    EXPECT_EQ(read.GroupName, "G");
    EXPECT_EQ(read.RGBA, point.RGBA);
    EXPECT_EQ(read.Position, point.Position);
    EXPECT_EQ(read.Diameter, 0.5f);
    EXPECT_EQ(read.Owner, "");
    EXPECT_EQ(RecordBytes(read), expected);
}

// Entry, target and diameter are stored twice in a row, and a writer that drops the second copy
// would shift Owner by 28 bytes. All values differ from each other, so swapped fields change the
// bytes.
TEST(NavigationRecordBytes, TrajectoryRepeatsEntryTargetAndDiameter) {
    NavigationTrajectory trajectory;
    trajectory.Name = "T";
    trajectory.Type = 2;
    trajectory.RGBA = {0x0A, 0x0B, 0x0C, 0x0D};
    trajectory.Entry = {1, 2, 3};
    trajectory.Target = {4, 5, 6};
    trajectory.Diameter = 0.5f;
    trajectory.Owner = "O";
    const std::string entryTargetDiameter = Hex("00 00 80 3F  00 00 00 40  00 00 40 40" // entry 1, 2, 3
                                                "00 00 80 40  00 00 A0 40  00 00 C0 40" // target 4, 5, 6
                                                "00 00 00 3F");                         // diameter 0.5
    // The empty string after the name "T" is the GroupName, which this test leaves unset.
    const std::string beforeType = defaultImageMeta + Hex("02 00 00 00 01 00 00 00 54 00") + emptyString;
    // RGBA takes 4 bytes and each copy of entry, target and diameter 12 + 12 + 4 = 28, so 4 + 28 +
    // 28 = 60 bytes lie between Type and Owner.
    const std::string between = Hex("0A 0B 0C 0D") + entryTargetDiameter + entryTargetDiameter;
    const std::string expected = beforeType + Hex("02 00 00 00") + between + Hex("02 00 00 00  01 00 00 00  4F 00");
    EXPECT_EQ(between.size(), 60u);
    EXPECT_EQ(RecordBytes(trajectory), expected);

    NavigationTrajectory read;
    ASSERT_TRUE(ReadRecord(read, expected));
    EXPECT_EQ(read.Entry, trajectory.Entry);
    EXPECT_EQ(read.Target, trajectory.Target);
    EXPECT_EQ(read.Diameter, trajectory.Diameter);
    EXPECT_EQ(read.RGBA, trajectory.RGBA);
    EXPECT_EQ(read.Owner, "O");
}

// The record takes 13 bytes for "Tool", then 4 + 16 + 64, 97 in all. Only these four fields are
// stored.
TEST(NavigationRecordBytes, TrackingRecordIsStringThenTypeTipAndMatrix) {
    NavigationTrackingData record;
    record.Name = "Tool";
    record.Type = 3;
    record.Tip = {1, 2, 3, 1};
    // Direction, RGBA and Distance get values other than their defaults, so the byte comparison
    // fails if one of them is ever written, and the checks after the read fail if one is restored.
    record.Direction = {9, 9, 9, 9};
    record.RGBA = {1, 1, 1, 1};
    record.Distance = 5;
    const std::string one = Hex("00 00 80 3F"), zero = Hex("00 00 00 00");
    const std::string identity =
        one + zero + zero + zero + zero + one + zero + zero + zero + zero + one + zero + zero + zero + zero + one;
    const std::string expected = Hex("05 00 00 00  04 00 00 00  54 6F 6F 6C 00"
                                     "03 00 00 00"
                                     "00 00 80 3F  00 00 00 40  00 00 40 40  00 00 80 3F") +
                                 identity;
    EXPECT_EQ(RecordBytes(record), expected);

    NavigationTrackingData read;
    ASSERT_TRUE(ReadRecord(read, expected));
    EXPECT_EQ(read.Name, "Tool");
    EXPECT_EQ(read.Type, 3);
    EXPECT_EQ(read.Tip, record.Tip);
    EXPECT_EQ(read.Matrix, record.Matrix);
    // Kept in memory only: a read record has the defaults.
    EXPECT_EQ(read.Direction, (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(read.RGBA, (RGBAColor{0, 0, 0xFF, 0xFF}));
    EXPECT_EQ(read.Distance, 0.0);
}

// The part that image and object records share after their metas, 180 bytes here: 10 + 14 for the
// strings, 12 + 12 for the integers, 60 for five zero vectors, 64 for the identity matrix and 8
// for the voxels with their count. The count is in bytes: 2 * 1 * 1 voxels of one 2-byte component
// give 4.
std::string ImageBodyBytes() {
    const std::string one = Hex("00 00 80 3F"), zero = Hex("00 00 00 00");
    const std::string identity =
        one + zero + zero + zero + zero + one + zero + zero + zero + zero + one + zero + zero + zero + zero + one;
    return Hex("02 00 00 00  01 00 00 00  44 00"             // DeviceName "D"
               "06 00 00 00  05 00 00 00  49 4D 41 47 45 00" // DeviceType "IMAGE"
               "04 00 00 00  02 00 00 00  01 00 00 00"       // scalar type, size, components
               "02 00 00 00  01 00 00 00  01 00 00 00") +    // dimensions
           std::string(5 * 12, '\0') +                       // spacing, origin, normals
           identity +
           Hex("04 00 00 00  0A 0B 0C 0D"); // voxel count and voxels
}

// An image record may end right after its voxels or carry one more byte for Endianness. The writer
// puts the byte there: 63 + 180 = 243 bytes without it, 244 with it.
TEST(NavigationRecordBytes, ImageEndiannessByteIsOptional) {
    auto image = std::make_shared<NavigationImage>();
    image->DeviceName = "D";
    image->DeviceType = "IMAGE";
    image->ScalarType = 4;
    image->ScalarSize = 2;
    image->Components = 1;
    image->Dimensions = {2, 1, 1};
    // The object test sets none of these vectors and relies on the object's defaults for the same
    // 60 zero bytes.
    image->Spacing = image->Origin = image->NormalI = image->NormalJ = image->NormalK = {0, 0, 0};
    image->Voxels = {0x0A, 0x0B, 0x0C, 0x0D};
    image->Endianness = true;
    const std::string body = defaultImageMeta + ImageBodyBytes();
    EXPECT_EQ(RecordBytes(*image), body + Hex("01"));

    // With the byte absent the read still succeeds and Endianness is true, so a record that ends
    // here must not be refused as cut short.
    NavigationImage endsAfterVoxels;
    ASSERT_TRUE(ReadRecord(endsAfterVoxels, body));
    EXPECT_TRUE(endsAfterVoxels.Endianness);
    EXPECT_EQ(endsAfterVoxels.Voxels, image->Voxels);
    EXPECT_EQ(endsAfterVoxels.DeviceType, "IMAGE");
    EXPECT_EQ(endsAfterVoxels.Dimensions, image->Dimensions);

    NavigationImage trailingZero;
    // Set to true beforehand, so that the false found afterwards can only come from the byte that
    // was read.
    trailingZero.Endianness = true;
    ASSERT_TRUE(ReadRecord(trailingZero, body + Hex("00")));
    EXPECT_FALSE(trailingZero.Endianness);
}

// Objects share the body layout with images but end at the voxels. Endianness is set to true here
// and still leaves no trace: the bytes stop at the voxels, and the record read back has false.
TEST(NavigationRecordBytes, ObjectHasNoEndiannessByte) {
    NavigationObject object;
    object.DeviceName = "D";
    object.DeviceType = "IMAGE";
    object.ScalarType = 4;
    object.ScalarSize = 2;
    object.Components = 1;
    object.Dimensions = {2, 1, 1};
    object.Voxels = {0x0A, 0x0B, 0x0C, 0x0D};
    object.Endianness = true;
    // An unset object meta takes 3 * 9 + 4 + 6 + 9 = 46 bytes against 63 for an image meta. Its
    // four FF bytes show that not every default is zero.
    const std::string defaultObjectMeta =
        emptyString + emptyString + emptyString + Hex("FF FF FF FF") + std::string(6, '\0') + emptyString;
    const std::string expected = defaultObjectMeta + ImageBodyBytes();
    EXPECT_EQ(RecordBytes(object), expected);

    NavigationObject read;
    ASSERT_TRUE(ReadRecord(read, expected));
    EXPECT_FALSE(read.Endianness);
    EXPECT_EQ(read.Voxels, object.Voxels);
    EXPECT_EQ(RecordBytes(read), expected);
}

// Ties each MinimumRecordSize to what the writer produces for an unset record, so a field added to
// a format must change the constant too. An unset point, for example, takes 63 + 9 + 9 + 4 + 12 +
// 4 + 9 = 110 bytes.
TEST(NavigationRecordBytes, MinimumSizesAreThoseOfDefaultRecords) {
    EXPECT_EQ(static_cast<int64_t>(RecordBytes(NavigationImageMeta()).size()), NavigationImageMeta::MinimumRecordSize);
    EXPECT_EQ(static_cast<int64_t>(RecordBytes(NavigationObjectMeta()).size()),
              NavigationObjectMeta::MinimumRecordSize);
    EXPECT_EQ(static_cast<int64_t>(RecordBytes(NavigationPoint()).size()), NavigationPoint::MinimumRecordSize);
    EXPECT_EQ(static_cast<int64_t>(RecordBytes(NavigationTrajectory()).size()),
              NavigationTrajectory::MinimumRecordSize);
    // The image's endianness byte is optional.
    EXPECT_EQ(static_cast<int64_t>(RecordBytes(NavigationImage()).size()), NavigationImage::MinimumRecordSize + 1);
    EXPECT_EQ(static_cast<int64_t>(RecordBytes(NavigationObject()).size()), NavigationObject::MinimumRecordSize);
}

// Comparing the rewritten bytes covers every stored field at once. The RecordNumber is not among
// them, so it may differ between the two records without failing the test.
TEST(NavigationRecordBytes, MetaRecordsRoundTrip) {
    const NavigationImageMeta imageMeta = navigation_test::SampleImageMeta("Scan");
    NavigationImageMeta readImageMeta;
    ASSERT_TRUE(ReadRecord(readImageMeta, RecordBytes(imageMeta)));
    EXPECT_EQ(RecordBytes(readImageMeta), RecordBytes(imageMeta));
    EXPECT_EQ(readImageMeta.PatientName, "Doe^Jane");
    EXPECT_EQ(readImageMeta.Size, imageMeta.Size);

    const NavigationObjectMeta objectMeta = navigation_test::SampleObjectMeta("Label");
    NavigationObjectMeta readObjectMeta;
    ASSERT_TRUE(ReadRecord(readObjectMeta, RecordBytes(objectMeta)));
    EXPECT_EQ(RecordBytes(readObjectMeta), RecordBytes(objectMeta));
    EXPECT_EQ(readObjectMeta.RGBA, objectMeta.RGBA);
}

// The save goes through a file named path + ".part", which must be gone after a success. A failed
// save returns false and leaves the file at path as it was.
TEST(NavigationRecordBytes, FilesAreWrittenWholeOrNotAtAll) {
    testing_support::TempFolder folder;
    const std::string path = folder / "Image 0.igti";
    auto image = navigation_test::SampleImage("Scan", 8);
    ASSERT_TRUE(image->SaveToFile(path));
    EXPECT_FALSE(testing_support::PathExists(path + ".part"));
    NavigationImage read;
    ASSERT_TRUE(read.LoadFromFile(path));
    EXPECT_EQ(RecordBytes(read), RecordBytes(*image));

    // A folder in the way of the part file: the save fails and the earlier file stays.
    std::filesystem::create_directory(path + ".part");
    // This image has another name, so the "Scan" read back below shows that its failed save
    // replaced nothing.
    auto other = navigation_test::SampleImage("Other", 2);
    EXPECT_FALSE(other->SaveToFile(path));
    ASSERT_TRUE(read.LoadFromFile(path));
    EXPECT_EQ(read.DeviceName, "Scan");

    NavigationImage missing;
    EXPECT_FALSE(missing.LoadFromFile(folder / "missing.igti"));
}

} // namespace
