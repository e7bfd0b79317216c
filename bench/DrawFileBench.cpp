// Saving and loading a drawing of 100 slices x 2,000 points (BodyArea::SaveDrawn, LoadDrawn)
// beside zlib's level-9 deflate and inflate and a TinyXML parse of the same XML, in one run:
// the differences are the cost of building, printing and reading the points.
#include <tinyxml.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "TestSupport.h"
#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "atlas/DrawFile.h"
#include "foundation/Paths.h"
#include "tools/atlasgen/PackageWriters.h"
#include "tools/atlasgen/SettingsWriters.h"

namespace {

using namespace sample_atlas;

constexpr int32_t Area = 9;
constexpr int32_t Slices = 100;
constexpr int32_t PointsPerSlice = 2000;

// Gives slices 1 to 100 one square outline each, just enough for a body area to load. The square
// from 10 to 500 encloses the strokes drawn later, which stay within x 20 to 218 and y 20 to 311.
std::vector<OutlineRecord> OneOutlinePerSlice() {
    std::vector<OutlineRecord> records;
    for (int32_t slice = 1; slice <= Slices; ++slice) {
        OutlineRecord record;
        record.area = Area;
        record.slice = slice;
        record.structureId = 100;
        record.name = "Skin";
        record.kind = 1;
        record.points = {{10, 10}, {500, 10}, {500, 500}, {10, 500}};
        record.triangles = {{{{10, 10}, {500, 10}, {500, 500}}}};
        records.push_back(std::move(record));
    }
    return records;
}

template <typename Run> double Milliseconds(Run run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
    testing_support::TempFolder folder;
    // Must be set before LoadScene, so that the program looks for its files in the temporary
    // folder where the next steps write them.
    WorkingDirectory = folder.Path();
    const BodyAreaPackage package = WriteBodyAreaPackage(WriteModelData(OneOutlinePerSlice()), true);
    // The writer decides whether the package is a tiny one, and the extension has to follow:
    // B9.zip.tiny or B9.zip.
    testing_support::WriteFileBytes(
        folder / ("Oculent/Tess/B" + std::to_string(Area) + (package.tiny ? ".zip.tiny" : ".zip")),
        std::string(package.bytes.begin(), package.bytes.end()));
    testing_support::WriteFileBytes(folder / "Oculent/Scans/SliceThicknesses.xml",
                                    WriteSliceThicknesses({{Area, 1.0, 1, Slices, 400.0, 400.0, 300.0}}));
    auto view = std::make_unique<DataSynk>();
    // A plain global pointer to an object that `view` owns; it is set before the scene loads and
    // cleared before the object goes away.
    AtlasView = view.get();
    view->LoadScene(Area);
    BodyArea& area = *view->GetBodyArea();
    // Strokes of 100 points, 2 units apart (no gap points), over the slice.
    for (BodyAreaSlice* slice : area.slices)
        for (int32_t i = 0; i < PointsPerSlice; ++i) {
            // Starts a new piece every 100 points, which makes 20 per slice. Point 250 is the 51st
            // of the third stroke: x = 20 + 50 * 2 = 120, y = 20 + 2 * 15 = 50, plus the slice
            // number modulo 7, which keeps neighbouring slices from being identical.
            if (i % 100 == 0)
                slice->drawing.EndPiece();
            slice->drawing.AddPoint(float(20 + (i % 100) * 2), float(20 + (i / 100) * 15 + slice->sliceNumber % 7));
        }
    const std::string path = folder / "bench.draw";
    // Built once, before the loop, so zlib and TinyXML get the same text in each run and the cost
    // of building it is not in their times.
    const std::string text = BuildDrawDocument(area);

    constexpr int Runs = 3;
    // The smallest of three runs is kept for each step, as the one least disturbed by other work;
    // the start values are larger than any real time.
    double save = 1e300, load = 1e300, deflate = 1e300, inflate = 1e300, parse = 1e300;
    std::vector<unsigned char> packed;
    for (int run = 0; run < Runs; ++run) {
        // Saving comes first because LoadDrawn reads this file. From the second run on, the points
        // saved are the ones loaded in the run before.
        save = std::min(save, Milliseconds([&] { area.SaveDrawn(path); }));
        load = std::min(load, Milliseconds([&] { area.LoadDrawn(path); }));
        deflate = std::min(deflate, Milliseconds([&] {
                               // compressBound gives the worst case, and compress2 replaces size
                               // with the length really used. The second resize cuts the buffer to
                               // that, so inflate gets exactly the packed bytes. The extra byte is
                               // the text's terminating zero.
                               uLongf size = compressBound(uLong(text.size() + 1));
                               packed.resize(size);
                               compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(text.c_str()),
                                         uLong(text.size() + 1), 9);
                               packed.resize(size);
                           }));
        inflate = std::min(inflate, Milliseconds([&] {
                               // Room for the text, its terminating zero and a few spare bytes. It
                               // unpacks what the deflate step of the same run left in `packed`.
                               std::vector<unsigned char> out(text.size() + 10);
                               uLongf size = uLongf(out.size());
                               uncompress(out.data(), &size, packed.data(), uLong(packed.size()));
                           }));
        parse = std::min(parse, Milliseconds([&] {
                             TiXmlDocument document;
                             document.Parse(text.c_str());
                         }));
    }
    // Counts the points after the last load. The total is right only if LoadDrawn replaces the
    // drawing instead of adding to it.
    size_t points = 0;
    for (const BodyAreaSlice* slice : area.slices)
        for (const auto& piece : slice->drawing.pieces)
            points += piece.size();
    std::printf("draw file: %d slices x %d points, XML %zu bytes, file %d bytes, %zu points back\n", Slices,
                PointsPerSlice, text.size(), GetFileLength(path), points);
    std::printf("SaveDrawn              %8.1f ms   beside zlib level-9 deflate alone %8.1f ms\n", save, deflate);
    // Loading has to unpack and then parse, so its peer is the sum of both times.
    std::printf("LoadDrawn              %8.1f ms   beside inflate %6.1f ms + TinyXML parse %6.1f ms = %8.1f ms\n", load,
                inflate, parse, inflate + parse);
    AtlasView = nullptr;
    // 100 slices of 2,000 points must give 200,000 back; a lost or doubled point makes the
    // benchmark fail.
    return points == size_t(Slices) * PointsPerSlice ? 0 : 1;
}
