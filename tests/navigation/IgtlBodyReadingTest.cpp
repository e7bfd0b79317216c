// Bodies read without the library's own unpacking: the checksum, the tracking records and the
// image voxels are what OpenIGTLink itself makes of the same bytes, and a flood over a real
// socket leaves the history, the callbacks and the log lines message by message as the library's
// reading of each message says.
#include <gtest/gtest.h>
#include <igtlTrackingDataMessage.h>
#include <igtl_util.h>

#include <cctype>
#include <cstring>
#include <optional>
#include <random>

#include "IgtlClientTesting.h"
#include "foundation/LogWriter.h"
#include "foundation/StringHelpers.h"
#include "navigation/Crc64.h"
#include "navigation/IGTLReceiving.h"

namespace igtl_test {
namespace {

std::mt19937 Random(uint32_t seed) {
    return std::mt19937(seed);
}

TEST(IgtlChecksum, EqualsTheLibrarysForEverySizeStartAndSplit) {
    std::mt19937 random = Random(7);
    std::vector<unsigned char> bytes(300000 + 16);
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(random());
    // Around the eight-byte steps, the 16-byte folds (a four-tool tracking body is 280 bytes) and
    // the four 16 KiB lanes of the large path.
    const size_t sizes[] = {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 280, 65535, 65536, 65537, 131072 + 13, 300000};
    for (size_t size : sizes) {
        for (size_t offset : {size_t{0}, size_t{3}}) {
            for (uint64_t start : {uint64_t{0}, uint64_t{0x0123456789ABCDEF}}) {
                SCOPED_TRACE(FormatString("size %zu offset %zu", size, offset));
                unsigned char* data = bytes.data() + offset;
                const uint64_t expected = crc64(data, size, start);
                EXPECT_EQ(Crc64(data, size, start), expected);
                // Continued from any split point, as the receive steps continue it.
                const size_t split = size / 3;
                EXPECT_EQ(Crc64(data + split, size - split, Crc64(data, split, start)), expected);
            }
        }
    }
}

// The records the client makes of a library element list (field by field, independent of the
// client's own reading).
TrackingFrame RecordsOf(igtl::TrackingDataMessage& message) {
    TrackingFrame frame;
    for (int i = 0; i < message.GetNumberOfTrackingDataElements(); ++i) {
        igtl::TrackingDataElement::Pointer element;
        message.GetTrackingDataElement(i, element);
        NavigationTrackingData record;
        record.Name = element->GetName();
        record.Type = element->GetType();
        igtl::Matrix4x4 matrix;
        element->GetMatrix(matrix);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                record.Matrix[row * 4 + column] = matrix[row][column];
        record.Tip = {matrix[0][3], matrix[1][3], matrix[2][3], 0.0f};
        frame.push_back(record);
    }
    return frame;
}

// What the library makes of a whole packed message read as tracking data: its records, or
// nothing when it refuses the header or the body does not unpack (checksum included).
std::optional<TrackingFrame> LibraryFrame(const std::string& packed) {
    auto header = igtl::MessageHeader::New();
    header->InitPack();
    std::memcpy(header->GetPackPointer(), packed.data(), HeaderSize);
    header->Unpack();
    auto message = igtl::TrackingDataMessage::New();
    if (!message->SetMessageHeader(header))
        return std::nullopt;
    message->AllocatePack();
    std::memcpy(message->GetPackBodyPointer(), packed.data() + HeaderSize, packed.size() - HeaderSize);
    if ((message->Unpack(1) & igtl::MessageBase::UNPACK_BODY) == 0)
        return std::nullopt;
    return RecordsOf(*message);
}

// Bit for bit, so that NaN payloads and negative zeros count.
void ExpectSameFrames(const TrackingFrame& actual, const TrackingFrame& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].Name, expected[i].Name) << "record " << i;
        EXPECT_EQ(actual[i].Type, expected[i].Type) << "record " << i;
        EXPECT_EQ(std::memcmp(actual[i].Matrix.data(), expected[i].Matrix.data(), sizeof(Matrix4f)), 0)
            << "record " << i;
        EXPECT_EQ(std::memcmp(actual[i].Tip.data(), expected[i].Tip.data(), sizeof actual[i].Tip), 0) << "record " << i;
    }
}

// A TDATA body of count elements: names of 0 to 19 bytes (any byte but NUL, then NUL padding,
// or garbage after the NUL), any type, any float bit patterns.
std::string RandomTrackingBody(std::mt19937& random, int count) {
    std::string body;
    for (int i = 0; i < count; ++i) {
        std::string element(70, '\0');
        const size_t length = random() % 20;
        for (size_t k = 0; k < length; ++k)
            element[k] = static_cast<char>(1 + random() % 255);
        if (random() % 4 == 0)
            for (size_t k = length + 1; k < 20; ++k)
                element[k] = static_cast<char>(random());
        element[20] = static_cast<char>(random());
        element[21] = static_cast<char>(random());
        for (size_t k = 22; k < 70; ++k)
            element[k] = static_cast<char>(random());
        body += element;
    }
    return body;
}

