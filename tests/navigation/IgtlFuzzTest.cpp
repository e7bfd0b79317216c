// Seeded mutations of every kind of message, framed truly (the size field always matches the
// bytes sent), so that each one reaches the parsers; the stream must stay in step throughout.
#include <gtest/gtest.h>

#include <random>

#include "IgtlClientTesting.h"

namespace igtl_test {
namespace {

using IgtlFuzz = IgtlClientTest;

// Draws messages from one seeded generator, so a failing run can be repeated. The standard fixes
// the numbers of std::mt19937 but not how uniform_int_distribution maps them, so another standard
// library may give other messages for the same seed. Adding or moving a draw changes the messages
// that follow it.
class MessageFuzzer {
  public:
    explicit MessageFuzzer(uint32_t seed) : random_(seed) {}

    std::string Next() {
        // Drawn before the case is chosen, so the cases that build their own message use up these
        // random numbers as well.
        std::string message = Valid();
        switch (Pick(6)) {
        case 0:
            return message;
        case 1: // flipped body bytes, checksum left wrong
            Flip(message);
            return message;
        case 2: // flipped body bytes under a fixed checksum
            Flip(message);
            FixChecksum(message);
            return message;
        case 3: { // shortened body, framed truly
            // The type is the 12 bytes from offset 2 and the name the 20 bytes from offset 14.
            // Pick(size) gives at most size - 1, so a body that is not empty becomes at least one
            // byte shorter. An empty body must bypass Pick, whose range would end at -1.
            const std::string body = message.substr(HeaderSize);
            return PackRaw(message.substr(2, 12).c_str(), message.substr(14, 20).c_str(),
                           body.substr(0, body.empty() ? 0 : Pick(static_cast<int>(body.size()))));
        }
        case 4: // any type and name
            return PackRaw(RandomType(), RandomText(Pick(24)), RandomText(Pick(300)));
        default: { // element lists of edge lengths: one byte short or over a whole count
            static const struct {
                const char* type;
                size_t element;
            } lists[] = {{"IMGMETA", 260}, {"LBMETA", 116}, {"POINT", 136}, {"TRAJ", 150}, {"TDATA", 70}};
            const auto& list = lists[Pick(5)];
            const size_t count = static_cast<size_t>(Pick(4));
            // With two POINT elements the size is 272, 273 or 407: the exact count, one byte over
            // it, or one byte short of three elements. One draw in three is exact. With a count of
            // 0 the same sum gives 0, 1 or 135.
            const size_t size = count * list.element + (Pick(3) == 0 ? 0 : (Pick(2) ? 1 : list.element - 1));
            return PackRaw(list.type, "Edge", RandomText(size));
        }
        }
    }

    std::string Valid() {
        switch (Pick(10)) {
        case 0:
            return PackImageMeta(Count<ImageMetaFixture>([&](int i) {
                return ImageMetaFixture{"Meta" + std::to_string(i),  RandomText(Pick(21)),           "CT", "", "", 0,
                                        {Short(), Short(), Short()}, static_cast<uint8_t>(Pick(256))};
            }));
        case 1:
            return PackLabelMeta(Count<LabelMetaFixture>([&](int i) {
                return LabelMetaFixture{"Label" + std::to_string(i), RandomText(Pick(21))};
            }));
        case 2:
            return PackPoints(Count<PointFixture>([&](int i) { return PointFixture{"P" + std::to_string(i)}; }));
        case 3:
            return PackTrajectories(
                Count<TrajectoryFixture>([&](int i) { return TrajectoryFixture{"T" + std::to_string(i)}; }));
        case 4:
            return PackTracking(Count<ToolFixture>([&](int i) { return ToolFixture{"Tool" + std::to_string(i)}; }));
        case 5:
            return PackStatus(Pick(20), Pick(1000), RandomText(Pick(21)), RandomText(Pick(40)));
        case 6:
            return PackString(3, RandomText(Pick(60)));
        case 7:
            return PackRtsTracking(static_cast<uint8_t>(Pick(256)));
        case 8:
            return PackTransform(Pick(2) ? "" : "Probe");
        default: {
            ImageFixture image;
            // These names overlap with "Meta0" to "Meta2" from the image meta case, so some images
            // are listed when they arrive and go further than an unlisted one would.
            image.deviceName = "Meta" + std::to_string(Pick(3));
            static const int types[] = {2, 3, 4, 5, 6, 7, 10, 11};
            image.scalarType = types[Pick(8)];
            image.components = Pick(2) ? 1 : 3;
            // The sizes start at 1, so this case makes no image without voxels.
            image.dimensions = {1 + Pick(4), 1 + Pick(4), 1 + Pick(3)};
            image.bigEndian = Pick(2) == 0;
            return PackImage(image);
        }
        }
    }

  private:
    // The distribution includes both its ends, hence count - 1. The count must be at least 1.
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
    uint16_t Short() { return static_cast<uint16_t>(Pick(65536)); }

    // Makes 0 to 3 elements, so empty lists are among the valid messages.
    template <typename Fixture, typename Make> std::vector<Fixture> Count(Make make) {
        std::vector<Fixture> list;
        const int count = Pick(4);
        for (int i = 0; i < count; ++i)
            list.push_back(make(i));
        return list;
    }

    std::string RandomText(size_t length) {
        std::string text(length, '\0');
        for (char& c : text)
            c = static_cast<char>(Pick(256));
        return text;
    }

    std::string RandomType() {
        static const char* types[] = {"IMGMETA", "LBMETA", "POINT",     "TRAJ",      "TDATA",  "STATUS",
                                      "STRING",  "IMAGE",  "RTS_TDATA", "TRANSFORM", "SENSOR", "X"};
        // The 12 has to follow the length of the array above.
        return types[Pick(12)];
    }

    // Changes one to four bytes behind the header and leaves the header alone, so the size field
    // still fits. A message without a body is returned as it came.
    void Flip(std::string& message) {
        if (message.size() <= HeaderSize)
            return;
        const int flips = 1 + Pick(4);
        for (int i = 0; i < flips; ++i)
            CorruptBodyByte(message, static_cast<size_t>(Pick(static_cast<int>(message.size() - HeaderSize))),
                            static_cast<unsigned char>(1 + Pick(255)));
    }

    std::mt19937 random_;
};

TEST_F(IgtlFuzz, FiveThousandMutatedMessagesLeaveTheStreamInStep) {
    ConnectClient();
    MessageFuzzer fuzzer(20261214);
    std::string batch;
    for (int i = 0; i < 5000; ++i) {
        batch += fuzzer.Next();
        // Sending in pieces of a little over 65536 bytes puts many messages into one write, so
        // their borders need not fall together with the client's reads.
        if (batch.size() > (1 << 16)) {
            server_.Send(std::move(batch));
            // A moved-from string holds an unspecified value, so it is cleared before the next
            // message is appended.
            batch.clear();
        }
    }
    server_.Send(std::move(batch));
    // If the client had lost a single byte of the count, it would not find this header or the
    // marker behind it. The two known records also replace whatever list the mutated messages
    // left.
    ASSERT_TRUE(SendAndSync(PackImageMeta({{"First", "One"}, {"Second", "Two"}})));
    const std::vector<NavigationImageMeta> metas = client_->GetImageMetas();
    ASSERT_EQ(metas.size(), 2u);
    EXPECT_EQ(metas[0].Name, "First");
    EXPECT_EQ(metas[1].DeviceName, "Two");
    EXPECT_EQ(CountInLog("Receive Closed"), 0);
}

} // namespace
} // namespace igtl_test
