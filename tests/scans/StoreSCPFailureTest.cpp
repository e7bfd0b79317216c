// The storage service when things fail around it: a full disk, a folder in the way, unreadable
// received files, a port in use, and a stop with an association open.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

#include "ScansTestSupport.h"
#include "StorageTestSupport.h"
#include "TestScu.h"
#include "TestSupport.h"
#include "platform/Process.h"
#include "platform/Sockets.h"
#include "scans/DicomDirectory.h"
#include "scans/PatientDirectories.h"
#include "scans/StorageService.h"
#include "scans/dicom/storescp/StoreSCP.h"
#include "tools/dicom_fixtures/FixtureImage.h"

using namespace storage_test;
using testing_support::ReadFileBytes;

namespace {

// Images share one study and series and differ by SOP instance UID. The size sets the length of
// the pixel data: at 2 bytes a pixel, 64 gives 8192 bytes.
std::string WriteImage(const std::string& folder, const std::string& sop, uint16_t size) {
    dicom_fixtures::FixtureImage image;
    image.studyInstanceUid = "2.25.96.1";
    image.seriesInstanceUid = "2.25.96.2";
    image.sopInstanceUid = sop;
    image.columns = size;
    image.rows = size;
    auto dataset = dicom_fixtures::MakeImageDataset(image);
    const std::string path = folder + "/" + sop + ".dcm";
    EXPECT_TRUE(dicom_fixtures::WriteDicomFile(*dataset, path));
    return path;
}

// The host process prints "stored <path>" per signal; lines that arrive within the wait.
std::vector<std::string> StoredLines(ChildProcess& host, size_t expected) {
    std::vector<std::string> lines;
    std::string line;
    // Stops at the expected number or at the first read that fails, so a short list means that
    // lines did not come. Further lines stay unread for a later check.
    while (lines.size() < expected && host.ReadOutputLine(line, HangTimeoutMs))
        lines.push_back(line);
    return lines;
}

} // namespace

// Runs the service in a process of its own, where the file size limit applies. Two small images
// are stored, a large one is refused, and a further small one must still be stored and announced.
TEST(StoreSCPFullDiskTest, RefusesWhatDoesNotFitAndKeepsServing) {
    const std::string folder = scans_test::NewFolder("full-disk");
    const std::string scratch = folder + "/Scratch/";
    ChildProcess host;
    uint16_t port = 0;
    // A port of 0 means that no host listens yet. A host that does not print "listening" as its
    // first line is killed before the next attempt with a new port.
    for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
        const uint16_t candidate = FreePort();
        ASSERT_TRUE(host.Start({STORAGE_SERVICE_HOST, std::to_string(candidate), scratch}, true));
        std::string line;
        if (host.ReadOutputLine(line, HangTimeoutMs) && line == "listening")
            port = candidate;
        else
            host.Kill();
    }
    ASSERT_NE(port, 0);

    const std::string files = scans_test::NewFolder("full-disk-files");
    const std::vector<std::string> small = {WriteImage(files, "2.25.96.3.1", 64), WriteImage(files, "2.25.96.3.2", 64)};
    std::string output;
    ASSERT_EQ(RunPeer(PeerCommand("storescu", port, {}, small), &output), 0) << output;
    EXPECT_EQ(StoredLines(host, 2).size(), 2u);
    // Keeps the bytes as well as the names, so that damage to a stored file by the refused
    // transfer would show.
    std::map<std::string, std::string> before;
    for (const std::string& name : FileNames(scratch))
        before[name] = ReadFileBytes(scratch + name);
    ASSERT_EQ(before.size(), 2u);

    // 512 x 512 x 2 bytes is past the 256 KiB limit.
    const std::string large = WriteImage(files, "2.25.96.3.3", 512);
    // The exit status is not checked; the verdict is the response text, which -v makes the peer
    // print.
    RunPeer(PeerCommand("storescu", port, {"-v"}, {large}), &output);
    // 0xA7xx as the peer names it.
    EXPECT_NE(output.find("Received Store Response (Refused: OutOfResources)"), std::string::npos) << output;
    EXPECT_TRUE(PartFiles(scratch).empty());
    std::string line;
    // Checks that nothing is announced for the refused object. A passing run waits out the whole
    // time here, so it is half a second and not the usual bound.
    EXPECT_FALSE(host.ReadOutputLine(line, 500)) << line;
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(ReadFileBytes(scratch + name), bytes) << name;

    const std::string later = WriteImage(files, "2.25.96.3.4", 64);
    ASSERT_EQ(RunPeer(PeerCommand("storescu", port, {}, {later}), &output), 0) << output;
    const std::vector<std::string> lines = StoredLines(host, 1);
    ASSERT_EQ(lines.size(), 1u);
    // Only one object was sent since the last lines were read, so this line must name exactly its
    // file.
    EXPECT_EQ(lines[0], "stored " + scratch + ExpectedName(later));
    host.Kill();
}

