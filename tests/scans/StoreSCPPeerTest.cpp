// The storage service against DCMTK's own peers (echoscu, storescu, dcmsend) on loopback:
// verification, AE titles, stored file names and meta information, and filing into the
// received directory.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>

#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

#include "ScansTestSupport.h"
#include "StorageTestSupport.h"
#include "TestSupport.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomImage.h"
#include "scans/ImportDicomSeries.h"
#include "scans/PatientDirectories.h"
#include "scans/StorageService.h"
#include "scans/dicom/storescp/StoreSCP.h"
#include "tools/dicom_fixtures/FixtureSets.h"

using namespace storage_test;

namespace {

// The names the service should give these files. A set, because files that hold the same instance
// share one name: three files with two distinct instances give two names.
std::set<std::string> ExpectedNames(const std::vector<std::string>& files) {
    std::set<std::string> names;
    for (const std::string& file : files)
        names.insert(ExpectedName(file));
    return names;
}

// Turned into a set so that it compares directly with ExpectedNames, whatever the order.
std::set<std::string> StoredNames(const std::string& scratch) {
    const std::vector<std::string> names = FileNames(scratch);
    return {names.begin(), names.end()};
}

} // namespace

TEST(StoreSCPEchoTest, AnswersAnyCalledTitleUnlessTheSettingAsksForItsOwn) {
    struct Case {
        const char* calledTitle;
        bool require;
        bool accepted;
    };
    // Only the third row is refused: another title is a problem just when the setting asks for the
    // service's own.
    const Case cases[] = {
        {"KORVANESCP", false, true},
        {"OTHER", false, true},
        {"OTHER", true, false},
        {"KORVANESCP", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.calledTitle) + (c.require ? " required" : " any"));
        scans_test::LogWatch log;
        StoreSCPSettings settings = TestSettings();
        settings.requireCalledAETitle = c.require;
        ServiceRun run = StartService(settings);
        ASSERT_TRUE(run.service);
        std::string output;
        const int status = RunPeer(PeerCommand("echoscu", run.port, {"-aec", c.calledTitle}), &output);
        // Compares two booleans, so a peer that is wrongly accepted fails the test as much as one
        // that is wrongly refused.
        EXPECT_EQ(status == 0, c.accepted) << output;
        // Expected in all four rows: the peer is logged whether or not it is then rejected.
        EXPECT_NE(log.NewText().find("Association Peer: 127.0.0.1, Calling AE Title: ECHOSCU, Called AE Title: " +
                                     std::string(c.calledTitle)),
                  std::string::npos)
            << log.NewText();
        const bool rejectLogged =
            log.NewText().find("Association Rejected: Bad Called AE Title: OTHER") != std::string::npos;
        // The rejection line must appear for the refused row and must be absent from the others.
        EXPECT_EQ(rejectLogged, !c.accepted);
    }
}

// Pushes whole fixture sets through a service wired to the patient directories and checks both
// ends: the files in the scratch folder and the images in the received directory. Each set starts
// with empty directories, so the counts belong to that set alone.
TEST(StoreSCPStoreTest, FixtureSetsLandUnderTheirDigestNamesAndAreFiledOnce) {
    const std::vector<std::string> sets = {"ct", "mr", "rtdose", "dwi", "jpeg2000"};
    for (const std::string& set : sets) {
        SCOPED_TRACE(set);
        PatientDirectories directories;
        // The callback runs off the test's thread while the test later reads the set, so both
        // sides take this lock.
        std::mutex threadsMutex;
        std::set<std::thread::id> signalThreads;
        // Connected before the service starts, so no patient can be added unnoticed.
        directories.Get(DirectoryKind::Received)->PatientAdded.connect([&](std::shared_ptr<ImportDicomPatient>) {
            std::lock_guard lock(threadsMutex);
            signalThreads.insert(std::this_thread::get_id());
        });
        ServiceRun run = StartWiredService(directories);
        ASSERT_TRUE(run.service);
        const std::string folder = scans_test::FixtureSet(set);
        std::string output;
        // The peer cannot decompress: it proposes JPEG 2000 lossless in a context of its own.
        std::vector<std::string> options = {"+sd", "+r"};
        if (set == "jpeg2000")
            options.push_back("-xv");
        // The peer has ended with success before any file is looked at, so every store has had its
        // answer.
        ASSERT_EQ(RunPeer(PeerCommand("storescu", run.port, options, {folder}), &output), 0) << output;

        const std::vector<std::string> files = scans_test::FilesBelow(folder);
        const std::set<std::string> expected = ExpectedNames(files);
        EXPECT_EQ(StoredNames(run.scratch), expected);
        EXPECT_TRUE(PartFiles(run.scratch).empty());
        // Every distinct instance is filed once; duplicates of one instance are one image.
        EXPECT_EQ(CountImages(*directories.Get(DirectoryKind::Received)), expected.size());
        {
            std::lock_guard lock(threadsMutex);
            EXPECT_FALSE(signalThreads.empty());
            // Filing must take place away from the thread that runs the test; the check above
            // makes sure that at least one signal came at all.
            EXPECT_EQ(signalThreads.count(std::this_thread::get_id()), 0u);
        }
        // Any one file will do, and it has to be read now, because stopping the service below
        // deletes the folder.
        const std::string dump = scans_test::DumpFile(run.scratch + *expected.begin());
        // (0002,0016) is the source application entity title in the file's meta information;
        // STORESCU is what storescu calls itself by default.
        EXPECT_NE(dump.find("(0002,0016) AE [STORESCU]"), std::string::npos) << dump.substr(0, 2000);
        StopStorageService(run.service);
        EXPECT_FALSE(testing_support::PathExists(run.scratch));
    }
}

