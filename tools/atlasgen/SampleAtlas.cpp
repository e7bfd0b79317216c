/*
 * Builds the sample atlas as a list of relative paths and bytes in memory, puts it on disk, and
 * describes the same content as JSON. WriteSampleAtlas first decides from the stamp and any
 * body-area package whether it may write, then loads the data keys, has MakeSampleAtlasFiles build
 * the list and writes it entry by entry, with the scans just before the stamp. The keys must be
 * loaded before the list is built, because the bytes are made under the keys in force.
 * DescribeSampleAtlas writes nothing and draws on the same area and structure tables.
 */
#include "tools/atlasgen/SampleAtlas.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "foundation/DataKeys.h"
#include "tools/atlasgen/SampleScans.h"
#include "tools/atlasgen/SampleShapes.h"

namespace sample_atlas {

namespace fs = std::filesystem;

namespace {

constexpr char TessFolder[] = "Oculent/Tess/";
// Added after the whole file name, as in "L.tss.atlasgen-tmp", so a leftover from a package does
// not end in ".zip" or ".zip.tiny" and IsBodyAreaPackageName passes over it.
constexpr char TemporarySuffix[] = ".atlasgen-tmp";

Bytes TextBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Serves both as the text written and as the text compared: version 4 gives "4" and a line feed.
// Raising the version makes older stamps differ, so the next run writes the atlas again.
std::string StampText() {
    return std::to_string(SampleAtlasFormatVersion) + "\n";
}

// A body-area package name: "B*.zip" or "B*.zip.tiny". Letter case is ignored, since the
// program resolves a name case-insensitively when the exact spelling is absent.
bool IsBodyAreaPackageName(std::string name) {
    // tolower is defined only for unsigned char values and EOF, so name bytes above 127 must pass
    // through unsigned char first.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto endsWith = [&name](const std::string& suffix) {
        return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    return name[0] == 'b' && (endsWith(".zip") || endsWith(".zip.tiny"));
}

// Returns the first match in directory order, which is unspecified, or an empty string. A missing
// folder sets the error and ends the loop at once, so it counts as holding no package.
std::string FindInstalledPackage(const fs::path& tess) {
    std::error_code error;
    for (fs::directory_iterator it(tess, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (IsBodyAreaPackageName(name))
            return it->path().string();
    }
    return {};
}

// The whole content must match, so an empty, cut or unreadable stamp counts as another version and
// leads to a rewrite.
bool ReadsStampOfThisVersion(const fs::path& stamp) {
    std::ifstream in(stamp, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text == StampText();
}

// Writes to a temporary name and renames it over the target, so a reader never sees half a
// file and a failure leaves none behind.
bool WriteFileAtomically(const fs::path& path, const Bytes& bytes, std::string& message) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) {
        message = "cannot create the folder " + path.parent_path().string() + ": " + error.message();
        return false;
    }
    // The temporary file sits beside its target because a rename cannot replace a file across file
    // systems.
    const fs::path temporary = path.string() + TemporarySuffix;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closed before the test, since buffered bytes may reach the disk only now and a full disk
        // would otherwise go unnoticed.
        out.close();
        if (!out) {
            fs::remove(temporary, error);
            message = "cannot write " + path.string();
            return false;
        }
    }
    fs::rename(temporary, path, error);
    if (error) {
        // A second error code keeps the rename's error intact for the message below.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        message = "cannot write " + path.string() + ": " + error.message();
        return false;
    }
    return true;
}

// Keeps four decimals, so 12.34567 becomes 12.3457.
nlohmann::json Rounded(double value) {
    return std::round(value * 10000) / 10000;
}

// The JSON library turns a braced list of pairs that each start with a string into an object,
// while the plain numbers become arrays. Bounds are ordered minX, minY, maxX, maxY.
nlohmann::json Part(const Point2& centre, double minX, double minY, double maxX, double maxY) {
    return {{"centre", {Rounded(centre.x), Rounded(centre.y)}},
            {"bounds", {Rounded(minX), Rounded(minY), Rounded(maxX), Rounded(maxY)}}};
}

// Needs at least one point. The centre is the outline's own inside point, not the middle of the
// bounds, which can lie outside a concave outline.
nlohmann::json OutlinePart(const SliceOutline& outline) {
    double minX = outline.points[0].x, maxX = minX, minY = outline.points[0].y, maxY = minY;
    for (const Point2& point : outline.points) {
        minX = std::min(minX, point.x);
        maxX = std::max(maxX, point.x);
        minY = std::min(minY, point.y);
        maxY = std::max(maxY, point.y);
    }
    return Part(outline.inside, minX, minY, maxX, maxY);
}

// The cross-section of an ellipsoid at a depth, or null when the slice misses it.
nlohmann::json EllipsoidPart(const Ellipsoid& ellipsoid, double depth) {
    // Offset from the centre in half axes: 0 at the centre, 1 or -1 at the tips. An offset of 0.6
    // gives a scale of sqrt(1 - 0.36) = 0.8, so a half axis of 10 shrinks to 8. A slice that just
    // touches a tip counts as a miss.
    const double dz = (depth - ellipsoid.centre[2]) / ellipsoid.halfAxes[2];
    if (dz * dz >= 1)
        return nullptr;
    const double scale = std::sqrt(1 - dz * dz);
    const double rx = ellipsoid.halfAxes[0] * scale;
    const double ry = ellipsoid.halfAxes[1] * scale;
    const Point2 centre{ellipsoid.centre[0], ellipsoid.centre[1]};
    return Part(centre, centre.x - rx, centre.y - ry, centre.x + rx, centre.y + ry);
}

} // namespace