TEST(TrackingBodies, WholeElementsAreReadAsTheLibraryUnpacksThem) {
    std::mt19937 random = Random(11);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(FormatString("round %d", round));
        const std::string body = RandomTrackingBody(random, 1 + round % 6);
        const std::optional<TrackingFrame> expected = LibraryFrame(PackRaw("TDATA", "Tracker", body));
        ASSERT_TRUE(expected.has_value());
        TrackingFrame frame;
        ASSERT_TRUE(igtl_receiving::ReadTrackingElements(reinterpret_cast<const unsigned char*>(body.data()),
                                                         body.size(), frame));
        ExpectSameFrames(frame, *expected);
    }
}

TEST(TrackingBodies, ANameFillingItsTwentyBytesIsLeftToTheLibrary) {
    std::mt19937 random = Random(13);
    std::string body = RandomTrackingBody(random, 3);
    std::memset(&body[70], 'N', 20);
    TrackingFrame frame(1);
    EXPECT_FALSE(
        igtl_receiving::ReadTrackingElements(reinterpret_cast<const unsigned char*>(body.data()), body.size(), frame));
    EXPECT_EQ(frame.size(), 1u);
}

// Message i of the flood: mostly tracking data of one to four tools with changing poses, and
// among them the kinds the client reads another way or drops.
std::string FloodMessage(std::mt19937& random, int i) {
    if (i % 97 == 5) {
        std::string body = RandomTrackingBody(random, 2);
        std::memset(&body[0], 'L', 20); // a name without its NUL: the library's reading
        return PackRaw("TDATA", "Tracker", body);
    }
    if (i % 89 == 7) {
        std::string message = PackRaw("TDATA", "Tracker", RandomTrackingBody(random, 2));
        CorruptBodyByte(message, 30); // checksum error: an empty frame, no dump
        return message;
    }
    if (i % 211 == 9) // a byte beyond the last whole element
        return PackRaw("TDATA", "Tracker", RandomTrackingBody(random, 1) + "x");
    if (i % 53 == 11) // another type without a name: read as tracking data, refused
        return PackRaw("XTYPE", "", RandomTrackingBody(random, 1));
    if (i % 5 == 2) // any name, type and pose bits
        return PackRaw("TDATA", "Tracker", RandomTrackingBody(random, 1 + i % 4));
    std::vector<ToolFixture> tools;
    for (int tool = 0; tool < 1 + i % 4; ++tool) {
        ToolFixture fixture{FormatString("Tool%d", tool), static_cast<uint8_t>(1 + tool)};
        for (int k = 0; k < 12; ++k)
            fixture.matrix[k] = static_cast<float>(static_cast<int>(random() % 200001) - 100000) / 1000.0f;
        tools.push_back(fixture);
    }
    return PackTracking(tools);
}

using IgtlBodyReading = IgtlClientTest;

TEST_F(IgtlBodyReading, AFloodLeavesHistoryCallbacksAndLogLinesMessageByMessage) {
    const int count = 3000;
    std::mt19937 random = Random(17);
    std::string stream;
    std::vector<std::optional<TrackingFrame>> expected;
    for (int i = 0; i < count; ++i) {
        const std::string message = FloodMessage(random, i);
        expected.push_back(LibraryFrame(message));
        stream += message;
    }
    ConnectClient();
    server_.Send(stream);
    ASSERT_TRUE(WaitUntil([&] { return client_->GetTrackingFrameCount() >= static_cast<uint32_t>(count); }));
    FlushLogs();
    ASSERT_EQ(client_->GetTrackingFrameCount(), static_cast<uint32_t>(count));

    // The history: one frame per message in arrival order, empty where nothing unpacked.
    std::vector<TrackingFrame> callbacks;
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(FormatString("message %d", i));
        const TrackingFrame empty;
        ExpectSameFrames(client_->GetTrackingFrame(static_cast<uint32_t>(i)), expected[i].value_or(empty));
        lines.push_back("Receiving TDATA data type.");
        if (!expected[i])
            continue;
        std::string dump = "\r\n";
        for (size_t k = 0; k < expected[i]->size(); ++k)
            dump += (*expected[i])[k].ToString(static_cast<uint32_t>(k));
        lines.push_back(dump + std::string(28, '='));
        if (!expected[i]->empty())
            callbacks.push_back(*expected[i]);
    }

    // The callbacks: every frame with tools, in order.
    {
        std::lock_guard<std::mutex> lock(callbacks_.mutex);
        ASSERT_EQ(callbacks_.tracking.size(), callbacks.size());
        for (size_t i = 0; i < callbacks.size(); ++i) {
            SCOPED_TRACE(FormatString("callback %zu", i));
            ExpectSameFrames(callbacks_.tracking[i], callbacks[i]);
        }
    }

    // The log: the parser's lines in message order, each whole from the function name on, with a
    // source line number, and ended by CR LF.
    const std::string log = LogText();
    const std::string marker = "IGTLInterface::ParseTrackingData(";
    size_t at = log.find(marker);
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(FormatString("line %zu", i));
        ASSERT_NE(at, std::string::npos);
        size_t begin = at + marker.size();
        const size_t digits = begin;
        while (begin < log.size() && std::isdigit(static_cast<unsigned char>(log[begin])))
            ++begin;
        ASSERT_GT(begin, digits) << log.substr(at, 200);
        ASSERT_EQ(log.compare(begin, 4, "):  "), 0) << log.substr(at, 200);
        begin += 4;
        ASSERT_EQ(log.compare(begin, lines[i].size() + 2, lines[i] + "\r\n"), 0) << log.substr(at, 200);
        at = log.find(marker, begin + lines[i].size());
    }
    EXPECT_EQ(at, std::string::npos) << "more lines than messages";
}

