// The knowledge-assisted report built from 8,192 entries over the sample atlas's diagnostic
// tables (normalising, grouping, the headings and rows, the report text) beside one
// std::stable_sort of the same entries, in the same run (measuring font, no window).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "atlas/DiagnosticInfo.h"
#include "atlas_ui/DiagnosticForm.h"
#include "atlas_ui/DiagnosticText.h"
#include "atlas_ui/ReportRules.h"
#include "foundation/Paths.h"
#include "gui/Font.h"
#include "tools/atlasgen/SampleAnatomy.h"
#include "tools/atlasgen/SettingsWriters.h"
#include "tools/atlasgen/TableWriters.h"

namespace {

// Every sixteenth entry has no record, so 512 of these are without one and 7,680 have one.
constexpr size_t Entries = 8192;
constexpr int Runs = 10;

double Milliseconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "oculent-kar-report-bench";
    std::filesystem::create_directories(folder / "Oculent/Tess");
    // Set before LoadDiagnosticInfo runs, as is the writing of both files; each stream below is a
    // temporary that closes at the end of its own statement.
    WorkingDirectory = folder.string();
    const sample_atlas::Bytes tables = sample_atlas::WriteDiagnosticInfo(sample_atlas::SampleDiagnosticInfo());
    std::ofstream(folder / "Oculent/Tess/diaginfo2.tss", std::ios::binary)
        .write(reinterpret_cast<const char*>(tables.data()), static_cast<std::streamsize>(tables.size()));
    std::ofstream(folder / "DefaultAoI.xml") << sample_atlas::WriteHeaderDefaults(sample_atlas::SampleHeaderDefaults());
    TextFont = Font::FromMetrics(7, 16, 10, 8, 2);
    LoadDiagnosticInfo();
    const auto& records = DiagnosticTables().records;
    // Also guards the modulo below, which would divide by zero with no records.
    if (records.empty())
        return 1;

    // A fixed seed, with plain modulo instead of a library distribution, gives the same entries in
    // every execution for the same tables.
    std::mt19937 random(3);
    std::vector<ReportEntry> entries;
    entries.reserve(Entries);
    for (size_t i = 0; i < Entries; ++i) {
        // These texts repeat while the ids do not: entries 0 and 1200 are both "structure 0", with
        // ids 0 and 1200.
        if (i % 16 == 0) {
            entries.push_back(ReportEntry{int32_t(i), nullptr, nullptr, 0, "structure " + std::to_string(i % 300)});
            continue;
        }
        // Records are drawn with repetition. The entry keeps a raw pointer, so the loaded tables
        // must stay in place until both loops are done.
        DiagnosticRecord* record = records[random() % records.size()].get();
        entries.push_back(ReportEntry{record->structureId, nullptr, record, int32_t(1 + random() % 3), record->text});
    }

    double report = 0.0, sort = 0.0;
    size_t headings = 0;
    {
        DiagnosticForm form(nullptr, "DiagnosticForm", 0, 0, 600, 400);
        for (int run = 0; run < Runs; ++run) {
            // Copied before the clock starts, so each report begins from the same unsorted entries
            // and the copying is not timed.
            std::vector<ReportEntry> copy = entries;
            const auto start = std::chrono::steady_clock::now();
            form.CreateReport(copy);
            report += Milliseconds(start) / Runs;
        }
        // The same form serves all runs, so this is the heading count after the last report.
        headings = form.GetReportView()->GetHeadings().size();
    }
    for (int run = 0; run < Runs; ++run) {
        // A fresh copy for each run: sorting the previous result again would time input already in
        // order. With the entries that lack a record dropped, 7,680 are sorted.
        std::vector<ReportEntry> copy = entries;
        // The peer sorts only entries with a record: the report's comparison leaves the others unordered.
        std::erase_if(copy, [](const ReportEntry& entry) { return entry.diagnosticInfo == nullptr; });
        const auto start = std::chrono::steady_clock::now();
        std::stable_sort(copy.begin(), copy.end(), CompareReportEntries);
        // Adds a tenth of each run, so the total is the mean, as for the report.
        sort += Milliseconds(start) / Runs;
    }
    std::filesystem::remove_all(folder);
    std::printf("kar report of %zu entries (%zu headings): %.3f ms per report\n", Entries, headings, report);
    std::printf("std::stable_sort of the same entries: %.3f ms per sort\n", sort);
    return 0;
}
