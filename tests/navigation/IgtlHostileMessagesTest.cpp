// Messages no sound server sends: each is dropped with its line, and the stream stays in step.
#include <gtest/gtest.h>

#include <functional>

#include "IgtlClientTesting.h"

namespace igtl_test {
namespace {

using IgtlHostile = IgtlClientTest;

// Needs no fixture, as the classification is a static function of size and cap. The rows stand on
// both sides of each border: the cap itself is still read, and 2^32 is the last size that is
// skipped rather than closing the connection.
TEST(IgtlBodySize, SizesAreReadSkippedOrEndTheConnection) {
    using Verdict = IGTLInterface::BodyVerdict;
    const uint64_t cap = IGTLInterface::DefaultBodyCap;
    const struct {
        uint64_t size;
        Verdict verdict;
    } rows[] = {
        {0, Verdict::Read},
        {cap, Verdict::Read},
        {cap + 1, Verdict::Skip},
        {0x80000010ull, Verdict::Skip}, // negative as the library's int
        {uint64_t{1} << 32, Verdict::Skip},
        {(uint64_t{1} << 32) + 1, Verdict::Close},
        {uint64_t{1} << 63, Verdict::Close},
    };
    for (const auto& row : rows)
        EXPECT_EQ(IGTLInterface::ClassifyBodySize(row.size, cap), row.verdict) << row.size;
}

ImageFixture TinyImage(const std::string& deviceName) {
    ImageFixture image;
    image.deviceName = deviceName;
    image.scalarType = 3;
    return image;
}

// The image is packed as type 3 and its type is changed afterwards, so type numbers that have no
// scalar size need not be packed.
std::string ImageWithScalarType(uint8_t type) {
    std::string message = PackImage(TinyImage("Bad"));
    SetImageScalarType(message, type);
    return message;
}

TEST_F(IgtlHostile, EachHostileMessageIsDroppedWithItsLineAndTheNextIsRead) {
    ConnectClient();
    // The first cap is 1048576 bytes. The big image below has 1024 * 1024 * 2 = 2097152 voxel
    // bytes and 72 header bytes, which gives the 2097224 in its expected line.
    client_->SetBodyCaps(1 << 20, IGTLInterface::DefaultBodyCap);
    // The images' names are listed first, so a missing image below is due to its content and not
    // to being unlisted.
    ASSERT_TRUE(SendAndSync(PackImageMeta({{"Bad", "Bad"}, {"Big", "Big"}, {"Part", "Part"}, {"Huge", "Huge"}})));
    ImageFixture big = TinyImage("Big");
    big.dimensions = {1024, 1024, 2};
    ImageFixture part = TinyImage("Part");
    part.dimensions = {4, 4, 4};
    part.subSize = std::array<int, 3>{2, 2, 2};
    // Packed as a single 8-byte voxel and then given 65535 voxels on each axis. The claimed size,
    // about 2.25 * 10^15 bytes, does not fit in 32 bits, so a check done in 32-bit arithmetic
    // could take it for a small one.
    std::string huge = PackImage([] {
        ImageFixture image = TinyImage("Huge");
        image.scalarType = 11;
        image.dimensions = {1, 1, 1};
        return image;
    }());
    SetImageDimensions(huge, 65535, 65535, 65535);

    const struct {
        const char* what;
        std::string message;
        std::string line; // logged once more for the message (twice for STRING: the marker too)
        int increase = 1;
    } rows[] = {
        {"2 MiB IMAGE over a 1 MiB cap", PackImage(big), "Body too large (2097224): 'IMAGE' - (Big)"},
        {"scalar type 0", ImageWithScalarType(0), "Image dropped (scalar type 0): Bad"},
        {"scalar type 12", ImageWithScalarType(12), "Image dropped (scalar type 12): Bad"},
        {"scalar type 99", ImageWithScalarType(99), "Image dropped (scalar type 99): Bad"},
        {"smaller sub-volume", PackImage(part), "Image dropped (partial image): Part"},
        {"65535^3 8-byte scalars", huge, "Image dropped (image larger than its body): Huge"},
        {"IMAGE body under 72 bytes", PackRaw("IMAGE", "Bad", std::string(40, '\1')),
         "Image dropped (body shorter than the image header): Bad"},
        {"STRING length 65535 in 4 bytes", PackRaw("STRING", "Text", std::string("\0\3\xFF\xFF", 4)),
         "Receiving STRING data type.", 2},
        {"5-byte STATUS body", PackRaw("STATUS", "Status", std::string(5, '\1')), "Receiving STATUS data type."},
        // The library reads the status text up to a NUL that is not there.
        {"STATUS text without its end", PackRaw("STATUS", "Status", std::string(30, '\0') + "abc"),
         "Receiving STATUS data type."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Read anew for each row, because rows can share a line, as both STATUS rows do, and the
        // log is not emptied between them.
        const int before = CountInLog(row.line);
        ASSERT_TRUE(SendAndSync(row.message));
        EXPECT_EQ(CountInLog(row.line), before + row.increase);
    }
    EXPECT_TRUE(client_->GetImages().empty());
    // One marker follows the meta list and one each of the ten rows, which makes 11.
    EXPECT_EQ(CountInLog("Encoding: 3; String: [sync-"), 11);
    EXPECT_EQ(CountInLog("Encoding: 0;"), 0);
    // Both STATUS messages log that they were received, but neither gets as far as the block with
    // its fields.
    EXPECT_EQ(CountInLog("========== STATUS"), 0);
}

TEST_F(IgtlHostile, ABodySizeBeyondFourGigabytesEndsTheConnectionWithoutAllocating) {
    ConnectClient();
    // The header announces 2^40 bytes and none follow, so the client has to decide from the header
    // alone: waiting for the body would hang.
    server_.Send(PackRaw("IMAGE", "Big", "", uint64_t{1} << 40));
    ASSERT_TRUE(WaitForLog("Receive Closed"));
    EXPECT_TRUE(client_->IsConnected());
    EXPECT_EQ(CountInLog("Receiving IMAGE data type."), 0);
    EXPECT_TRUE(server_.WaitForClientGone());
    EXPECT_EQ(client_->Disconnect(), 0);
}

TEST_F(IgtlHostile, UnknownTypesAreSkippedInStepsWhateverTheirSize) {
    ConnectClient();
    // Bigger than every cap, still skipped as a whole.
    ASSERT_TRUE(SendAndSync(PackRaw("VIDEO", "Camera", std::string((1 << 20) * 3 + 17, '\7'))));
    // 3 * 1048576 + 17 = 3145745. The odd rest checks that a skip in steps also consumes a last
    // step that is not full.
    EXPECT_EQ(CountInLog("Receiving (3145745): 'VIDEO' - (Camera) CLASS: igtl::MessageBase"), 1);
}

} // namespace
} // namespace igtl_test
