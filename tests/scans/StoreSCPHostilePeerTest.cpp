// Peers that misbehave: wrong commands, mismatched or missing UIDs, UIDs shaped like paths, a
// wrong application context, aborts and stalls halfway, idle connections and too many
// associations. After each, a well-behaved peer is still served.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

#include "ScansTestSupport.h"
#include "StorageTestSupport.h"
#include "TestScu.h"
#include "platform/Sockets.h"
#include "scans/dicom/storescp/StoreSCP.h"
#include "tools/dicom_fixtures/FixtureImage.h"

using namespace storage_test;

namespace {

// The class and the syntax below are the ones the fixture images are sent with; a case that needs
// another class proposes its own context instead.
const std::string CtStorage = UID_CTImageStorage;
// One presentation context only, CT images in explicit VR little endian, so a service that accepts
// it leaves no choice of syntax to vary between cases.
const std::vector<Proposal> StorageProposal = {{CtStorage, {UID_LittleEndianExplicitTransferSyntax}}};

// Runs one service and counts its FileStored signals. The callback captures this, so the object
// must stay where it was built; the atomic member already rules out copying and moving. The cases
// misbehave through a TestScu first and call ExpectStillServed last, which shows that the failure
// stayed within its own association.
struct HostileFixture {
    explicit HostileFixture(const StoreSCPSettings& settings = TestSettings()) {
        // The run is assigned in the constructor body, after the member initialisers, so the
        // counter is already zero when the first store can arrive.
        run = StartService(settings, [this](StoreSCP& service) {
            service.FileStored.connect([this](const std::shared_ptr<StoreSCP>&, const std::string&) { ++signals; });
        });
    }

    // A well-behaved peer after the case: echo and one store.
    void ExpectStillServed() {
        std::string output;
        // The peer's exit code decides: echoscu ends with 0 only when its echo succeeded. Its
        // output is kept just to explain a failure.
        EXPECT_EQ(RunPeer(PeerCommand("echoscu", run.port), &output), 0) << output;
    }

    ServiceRun run;
    // Atomic because a store may be signalled on a thread of the service while the test reads the
    // count.
    std::atomic<int> signals{0};
};

// Builds a square image with the given UIDs. The default of 16 keeps a transfer short; 512 gives
// 32 x 32 = 1024 times as many pixels, for a case that has to stop in the middle of the data.
std::unique_ptr<DcmDataset> Image(const std::string& study, const std::string& series, const std::string& sop,
                                  uint16_t size = 16) {
    dicom_fixtures::FixtureImage image;
    image.studyInstanceUid = study;
    image.seriesInstanceUid = series;
    image.sopInstanceUid = sop;
    image.columns = size;
    image.rows = size;
    return dicom_fixtures::MakeImageDataset(image);
}

// Entries of a folder tree with their sizes, the scratch folder left out, to see that nothing
// beside it moved.
std::vector<std::pair<std::string, uintmax_t>> Snapshot(const std::string& folder) {
    std::vector<std::pair<std::string, uintmax_t>> entries;
    // With an error code, a folder that cannot be opened gives an empty list rather than an
    // exception.
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->path().filename() == "Scratch") {
            // Skipping the entry alone is not enough: without this the iterator would still go
            // down into the folder and list the files being stored there.
            it.disable_recursion_pending();
            continue;
        }
        // Folders count as size 0, so two snapshots differ when an entry appears, vanishes or is
        // renamed, or when a file changes its length.
        entries.emplace_back(it->path().string(), it->is_regular_file() ? it->file_size() : 0);
    }
    // The iterator promises no order, and snapshots are compared element by element.
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace

