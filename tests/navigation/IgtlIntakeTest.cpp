// Received messages becoming records: the fields of every kind, the lists they replace, the
// callbacks they fire and the lines they log.
#include <gtest/gtest.h>

#include <functional>

#include "IgtlClientTesting.h"
#include "foundation/StringHelpers.h"

namespace igtl_test {
namespace {

using IgtlIntake = IgtlClientTest;

// A quarter turn about the z axis with the offset 10, 20, 30 in the fourth column, stored row by
// row. It is not symmetric, so a transposed copy would fail the comparison.
const Matrix Translated{0, -1, 0, 10, 1, 0, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};

// The rows share one connection and run in order. The last one depends on the first, whose meta
// record makes the client ask for the image.
TEST_F(IgtlIntake, EveryRecordFieldComesFromWhatTheServerPacked) {
    ConnectClient();
    // The values differ from field to field, so a parser that swaps two fields or reads at a wrong
    // offset is caught.
    const ImageMetaFixture meta{"Head", "HeadCT", "MR", "Roe^Ann", "4711", 1234.5, {256, 128, 12}, 5};
    const LabelMetaFixture label{"Tumor", "TumorMap", 7, {10, 20, 30, 40}, {64, 32, 8}, "Head"};
    const PointFixture point{"Entry", "Plan", {1, 2, 3, 4}, {1.5f, -2.5f, 3.25f}, 2.75f, "Head"};
    const TrajectoryFixture trajectory{"Path", "Plan", 2, {5, 6, 7, 8}, {1, 2, 3}, {4, 5, 6}, 1.25f, "Head"};
    ImageFixture image;
    image.deviceName = "HeadCT";
    image.scalarType = 4;
    image.dimensions = {3, 2, 2};
    image.spacing = {0.5f, 0.75f, 2};
    image.origin = {-10, -20, -30};
    image.normalT = {0, 1, 0};
    image.normalS = {-1, 0, 0};
    image.normalN = {0, 0, 1};
    // 3 * 2 * 2 voxels of 2 bytes make 24 bytes, with the values 0, 3, 6 up to 69.
    for (int i = 0; i < 24; ++i)
        image.voxels.push_back(static_cast<unsigned char>(i * 3));
    // Has to be in place before the IMGMETA row is sent, since the client asks for "HeadCT" as
    // soon as it has read that list.
    server_.AddImage(image);

    // The checks return void because a failed ASSERT leaves the function it stands in with a plain
    // return. It ends that check, and the loop goes on with the next row.
    struct Row {
        const char* kind;
        std::string message;
        std::function<void()> check;
    };
    const std::vector<Row> rows = {
        {"IMGMETA", PackImageMeta({meta}),
         [&] {
             const std::vector<NavigationImageMeta> metas = client_->GetImageMetas();
             ASSERT_EQ(metas.size(), 1u);
             EXPECT_EQ(metas[0].Name, "Head");
             EXPECT_EQ(metas[0].DeviceName, "HeadCT");
             EXPECT_EQ(metas[0].Modality, "MR");
             EXPECT_EQ(metas[0].PatientName, "Roe^Ann");
             EXPECT_EQ(metas[0].PatientID, "4711");
             // Compared with a tolerance, so a rounding in the conversion of the time does not
             // fail the test.
             EXPECT_NEAR(metas[0].TimeStamp, 1234.5, 1e-6);
             EXPECT_EQ(metas[0].Size, (std::array<uint16_t, 3>{256, 128, 12}));
             EXPECT_EQ(metas[0].ScalarType, 5);
         }},
        {"LBMETA", PackLabelMeta({label}),
         [&] {
             const std::vector<NavigationObjectMeta> metas = client_->GetObjectMetas();
             ASSERT_EQ(metas.size(), 1u);
             EXPECT_EQ(metas[0].Name, "Tumor");
             EXPECT_EQ(metas[0].DeviceName, "TumorMap");
             // The label is packed as the number 7 and kept as text.
             EXPECT_EQ(metas[0].Label, "7");
             EXPECT_EQ(metas[0].RGBA, (RGBAColor{10, 20, 30, 40}));
             EXPECT_EQ(metas[0].Size, (std::array<uint16_t, 3>{64, 32, 8}));
             EXPECT_EQ(metas[0].Owner, "Head");
         }},
        {"POINT", PackPoints({point}),
         [&] {
             const std::vector<NavigationPoint> points = client_->GetPoints();
             ASSERT_EQ(points.size(), 1u);
             EXPECT_EQ(points[0].Name, "Entry");
             EXPECT_EQ(points[0].GroupName, "Plan");
             EXPECT_EQ(points[0].RGBA, (RGBAColor{1, 2, 3, 4}));
             EXPECT_EQ(points[0].Position, (std::array<float, 3>{1.5f, -2.5f, 3.25f}));
             EXPECT_EQ(points[0].Diameter, 2.75f); // the radius, unchanged
             EXPECT_EQ(points[0].Owner, "Head");
             EXPECT_EQ(points[0].Meta.Name, "");
         }},
        {"TRAJ", PackTrajectories({trajectory}),
         [&] {
             const std::vector<NavigationTrajectory> trajectories = client_->GetTrajectories();
             ASSERT_EQ(trajectories.size(), 1u);
             EXPECT_EQ(trajectories[0].Name, "Path");
             EXPECT_EQ(trajectories[0].GroupName, "Plan");
             EXPECT_EQ(trajectories[0].Type, 2);
             EXPECT_EQ(trajectories[0].RGBA, (RGBAColor{5, 6, 7, 8}));
             EXPECT_EQ(trajectories[0].Entry, (std::array<float, 3>{1, 2, 3}));
             EXPECT_EQ(trajectories[0].Target, (std::array<float, 3>{4, 5, 6}));
             EXPECT_EQ(trajectories[0].Diameter, 1.25f);
             EXPECT_EQ(trajectories[0].Owner, "Head");
         }},
        {"TDATA", PackTracking({{"Pointer", 2, Translated}}),
         [&] {
             ASSERT_EQ(client_->GetTrackingFrameCount(), 1u);
             const TrackingFrame frame = client_->GetTrackingFrame(0);
             ASSERT_EQ(frame.size(), 1u);
             EXPECT_EQ(frame[0].Name, "Pointer");
             EXPECT_EQ(frame[0].Type, 2);
             // The tip repeats the matrix's fourth column, 10, 20, 30, but its last component is 0
             // where the matrix has 1.
             EXPECT_EQ(frame[0].Tip, (std::array<float, 4>{10, 20, 30, 0}));
             EXPECT_EQ(frame[0].Matrix, Translated);
         }},
        // The IMGMETA above asked for "HeadCT"; this row waits for that answer.
        {"IMAGE", "",
         [&] {
             // The answer to the client's own request comes at a time no marker can bound, so the
             // check polls for the record.
             ASSERT_TRUE(WaitUntil([&] { return client_->GetImages().count("HeadCT") == 1; }));
             const std::shared_ptr<NavigationImage> record = client_->GetImages().at("HeadCT");
             EXPECT_EQ(record->DeviceName, "HeadCT");
             EXPECT_EQ(record->DeviceType, "IMAGE");
             EXPECT_EQ(record->ScalarType, 4);
             EXPECT_EQ(record->ScalarSize, 2);
             EXPECT_EQ(record->Components, 1);
             EXPECT_TRUE(record->Endianness);
             EXPECT_EQ(record->Dimensions, (std::array<int32_t, 3>{3, 2, 2}));
             EXPECT_EQ(record->Spacing, (std::array<float, 3>{0.5f, 0.75f, 2}));
             EXPECT_EQ(record->Origin, (std::array<float, 3>{-10, -20, -30}));
             EXPECT_EQ(record->NormalI, (std::array<float, 3>{0, 1, 0}));
             EXPECT_EQ(record->NormalJ, (std::array<float, 3>{-1, 0, 0}));
             EXPECT_EQ(record->NormalK, (std::array<float, 3>{0, 0, 1}));
             // Columns t, s, n and the origin, as the library builds its matrix.
             EXPECT_EQ(record->Orientation, (Matrix4f{0, -1, 0, -10, 1, 0, 0, -20, 0, 0, 1, -30, 0, 0, 0, 1}));
             EXPECT_EQ(record->Voxels, image.voxels);
             // The image message carries no patient data. These fields come from the meta record
             // whose device name matches.
             EXPECT_EQ(record->Meta.Name, "Head");
             EXPECT_EQ(record->Meta.PatientName, "Roe^Ann");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        // The IMAGE row has no message of its own, so nothing is sent for it.
        if (!row.message.empty()) {
            ASSERT_TRUE(SendAndSync(row.message));
        }
        row.check();
    }
}

TEST_F(IgtlIntake, ImageMetasReplaceTheListAndAskForEachImageInOrder) {
    ConnectClient();
    server_.SetImageMetas({{"Old", "OldCT"}});
    client_->RequestImageMeta();
    // Two messages: the meta request, and the image request that the client sends by itself for
    // "OldCT".
    ASSERT_TRUE(server_.WaitForReceived(2));
    server_.SetImageMetas({{"A", "DevA"}, {"B", "DevB"}, {"C", "DevC"}});
    client_->RequestImageMeta();
    // Two from before, the second meta request and three image requests make 6, so the new
    // requests stand at indexes 3 to 5.
    ASSERT_TRUE(server_.WaitForReceived(6));
    const std::vector<IgtlTestServer::Message> received = server_.Received();
    EXPECT_EQ(received[2].type, "GET_IMGMETA");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(received[3 + i].type, "GET_IMAGE");
        // The request carries the device name "DevA", not the name "A".
        EXPECT_EQ(received[3 + i].name, std::string("Dev") + char('A' + i));
    }
    const std::vector<NavigationImageMeta> metas = client_->GetImageMetas();
    ASSERT_EQ(metas.size(), 3u);
    EXPECT_EQ(metas[0].Name, "A");
    EXPECT_EQ(metas[2].Name, "C");
    // The requests can reach the server before the callback has run.
    ASSERT_TRUE(WaitUntil([&] { return callbacks_.Count("imageMetas") == 2; }));
    EXPECT_EQ(callbacks_.imageMetas[1].size(), 3u);

    // No elements: the list empties, nothing is asked for and nobody is called.
    ASSERT_TRUE(SendAndSync(PackImageMeta({})));
    EXPECT_TRUE(client_->GetImageMetas().empty());
    EXPECT_EQ(callbacks_.Count("imageMetas"), 2u);
    // The points request serves as a probe. The queue keeps its order, so if the empty list had
    // caused an image request, that would stand at index 6 instead of GET_POINT.
    client_->RequestPoints();
    ASSERT_TRUE(server_.WaitForReceived(7));
    EXPECT_EQ(server_.Received()[6].type, "GET_POINT");
}

TEST_F(IgtlIntake, LabelMetasReplaceTheListAndAskForEachLabelMapInOrder) {
    ConnectClient();
    // The list is sent without having been asked for, so the server's first received message is
    // already an image request.
    ASSERT_TRUE(SendAndSync(PackLabelMeta({{"L1", "Map1"}, {"L2", "Map2"}, {"L3", "Map3"}})));
    ASSERT_TRUE(server_.WaitForReceived(3));
    const std::vector<IgtlTestServer::Message> received = server_.Received();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(received[i].type, "GET_IMAGE");
        EXPECT_EQ(received[i].name, "Map" + std::to_string(i + 1));
    }
    EXPECT_EQ(client_->GetObjectMetas().size(), 3u);
    // No polling is needed here: the marker is read after the list has been handled, callback
    // included.
    ASSERT_EQ(callbacks_.Count("objectMetas"), 1u);
    EXPECT_EQ(callbacks_.objectMetas[0].size(), 3u);

    ASSERT_TRUE(SendAndSync(PackLabelMeta({})));
    EXPECT_TRUE(client_->GetObjectMetas().empty());
    EXPECT_EQ(callbacks_.Count("objectMetas"), 1u);
    // The same probe as for image metas: GET_TRAJ at index 3, right behind the three image
    // requests, shows that the empty list asked for nothing.
    client_->RequestTrajectories();
    ASSERT_TRUE(server_.WaitForReceived(4));
    EXPECT_EQ(server_.Received()[3].type, "GET_TRAJ");
}

// The eight bytes all differ, so swapped byte pairs would show in a comparison with the stored
// voxels.
ImageFixture SmallImage(const std::string& deviceName, bool bigEndian = true) {
    ImageFixture image;
    image.deviceName = deviceName;
    image.bigEndian = bigEndian;
    image.voxels = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    return image;
}

TEST_F(IgtlIntake, ImagesAreMatchedByDeviceNameOrNameAndStoredUnswapped) {
    ConnectClient();
    // "Scan" is the name of an image meta and, in the next line, of a label meta with another
    // device name. "Head" is listed as an image alone.
    ASSERT_TRUE(SendAndSync(PackImageMeta({{"Head", "HeadCT"}, {"Scan", "ScanDev"}})));
    ASSERT_TRUE(SendAndSync(PackLabelMeta({{"Scan", "LabelDev"}})));

    // Listed by Name only: stored under the message's device name.
    ASSERT_TRUE(SendAndSync(PackImage(SmallImage("Head"))));
    ASSERT_EQ(client_->GetImages().count("Head"), 1u);
    // Holding the first record keeps its memory in use, so the later comparison of pointers can't
    // be fooled by a new record placed at the same address.
    const std::shared_ptr<NavigationImage> head = client_->GetImages().at("Head");
    EXPECT_TRUE(head->Endianness);
    EXPECT_EQ(head->Voxels, (std::vector<unsigned char>{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}));
    EXPECT_EQ(head->Meta.DeviceName, "HeadCT");

    // Listed nowhere: nothing stored, nobody called.
    const int linesBefore = CountInLog("IGTLInterface::ParseImage(");
    ASSERT_TRUE(SendAndSync(PackImage(SmallImage("Nobody"))));
    EXPECT_EQ(client_->GetImages().count("Nobody"), 0u);
    EXPECT_EQ(CountInLog("IGTLInterface::ParseImage("), linesBefore + 1); // its receiving line only

    // Listed in both: an image and an object, the image first.
    ASSERT_TRUE(SendAndSync(PackImage(SmallImage("Scan", false))));
    EXPECT_EQ(client_->GetImages().count("Scan"), 1u);
    EXPECT_EQ(client_->GetObjects().count("Scan"), 1u);
    EXPECT_FALSE(client_->GetObjects().at("Scan")->Endianness);
    // The object record takes its meta from the label list, even though the image list has a
    // "Scan" too.
    EXPECT_EQ(client_->GetObjects().at("Scan")->Meta.DeviceName, "LabelDev");
    {
        // The inner scope frees the mutex before the next message is sent. The client's callbacks
        // need it, and so does Count further down.
        std::lock_guard<std::mutex> lock(callbacks_.mutex);
        EXPECT_EQ(callbacks_.order.back(), "object");
        EXPECT_EQ(callbacks_.order[callbacks_.order.size() - 2], "image");
    }

    // The same name again replaces the record and calls back again.
    ASSERT_TRUE(SendAndSync(PackImage(SmallImage("Head"))));
    EXPECT_NE(client_->GetImages().at("Head"), head);
    // "Head", "Scan" and "Head" again make three. The unlisted image added none.
    EXPECT_EQ(callbacks_.Count("image"), 3u);

    ImageFixture empty = SmallImage("Head");
    // With no voxels there is nothing to store, so the count of callbacks stays at 3 after this
    // message.
    empty.dimensions = {0, 0, 0};
    ASSERT_TRUE(SendAndSync(PackImage(empty)));
    EXPECT_EQ(CountInLog("No Data for this Image: Head - IMAGE"), 1);
    EXPECT_EQ(callbacks_.Count("image"), 3u);
}

TEST_F(IgtlIntake, TrackingMessagesAddOneFrameEachAndCallBackOnlyWithTools) {
    ConnectClient();
    ASSERT_TRUE(SendAndSync(PackTracking({{"Pointer", 1, Translated}, {"Probe", 3}})));
    ASSERT_EQ(client_->GetTrackingFrameCount(), 1u);
    EXPECT_EQ(client_->GetTrackingFrame(0).size(), 2u);
    ASSERT_EQ(callbacks_.Count("tracking"), 1u);
    EXPECT_EQ(callbacks_.tracking[0].size(), 2u);
    EXPECT_EQ(callbacks_.tracking[0][1].Name, "Probe");

    // A message without tools still takes a place in the frame list, so the number of frames
    // follows the messages and not the callbacks.
    ASSERT_TRUE(SendAndSync(PackTracking({})));
    EXPECT_EQ(client_->GetTrackingFrameCount(), 2u);
    EXPECT_TRUE(client_->GetTrackingFrame(1).empty());
    EXPECT_EQ(callbacks_.Count("tracking"), 1u);
}

// The client reads each message into storage it keeps from the last one: a frame must hold
// exactly its own message's tools, whether the last was larger (beyond what is kept), smaller
// or dropped.
TEST_F(IgtlIntake, EachTrackingFrameHoldsOnlyItsOwnMessagesTools) {
    struct Case {
        int tools;
        bool damaged;
    };
    // The order matters: two tools after 70 would show leftovers of the larger message, and the
    // damaged one stands between sound ones, so neither its own tools nor older ones may turn up
    // in its frame or the next.
    const Case cases[] = {{70, false}, {2, false}, {3, true}, {4, false}, {1, false}, {0, false}, {3, false}};
    ConnectClient();
    std::vector<TrackingFrame> expected;
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::vector<ToolFixture> tools;
        for (int tool = 0; tool < cases[i].tools; ++tool) {
            // The name holds both indexes, as in "M1Tool0", and the types run 1, 2, 3, 4 and start
            // again at 1 for the fifth tool.
            ToolFixture fixture{FormatString("M%zuTool%d", i, tool), static_cast<uint8_t>(1 + tool % 4)};
            // The offset tells the frames apart: the first message uses 0 to 69, the second starts
            // at 100 and the fourth at 300. A tool left over from another message would therefore
            // differ in its matrix as well as its name.
            fixture.matrix[3] = static_cast<float>(100 * i + tool);
            tools.push_back(fixture);
        }
        std::string message = PackTracking(tools);
        if (cases[i].damaged)
            CorruptBodyByte(message, 30);
        ASSERT_TRUE(SendAndSync(message));
        TrackingFrame frame;
        // The damaged message is expected to leave an empty frame rather than none, so the indexes
        // of frames and messages stay equal.
        for (const ToolFixture& tool : cases[i].damaged ? std::vector<ToolFixture>{} : tools) {
            NavigationTrackingData record;
            record.Name = tool.name;
            record.Type = tool.type;
            // The identity with the tool's x offset in the fourth place. The tip below repeats
            // that offset, with 0 as its last component.
            record.Matrix = {1, 0, 0, tool.matrix[3], 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            record.Tip = {tool.matrix[3], 0, 0, 0};
            frame.push_back(record);
        }
        expected.push_back(frame);
    }
    ASSERT_EQ(client_->GetTrackingFrameCount(), expected.size());
    // Collects the frames that have tools. Of the seven messages the damaged one and the one with
    // no tools drop out, which leaves five callbacks with 70, 2, 4, 1 and 3 tools.
    std::vector<TrackingFrame> called;
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(FormatString("message %zu", i));
        const TrackingFrame stored = client_->GetTrackingFrame(static_cast<uint32_t>(i));
        // A fatal check, because the loop below indexes the expected frame by the stored one's
        // size.
        ASSERT_EQ(stored.size(), expected[i].size());
        for (size_t k = 0; k < stored.size(); ++k) {
            EXPECT_EQ(stored[k].Name, expected[i][k].Name);
            EXPECT_EQ(stored[k].Type, expected[i][k].Type);
            EXPECT_EQ(stored[k].Matrix, expected[i][k].Matrix);
            EXPECT_EQ(stored[k].Tip, expected[i][k].Tip);
        }
        if (!expected[i].empty())
            called.push_back(expected[i]);
    }
    // Held to the end of the test, so the recorder's Count must not be called below this line.
    std::lock_guard<std::mutex> lock(callbacks_.mutex);
    ASSERT_EQ(callbacks_.tracking.size(), called.size());
    for (size_t i = 0; i < called.size(); ++i) {
        SCOPED_TRACE(FormatString("callback %zu", i));
        ASSERT_EQ(callbacks_.tracking[i].size(), called[i].size());
        for (size_t k = 0; k < called[i].size(); ++k) {
            EXPECT_EQ(callbacks_.tracking[i][k].Name, called[i][k].Name);
            EXPECT_EQ(callbacks_.tracking[i][k].Matrix, called[i][k].Matrix);
        }
    }
}

TEST_F(IgtlIntake, OtherTypesAreReadAsTrackingWithoutANameAndSkippedWithOne) {
    ConnectClient();
    // A TRANSFORM body is 12 floats of 4 bytes, the 48 in the expected line. Without a device name
    // the message goes down the tracking path and leaves a frame with no tools.
    ASSERT_TRUE(SendAndSync(PackTransform("")));
    EXPECT_EQ(CountInLog("Received incorrectly [instead of Tracking Data] (48): 'TRANSFORM' - () CLASS: "
                         "igtl::MessageBase"),
              1);
    EXPECT_EQ(client_->GetTrackingFrameCount(), 1u);
    EXPECT_TRUE(client_->GetTrackingFrame(0).empty());

    ASSERT_TRUE(SendAndSync(PackTransform("Probe")));
    EXPECT_EQ(CountInLog("Receiving (48): 'TRANSFORM' - (Probe) CLASS: igtl::MessageBase"), 1);
    // With a name the message is passed over: the frame count stays at 1, and the tracking line in
    // the check below was logged for the nameless message alone.
    EXPECT_EQ(client_->GetTrackingFrameCount(), 1u);
    EXPECT_EQ(CountInLog("Receiving TDATA data type."), 1);
}

TEST_F(IgtlIntake, AChecksumErrorKeepsTheListsAndStillCallsBackWithThem) {
    ConnectClient();
    ASSERT_TRUE(SendAndSync(PackImageMeta({{"A", "DevA"}, {"B", "DevB"}})));
    ASSERT_TRUE(SendAndSync(PackPoints({{"P1"}})));
    // The damaged list holds one record and the kept one two, so the sizes below tell which of
    // them was stored and handed to the callback.
    std::string metas = PackImageMeta({{"X", "DevX"}});
    CorruptBodyByte(metas, 3);
    std::string points = PackPoints({{"P2"}, {"P3"}});
    CorruptBodyByte(points, 0);
    std::string tracking = PackTracking({{"Pointer"}});
    CorruptBodyByte(tracking, 5);
    // The three damaged messages go out in one piece. The marker behind them can be found only if
    // the client consumed each body in full despite its checksum.
    ASSERT_TRUE(SendAndSync(metas + points + tracking));

    const std::vector<NavigationImageMeta> kept = client_->GetImageMetas();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].Name, "A");
    // Once for the sound list and once for the damaged one, which delivers the two kept records
    // again.
    ASSERT_EQ(callbacks_.Count("imageMetas"), 2u);
    EXPECT_EQ(callbacks_.imageMetas[1].size(), 2u);
    ASSERT_EQ(client_->GetPoints().size(), 1u);
    EXPECT_EQ(callbacks_.Count("points"), 2u);
    // Tracking differs from the lists: a damaged message adds an empty frame instead of keeping
    // the last one, and it calls nobody.
    EXPECT_EQ(client_->GetTrackingFrameCount(), 1u);
    EXPECT_TRUE(client_->GetTrackingFrame(0).empty());
    EXPECT_EQ(callbacks_.Count("tracking"), 0u);
}

