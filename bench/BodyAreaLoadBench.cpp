// Loading a large body area (300 slices of 60 outlines, written with the sample-atlas writers)
// through BodyArea::Load, beside unscrambling and inflating the same package alone, in the
// same run: the difference is the cost of reading, attaching and grouping the outlines.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "TestSupport.h"
#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "foundation/Encryptor.h"
#include "foundation/File.h"
#include "foundation/Paths.h"
#include "render/Camera.h"
#include "render/DrawSettings.h"
#include "tools/atlasgen/PackageWriters.h"
#include "tools/atlasgen/SettingsWriters.h"

namespace {

using namespace sample_atlas;

// The package's file name, each record, the slice thickness entry and both loads use this number,
// so they have to agree on it.
constexpr int32_t Area = 9;
constexpr int32_t Slices = 300;
constexpr int32_t OutlinesPerSlice = 60;
constexpr int32_t Points = 48;

// Builds slices 1 to 300 with 60 outlines each, 18000 records in all, the count main checks its
// loaded objects against.
std::vector<OutlineRecord> LargeArea() {
    std::vector<OutlineRecord> records;
    for (int32_t slice = 1; slice <= Slices; ++slice) {
        for (int32_t k = 0; k < OutlinesPerSlice; ++k) {
            OutlineRecord record;
            record.area = Area;
            record.slice = slice;
            // Twelve outlines to a layer: k from 0 to 59 gives layers 0 to 4.
            record.layer = k / 12;
            record.structureId = 100 + k;
            record.name = "Structure " + std::to_string(k);
            record.kind = 1;
            // Steps of 7 modulo 13 keep the draw order from following the record order: k = 0, 1,
            // 2, 3 gives 0, 7, 1, 8.
            record.drawOrder = (k * 7) % 13;
            // Circles on a grid eight across, 50 apart: k = 59 lies in column 3, row 7, at (210,
            // 410). The radius runs from 10 to 24 with the slice, under half the spacing, so
            // neighbours never overlap.
            const double cx = 60 + (k % 8) * 50, cy = 60 + (k / 8) * 50, radius = 10 + slice % 15;
            for (int32_t p = 0; p < Points; ++p) {
                const double angle = p * 2 * M_PI / Points;
                record.points.push_back({float(cx + radius * std::cos(angle)), float(cy + radius * std::sin(angle))});
            }
            // A fan from point 0, valid because the outline is convex: 48 points give 46
            // triangles.
            for (int32_t p = 1; p + 1 < Points; ++p)
                record.triangles.push_back({record.points[0], record.points[size_t(p)], record.points[size_t(p) + 1]});
            records.push_back(std::move(record));
        }
    }
    return records;
}

// Wall time of one call on the steady clock, which changes to the system time don't disturb.
template <typename Run> double Milliseconds(Run run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
    testing_support::TempFolder folder;
    WorkingDirectory = folder.Path();
    const Bytes data = WriteModelData(LargeArea());
    const BodyAreaPackage package = WriteBodyAreaPackage(data, true);
    const std::string path = folder / ("Oculent/Tess/B" + std::to_string(Area) + (package.tiny ? ".zip.tiny" : ".zip"));
    testing_support::WriteFileBytes(path, std::string(package.bytes.begin(), package.bytes.end()));
    testing_support::WriteFileBytes(folder / "Oculent/Scans/SliceThicknesses.xml",
                                    WriteSliceThicknesses({{Area, 1.0, 1, Slices, 400.0, 400.0, 300.0}}));

    auto view = std::make_unique<DataSynk>();
    // A bare pointer to what the unique_ptr owns; it is cleared again before view goes out of
    // scope.
    AtlasView = view.get();
    auto settings = std::make_shared<DrawSettings>();
    auto camera = std::make_shared<Camera>();
    view->LoadScene(Area);
    BodyArea& area = *view->GetBodyArea();

    constexpr int Runs = 3;
    // Starts above any real time so that the first run replaces it; the fastest of the three runs
    // is kept.
    double load = 1e300, unpack = 1e300;
    size_t objects = 0, inflated = 0;
    for (int run = 0; run < Runs; ++run) {
        load = std::min(load, Milliseconds([&] { area.Load(Area, settings, camera); }));
        // Taken after each load, so the last run's count stands. A load that added to the previous
        // one's objects would end at 54000 and fail the exit check.
        objects = BezierObjects().size();
        // Reading the package from disk is inside this timing as well.
        unpack = std::min(unpack, Milliseconds([&] {
                              File file;
                              file.Load(path);
                              Encryptor::Reset(file);
                              file.Decrypt();
                              if (!package.tiny) {
                                  inflated = file.GetSize();
                                  return;
                              }
                              // Only the bytes from the file's current position on go to the
                              // inflater; making this copy is timed too.
                              const std::vector<unsigned char> packed(file.Bytes().begin() + file.GetPosition(),
                                                                      file.Bytes().end());
                              std::vector<unsigned char> out;
                              DecompressData(packed, file.GetSize() * 5, out);
                              inflated = out.size();
                          }));
    }
    std::printf("body_area_load: %zu objects on %zu slices from %zu package bytes (%zu model bytes)\n", objects,
                area.slices.size(), package.bytes.size(), inflated);
    std::printf("  BodyArea::Load                 %9.1f ms\n", load);
    std::printf("  unscramble + inflate alone     %9.1f ms\n", unpack);
    AtlasView = nullptr;
    // The exit status is 0 only when 300 x 60 = 18000 objects are there after the last load.
    return objects == size_t(Slices) * OutlinesPerSlice ? 0 : 1;
}
