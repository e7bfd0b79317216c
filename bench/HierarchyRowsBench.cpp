// The hierarchy tree's rebuild of a fully expanded 3,000-item tree beside 3,000 plain labels
// added to a scroll view and arranged, in the same run (measuring font, no window).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "atlas/HierarchyItem.h"
#include "atlas_ui/HierarchyControl.h"
#include "foundation/Paths.h"
#include "gui/Font.h"
#include "gui/Label.h"
#include "gui/SubView.h"
#include "tools/atlasgen/PackageWriters.h"

namespace {

// Bounds the generated tree: the inner loop below stops at Items + 2 entries, the 2 being the root
// and the area. 30 groups of one heading and 99 items give exactly 3,000, so a larger group count
// has to come with a larger value here.
constexpr int Items = 3000;
constexpr int Runs = 5;

// Reads the clock when called, so the interval ends at the call and later work is not counted.
double Milliseconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "oculent-hierarchy-rows-bench";
    std::filesystem::create_directories(folder / "Oculent/Tess");
    WorkingDirectory = folder.string();
    // A root, 30 groups of 99 items each under area 2's root item.
    std::vector<sample_atlas::HierarchyEntry> entries{{1, 0, 0, 0, "All"}, {2, 1, 0, 0, "Area"}};
    for (int group = 0; group < 30; ++group) {
        // Group ids run from 10 to 39 and item ids from 1000 to 3998 (group 29, item 98: 1000 +
        // 2900 + 98), so no two entries share an id.
        const int groupId = 10 + group;
        entries.push_back({groupId, 2, 0, static_cast<uint32_t>(group), "Group " + std::to_string(group)});
        for (int i = 0; i < 99 && static_cast<int>(entries.size()) < Items + 2; ++i)
            entries.push_back({1000 + group * 100 + i, groupId, 0, static_cast<uint32_t>(i),
                               "Structure " + std::to_string(group) + "." + std::to_string(i)});
    }
    sample_atlas::Bytes bytes;
    if (!sample_atlas::WriteHierarchyFile(entries, bytes))
        return 1;
    // The stream is a temporary: it is flushed and closed at the end of the statement, before the
    // hierarchy is loaded.
    std::ofstream(folder / "Oculent/Tess/Hierarchy.tss", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(folder / "Oculent/Tess/Hierarchies.dat") << "2";
    TextFont = Font::FromMetrics(7, 16, 10, 8, 2);

    double tree = 0.0, labels = 0.0;
    size_t rows = 0;
    {
        // The inner scope destroys the control before TextFont is reset at the end.
        HierarchyControl list(nullptr, "InfoList", 0, 0, 400, 600);
        list.LoadHierarchy(1);
        if (list.GetCurrentRoot() == nullptr)
            return 1;
        // Expanded once, outside the clock, so the runs time the rebuild alone.
        list.GetCurrentRoot()->SetExpandedAll(true);
        for (int run = 0; run < Runs; ++run) {
            const auto start = std::chrono::steady_clock::now();
            list.RebuildRows();
            // Each run adds its fifth, so the sum is already the mean: five runs of 10 ms add 2 ms
            // each.
            tree += Milliseconds(start) / Runs;
        }
        // Taken from the rebuilt control rather than from Items, so the label loop makes as many
        // rows as the tree did.
        rows = list.GetChildren().size();
        for (int run = 0; run < Runs; ++run) {
            // A new view for each run keeps labels from piling up; it is made before the clock
            // starts and destroyed after the time is read.
            SubView view(nullptr, "Rows", 0, 0, 400, 600, false, 0, 0);
            const auto start = std::chrono::steady_clock::now();
            for (size_t i = 0; i < rows; ++i)
                view.AddControl(new Label(&view, "Row", 0, 0, 280, "Structure " + std::to_string(i), LabelAlignLeft));
            view.ArrangeDefault();
            labels += Milliseconds(start) / Runs;
        }
    }
    std::printf("hierarchy_rows (mean of %d runs, %zu rows):\n", Runs, rows);
    std::printf("  HierarchyControl::RebuildRows, fully expanded:  %9.2f ms\n", tree);
    std::printf("  the same number of Labels added to a SubView:   %9.2f ms\n", labels);
    TextFont.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