TEST_F(IgtlIntake, StatusStringAndReplyToStartAreLoggedInTheirOwnForm) {
    ConnectClient();
    // The subcode is larger than 32 bits can hold, so a narrower type on the way to the log would
    // change its digits.
    ASSERT_TRUE(SendAndSync(PackStatus(1, 123456789012LL, "Err", "Fine") + PackRtsTracking(0) +
                            PackString(3, "hello", "Note")));
    const std::string log = LogText();
    EXPECT_NE(log.find("Receiving STATUS data type."), std::string::npos);
    // The text searched for starts at the closing bracket, which leaves out whatever the line has
    // before it. Inside the block the lines end in "\r\n", and the last one in "\n" alone.
    EXPECT_NE(log.find("):  \r\n========== STATUS ==========\r\n Code        : 1\r\n SubCode     : 123456789012\r\n"
                       " Error Name  : Err\r\n Status      : Fine\r\n============================\n"),
              std::string::npos);
    EXPECT_NE(log.find("Receiving RTS_TDATA data type."), std::string::npos);
    EXPECT_NE(log.find("):  \r\n========== RTS_TDATA ==========\r\n Status        : 0\r\n"
                       "============================\n"),
              std::string::npos);
    EXPECT_NE(log.find("Receiving STRING data type."), std::string::npos);
    EXPECT_NE(log.find("):  Encoding: 3; String: hello"), std::string::npos);
    EXPECT_FALSE(client_->IsTracking()); // the reply to a start does not start tracking
}

TEST_F(IgtlIntake, ACloseBetweenMessagesEndsTheLoopWithOneLine) {
    ConnectClient();
    ASSERT_TRUE(SendAndSync(PackPoints({{"P1"}})));
    server_.CloseConnection();
    ASSERT_TRUE(WaitForLog("Receive Closed"));
    // The client lets go of its side of the connection too, without a call to Disconnect.
    ASSERT_TRUE(server_.WaitForClientGone());
    const std::string log = LogText();
    EXPECT_EQ(CountInLog("Receive Closed"), 1);
    // Searches from the closing line onwards: a parse line behind it would mean that the loop had
    // gone on reading after the close.
    EXPECT_EQ(log.find("IGTLInterface::Parse", log.find("Receive Closed")), std::string::npos);
}

} // namespace
} // namespace igtl_test
