// Several peers at once, duplicates, and a received directory replaced between two sends.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

#include "ScansTestSupport.h"
#include "StorageTestSupport.h"
#include "scans/DicomDirectory.h"
#include "scans/PatientDirectories.h"
#include "scans/dicom/storescp/StoreSCP.h"
#include "tools/dicom_fixtures/FixtureImage.h"

using namespace storage_test;

namespace {

// Puts every image into the same study and series, so the prefix alone keeps batches apart:
// "2.25.95.3.1" with i = 0 gives the instance UID "2.25.95.3.1.1". The UID is also the file name,
// so batches with different prefixes can share a folder.
std::vector<std::string> WriteImages(const std::string& folder, const std::string& prefix, int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        dicom_fixtures::FixtureImage image;
        image.patientId = "CONCURRENT";
        image.studyInstanceUid = "2.25.95.1";
        image.seriesInstanceUid = "2.25.95.2";
        image.sopInstanceUid = prefix + "." + std::to_string(i + 1);
        image.columns = 16;
        image.rows = 16;
        image.position = std::array<double, 3>{0.0, 0.0, static_cast<double>(i)};
        image.orientation = dicom_fixtures::AxialOrientation;
        auto dataset = dicom_fixtures::MakeImageDataset(image);
        paths.push_back(folder + "/" + image.sopInstanceUid + ".dcm");
        EXPECT_TRUE(dicom_fixtures::WriteDicomFile(*dataset, paths.back()));
    }
    return paths;
}

// Counts FileStored signals and the threads that deliver them. Slots may run on several threads at
// once, so both fields are changed under the mutex and tests lock it to read them.
struct SignalRecorder {
    void Connect(StoreSCP& service) {
        service.FileStored.connect([this](const std::shared_ptr<StoreSCP>&, const std::string&) {
            std::lock_guard lock(mutex);
            ++calls;
            threads.insert(std::this_thread::get_id());
        });
    }
    std::mutex mutex;
    int calls = 0;
    std::set<std::thread::id> threads;
};

} // namespace

// Four peers send 40 objects each, all with different instance UIDs, so files, filed images and
// signals must each come to 4 x 40 = 160. A lost update in the shared series would lower the image
// count.
TEST(StoreSCPConcurrencyTest, FourPeersAtOnceStoreAndFileEveryObject) {
    PatientDirectories directories;
    ServiceRun run = StartWiredService(directories);
    ASSERT_TRUE(run.service);
    SignalRecorder recorder;
    recorder.Connect(*run.service);
    const std::string folder = scans_test::NewFolder("four-peers");
    std::vector<std::vector<std::string>> batches;
    for (int peer = 0; peer < 4; ++peer)
        batches.push_back(WriteImages(folder, "2.25.95.3." + std::to_string(peer + 1), 40));
    // Starting at -1 keeps a status that was never set from passing as success. The vector has its
    // full size before the threads start, so each writes its own element without a lock.
    std::vector<int> statuses(4, -1);
    std::vector<std::thread> peers;
    for (int peer = 0; peer < 4; ++peer)
        peers.emplace_back(
            [&, peer] { statuses[peer] = RunPeer(PeerCommand("storescu", run.port, {}, batches[peer])); });
    for (auto& peer : peers)
        peer.join();
    EXPECT_EQ(statuses, std::vector<int>(4, 0));
    EXPECT_EQ(FileNames(run.scratch).size(), 160u);
    EXPECT_EQ(CountImages(*directories.Get(DirectoryKind::Received)), 160u);
    std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.calls, 160);
    // Shows that signals came from more than one thread. Four is not required, since the id of an
    // ended thread may be used again.
    EXPECT_GE(recorder.threads.size(), 2u);
}

// The stored name depends only on the UIDs, so the second round meets the ten names of the first.
// Each object still signals each time, giving 20 calls for 10 files and 10 images.
TEST(StoreSCPConcurrencyTest, SendingTheSameFilesTwiceKeepsOneFileAndImageEach) {
    PatientDirectories directories;
    ServiceRun run = StartWiredService(directories);
    ASSERT_TRUE(run.service);
    SignalRecorder recorder;
    recorder.Connect(*run.service);
    const std::vector<std::string> files = WriteImages(scans_test::NewFolder("twice"), "2.25.95.4", 10);
    for (int round = 0; round < 2; ++round) {
        std::string output;
        ASSERT_EQ(RunPeer(PeerCommand("storescu", run.port, {}, files), &output), 0) << output;
    }
    // Read right after the peer exits, without WaitFor, so storing and filing must be finished by
    // then.
    EXPECT_EQ(FileNames(run.scratch).size(), 10u);
    EXPECT_EQ(CountImages(*directories.Get(DirectoryKind::Received)), 10u);
    std::lock_guard lock(recorder.mutex);
    EXPECT_EQ(recorder.calls, 20);
}

TEST(StoreSCPConcurrencyTest, AReplacedReceivedDirectoryGetsOnlyLaterObjects) {
    PatientDirectories directories;
    ServiceRun run = StartWiredService(directories);
    ASSERT_TRUE(run.service);
    const std::vector<std::string> files = WriteImages(scans_test::NewFolder("replaced"), "2.25.95.5", 2);
    std::string output;
    ASSERT_EQ(RunPeer(PeerCommand("storescu", run.port, {}, {files[0]}), &output), 0) << output;
    // Replace hands back the directory used so far, which keeps the first image reachable. The
    // second object must go to the new one, so the service has to look up the Received directory
    // again instead of keeping the first.
    std::shared_ptr<DicomDirectory> old =
        directories.Replace(DirectoryKind::Received, std::make_shared<DicomDirectory>());
    ASSERT_EQ(RunPeer(PeerCommand("storescu", run.port, {}, {files[1]}), &output), 0) << output;
    EXPECT_EQ(CountImages(*old), 1u);
    EXPECT_EQ(CountImages(*directories.Get(DirectoryKind::Received)), 1u);
    EXPECT_TRUE(old->FindSeries("2.25.95.2"));
}
