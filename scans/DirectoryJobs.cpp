#include "scans/DirectoryJobs.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <mutex>

#include "foundation/Locks.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "scans/DicomCodecs.h"
#include "scans/DicomDirectory.h"
#include "scans/PatientListSink.h"

namespace {

// The "go" and "done" pair of a hand-over, each counted while it exists.
struct HandOver {
    HandOver() {
        go.Create();
        done.Create();
    }
    void Close() {
        go.Close();
        done.Close();
    }
    SemaphoreHandle go;
    SemaphoreHandle done;
};

struct ReleaseHook {
    std::mutex mutex;
    std::function<void()> hook;
};

ReleaseHook& TheReleaseHook() {
    static ReleaseHook releaseHook;
    return releaseHook;
}

void RunReleaseHook() {
    std::function<void()> hook;
    {
        std::lock_guard lock(TheReleaseHook().mutex);
        hook = TheReleaseHook().hook;
    }
    if (hook)
        hook();
}

} // namespace

void SetDirectoryReleaseHook(std::function<void()> hook) {
    std::lock_guard lock(TheReleaseHook().mutex);
    TheReleaseHook().hook = std::move(hook);
}

WorkerHandle StartDirectoryReset(PatientDirectories& directories, DirectoryKind kind, PatientListConnection& connection,
                                 PatientListSink& sink, WorkerHandle previous) {
    return StartWorker("Directory reset", [&directories, kind, &connection, &sink, previous]() mutable {
        // The previous reset's release may need a lock the caller holds (a menu handler runs
        // under the GUI tree lock, which deleting rows takes): it is waited for here instead.
        previous.Join();
        Log("Clearing Loaded Patients");
        connection.Disconnect();
        std::shared_ptr<DicomDirectory> old = directories.Get(kind);
        auto handOver = std::make_shared<HandOver>();
        // B waits until the new directory is installed and connected, then empties the list
        // and drops the old tree, which is destroyed there when no row holds it any more.
        WorkerHandle freeing = StartWorker("Directory release", [handOver, &sink, old = std::move(old)]() mutable {
            handOver->go.Wait();
            RunReleaseHook();
            sink.OnPatientAdded(nullptr);
            old.reset();
            handOver->done.Signal();
        });
        directories.Replace(kind, std::make_shared<DicomDirectory>());
        connection.Connect(directories, kind, sink);
        handOver->go.Signal();
        handOver->done.Wait();
        freeing.Join();
        handOver->Close();
    });
}

void ScanFolder(const std::string& folder, PatientDirectories& directories, PatientListConnection& connection,
                PatientListSink& sink) {
    sink.OnScanBegin();
    Log("Creating new Directory");
    SetSelectedPatient(nullptr);
    sink.OnPatientAdded(nullptr);
    connection.Disconnect();
    std::shared_ptr<DicomDirectory> old = directories.Get(DirectoryKind::Disk);
    auto handOver = std::make_shared<HandOver>();
    WorkerHandle freeing = StartWorker("Directory release", [handOver, &sink, old = std::move(old)]() mutable {
        handOver->go.Wait();
        old.reset();
        // Told before "done", while the scan (and so the sink) is sure to be alive.
        sink.OnOldDirectoryReleased();
        handOver->done.Signal();
    });
    directories.Replace(DirectoryKind::Disk, std::make_shared<DicomDirectory>());
    connection.Connect(directories, DirectoryKind::Disk, sink);
    handOver->go.Signal();

    const bool endsInSeparator = !folder.empty() && (folder.back() == '/' || folder.back() == '\\');
    ForEachFile(endsInSeparator ? folder : folder + "/", true,
                [&directories](const std::string& path) { LoadDiskFile(path, directories); });
    Log("Added Directories");
    sink.OnScanEnd();
    handOver->done.Wait();
    freeing.Join();
    handOver->Close();
}

void LoadDiskFile(const std::string& path, PatientDirectories& directories) {
    PrepareDicomParsing();
    auto file = std::make_shared<DcmFileFormat>();
    if (file->loadFile(path.c_str(), EXS_Unknown, EGL_noChange, 16, ERM_autoDetect) != EC_Normal)
        return;
    OFString sopInstanceUid;
    DcmDataset* dataset = file->getDataset();
    if (!dataset || dataset->findAndGetOFString(DCM_SOPInstanceUID, sopInstanceUid).bad() || sopInstanceUid.empty())
        return;
    // Copied per file: a reset during the scan sends the remaining files into its new directory.
    std::shared_ptr<DicomDirectory> directory = directories.Get(DirectoryKind::Disk);
    directory->AddFile(std::shared_ptr<DcmDataset>(file->getAndRemoveDataset()));
}

std::string ArchiveFolder(const std::string& programFolder) {
    return programFolder.empty() ? std::string("Archive") : programFolder + "/Archive";
}

WorkerHandle StartArchiveFolderLoad(PatientDirectories& directories, const std::string& programFolder) {
    return StartWorker("Archive folder load", [&directories, programFolder] {
        const std::string archiveFolder = ArchiveFolder(programFolder);
        ForEachFile(archiveFolder + "/", false, [&](const std::string& path) {
            if (std::shared_ptr<DicomDirectory> directory = directories.Get(DirectoryKind::Archive))
                directory->LoadArchive(archiveFolder, path);
        });
    });
}
