// The root document's three patient directories (disk, received, archive) and the selected
// patient. Several threads copy and replace the directory pointers (folder scans, resets, the
// storage handler, the archive reader): each slot has its own mutex, held only for the copy or
// the swap, never while calling out, so an old tree is never released under a slot's lock.
#pragma once

#include <array>
#include <memory>
#include <mutex>

class DicomDirectory;
class ImportDicomPatient;

enum class DirectoryKind { Disk = 0, Received = 1, Archive = 2 };

class PatientDirectories {
  public:
    // Three new, empty directories.
    PatientDirectories();
    ~PatientDirectories();
    PatientDirectories(const PatientDirectories&) = delete;
    PatientDirectories& operator=(const PatientDirectories&) = delete;

    std::shared_ptr<DicomDirectory> Get(DirectoryKind kind) const;
    // Installs the directory and returns the one it replaces.
    std::shared_ptr<DicomDirectory> Replace(DirectoryKind kind, std::shared_ptr<DicomDirectory> directory);

  private:
    struct Slot {
        mutable std::mutex mutex;
        std::shared_ptr<DicomDirectory> directory;
    };
    std::array<Slot, 3> slots_;
};

// The process-wide selected patient, held weakly: rows compare against it to highlight.
void SetSelectedPatient(const std::shared_ptr<ImportDicomPatient>& patient);
// Empty when nothing is selected or the record no longer exists.
std::shared_ptr<ImportDicomPatient> GetSelectedPatient();
