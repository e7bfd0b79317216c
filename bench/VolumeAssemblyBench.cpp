// Assembling a 512 x 512 x 300 CT series into a float volume, uncompressed and JPEG lossless:
// wall time and peak memory of each case in a process of its own, beside ITK's series reader
// (GDCM) on the same files and DCMTK's dcmdjpeg decompressing the 300 compressed files. Ends
// with the ratios against ITK's reader: time, and peak memory against the float volume's bytes.
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <itkGDCMImageIO.h>
#include <itkImage.h>
#include <itkImageSeriesReader.h>
#include <map>
#include <memory>
#include <sstream>

#include "DicomBenchSupport.h"
#include "scans/DicomDirectory.h"
#include "scans/DicomFileReader.h"
#include "scans/ImportDicomPatient.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "tools/dicom_fixtures/RunProgram.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Files the folder as the folder import does.
std::shared_ptr<DicomDirectory> FileFolder(const std::string& folder) {
    auto directory = std::make_shared<DicomDirectory>();
    for (const std::string& path : bench::FilesBelow(folder)) {
        // A file that yields no dataset is skipped, so other files in the folder do not stop the
        // run.
        if (std::shared_ptr<DcmDataset> dataset = ReadDicomFile(path, 16, false))
            directory->AddFile(dataset);
    }
    return directory;
}

// Takes the first series of the first study of the first patient, so the folder should hold just
// the one series to be measured. A directory without patients gives a null pointer, which RunCase
// reports as a failure.
FloatVolumePointer Assemble(DicomDirectory& directory) {
    auto patients = directory.GetPatients();
    if (patients.empty())
        return {};
    return patients[0]->GetStudies().at(0)->GetSeries().at(0)->LoadImageVolume();
}

// One case, run in a process of its own so its peak memory is its own. Prints the seconds
// and the peak MiB; false on failure.
bool RunCase(const std::string& name, const std::string& folder) {
    double seconds = 0.0;
    double peak = 0.0;
    if (name == "read+file+assemble") {
        // The clock starts before the files are read, so this case covers the same work as ITK's
        // reader, from files on disk to a float volume.
        const auto start = Clock::now();
        auto directory = FileFolder(folder);
        if (!Assemble(*directory))
            return false;
        seconds = SecondsSince(start);
        peak = bench::PeakResidentMiB();
    } else if (name == "assemble") {
        auto directory = FileFolder(folder);
        // Filing the folder is already done and stays out of the time, but the memory it took
        // still counts towards the peak.
        const auto start = Clock::now();
        if (!Assemble(*directory))
            return false;
        seconds = SecondsSince(start);
        peak = bench::PeakResidentMiB();
    } else if (name == "itk-gdcm") {
        // Listing the files is inside the timed part here as it is in the combined case, and ITK
        // reads no pixels until Update is called.
        const auto start = Clock::now();
        auto reader = itk::ImageSeriesReader<FloatVolume>::New();
        reader->SetImageIO(itk::GDCMImageIO::New());
        reader->SetFileNames(bench::FilesBelow(folder));
        reader->Update();
        seconds = SecondsSince(start);
        peak = bench::PeakResidentMiB();
    } else if (name == "dcmdjpeg") {
        // Each decompressed file overwrites the previous one, so the case needs disk space for a
        // single output only.
        const std::string output = std::filesystem::temp_directory_path() / "oculent-bench-dcmdjpeg.dcm";
        const auto start = Clock::now();
        for (const std::string& path : bench::FilesBelow(folder)) {
            // One program start per file: for 300 files the time includes 300 process launches.
            if (dicom_fixtures::RunProgram({"dcmdjpeg", path, output}) != 0)
                return false;
        }
        seconds = SecondsSince(start);
        // The decompression happens in the launched programs, so the peak has to come from the
        // children and not from this process.
        peak = bench::PeakChildResidentMiB();
        std::filesystem::remove(output);
    } else {
        return false;
    }
    // MeasureCase parses this line from the end of the output, so it must stay the last thing
    // printed, with seconds first and MiB second.
    std::printf("%.6f %.1f\n", seconds, peak);
    return true;
}

// Resolves the link of the running binary through Linux's /proc, so that MeasureCase can start the
// same program again with "--case".
std::string SelfPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

struct Figures {
    double seconds = 0.0;
    double peakMiB = 0.0;
};

// Figures of every case measured, by case name and folder.
std::map<std::pair<std::string, std::string>, Figures>& Measured() {
    // Built on first use and shared by MeasureCase, which fills it, and main, which reads it after
    // the benchmarks have run.
    static std::map<std::pair<std::string, std::string>, Figures> measured;
    return measured;
}