// Images are decoded only after their files are gone, so the records must hold what decoding needs
// and not go back to the scratch path.
TEST(StoreSCPStoreTest, RecordsStillDecodeAfterTheScratchFolderIsDeleted) {
    PatientDirectories directories;
    ServiceRun run = StartWiredService(directories);
    ASSERT_TRUE(run.service);
    const std::string folder = scans_test::FixtureSet("ct") + "/axial";
    std::string output;
    ASSERT_EQ(RunPeer(PeerCommand("dcmsend", run.port, {"+sd"}, {folder}), &output), 0) << output;
    StopStorageService(run.service);
    // The premise of the test: with the folder still there, decoding would prove nothing.
    ASSERT_FALSE(testing_support::PathExists(run.scratch));
    auto series =
        scans_test::FindSeriesByDescription(*directories.Get(DirectoryKind::Received), dicom_fixtures::series::CtAxial);
    ASSERT_TRUE(series);
    for (const auto& image : series->GetImages())
        EXPECT_TRUE(image->GetDicomImage()) << image->GetTagString(DCM_SOPInstanceUID);
}

TEST(StoreSCPStoreTest, MetaInformationNamesTheCallingTitleAndKeepsCompressedSyntaxes) {
    struct Case {
        const char* folder;
        const char* proposal; // the peer's option proposing the file's syntax in a context of its own
        const char* syntax;   // (0002,0010) as dcmdump names it
    };
    // The first two rows end alike: the peer offers the uncompressed syntaxes and the service
    // picks explicit little endian, so the implicit file is re-encoded on the way. The compressed
    // rows must keep the syntax of their file.
    const Case cases[] = {
        {"original", "-x=", "=LittleEndianExplicit"},
        {"implicit", "-x=", "=LittleEndianExplicit"},
        {"jpeg-lossless", "-xs", "=JPEGLossless:Non-hierarchical-1stOrderPrediction"},
        {"jpeg-ls", "-xt", "=JPEGLSLossless"},
        {"rle", "-xr", "=RLELossless"},
    };
    ServiceRun run = StartService();
    ASSERT_TRUE(run.service);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = scans_test::FixtureSet("transfer-syntaxes") + "/" + c.folder;
        const std::vector<std::string> files = scans_test::FilesBelow(folder);
        ASSERT_FALSE(files.empty());
        std::string output;
        // A calling title other than the default shows that the stored title comes from the
        // association and is not fixed.
        const std::vector<std::string> options = {"-aet", "OTHERSCU", c.proposal};
        ASSERT_EQ(RunPeer(PeerCommand("storescu", run.port, options, {files.front()}), &output), 0) << output;
        // The file is found by the name derived from the source, so a store under another name
        // shows up here as well.
        const std::string dump = scans_test::DumpFile(run.scratch + ExpectedName(files.front()));
        EXPECT_NE(dump.find("(0002,0016) AE [OTHERSCU]"), std::string::npos) << dump.substr(0, 2000);
        EXPECT_NE(dump.find(c.syntax), std::string::npos) << dump.substr(0, 2000);
    }
    // The JPEG 2000 dummy is stored as it came, undecoded.
    const std::vector<std::string> jpeg2000 = scans_test::FilesBelow(scans_test::FixtureSet("jpeg2000"));
    ASSERT_FALSE(jpeg2000.empty());
    std::string output;
    ASSERT_EQ(RunPeer(PeerCommand("storescu", run.port, {"-xv"}, {jpeg2000.front()}), &output), 0) << output;
    const std::string dump = scans_test::DumpFile(run.scratch + ExpectedName(jpeg2000.front()));
    // Matches the beginning of the syntax name, so a longer name that starts this way is accepted
    // too.
    EXPECT_NE(dump.find("=JPEG2000"), std::string::npos) << dump.substr(0, 2000);
    EXPECT_NE(dump.find("(0002,0016) AE [STORESCU]"), std::string::npos) << dump.substr(0, 2000);
}