bool MakeSampleAtlasFiles(std::vector<AtlasFile>& files, std::string& message) {
    files.clear();
    const std::string tess = TessFolder;
    for (const SampleArea& area : SampleAreas()) {
        const std::string number = std::to_string(area.number);
        files.push_back(
            {"Oculent/colors" + number + ".cfg", TextBytes(WriteLayerColors(SampleLayerColors(area.number)))});
    }
    files.push_back({"Oculent/Scans/SliceThicknesses.xml", TextBytes(WriteSliceThicknesses(SampleSliceThicknesses()))});
    files.push_back({tess + "L.tss", WriteLayerTable(SampleLayers())});
    files.push_back({tess + "snames2.tss", WriteStructureNames(SampleStructureNames())});
    files.push_back({tess + "bocolors1.tss", WriteStructureColors(SampleStructureColors())});
    files.push_back({tess + "avoidancestructures.tss", WriteAvoidanceStructures(SampleAvoidanceStructures())});
    files.push_back({tess + "diaginfo2.tss", WriteDiagnosticInfo(SampleDiagnosticInfo())});
    files.push_back({tess + "tumors.tss", WriteTumors(SampleTumors())});
    for (const SampleArea& area : SampleAreas()) {
        const std::string number = std::to_string(area.number);
        // Area 1 packed, area 2 plain, so both of the loader's paths run on the sample.
        const BodyAreaPackage package =
            WriteBodyAreaPackage(WriteModelData(SampleOutlineRecords(area)), area.number == 1);
        // The extension follows what the package writer reports in tiny, so name and content agree
        // whichever form was asked for.
        files.push_back({tess + "B" + number + (package.tiny ? ".zip.tiny" : ".zip"), package.bytes});
        files.push_back({tess + "Z" + number + ".zip.tiny", WriteElementModelFile(SampleModelEntries(area.number))});
    }
    Bytes hierarchy;
    // On failure the list keeps the entries made so far, but WriteSampleAtlas gives up before
    // writing any of them.
    if (!WriteHierarchyFile(SampleHierarchy(), hierarchy)) {
        message = "cannot encipher " + tess + "Hierarchy.tss";
        return false;
    }
    files.push_back({tess + "Hierarchy.tss", std::move(hierarchy)});
    files.push_back({tess + "Hierarchies.dat", TextBytes(WriteHierarchyRoots(SampleHierarchyRoots()))});
    files.push_back({tess + "I.tss", WriteLogicFile(SampleRules())});
    files.push_back({tess + "DiagnosticTabs.xml", TextBytes(WriteDiagnosticTabs(SampleDiagnosticTabs()))});
    files.push_back({"DefaultAoI.xml", TextBytes(WriteHeaderDefaults(SampleHeaderDefaults()))});
    // Must stay the last entry: WriteSampleAtlas takes this path as the signal to write the scans,
    // and the stamp may appear only after them.
    files.push_back({StampPath, TextBytes(StampText())});
    return true;
}

