// The patient lists' jobs without their windows: folder scans, resets handed over to a second
// worker, the archive folder load, and the directory holders under concurrent use.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

#include "ScansTestSupport.h"
#include "StorageTestSupport.h"
#include "TestSupport.h"
#include "foundation/Locks.h"
#include "scans/DicomDirectory.h"
#include "scans/DirectoryJobs.h"
#include "scans/ImportDicomImage.h"
#include "scans/ImportDicomPatient.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "scans/PatientListSink.h"
#include "scans/StorageService.h"
#include "scans/StudyArchive.h"
#include "tools/dicom_fixtures/FixtureImage.h"
#include "tools/dicom_fixtures/RunProgram.h"

namespace fs = std::filesystem;
using testing_support::WriteFileBytes;

namespace {

// The event shares ownership of its patient, so recorded events keep patients alive until they are
// cleared.
struct SinkEvent {
    std::string kind; // "begin", "patient", "clear", "end", "released"
    std::shared_ptr<ImportDicomPatient> patient;
    std::thread::id thread;
};

// Records calls that arrive from the test thread and from workers alike. The mutex guards the
// event list only; onPatient is not guarded, so a test sets it before it starts the job.
class RecordingSink : public PatientListSink {
  public:
    void OnPatientAdded(std::shared_ptr<ImportDicomPatient> patient) override {
        Record(patient ? "patient" : "clear", patient);
        // Called after Record has given up the lock. A callback may wait for a worker that reports
        // to this same sink, and holding the mutex here would make the two wait for each other for
        // good.
        if (onPatient)
            onPatient(patient);
    }
    void OnScanBegin() override { Record("begin", nullptr); }
    void OnScanEnd() override { Record("end", nullptr); }
    void OnOldDirectoryReleased() override { Record("released", nullptr); }

