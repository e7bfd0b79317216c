// The navigation scene's costs beside what the user compares them with: extracting the surface
// of a 256^3 label beside reading it back from its cache file (the cache's whole point), and
// placing 1, 4 and 8 moving instrument meshes per tracking frame beside the 40 ms tracking period
// and a 16.7 ms display frame (each rebuild runs on the main thread inside one frame). The
// process keeps freed memory for reuse as the program's does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>

#include "BenchSummary.h"
#include "TestSupport.h"
#include "foundation/LargeBuffers.h"
#include "foundation/Paths.h"
#include "navigation/IGTLSet.h"
#include "navigation/OfflineNavigationSession.h"
#include "navigation/VoxelObjectCache.h"
#include "render/VolumeTextureObject.h"

namespace {

struct LabelFixture {
    testing_support::TempFolder folder;
    std::shared_ptr<NavigationObject> object = std::make_shared<NavigationObject>();
    std::string cachePath;

    LabelFixture() {
        constexpr int32_t Side = 256;
        object->ScalarType = 3;
        object->ScalarSize = 1;
        object->Components = 1;
        object->Dimensions = {Side, Side, Side};
        object->Spacing = {1, 1, 1};
        object->Voxels.assign(size_t{Side} * Side * Side, 0);
        // Two overlapping balls.
        size_t index = 0;
        for (int z = 0; z < Side; ++z)
            for (int y = 0; y < Side; ++y)
                for (int x = 0; x < Side; ++x, ++index) {
                    const double a = (x - 100.0) * (x - 100.0) + (y - 128.0) * (y - 128.0) + (z - 128.0) * (z - 128.0);
                    const double b = (x - 160.0) * (x - 160.0) + (y - 120.0) * (y - 120.0) + (z - 140.0) * (z - 140.0);
                    object->Voxels[index] = (a < 80.0 * 80.0 || b < 60.0 * 60.0) ? 1 : 0;
                }
        std::filesystem::create_directories(folder.Path() + "/Images");
        cachePath = folder.Path() + "/Images/bench.eco";
        WriteVoxelObjectCache(cachePath, ExtractVoxelSurface(object));
    }
};

LabelFixture& Label() {
    static LabelFixture* fixture = new LabelFixture;
    return *fixture;
}

// Milliseconds per run of a loop over the state, for the summary rows.
template <typename Run> double MillisecondsPerIteration(benchmark::State& state, Run run) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        run();
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return state.iterations() > 0 ? spent.count() / static_cast<double>(state.iterations()) : -1.0;
}

double extractionMs = -1.0;
double cacheReadMs = -1.0;

void ExtractVoxelSurface256(benchmark::State& state) {
    LabelFixture& label = Label();
    extractionMs = MillisecondsPerIteration(state, [&] {
        if (!ExtractVoxelSurface(label.object))
            state.SkipWithError("no surface");
    });
}

void ReadVoxelObjectCache256(benchmark::State& state) {
    LabelFixture& label = Label();
    cacheReadMs = MillisecondsPerIteration(state, [&] {
        if (!ReadVoxelObjectCache(label.cachePath))
            state.SkipWithError("cache unreadable");
    });
    state.counters["file MB"] = static_cast<double>(GetFileLength(label.cachePath)) / 1e6;
}

// Milliseconds per frame of the last run with 8 instruments, for the summary row.
double eightInstrumentsMs = -1.0;

void ProcessNewInstruments(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto session = std::make_shared<OfflineNavigationSession>();
    auto set = std::make_shared<IGTLSet>(nullptr, nullptr);
    set->SetLogPath("");
    set->SetSessionSource([session] { return session; });
    std::vector<NavigationTrackingData> frame;
    for (int i = 0; i < count; ++i) {
        NavigationTrackingData tool;
        tool.Name = "Tool " + std::to_string(i);
        tool.Type = 2;
        tool.Tip = {static_cast<float>(10 * i), 0, 0, 1};
        session->SetTrackerEnabled(tool.Name, true);
        frame.push_back(tool);
    }
    // Every frame moves and turns each instrument, as live tracking does.
    int step = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const float angle = 0.01f * static_cast<float>(++step % 100);
        for (int i = 0; i < count; ++i) {
            auto& tool = frame[static_cast<size_t>(i)];
            tool.Tip[1] = angle;
            tool.Matrix[5] = tool.Matrix[10] = std::cos(angle);
            tool.Matrix[6] = -std::sin(angle);
            tool.Matrix[9] = std::sin(angle);
        }
        set->SetTrackingData(frame);
        set->ProcessNewInstruments();
    }
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    if (count == 8 && state.iterations() > 0)
        eightInstrumentsMs = spent.count() / static_cast<double>(state.iterations());
    if (set->GetObjects().size() != frame.size())
        state.SkipWithError("instruments missing from the scene");
}

// The peers: the tracking period and a display frame, as fixed figures in the same table.
void TrackingPeriod40ms(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(0.040);
}
void DisplayFrame16_7ms(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(1.0 / 60.0);
}

BENCHMARK(ExtractVoxelSurface256)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ReadVoxelObjectCache256)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(ProcessNewInstruments)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(TrackingPeriod40ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(DisplayFrame16_7ms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    KeepFreedMemoryForReuse();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (extractionMs > 0 && cacheReadMs >= 0)
        PrintSummaryRow("voxel-object cache read, 256^3 label", SummaryText("%.1f ms", cacheReadMs),
                        SummaryText("surface extraction %.1f ms", extractionMs), cacheReadMs / extractionMs, "<= 0.25",
                        cacheReadMs <= 0.25 * extractionMs);
    if (eightInstrumentsMs >= 0) {
        constexpr double Frame = 1000.0 / 60.0;
        PrintSummaryRow("ProcessNewInstruments, 8 moving instruments", SummaryText("%.3f ms", eightInstrumentsMs),
                        SummaryText("60 Hz frame %.1f ms", Frame), eightInstrumentsMs / Frame, "<= 2 ms",
                        eightInstrumentsMs <= 2.0);
    }
    return 0;
}