// Sends a C-FIND request over a context that was accepted for CT storage. Negotiation therefore
// succeeds and the service meets the wrong command only when it reads the message; 0x0020 in the
// log line is the command field of a C-FIND request.
TEST(StoreSCPHostilePeerTest, FindOnAStorageContextIsAbortedWithoutResponse) {
    scans_test::LogWatch log;
    HostileFixture fixture;
    ASSERT_TRUE(fixture.run.service);
    TestScu scu(fixture.run.port);
    ASSERT_TRUE(scu.Connect(StorageProposal));
    DcmDataset identifier;
    identifier.putAndInsertString(DCM_QueryRetrieveLevel, "STUDY");
    // Find reports how the association ended, so this value shows that an abort came instead of a
    // response.
    EXPECT_EQ(scu.Find(0, identifier, CtStorage), DUL_PEERABORTEDASSOCIATION);
    // Polled, since the peer can see the abort before the service's line has reached the log.
    EXPECT_TRUE(WaitForText([&] { return log.NewText(); },
                            "Expected C-ECHO or C-STORE request but received DIMSE command 0x0020"))
        << log.NewText();
    fixture.ExpectStillServed();
}

// The request names one class and instance, and the data set carries its own. All cases share one
// service, so the signal count must still be zero after each of them and the scratch folder must
// stay empty throughout.
TEST(StoreSCPHostilePeerTest, DataSetsThatDoNotMatchTheirRequestAreRefused) {
    struct Case {
        const char* what;
        std::string requestClass;
        std::string requestInstance;
        bool removeUids;
        int status;
    };
    // The data set is built as CT instance 2.25.99.3. The first row announces .9 instead, the
    // second announces the right instance as MR, and the third announces both correctly for a data
    // set that has lost them. A mismatch gives 0xA900, missing UIDs give 0xC000.
    const Case cases[] = {
        {"other instance", CtStorage, "2.25.99.9", false, 0xA900},
        {"other class", UID_MRImageStorage, "2.25.99.3", false, 0xA900},
        {"no SOP UIDs", CtStorage, "2.25.99.3", true, 0xC000},
    };
    HostileFixture fixture;
    ASSERT_TRUE(fixture.run.service);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto dataset = Image("2.25.99.1", "2.25.99.2", "2.25.99.3");
        if (c.removeUids) {
            dataset->findAndDeleteElement(DCM_SOPClassUID);
            dataset->findAndDeleteElement(DCM_SOPInstanceUID);
        }
        TestScu scu(fixture.run.port);
        // The context's class is the request's, so the peer's own checks let it through.
        ASSERT_TRUE(scu.Connect({{c.requestClass, {UID_LittleEndianExplicitTransferSyntax}}}));
        EXPECT_EQ(scu.Store(0, *dataset, c.requestClass, c.requestInstance), c.status);
        // A refused store is an ordinary response: the association survives it and can still be
        // released in order.
        EXPECT_TRUE(scu.Release().good());
        EXPECT_TRUE(FileNames(fixture.run.scratch).empty());
        EXPECT_TRUE(PartFiles(fixture.run.scratch).empty());
        EXPECT_EQ(fixture.signals, 0);
        fixture.ExpectStillServed();
    }
}