TEST(StoreSCPFailureTest, AFolderAtTheTargetNameIsRefusedAndLeftAlone) {
    // Atomic because the slot may run on a service thread. It is declared before the run, so it
    // outlives the service that the run's destructor stops.
    std::atomic<int> signals{0};
    ServiceRun run = StartService(TestSettings(), [&](StoreSCP& service) {
        service.FileStored.connect([&](const std::shared_ptr<StoreSCP>&, const std::string&) { ++signals; });
    });
    ASSERT_TRUE(run.service);
    const std::string file = WriteImage(scans_test::NewFolder("blocked"), "2.25.96.4.1", 16);
    const std::string target = run.scratch + ExpectedName(file);
    // Writing a file below the target path turns the very name the service will choose into a
    // folder that is not empty.
    testing_support::WriteFileBytes(target + "/inside", "kept");
    std::string output;
    RunPeer(PeerCommand("storescu", run.port, {"-v"}, {file}), &output);
    // 0xA7xx as the peer names it.
    EXPECT_NE(output.find("Received Store Response (Refused: OutOfResources)"), std::string::npos) << output;
    EXPECT_EQ(signals, 0);
    EXPECT_TRUE(PartFiles(run.scratch).empty());
    EXPECT_TRUE(std::filesystem::is_directory(target));
    EXPECT_EQ(ReadFileBytes(target + "/inside"), "kept");
}

// Calls FileReceivedObject directly, without a peer, for three cases: no file at all, a file that
// is not DICOM, and a DICOM file whose data set has no SOP instance UID. Each must leave a log
// line with the file name, and no patient may appear.
TEST(StoreSCPFailureTest, UnreadableReceivedFilesAreLoggedAndNotFiled) {
    const std::string folder = scans_test::NewFolder("received");
    testing_support::WriteFileBytes(folder + "/NOTDICOM.dcm", "not a DICOM file at all");
    dicom_fixtures::FixtureImage image;
    image.studyInstanceUid = "2.25.96.5.1";
    image.seriesInstanceUid = "2.25.96.5.2";
    image.sopInstanceUid = "2.25.96.5.3";
    image.customise = [](DcmDataset& dataset) { dataset.findAndDeleteElement(DCM_SOPInstanceUID); };
    auto dataset = dicom_fixtures::MakeImageDataset(image);
    ASSERT_TRUE(dicom_fixtures::WriteDicomFile(*dataset, folder + "/NOSOP.dcm"));
    PatientDirectories directories;
    for (const std::string name : {"MISSING.dcm", "NOTDICOM.dcm", "NOSOP.dcm"}) {
        SCOPED_TRACE(name);
        // A new watch for each name, so a message from the case before cannot satisfy the check.
        scans_test::LogWatch log;
        FileReceivedObject(folder + "/" + name, directories);
        EXPECT_NE(log.NewText().find("Received file not filed: " + std::string(name)), std::string::npos)
            << log.NewText();
    }
    EXPECT_TRUE(directories.Get(DirectoryKind::Received)->GetPatients().empty());
}

TEST(StoreSCPFailureTest, PortInUseLogsAndNothingListens) {
    uint16_t port = 0;
    // The socket stays open until the end of the test, which keeps the port taken while the
    // service tries to bind it. Were the holder not valid, the service could get the port and the
    // test would prove nothing.
    TcpSocket holder = ListenLoopback(0, port, 1000);
    ASSERT_TRUE(holder.IsValid());
    scans_test::LogWatch log;
    StoreSCPSettings settings = TestSettings();
    settings.port = port;
    auto service = std::make_shared<StoreSCP>(settings);
    service->SetStorageDirectory(scans_test::NewFolder("in-use") + "/Scratch/");
    service->Start();
    // Must return false once the bind has failed; the long bound matters only if the service
    // hangs.
    EXPECT_FALSE(service->WaitForListener(HangTimeoutMs));
    EXPECT_FALSE(service->IsListening());
    EXPECT_NE(log.NewText().find("cannot create network: "), std::string::npos) << log.NewText();
    // Stop must also work on a service that never listened, and leave no thread behind.
    service->Stop();
    EXPECT_EQ(service->ServiceThreadCount(), 0);
    Close(holder);
}

TEST(StoreSCPFailureTest, StopReturnsWithAnIdleAssociationOpen) {
    StoreSCPSettings settings = TestSettings();
    // Longer than the 300 second bound of the other waits, so the idle association does not time
    // out by itself and it is Stop that has to end it.
    settings.dimseTimeout = 600;
    ServiceRun run = StartService(settings);
    ASSERT_TRUE(run.service);
    TestScu scu(run.port);
    ASSERT_TRUE(scu.Connect({{UID_CTImageStorage, {UID_LittleEndianExplicitTransferSyntax}}}));
    // Proves that the association is being served before Stop is called; without this the zero
    // below could pass with no association open.
    EXPECT_EQ(run.service->ServiceThreadCount(), 2);
    run.service->Stop();
    EXPECT_EQ(run.service->ServiceThreadCount(), 0);
    EXPECT_FALSE(run.service->IsListening());
}