SampleAtlasOutcome WriteSampleAtlas(const std::string& programFolder, bool force) {
    const fs::path folder(programFolder);
    const fs::path stamp = folder / StampPath;
    std::error_code error;
    const bool stamped = fs::exists(stamp, error);
    // Force does not lift this refusal; only a stamp does. If the stamp's existence cannot be
    // determined, it counts as absent, so the package search still protects the folder.
    if (!stamped) {
        const std::string installed = FindInstalledPackage(folder / TessFolder);
        if (!installed.empty())
            return {SampleAtlasResult::Refused,
                    "installed atlas data found (" + installed + ") without a sample stamp; nothing written"};
    }
    if (stamped && !force && ReadsStampOfThisVersion(stamp))
        return {SampleAtlasResult::Current, "the sample atlas in " + programFolder + " is current"};

    // Comes after the early returns, so a refused or current outcome leaves the process's data
    // keys as they were.
    LoadDataKeysFile((folder / "Oculent/Keys.xml").string());
    std::vector<AtlasFile> files;
    std::string message;
    if (!MakeSampleAtlasFiles(files, message))
        return {SampleAtlasResult::Failed, message};
    // The stamp (the last file) only once everything else, the scans included, is written.
    for (const AtlasFile& file : files) {
        if (file.path == StampPath && !WriteSampleScans(programFolder, message))
            return {SampleAtlasResult::Failed, message};
        if (!WriteFileAtomically(folder / file.path, file.bytes, message))
            return {SampleAtlasResult::Failed, message};
    }
    return {SampleAtlasResult::Written, "sample atlas written to " + programFolder};
}

// Walks each structure over every slice of every area, both ends of the range included. Model
// structures get their parts from ellipsoid cross-sections, the other forms from the slice
// outlines. One structure can have several parts on a slice.
std::string DescribeSampleAtlas() {
    nlohmann::json areas = nlohmann::json::array();
    for (const SampleArea& area : SampleAreas()) {
        areas.push_back({{"area", area.number},
                         {"name", area.name},
                         {"scale", {area.scaleX, area.scaleY, area.scaleZ}},
                         {"sliceThickness", area.sliceThickness},
                         {"sliceStart", area.sliceStart},
                         {"sliceEnd", area.sliceEnd}});
    }
    nlohmann::json structures = nlohmann::json::array();
    for (const SampleStructure& structure : SampleStructures()) {
        nlohmann::json slices = nlohmann::json::array();
        for (const SampleArea& area : SampleAreas()) {
            for (int32_t slice = area.sliceStart; slice <= area.sliceEnd; ++slice) {
                if (!structure.OnSlice(area.number, slice))
                    continue;
                nlohmann::json parts = nlohmann::json::array();
                if (structure.form == StructureForm::Model) {
                    for (const Ellipsoid& ellipsoid : SampleEllipsoids(area.number)) {
                        if (ellipsoid.structureId != structure.id)
                            continue;
                        nlohmann::json part = EllipsoidPart(ellipsoid, area.Depth(slice));
                        if (!part.is_null())
                            parts.push_back(std::move(part));
                    }
                } else {
                    for (const SliceOutline& outline : SampleSliceOutlines(area, slice)) {
                        if (outline.structureId == structure.id)
                            parts.push_back(OutlinePart(outline));
                    }
                }
                // A slice within the structure's range is still left out when nothing is drawn
                // there, for example where it misses the ellipsoid.
                if (!parts.empty())
                    slices.push_back({{"area", area.number}, {"slice", slice}, {"parts", std::move(parts)}});
            }
        }
        structures.push_back({{"id", structure.id},
                              {"name", structure.name},
                              {"layer", structure.layer},
                              {"kind", OutlineKind(structure.form)},
                              {"form", FormName(structure.form)},
                              {"slices", std::move(slices)}});
    }
    const nlohmann::json sample = {{"formatVersion", SampleAtlasFormatVersion},
                                   {"areas", std::move(areas)},
                                   {"structures", std::move(structures)}};
    // Indents by one space. The library sorts object keys by name, so equal content gives equal
    // text.
    return sample.dump(1) + "\n";
}

} // namespace sample_atlas