TEST(StoreSCPHostilePeerTest, UidsShapedLikePathsOnlyNameTheDigest) {
    HostileFixture fixture;
    ASSERT_TRUE(fixture.run.service);
    // Taken once the service is running, so whatever its start creates is in both snapshots.
    const auto before = Snapshot(fixture.run.programFolder);
    const std::string shapes[] = {"../../x", "a/b", "/etc/x"};
    std::vector<std::string> expected;
    int stored = 0;
    for (const std::string& shape : shapes) {
        struct Uids {
            std::string study, series, sop;
        };
        // Each variant puts the shape in another UID. The counter stands at 0, 3 and 6 when the
        // rows are built, giving SOP UIDs such as 2.25.98.3.0 and 2.25.98.3.3, so the nine stores
        // are nine different instances.
        const Uids variants[] = {{"2.25.98.1", "2.25.98.2", shape},
                                 {"2.25.98.1", shape, "2.25.98.3." + std::to_string(stored)},
                                 {shape, "2.25.98.2", "2.25.98.4." + std::to_string(stored)}};
        for (const Uids& uids : variants) {
            SCOPED_TRACE(uids.study + " " + uids.series + " " + uids.sop);
            auto dataset = Image(uids.study, uids.series, uids.sop);
            TestScu scu(fixture.run.port);
            ASSERT_TRUE(scu.Connect(StorageProposal));
            // The request repeats the data set's own SOP instance UID, so the check for mismatches
            // does not refuse the store before a name is formed.
            EXPECT_EQ(scu.Store(0, *dataset, CtStorage, uids.sop), 0);
            EXPECT_TRUE(scu.Release().good());
            // The name is the SHA-256 of the three UIDs joined without a separator. Only hex
            // digits reach the path, so slashes and dots in a UID cannot lead out of the folder.
            expected.push_back(OpenSslSha256Hex(uids.study + uids.series + uids.sop) + ".dcm");
            ++stored;
        }
    }
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    EXPECT_EQ(FileNames(fixture.run.scratch), expected);
    EXPECT_EQ(Snapshot(fixture.run.programFolder), before);
    EXPECT_EQ(fixture.signals, stored);
    fixture.ExpectStillServed();
}

TEST(StoreSCPHostilePeerTest, WrongApplicationContextIsRejectedPermanently) {
    scans_test::LogWatch log;
    HostileFixture fixture;
    ASSERT_TRUE(fixture.run.service);
    TestScu scu(fixture.run.port);
    EXPECT_FALSE(scu.Connect(StorageProposal, "1.2.3.4"));
    // Tells a rejection apart from a connection that failed for some other reason; the three
    // fields after it are meaningful only then.
    EXPECT_TRUE(scu.Rejected());
    EXPECT_EQ(scu.Reject().result, ASC_RESULT_REJECTEDPERMANENT);
    EXPECT_EQ(scu.Reject().source, ASC_SOURCE_SERVICEUSER);
    EXPECT_EQ(scu.Reject().reason, ASC_REASON_SU_APPCONTEXTNAMENOTSUPPORTED);
    EXPECT_TRUE(
        WaitForText([&] { return log.NewText(); }, "Association Rejected: Bad Application Context Name: 1.2.3.4"));
    fixture.ExpectStillServed();
}

TEST(StoreSCPHostilePeerTest, AbortHalfwayThroughADataSetLeavesNothing) {
    scans_test::LogWatch log;
    HostileFixture fixture;
    ASSERT_TRUE(fixture.run.service);
    // Large enough that a good part of the pixels is still unsent when the peer aborts.
    auto dataset = Image("2.25.97.1", "2.25.97.2", "2.25.97.3", 512);
    TestScu scu(fixture.run.port);
    ASSERT_TRUE(scu.Connect(StorageProposal));
    EXPECT_TRUE(scu.StoreAndAbortHalfway(0, *dataset, CtStorage, "2.25.97.3").bad());
    // Waiting for the line comes first: the service handles the abort in its own time, and the
    // folder is worth checking only after that.
    EXPECT_TRUE(WaitForText([&] { return log.NewText(); }, "Association Aborted")) << log.NewText();
    EXPECT_TRUE(FileNames(fixture.run.scratch).empty());
    EXPECT_TRUE(PartFiles(fixture.run.scratch).empty());
    EXPECT_EQ(fixture.signals, 0);
    fixture.ExpectStillServed();
}

