/*
 * Supplies the scans tests with fixture data, loaded directories, log text and reduced privileges.
 * Fixture sets, new folders and thread logs lie below one temporary folder that lives as long as
 * the process. A folder becomes a directory by reading each file and adding it in path order or in
 * reverse; series are then found by walking patients and studies. Failures are recorded as test
 * failures while the helpers still return, so callers have to check for empty results.
 */
#include "ScansTestSupport.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/syscall.h>
#include <unistd.h>

#include "TestSupport.h"
#include "foundation/Log.h"
#include "scans/DicomDirectory.h"
#include "scans/DicomFileReader.h"
#include "scans/ImportDicomPatient.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "tools/dicom_fixtures/FixtureSets.h"
#include "tools/dicom_fixtures/RunProgram.h"

namespace fs = std::filesystem;

namespace scans_test {

namespace {

testing_support::TempFolder& ProcessFolder() {
    static testing_support::TempFolder folder;
    return folder;
}

} // namespace

std::string FixtureSet(const std::string& set) {
    static std::map<std::string, std::string> written;
    auto found = written.find(set);
    if (found != written.end())
        return found->second;
    const std::string folder = ProcessFolder() / ("fixtures/" + set);
    std::string error;
    EXPECT_TRUE(dicom_fixtures::WriteFixtureSet(set, folder, &error)) << error;
    // Remembered even after a failed write: the failure is reported once and later calls return
    // the same folder without another attempt.
    written[set] = folder;
    return folder;
}

std::string NewFolder(const std::string& name) {
    static int counter = 0;
    // The counter runs across names: asking for a, then b, then a gives a-1, b-2 and a-3.
    const std::string folder = ProcessFolder() / (name + "-" + std::to_string(++counter));
    fs::create_directories(folder);
    return folder;
}

std::shared_ptr<DcmDataset> LoadDataset(const std::string& path) {
    return ReadDicomFile(path, 16, false);
}

void FileFolder(DicomDirectory& directory, const std::string& folder, bool reverse) {
    std::vector<std::string> files = FilesBelow(folder);
    if (reverse)
        std::reverse(files.begin(), files.end());
    for (const std::string& file : files) {
        std::shared_ptr<DcmDataset> dataset = LoadDataset(file);
        EXPECT_TRUE(dataset) << file;
        if (dataset)
            directory.AddFile(dataset);
    }
}

std::shared_ptr<DicomDirectory> LoadFolder(const std::string& folder) {
    auto directory = std::make_shared<DicomDirectory>();
    FileFolder(*directory, folder);
    return directory;
}

std::shared_ptr<ImportDicomSeries> FindSeriesByDescription(DicomDirectory& directory, const std::string& description) {
    for (const auto& patient : directory.GetPatients()) {
        for (const auto& study : patient->GetStudies()) {
            for (const auto& series : study->GetSeries()) {
                if (series->GetTag(DCM_SeriesDescription) == description)
                    return series;
            }
        }
    }
    ADD_FAILURE() << "no series \"" << description << "\"";
    return {};
}

std::string DumpFile(const std::string& path) {
    std::string output;
    const int status = dicom_fixtures::RunProgram({"dcmdump", "-q", "+L", path}, &output);
    EXPECT_EQ(status, 0) << "dcmdump " << path << "\n" << output;
    return status == 0 ? output : std::string();
}

LogWatch::LogWatch() {
    thread_local bool opened = false;
    // One log per thread serves all its watches; the file length at construction marks where this
    // watch's text begins.
    if (!opened) {
        OpenThreadLog("scans-test", ProcessFolder().Path() + "/");
        opened = true;
    }
    path_ = GetThreadLogPath();
    start_ = testing_support::ReadFileBytes(path_).size();
}

std::string LogWatch::NewText() const {
    // Reads the file again at each call, so the result can grow while the watch lives.
    return testing_support::ReadFileBytes(path_).substr(start_);
}

ScopedWithoutPermissionOverride::ScopedWithoutPermissionOverride() {
    if (geteuid() != 0)
        return;
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    // The current sets must be saved before anything changes. On failure active_ stays false, so
    // the destructor does not write back zeros.
    if (syscall(SYS_capget, &header_, saved_) != 0)
        return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    // These capabilities have numbers below 32 and thus sit in the first of the two words. Only
    // the effective set is cut; the permitted set keeps them, which lets the destructor raise them
    // again.
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    active_ = syscall(SYS_capset, &header_, reduced) == 0;
}

ScopedWithoutPermissionOverride::~ScopedWithoutPermissionOverride() {
    // Process id 0 in the header means the calling thread, so the object must be destroyed on the
    // thread that made it.
    if (active_)
        syscall(SYS_capset, &header_, saved_);
}

} // namespace scans_test
