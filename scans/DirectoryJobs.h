// The patient lists' jobs without their windows: resetting a list to a new, empty directory,
// scanning a folder into a new disk directory, and loading the archive folder. Old trees are
// released on a worker of their own, handed over with two counted semaphores, so the thread
// that asked never waits for a large tree to be destroyed.
#pragma once

#include <functional>
#include <string>

#include "foundation/Workers.h"
#include "scans/PatientDirectories.h"

class PatientListConnection;
class PatientListSink;

// "Clear Patients": on worker A, installs and connects a new, empty directory of the kind;
// worker B then deletes the list's rows and releases the old tree. A returns after B. A reset
// asked while the list's previous one runs is chained behind it: A joins `previous` (empty for
// none) before anything else, so the asking thread never waits.
WorkerHandle StartDirectoryReset(PatientDirectories& directories, DirectoryKind kind, PatientListConnection& connection,
                                 PatientListSink& sink, WorkerHandle previous = {});

// Tests: runs on a reset's worker B before it deletes the rows, so a test can hold a release
// pending. Empty for none.
void SetDirectoryReleaseHook(std::function<void()> hook);

// Files every DICOM file below the folder into a new disk directory, on the calling thread;
// the previous disk directory is released on a worker meanwhile. Returns when every file has
// been offered and the old tree is gone.
void ScanFolder(const std::string& folder, PatientDirectories& directories, PatientListConnection& connection,
                PatientListSink& sink);

// One file of a scan: loaded without values over 16 bytes, filed into the disk directory
// current at that moment. Unreadable files and files without a SOP instance UID are skipped
// silently.
void LoadDiskFile(const std::string& path, PatientDirectories& directories);

// The study archive of a program folder: programFolder + "/Archive" ("Archive" for an empty one).
std::string ArchiveFolder(const std::string& programFolder);

// Reads every archive index in ArchiveFolder(programFolder) + "/" (not below) into the archive
// directory current for each file.
WorkerHandle StartArchiveFolderLoad(PatientDirectories& directories, const std::string& programFolder);