    // Returns a copy, so callers can walk the events while other threads go on recording.
    std::vector<SinkEvent> Events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<std::string> Kinds() {
        std::vector<std::string> kinds;
        // Events() takes the lock itself. Locking here as well would lock a non-recursive mutex
        // twice on one thread.
        for (const SinkEvent& event : Events())
            kinds.push_back(event.kind);
        return kinds;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

    std::function<void(const std::shared_ptr<ImportDicomPatient>&)> onPatient;

  private:
    // Runs on the reporting thread, which is why the id taken here tells who made the call.
    void Record(const std::string& kind, std::shared_ptr<ImportDicomPatient> patient) {
        std::lock_guard lock(mutex_);
        events_.push_back({kind, std::move(patient), std::this_thread::get_id()});
    }
    std::mutex mutex_;
    std::vector<SinkEvent> events_;
};

// Gathers the UIDs through all four levels of the tree. A set ignores filing order, but it also
// hides duplicates, so tests that care about those count images instead.
std::set<std::string> SopInstances(DicomDirectory& directory) {
    std::set<std::string> sops;
    for (const auto& patient : directory.GetPatients())
        for (const auto& study : patient->GetStudies())
            for (const auto& series : study->GetSeries())
                for (const auto& image : series->GetImages())
                    sops.insert(image->GetTagString(DCM_SOPInstanceUID));
    return sops;
}

// Gives an empty string when the file cannot be loaded or has no UID.
std::string SopOf(const std::string& path) {
    auto dataset = scans_test::LoadDataset(path);
    OFString sop;
    if (dataset)
        dataset->findAndGetOFString(DCM_SOPInstanceUID, sop);
    return sop.c_str();
}

// Writes an 8 x 8 image and returns its path, also when writing failed, which is reported as a
// test failure.
std::string WriteImage(const std::string& path, const std::string& patient, const std::string& sop) {
    dicom_fixtures::FixtureImage image;
    image.patientId = patient;
    image.patientName = patient + "^SCAN";
    // The last character of the patient ID separates the studies: DEEP1 gets study 2.25.94.1.1 and
    // series 2.25.94.1.2. IDs used together in one test therefore need different last characters
    // and must not be empty.
    image.studyInstanceUid = "2.25.94." + patient.substr(patient.size() - 1) + ".1";
    image.seriesInstanceUid = "2.25.94." + patient.substr(patient.size() - 1) + ".2";
    image.sopInstanceUid = sop;
    image.columns = 8;
    image.rows = 8;
    // An empty UID means the element is removed altogether, not written with an empty value.
    if (sop.empty())
        image.customise = [](DcmDataset& dataset) { dataset.findAndDeleteElement(DCM_SOPInstanceUID); };
    auto dataset = dicom_fixtures::MakeImageDataset(image);
    EXPECT_TRUE(dicom_fixtures::WriteDicomFile(*dataset, path));
    return path;
}

// Destroyed with the directory whose signal holds it: tells which thread freed the tree.
struct ReleaseWitness {
    explicit ReleaseWitness(std::atomic<std::thread::id>& thread) : thread_(thread) {}
    ~ReleaseWitness() { thread_ = std::this_thread::get_id(); }
    // Held by reference, so the atomic must outlive the directory being watched.
    std::atomic<std::thread::id>& thread_;
};

// When this returns, the connected slot is the only owner of the witness. Copies of the lambda
// share that one witness, so its destructor runs once, when the signal lets go of the slot.
void WatchRelease(DicomDirectory& directory, std::atomic<std::thread::id>& thread) {
    auto witness = std::make_shared<ReleaseWitness>(thread);
    directory.PatientAdded.connect([witness](std::shared_ptr<ImportDicomPatient>) {});
}

} // namespace

// The folder mixes files that must be filed with ones that must be passed over: a hidden folder,
// an image without a UID, a text file, an empty file and a DICOMDIR. Only the first kind enters
// the expected set.
TEST(DirectoryJobsTest, ScanFilesEveryReadableFileAndSkipsTheRest) {
    const std::string folder = scans_test::NewFolder("scan");
    std::set<std::string> expected;
    for (const std::string& file : scans_test::FilesBelow(scans_test::FixtureSet("ct") + "/axial")) {
        const std::string copy = folder + "/ct/" + fs::path(file).filename().string();
        fs::create_directories(folder + "/ct");
        fs::copy_file(file, copy);
        expected.insert(SopOf(copy));
    }
    expected.insert(SopOf(WriteImage(folder + "/a/b/c/d/e/f/g/DEEP.dcm", "DEEP1", "2.25.94.1.3")));
    WriteImage(folder + "/.hidden/HIDDEN.dcm", "HIDDEN2", "2.25.94.2.3");
    WriteImage(folder + "/NOSOP.dcm", "NOSOP3", "");
    WriteFileBytes(folder + "/readme.txt", "not DICOM");
    WriteFileBytes(folder + "/EMPTY.dcm", "");
    // A DICOMDIR beside its images: the index itself has no SOP instance UID.
    const std::string media = folder + "/media";
    expected.insert(SopOf(WriteImage(media + "/IMG00001", "MEDIA4", "2.25.94.4.3")));
    std::string output;
    {
        // The tool is given bare file names, so it has to run inside the media folder. The block
        // ends before the scan to restore the working directory.
        testing_support::ScopedWorkingDirectory inside(media);
        ASSERT_EQ(dicom_fixtures::RunProgram({"dcmmkdir", "+I", "+D", "DICOMDIR", "IMG00001"}, &output), 0) << output;
    }
    ASSERT_TRUE(testing_support::PathExists(media + "/DICOMDIR")) << output;
    // A link from the folder to itself: a scan that followed it would enter the same tree again
    // and again.
    fs::create_directory_symlink(folder, folder + "/loop");

    PatientDirectories directories;
    PatientListConnection connection;
    RecordingSink sink;
    connection.Connect(directories, DirectoryKind::Disk, sink);
    // A weak pointer lets the test see the old directory go without keeping it alive.
    std::weak_ptr<DicomDirectory> old = directories.Get(DirectoryKind::Disk);
    const int32_t semaphores = LiveSemaphoreCount;
    ScanFolder(folder, directories, connection, sink);
    EXPECT_EQ(LiveSemaphoreCount, semaphores);
    // Checked straight after the scan returns, so the other thread must have freed the old
    // directory by then, not at some later time.
    EXPECT_TRUE(old.expired());

    std::shared_ptr<DicomDirectory> disk = directories.Get(DirectoryKind::Disk);
    EXPECT_EQ(SopInstances(*disk), expected);
    const std::vector<SinkEvent> events = sink.Events();
    // Guards the indexed access below. A full run gives seven events: begin, clear, three
    // patients, end and released.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front().kind, "begin");
    EXPECT_EQ(events[1].kind, "clear");
    std::vector<std::shared_ptr<ImportDicomPatient>> announced;
    int released = 0;
    for (const SinkEvent& event : events) {
        if (event.kind == "patient") {
            announced.push_back(event.patient);
            // Patients are announced by the thread that runs the scan, whereas the release of the
            // old tree comes from another one.
            EXPECT_EQ(event.thread, std::this_thread::get_id());
        } else if (event.kind == "released") {
            ++released;
            EXPECT_NE(event.thread, std::this_thread::get_id());
        }
    }
    EXPECT_EQ(released, 1);
    // Compares pointers and order, so a patient announced twice, or one that is not in the
    // directory, fails here.
    EXPECT_EQ(announced, disk->GetPatients());
    EXPECT_EQ(announced.size(), 3u); // CT, deep, media
    // "end" follows every patient.
    std::vector<std::string> kinds = sink.Kinds();
    // The release is reported by another thread and may land before or after "end", so it is taken
    // out before the last event is checked.
    kinds.erase(std::remove(kinds.begin(), kinds.end(), "released"), kinds.end());
    EXPECT_EQ(kinds.back(), "end");
}

// The order matters because an object may arrive during a reset. Once the list is cleared,
// newcomers must already reach the new directory and be announced from it.
TEST(DirectoryJobsTest, ResetInstallsTheNewDirectoryBeforeClearingAndFreesTheOldOnItsWorker) {
    PatientDirectories directories;
    PatientListConnection connection;
    RecordingSink sink;
    connection.Connect(directories, DirectoryKind::Received, sink);
    const std::string folder = scans_test::NewFolder("reset");
    std::shared_ptr<DicomDirectory> old = directories.Get(DirectoryKind::Received);
    old->AddFile(scans_test::LoadDataset(WriteImage(folder + "/ONE.dcm", "RESET1", "2.25.94.5.3")));
    ASSERT_EQ(sink.Kinds(), std::vector<std::string>{"patient"});
    std::shared_ptr<ImportDicomPatient> held = old->GetPatients().front();
    std::atomic<std::thread::id> releaseThread{};
    WatchRelease(*old, releaseThread);
    // Kept for comparison only and not dereferenced. The shared pointer is dropped next, because
    // the tree could not be freed on the worker while the test still owned it.
    const DicomDirectory* oldAddress = old.get();
    old.reset();

    bool installedFirst = false;
    bool connectedFirst = false;
    std::thread::id clearThread;
    // Called with null at the moment of the clear, on the worker, and records what the holder
    // returns just then.
    sink.onPatient = [&](const std::shared_ptr<ImportDicomPatient>& patient) {
        if (patient)
            return;
        std::shared_ptr<DicomDirectory> current = directories.Get(DirectoryKind::Received);
        installedFirst = current.get() != oldAddress;
        // Exactly one slot: none would lose the new patients, and two would announce each of them
        // twice.
        connectedFirst = current->PatientAdded.num_slots() == 1;
        clearThread = std::this_thread::get_id();
    };
    sink.Clear(); // the recorded events hold patients too
    const int32_t semaphores = LiveSemaphoreCount;
    // Taken while the old tree and the held pointer share one patient. The reset must leave the
    // number unchanged, and letting go of the held pointer must lower it by one.
    const int32_t patients = LivePatientCount;
    // Joining makes sure the worker has finished with the plain flags before they are read below.
    StartDirectoryReset(directories, DirectoryKind::Received, connection, sink).Join();
    EXPECT_EQ(LiveSemaphoreCount, semaphores);
    EXPECT_TRUE(installedFirst);
    EXPECT_TRUE(connectedFirst);
    EXPECT_EQ(releaseThread.load(), clearThread);
    EXPECT_NE(clearThread, std::this_thread::get_id());
    EXPECT_EQ(LivePatientCount, patients); // the held patient outlives its tree
    held.reset();
    EXPECT_EQ(LivePatientCount, patients - 1);

    // The new directory is connected: its patients reach the list.
    sink.Clear();
    directories.Get(DirectoryKind::Received)
        ->AddFile(scans_test::LoadDataset(WriteImage(folder + "/TWO.dcm", "RESET2", "2.25.94.6.3")));
    EXPECT_EQ(sink.Kinds(), std::vector<std::string>{"patient"});
}

// With N files, the first is filed into the directory the scan installed, the reset swaps that
// out, and the other N - 1 must follow into its replacement. The test makes no connection itself;
// the scan does that.
TEST(DirectoryJobsTest, AResetDuringAScanSendsTheRemainingFilesIntoTheNewDirectory) {
    const std::string folder = scans_test::FixtureSet("ct") + "/axial";
    const std::vector<std::string> files = scans_test::FilesBelow(folder);
    ASSERT_GT(files.size(), 2u);
    PatientDirectories directories;
    PatientListConnection connection;
    RecordingSink sink;
    const int32_t semaphores = LiveSemaphoreCount;
    std::shared_ptr<DicomDirectory> scanned;
    bool resetDone = false;
    sink.onPatient = [&](const std::shared_ptr<ImportDicomPatient>& patient) {
        // The reset announces its clear through this same callback, from the worker, and returns
        // here. The flag stops the first patient of the new directory from starting a second
        // reset.
        if (!patient || resetDone)
            return;
        // The scan waits here, after its first file, until "Clear Patients" has run.
        resetDone = true;
        // Holding the replaced directory keeps its one image countable after the scan.
        scanned = directories.Get(DirectoryKind::Disk);
        StartDirectoryReset(directories, DirectoryKind::Disk, connection, sink).Join();
    };
    ScanFolder(folder, directories, connection, sink);
    EXPECT_EQ(LiveSemaphoreCount, semaphores);
    ASSERT_TRUE(scanned);
    EXPECT_EQ(storage_test::CountImages(*scanned), 1u);
    EXPECT_EQ(storage_test::CountImages(*directories.Get(DirectoryKind::Disk)), files.size() - 1);
}

TEST(DirectoryJobsTest, ArchiveFolderLoadFillsTheArchiveDirectory) {
    const std::string program = scans_test::NewFolder("archive-program");
    const std::string archive = program + "/Archive";
    auto ct = scans_test::LoadFolder(scans_test::FixtureSet("ct") + "/axial");
    auto mr = scans_test::LoadFolder(scans_test::FixtureSet("mr"));
    ASSERT_FALSE(ArchiveStudy(ct->GetPatients().front()->GetStudies().front(), archive, "ANON1", "ANON^ONE").empty());
    ASSERT_FALSE(ArchiveStudy(mr->GetPatients().front()->GetStudies().front(), archive, "ANON2", "ANON^TWO").empty());
    // Neither this file nor the half-written index in a temporary folder may add a patient or stop
    // the load.
    WriteFileBytes(archive + "/junk.xml", "<not an index");
    WriteFileBytes(archive + "/" + ArchiveTemporaryPrefix + "1/index.xml", "<half written");

    PatientDirectories directories;
    PatientListConnection connection;
    RecordingSink sink;
    connection.Connect(directories, DirectoryKind::Archive, sink);
    // The job is given the program folder and finds the Archive folder below it.
    StartArchiveFolderLoad(directories, program).Join();
    std::set<std::string> ids;
    for (const auto& patient : directories.Get(DirectoryKind::Archive)->GetPatients())
        ids.insert(patient->GetTag(DCM_PatientID));
    EXPECT_EQ(ids, (std::set<std::string>{"ANON1", "ANON2"}));
    // The set of IDs would hide a patient loaded twice; the event list does not. It also shows
    // that this load sends no begin, clear or end.
    EXPECT_EQ(sink.Kinds(), (std::vector<std::string>{"patient", "patient"}));
}

// Eight threads swap and read the three holders while another files the same object over and over.
// How many images are filed meanwhile is left open; what counts is that a holder is never empty.
TEST(DirectoryJobsTest, HoldersStayConsistentWhileReplacedAndFiledInto) {
    const std::string folder = scans_test::NewFolder("holders");
    const std::string file = WriteImage(folder + "/RECEIVED.dcm", "HOLDER5", "2.25.94.7.3");
    PatientDirectories directories;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i) {
                // The offset t spreads the threads over the three kinds: at i = 0, threads 0, 3
                // and 6 meet on kind 0 while threads 1, 4 and 7 use kind 1.
                const auto kind = static_cast<DirectoryKind>((t + i) % 3);
                // Every fourth step replaces, so each thread makes 250 replacements and 750 reads.
                if (i % 4 == 0)
                    directories.Replace(kind, std::make_shared<DicomDirectory>());
                else
                    EXPECT_TRUE(directories.Get(kind));
            }
        });
    }
    std::thread filer([&] {
        while (!stop)
            FileReceivedObject(file, directories);
    });
    for (auto& thread : threads)
        thread.join();
    // Set only after the other threads are done, so that filing overlaps all of the replacing.
    stop = true;
    filer.join();
    // The last replacement may have come after the last filing and left an empty directory, so the
    // file is filed once more. If it was there already, the same UID must still count as one
    // image.
    FileReceivedObject(file, directories);
    EXPECT_EQ(storage_test::CountImages(*directories.Get(DirectoryKind::Received)), 1u);
}

// The selection must not keep a patient alive: once the last owner is gone it reads as null, and
// setting null is allowed.
TEST(DirectoryJobsTest, TheSelectedPatientIsHeldWeakly) {
    auto patient = std::make_shared<ImportDicomPatient>();
    SetSelectedPatient(patient);
    EXPECT_EQ(GetSelectedPatient(), patient);
    patient.reset();
    EXPECT_FALSE(GetSelectedPatient());
    SetSelectedPatient(nullptr);
    EXPECT_FALSE(GetSelectedPatient());
}