// Runs the case in a new process and hands its figures to the benchmark library. A failing child
// marks the benchmark as an error and leaves no entry in Measured, so main leaves that syntax out
// of the ratios.
void MeasureCase(benchmark::State& state, const std::string& name, const std::string& folder) {
    for (auto _ : state) {
        std::string output;
        double seconds = 0.0;
        double peak = 0.0;
        std::istringstream figures;
        if (dicom_fixtures::RunProgram({SelfPath(), "--case", name, folder}, &output) != 0) {
            state.SkipWithError(("case failed: " + output).c_str());
            return;
        }
        // Cuts out the last line, whatever the case logged before it. The search starts at size -
        // 2 to step over the final newline: in "x\n1.5 700.0\n", 12 characters, it finds the
        // newline at index 1 and keeps the text from index 2. With no earlier newline, npos + 1
        // wraps to 0 and the whole output is kept.
        figures.str(output.substr(output.find_last_of('\n', output.size() - 2) + 1));
        figures >> seconds >> peak;
        // The time reported is the one the child measured, which leaves out process start and
        // exit; this is why Register asks for manual time.
        state.SetIterationTime(seconds);
        state.counters["peak_MiB"] = peak;
        Measured()[{name, folder}] = {seconds, peak};
    }
}

// The lambda holds copies of the name and folder because it runs later, from
// RunSpecifiedBenchmarks. One iteration is fixed, so each case starts a single child.
void Register(const std::string& label, const std::string& name, const std::string& folder) {
    benchmark::RegisterBenchmark(label.c_str(),
                                 [name, folder](benchmark::State& state) { MeasureCase(state, name, folder); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv) {
    // The child's mode is handled before the benchmark library sees the arguments. Exit code 1 is
    // what MeasureCase takes as a failed case.
    if (argc == 4 && std::string(argv[1]) == "--case")
        return RunCase(argv[2], argv[3]) ? 0 : 1;

    const std::string set = bench::FixtureSet("bench-volume");
    for (const char* syntax : {"original", "jpeg-lossless"}) {
        const std::string folder = set + "/" + syntax;
        Register(std::string("oculent/read + file + LoadImageVolume/") + syntax, "read+file+assemble", folder);
        Register(std::string("oculent/LoadImageVolume alone/") + syntax, "assemble", folder);
        Register(std::string("peer/ITK ImageSeriesReader + GDCMImageIO/") + syntax, "itk-gdcm", folder);
    }
    // Registered for the compressed folder alone, as the original files have no JPEG data to
    // decompress.
    Register("peer/dcmdjpeg over 300 files/jpeg-lossless", "dcmdjpeg", set + "/jpeg-lossless");

    std::printf("Volume assembly: 512x512x300 CT; one process per case\n");
    // Initialize removes the library's own flags from argv, so what is left afterwards is
    // unrecognised.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // A 512 x 512 slice of 4-byte floats is exactly 1 MiB, so the volume is 300 MiB.
    const double volumeMiB = 512.0 * 512.0 * 300.0 * sizeof(float) / (1024.0 * 1024.0);
    std::printf("\nAgainst ITK's series reader (goal: time <= 0.5, peak <= 1.2 x the %.0f MiB float volume)\n",
                volumeMiB);
    for (const char* syntax : {"original", "jpeg-lossless"}) {
        const std::string folder = set + "/" + syntax;
        const auto ours = Measured().find({"read+file+assemble", folder});
        const auto alone = Measured().find({"assemble", folder});
        const auto itk = Measured().find({"itk-gdcm", folder});
        // A case is absent if it failed or a benchmark filter excluded it; the ratios need all
        // three, and a non-zero ITK time to divide by.
        if (ours == Measured().end() || alone == Measured().end() || itk == Measured().end() ||
            itk->second.seconds <= 0.0)
            continue;
        // Ratios below 1 mean faster than ITK: 6 s against 12 s prints 0.50. The peaks are divided
        // by the volume's size and not by ITK's peak.
        std::printf("%-14s time %.2f (read + file + assemble), %.2f (assemble alone); peak %.1f MiB = %.2f x the "
                    "volume (ITK: %.1f MiB = %.2f x)\n",
                    syntax, ours->second.seconds / itk->second.seconds, alone->second.seconds / itk->second.seconds,
                    ours->second.peakMiB, ours->second.peakMiB / volumeMiB, itk->second.peakMiB,
                    itk->second.peakMiB / volumeMiB);
    }
    return 0;
}