TEST_F(IgtlBodyReading, AnImageListedTwiceGivesBothRecordsItsVoxelsWithoutTheBytesAfterIt) {
    ConnectClient();
    ASSERT_TRUE(SendAndSync(PackImageMeta({{"Scan", "Scan"}})));
    ASSERT_TRUE(SendAndSync(PackLabelMeta({{"Scan", "Scan"}})));
    ImageFixture image;
    image.deviceName = "Scan";
    image.dimensions = {5, 3, 2};
    for (int i = 0; i < 5 * 3 * 2 * 2; ++i)
        image.voxels.push_back(static_cast<unsigned char>(i * 11 + 3));
    // The body goes on after the image: those bytes belong to no record.
    const std::string packed = PackImage(image);
    ASSERT_TRUE(SendAndSync(PackRaw("IMAGE", "Scan", packed.substr(HeaderSize) + "trailing")));
    ASSERT_EQ(client_->GetImages().count("Scan"), 1u);
    ASSERT_EQ(client_->GetObjects().count("Scan"), 1u);
    EXPECT_EQ(client_->GetImages().at("Scan")->Voxels, image.voxels);
    EXPECT_EQ(client_->GetObjects().at("Scan")->Voxels, image.voxels);
}

// Large bodies have their checksum taken beside the receiving: whole, damaged and cut ones.
TEST_F(IgtlBodyReading, ALargeImageIsStoredWholeDroppedWhenDamagedAndEndsTheLoopWhenCut) {
    ConnectClient();
    ASSERT_TRUE(SendAndSync(PackImageMeta({{"Big", "Big"}})));
    ImageFixture image;
    image.deviceName = "Big";
    image.dimensions = {512, 512, 20}; // 10 MiB of int16
    std::mt19937 random = Random(19);
    image.voxels.resize(512 * 512 * 20 * 2);
    for (unsigned char& voxel : image.voxels)
        voxel = static_cast<unsigned char>(random());
    const std::string packed = PackImage(image);

    std::string damaged = packed;
    CorruptBodyByte(damaged, damaged.size() - HeaderSize - 12345);
    ASSERT_TRUE(SendAndSync(damaged));
    EXPECT_EQ(client_->GetImages().count("Big"), 0u);

    ASSERT_TRUE(SendAndSync(packed));
    ASSERT_EQ(client_->GetImages().count("Big"), 1u);
    EXPECT_TRUE(client_->GetImages().at("Big")->Voxels == image.voxels);

    server_.SendPartThenClose(packed, packed.size() / 2);
    EXPECT_TRUE(WaitForLog("Receive Closed"));
    EXPECT_EQ(callbacks_.Count("image"), 1u);
}

// The voxels grow as they arrive: a body ending inside a receive step and inside a page, with
// bytes after the image, still gives the record exactly the image's voxels.
TEST_F(IgtlBodyReading, ALargeImageEndingMidStepWithBytesAfterItKeepsExactlyItsVoxels) {
    ConnectClient();
    ASSERT_TRUE(SendAndSync(PackImageMeta({{"Odd", "Odd"}})));
    ImageFixture image;
    image.deviceName = "Odd";
    image.scalarType = 2; // 8-bit: an odd byte count
    image.dimensions = {513, 511, 17};
    std::mt19937 random = Random(23);
    image.voxels.resize(size_t{513} * 511 * 17);
    for (unsigned char& voxel : image.voxels)
        voxel = static_cast<unsigned char>(random());
    const std::string packed = PackImage(image);
    ASSERT_TRUE(SendAndSync(PackRaw("IMAGE", "Odd", packed.substr(HeaderSize) + "trailing")));
    ASSERT_EQ(client_->GetImages().count("Odd"), 1u);
    EXPECT_TRUE(client_->GetImages().at("Odd")->Voxels == image.voxels);
}

} // namespace
} // namespace igtl_test
