// A list's connection to its directory: a sink destroyed while a filing thread is inside its
// call must not be reached after it is gone, so Disconnect waits for that call to end.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "ScansTestSupport.h"
#include "scans/DicomDirectory.h"
#include "scans/PatientDirectories.h"
#include "scans/PatientListSink.h"

namespace {

struct CallWatch {
    std::atomic<bool> entered{false};
    std::atomic<bool> disconnecting{false};
    std::atomic<bool> sinkDeleted{false};
    std::atomic<bool> callEnded{false};
    std::atomic<bool> callEndedAtDisconnect{false};
    std::atomic<int> calls{0};
};

// A list that owns its connection, as the browser's panels do, and whose call on the filing
// thread lasts until the test has started destroying it.
class SlowSink : public PatientListSink {
  public:
    SlowSink(PatientDirectories& directories, CallWatch& watch) : watch_(watch) {
        connection_.Connect(directories, DirectoryKind::Received, *this);
    }
    ~SlowSink() override {
        connection_.DisconnectAndWait();
        watch_.callEndedAtDisconnect = watch_.callEnded.load();
    }
    void OnPatientAdded(std::shared_ptr<ImportDicomPatient>) override {
        ++watch_.calls;
        watch_.entered = true;
        while (!watch_.disconnecting)
            std::this_thread::yield();
        // Gives a disconnect that does not wait the time to let the test delete this sink; a
        // waiting one never lets that happen, so this bound only sets how long the case takes.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (!watch_.sinkDeleted && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        received_.push_back(1); // touches the sink: freed memory if it went meanwhile
        watch_.callEnded = true;
    }

  private:
    CallWatch& watch_;
    PatientListConnection connection_;
    std::vector<int> received_;
};

std::shared_ptr<DcmDataset> PatientFile(const std::string& id) {
    auto dataset = scans_test::LoadDataset(scans_test::FilesBelow(scans_test::FixtureSet("ct") + "/axial").front());
    dataset->putAndInsertString(DCM_PatientID, id.c_str());
    dataset->putAndInsertString(DCM_StudyInstanceUID, ("2.25.3490." + id + ".1").c_str());
    dataset->putAndInsertString(DCM_SeriesInstanceUID, ("2.25.3490." + id + ".2").c_str());
    dataset->putAndInsertString(DCM_SOPInstanceUID, ("2.25.3490." + id + ".3").c_str());
    return dataset;
}

} // namespace

TEST(PatientListConnection, DestroyingTheSinkWaitsForTheCallAFilingThreadIsIn) {
    PatientDirectories directories;
    CallWatch watch;
    auto* sink = new SlowSink(directories, watch);
    auto dataset = PatientFile("1");
    std::thread filer([&] { directories.Get(DirectoryKind::Received)->AddFile(dataset); });
    while (!watch.entered)
        std::this_thread::yield();
    watch.disconnecting = true;
    delete sink;
    watch.sinkDeleted = true;
    filer.join();
    EXPECT_TRUE(watch.callEndedAtDisconnect) << "the sink went while a call into it was running";
    EXPECT_EQ(watch.calls, 1);

    // Later patients of the directory reach nothing.
    directories.Get(DirectoryKind::Received)->AddFile(PatientFile("2"));
    EXPECT_EQ(watch.calls, 1);
}

// A sink that disconnects and waits from inside its own call, and a reconnect that replaces the
// connection: calls follow only the new directory.
class SelfDisconnectingSink : public PatientListSink {
  public:
    void OnPatientAdded(std::shared_ptr<ImportDicomPatient> patient) override {
        if (patient)
            ++calls;
        connection.DisconnectAndWait();
    }
    PatientListConnection connection;
    int calls = 0;
};

TEST(PatientListConnection, ASinkMayDisconnectInItsCallAndReconnectsFollowTheNewDirectory) {
    PatientDirectories directories;
    SelfDisconnectingSink sink;
    sink.connection.Connect(directories, DirectoryKind::Received, sink);
    directories.Get(DirectoryKind::Received)->AddFile(PatientFile("3"));
    directories.Get(DirectoryKind::Received)->AddFile(PatientFile("4"));
    EXPECT_EQ(sink.calls, 1);

    std::shared_ptr<DicomDirectory> old = directories.Get(DirectoryKind::Received);
    sink.connection.Connect(directories, DirectoryKind::Received, sink);
    directories.Replace(DirectoryKind::Received, std::make_shared<DicomDirectory>());
    sink.connection.Connect(directories, DirectoryKind::Received, sink);
    old->AddFile(PatientFile("5"));
    EXPECT_EQ(sink.calls, 1) << "the replaced connection's directory reaches nothing";
    directories.Get(DirectoryKind::Received)->AddFile(PatientFile("6"));
    EXPECT_EQ(sink.calls, 2);
}