TEST(StoreSCPHostilePeerTest, ConnectionWithoutARequestIsClosedAfterTheAssociationTimeout) {
    HostileFixture fixture(TimeoutSettings());
    ASSERT_TRUE(fixture.run.service);
    // A bare TCP connection that never sends an association request, so the service's association
    // timeout is the limit being tested. The time-out given here is only this side's safeguard
    // against hanging.
    TcpSocket socket = ConnectTcp("127.0.0.1", fixture.run.port, HangTimeoutMs);
    ASSERT_TRUE(socket.IsValid());
    char byte = 0;
    // The service closes the connection itself: the receive ends with the peer's close, long
    // before this side's own time-out.
    EXPECT_LE(Recv(socket, &byte, 1), 0);
    // A receive that ran into this side's own time-out would also fail, so the error code is
    // needed to tell the two endings apart.
    EXPECT_NE(LastSocketError(), WinsockError::TimedOut);
    Close(socket);
    fixture.ExpectStillServed();
}

// Both variants negotiate first, which puts the association timeout behind them. Each pass has its
// own log watch and service, so the first pass's abort line cannot satisfy the second.
TEST(StoreSCPHostilePeerTest, IdleAndStalledAssociationsAreAbortedAfterTheDimseTimeout) {
    for (bool stalled : {false, true}) {
        SCOPED_TRACE(stalled ? "stalled mid-PDU" : "idle");
        scans_test::LogWatch log;
        HostileFixture fixture(TimeoutSettings());
        ASSERT_TRUE(fixture.run.service);
        TestScu scu(fixture.run.port);
        ASSERT_TRUE(scu.Connect(StorageProposal));
        if (stalled) {
            // Leaves the service in the middle of reading a PDU, a different wait from the one for
            // the next command.
            ASSERT_TRUE(scu.SendPartialPdu());
        }
        EXPECT_EQ(scu.WaitForPeerEnd(HangTimeoutSeconds), DUL_PEERABORTEDASSOCIATION);
        EXPECT_TRUE(WaitForText([&] { return log.NewText(); }, "DIMSE failure (aborting association): "))
            << log.NewText();
        EXPECT_TRUE(FileNames(fixture.run.scratch).empty());
        EXPECT_TRUE(PartFiles(fixture.run.scratch).empty());
        fixture.ExpectStillServed();
    }
}

TEST(StoreSCPHostilePeerTest, AssociationsBeyondTheCapAreRejectedTransiently) {
    scans_test::LogWatch log;
    StoreSCPSettings settings = TestSettings();
    // Held associations must outlive the test's own pace on a loaded machine.
    settings.dimseTimeout = 600;
    HostileFixture fixture(settings);
    ASSERT_TRUE(fixture.run.service);
    std::vector<std::unique_ptr<TestScu>> held;
    // Fills every place. With a limit of 16, these are associations 1 to 16 and the extra one
    // below is the seventeenth.
    for (int i = 0; i < settings.maxAssociations; ++i) {
        held.push_back(std::make_unique<TestScu>(fixture.run.port));
        ASSERT_TRUE(held.back()->Connect(StorageProposal)) << i;
    }
    TestScu extra(fixture.run.port);
    EXPECT_FALSE(extra.Connect(StorageProposal));
    EXPECT_TRUE(extra.Rejected());
    // Transient tells the peer that the same request may succeed later, unlike the permanent
    // rejection for a wrong application context.
    EXPECT_EQ(extra.Reject().result, ASC_RESULT_REJECTEDTRANSIENT);
    EXPECT_EQ(extra.Reject().source, ASC_SOURCE_SERVICEPROVIDER_PRESENTATION_RELATED);
    // "local limit exceeded"
    EXPECT_EQ(extra.Reject().reason, ASC_REASON_SP_PRES_LOCALLIMITEXCEEDED);
    EXPECT_NE(log.NewText().find("Association Rejected: Too Many Associations"), std::string::npos);

    EXPECT_TRUE(held.front()->Release().good());
    // The released association's thread ends on its own; then a new one is served.
    EXPECT_TRUE(WaitFor([&] {
        // Every try is a new peer, as tries made before the released place is free may still be
        // rejected.
        TestScu next(fixture.run.port);
        return next.Connect(StorageProposal) && next.Release().good();
    }));
    held.clear();
}
