/*
 * Writes fixture sets to disk once, lists their files in a stable order and reads peak memory from
 * getrusage. A set counts as complete only when its marker file exists; the marker is written
 * last, so a set cut short is removed and written again. The listing skips names that start with a
 * dot, which keeps the marker out of the benchmarks' input.
 */
#include "DicomBenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

#include "tools/dicom_fixtures/FixtureSets.h"

namespace fs = std::filesystem;

namespace bench {

std::string FixtureSet(const std::string& set) {
    const char* base = std::getenv("OCULENT_BENCH_DATA");
    const std::string root =
        base && *base ? std::string(base) : (fs::read_symlink("/proc/self/exe").parent_path() / "bench-data").string();
    const std::string folder = root + "/" + set;
    const std::string marker = folder + "/.complete";
    if (fs::exists(marker))
        return folder;
    std::fprintf(stderr, "writing fixture set %s into %s\n", set.c_str(), folder.c_str());
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    std::string error;
    if (!dicom_fixtures::WriteFixtureSet(set, folder, &error)) {
        std::fprintf(stderr, "cannot write fixture set %s: %s\n", set.c_str(), error.c_str());
        std::exit(1);
    }
    std::ofstream(marker) << "complete\n";
    return folder;
}

std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

double PeakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, so 2048 becomes 2.0 MiB.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double PeakChildResidentMiB() {
    rusage usage{};
    // Covers only children that have ended and been waited for.
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace bench
