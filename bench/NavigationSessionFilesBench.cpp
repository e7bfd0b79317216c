// Saving and loading a navigation session that holds one 512 x 512 x 300 16-bit scan, beside `cp`
// of the scan's record file. Saving blocks the main thread, so its rate is what the user feels.
#include <benchmark/benchmark.h>

#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

#include "TestSupport.h"
#include "foundation/Paths.h"
#include "navigation/OfflineNavigationSession.h"

// Times saving a session, loading it into a second one and copying its image record with a child
// cp process, all from one shared fixture. Whichever benchmark runs first builds the fixture,
// which already saves once, so loading and copying find their files even when a filter leaves the
// save benchmark out.
extern char** environ;

namespace {

class BenchSession : public OfflineNavigationSession {
  public:
    void Hold(std::shared_ptr<NavigationImage> image) {
        ScopedLock lock(imageLock_);
        // The key is read before the pointer is emptied, as std::move is only a cast and the move
        // happens inside the assignment.
        images_[image->DeviceName] = std::move(image);
    }
};

struct ScanSession {
    testing_support::TempFolder folder;
    BenchSession session;
    int64_t voxelBytes = 0;
    std::string sessionFolder;

    ScanSession() {
        // Set before the save, which is given a bare file name; sessionFolder below spells out the
        // same place under this folder.
        WorkingDirectory = folder.Path();
        auto image = std::make_shared<NavigationImage>();
        image->DeviceName = "Scan";
        image->DeviceType = "IMAGE";
        image->ScalarSize = 2;
        image->Components = 1;
        image->Dimensions = {512, 512, 300};
        image->Voxels.resize(size_t{512} * 512 * 300 * 2);
        // The bytes step by 31 and shift by one every 4096: index 0 gives 0, 1 gives 31, 4096
        // gives 1.
        for (size_t i = 0; i < image->Voxels.size(); ++i)
            image->Voxels[i] = static_cast<unsigned char>(i * 31 + (i >> 12));
        // Taken before the image is moved into the session: 157,286,400 bytes.
        voxelBytes = static_cast<int64_t>(image->Voxels.size());
        session.Hold(std::move(image));
        session.SetManifestName("Bench");
        sessionFolder = folder.Path() + "/Images/Bench/";
        session.SaveManifest("Manifest.xml");
    }
};

// Megabytes (10^6 bytes) per second of real time.
void ReportRate(benchmark::State& state, int64_t bytesPerIteration) {
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations() * bytesPerIteration) / 1e6,
                                                benchmark::Counter::kIsRate);
}

ScanSession& Scan() {
    static ScanSession* scan = new ScanSession;
    return *scan;
}

void SaveManifest(benchmark::State& state) {
    ScanSession& scan = Scan();
    for (auto _ : state) {
        if (!scan.session.SaveManifest("Manifest.xml"))
            state.SkipWithError("SaveManifest failed");
    }
    ReportRate(state, scan.voxelBytes);
}

void LoadManifest(benchmark::State& state) {
    ScanSession& scan = Scan();
    // One session takes every load, so from the second iteration on it already holds the scan.
    BenchSession loaded;
    for (auto _ : state) {
        if (!loaded.LoadManifest(scan.sessionFolder + "Manifest.xml"))
            state.SkipWithError("LoadManifest failed");
    }
    ReportRate(state, scan.voxelBytes);
}

// The peer: cp of the image record file the save wrote.
void CopyRecordFileWithCp(benchmark::State& state) {
    ScanSession& scan = Scan();
    const std::string source = scan.sessionFolder + "Image 0.igti";
    const std::string target = scan.folder.Path() + "/copy.igti";
    for (auto _ : state) {
        const char* arguments[] = {"cp", source.c_str(), target.c_str(), nullptr};
        pid_t child = 0;
        int status = 0;
        // The order matters: status means something only once the spawn has succeeded and waitpid
        // has returned this child.
        if (posix_spawnp(&child, "cp", nullptr, nullptr, const_cast<char* const*>(arguments), environ) != 0 ||
            waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("cp failed");
    }
    ReportRate(state, GetFileLength(source));
}

BENCHMARK(SaveManifest)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(LoadManifest)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// Real time is needed here, as the copying is done in the child and this process mostly waits.
BENCHMARK(CopyRecordFileWithCp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
