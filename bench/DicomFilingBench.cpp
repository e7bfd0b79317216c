// Filing a folder tree the way the folder import does (header-only load with a maximum read
// length of 16, then DicomDirectory::AddFile, and the whole ScanFolder job), beside DCMTK's
// dcmmkdir reading the same tree.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <benchmark/benchmark.h>
#include <memory>

#include "DicomBenchSupport.h"
#include "scans/DicomDirectory.h"
#include "scans/DirectoryJobs.h"
#include "scans/PatientListSink.h"
#include "tools/dicom_fixtures/RunProgram.h"

namespace {

// The set is written on the first call and kept for the process. main makes that call through
// Files() when it prints the file count, so writing fixtures never falls into a timed loop.
const std::string& Tree() {
    static const std::string tree = bench::FixtureSet("bench-filing");
    return tree;
}

const std::vector<std::string>& Files() {
    static const std::vector<std::string> files = bench::FilesBelow(Tree());
    return files;
}

void HeaderLoadAndFile(benchmark::State& state) {
    for (auto _ : state) {
        auto directory = std::make_shared<DicomDirectory>();
        for (const std::string& path : Files()) {
            DcmFileFormat file;
            // With a maximum read length of 16, DCMTK leaves longer values such as the pixel data
            // in the file until they are asked for.
            if (file.loadFile(path.c_str(), EXS_Unknown, EGL_noChange, 16, ERM_autoDetect).bad()) {
                state.SkipWithError(("cannot read " + path).c_str());
                return;
            }
            // getAndRemoveDataset detaches the dataset from the file object, which would otherwise
            // delete it at the end of this pass. The shared pointer then owns it.
            directory->AddFile(std::shared_ptr<DcmDataset>(file.getAndRemoveDataset()));
        }
        benchmark::DoNotOptimize(directory);
    }
    // The count is multiplied by the iterations and divided by the time: 1,000 files, 5 iterations
    // and 2 s give 2,500 files/s.
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(Files().size()), benchmark::Counter::kIsIterationInvariantRate);
}

// Drops the notifications, so that no work of a patient list is timed with the scan.
class IgnoringSink : public PatientListSink {
  public:
    void OnPatientAdded(std::shared_ptr<ImportDicomPatient>) override {}
};

void ScanFolderJob(benchmark::State& state) {
    for (auto _ : state) {
        // New objects in each iteration make every scan start without the patients of the one
        // before.
        IgnoringSink sink;
        PatientDirectories directories;
        PatientListConnection connection;
        ScanFolder(Tree(), directories, connection, sink);
        benchmark::DoNotOptimize(directories.Get(DirectoryKind::Disk));
    }
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(Files().size()), benchmark::Counter::kIsIterationInvariantRate);
}

void Dcmmkdir(benchmark::State& state) {
    for (auto _ : state) {
        // -w tells dcmmkdir not to write the DICOMDIR, so it reads and builds the index but adds
        // no file to the tree.
        if (dicom_fixtures::RunProgram({"dcmmkdir", "+r", "-w", "+I", "+id", Tree()}) != 0) {
            state.SkipWithError("dcmmkdir failed");
            return;
        }
    }
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(Files().size()), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

// Wall time is used for all three because the processor time of this process would not include the
// work of the dcmmkdir child.
BENCHMARK(HeaderLoadAndFile)->Name("oculent/header load + AddFile")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ScanFolderJob)->Name("oculent/ScanFolder")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Dcmmkdir)->Name("peer/dcmmkdir +r -w +I +id")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    std::printf("DICOM filing: %zu files of 128x128 under DICOM file-ID names\n", Files().size());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
