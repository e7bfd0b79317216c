// The structure search's matching per keystroke ("l", "lu", "lun", "lung") over 20,000 generated
// names with alternative names, beside one plain case-insensitive substring scan (strcasestr) of
// the same names: what any list filter would cost.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

#include "atlas/StructureNames.h"
#include "atlas_ui/SearchBox.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"

namespace {

// The benchmark argument indexes this array, so its length and the DenseRange(0, 3) of both
// registrations must change together.
const char* const Texts[] = {"l", "lu", "lun", "lung"};

// Both benchmarks call this, and the library may enter each of them several times; without the
// flag every call would append another 20,000 records to the shared list.
void MakeNames() {
    static bool made = false;
    if (made)
        return;
    made = true;
    const char* const parts[] = {"Left",  "Right",  "lung",   "Lobe", "Upper",  "lower", "Artery", "Vein",
                                 "Nerve", "Lumbar", "Muscle", "Bone", "Lunate", "Duct",  "Gland",  "Node"};
    auto& records = StructureNameRecords();
    for (int32_t i = 0; i < 20000; ++i) {
        auto record = std::make_unique<StructureNameRecord>();
        record->id = i + 1;
        // The base-16 digits of i pick the three words: 300 gives 12, 2 and 1, so "Lunate lung
        // Right 300". The words repeat after 4096 records, and the trailing number keeps the names
        // distinct.
        record->name = std::string(parts[i % 16]) + " " + parts[(i / 16) % 16] + " " + parts[(i / 256) % 16] + " " +
                       std::to_string(i);
        record->alternativeNames = {std::string(parts[(i + 3) % 16]) + " alias", "Structure " + std::to_string(i)};
        records.push_back(std::move(record));
    }
    GuiSize = PixelSize{1280, 1024};
    TextFont = Font::FromMetrics(7, 16, 10, 8, 2);
}

void BM_SearchBoxUpdateMatches(benchmark::State& state) {
    MakeNames();
    SearchBox box(nullptr, "Searchbox", 0, 0, 200);
    const std::string text = Texts[state.range(0)];
    // Set before the loop, so the timed part is UpdateMatches alone.
    box.SetText(text);
    size_t matches = 0;
    for (auto _ : state) {
        box.UpdateMatches();
        matches = box.GetMatches().size();
        benchmark::DoNotOptimize(matches);
    }
    state.SetLabel("\"" + text + "\", " + std::to_string(matches) + " rows");
}

void BM_StrcasestrScan(benchmark::State& state) {
    MakeNames();
    const std::string text = Texts[state.range(0)];
    size_t matches = 0;
    for (auto _ : state) {
        // Reset in each iteration, so the label shows the count of one scan and not a running sum.
        matches = 0;
        // Looks at the main name only, so its count can differ from the search box's rows.
        for (const auto& record : StructureNameRecords())
            matches += strcasestr(record->name.c_str(), text.c_str()) != nullptr;
        benchmark::DoNotOptimize(matches);
    }
    state.SetLabel("\"" + text + "\", " + std::to_string(matches) + " names");
}

BENCHMARK(BM_SearchBoxUpdateMatches)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StrcasestrScan)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
