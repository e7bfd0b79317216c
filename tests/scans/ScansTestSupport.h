// Shared helpers of the scans tests: fixture sets written once per test process, folders filed
// into a directory the way the folder import does, and look-ups by series description.
#pragma once

#include <linux/capability.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"

class DcmDataset;
class DicomDirectory;
class ImportDicomSeries;

namespace scans_test {

// The folder holding the named fixture set, written on first use below this process's
// temporary folder.
std::string FixtureSet(const std::string& set);
// A fresh folder below this process's temporary folder.
std::string NewFolder(const std::string& name);

using testing_support::FilesBelow;
// Loads a file as the folder import does (ReadDicomFile, maximum read length 16); empty when
// unreadable.
std::shared_ptr<DcmDataset> LoadDataset(const std::string& path);
// A new directory with every file below the folder filed in byte order of the path.
std::shared_ptr<DicomDirectory> LoadFolder(const std::string& folder);
void FileFolder(DicomDirectory& directory, const std::string& folder, bool reverse = false);

std::shared_ptr<ImportDicomSeries> FindSeriesByDescription(DicomDirectory& directory, const std::string& description);

// Runs dcmdump on the file; its output, or empty with a test failure when dcmdump fails.
std::string DumpFile(const std::string& path);

// Lines logged by the calling thread meanwhile (the thread gets a log of its own on first use).
class LogWatch {
  public:
    LogWatch();
    std::string NewText() const;

  private:
    std::string path_;
    size_t start_ = 0;
};

// Root passes every permission check; the calling thread gives that up for the scope so a
// read-only folder is read-only here too. Capabilities are per thread: work done on other
// threads still passes.
class ScopedWithoutPermissionOverride {
  public:
    ScopedWithoutPermissionOverride();
    ~ScopedWithoutPermissionOverride();
    ScopedWithoutPermissionOverride(const ScopedWithoutPermissionOverride&) = delete;
    ScopedWithoutPermissionOverride& operator=(const ScopedWithoutPermissionOverride&) = delete;

  private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

} // namespace scans_test
