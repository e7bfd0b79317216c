// Loading a body area: the sample atlas through the atlas view's scene load, and the edge cases
// of the row, the package names and the data on writer-made fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "BodyAreaTestSupport.h"
#include "TestLog.h"
#include "atlas/BezierColorTable.h"
#include "gui/DisplayState.h"
#include "render/Camera.h"
#include "render/DrawSettings.h"
#include "render/LoadingScreen.h"
#include "tools/atlasgen/SampleAtlasFixture.h"
#include "tools/atlasgen/SampleShapes.h"

namespace {

using namespace sample_atlas;
using BodyAreaLoadTest = AtlasViewTest;

// Puts the channels in red, green, blue, alpha order, so one EXPECT_EQ compares a whole colour
// with a table entry.
std::array<uint8_t, 4> Bytes4(const ColorRGBA& color) {
    return {color.red, color.green, color.blue, color.alpha};
}

// The records a loaded slice keeps: two points or more.
std::vector<OutlineRecord> Placed(const std::vector<OutlineRecord>& records, int32_t slice) {
    // Keeps file order, which the stable sort in ExpectSampleArea needs for records with equal
    // keys.
    std::vector<OutlineRecord> placed;
    for (const OutlineRecord& record : records)
        if (record.slice == slice && record.points.size() >= 2)
            placed.push_back(record);
    return placed;
}

// Compares a loaded area with records generated afresh from the sample, so the expected slices,
// groups and points do not come from the loader. A failing ASSERT leaves only this function; the
// calling test carries on.
void ExpectSampleArea(BodyArea& area, const SampleArea& sample) {
    const std::vector<OutlineRecord> records = SampleOutlineRecords(sample);
    // Both ends of the range count, hence the + 1: slices 1 to 20 make 20. The numbers must also
    // run without a gap, because the loop expects sliceStart + i at position i.
    ASSERT_EQ(area.slices.size(), size_t(sample.sliceEnd - sample.sliceStart + 1));
    for (size_t i = 0; i < area.slices.size(); ++i) {
        const BodyAreaSlice& slice = *area.slices[i];
        ASSERT_EQ(slice.sliceNumber, sample.sliceStart + int32_t(i));
        EXPECT_EQ(area.GetSliceIndex(slice.sliceNumber), int32_t(i));
        // Expected groups: by layer, then draw-order key, file order among equal keys.
        std::vector<OutlineRecord> placed = Placed(records, slice.sliceNumber);
        std::vector<OutlineRecord> reserved;
        std::vector<std::vector<OutlineRecord>> groups;
        for (const OutlineRecord& record : placed) {
            // Reserved records are set aside before the groups grow, so a reserved record on a
            // high layer adds no layer to the slice.
            if (record.structureId == ReservedStructureId) {
                reserved.push_back(record);
                continue;
            }
            // Grows to the highest layer met. With records on layers 0 and 2 only, three groups
            // are expected and the middle one is empty. The layer must not be negative, since it
            // is cast to an unsigned index.
            if (groups.size() < size_t(record.layer) + 1)
                groups.resize(size_t(record.layer) + 1);
            groups[size_t(record.layer)].push_back(record);
        }
        for (auto& group : groups)
            std::stable_sort(group.begin(), group.end(),
                             [](const auto& a, const auto& b) { return a.drawOrder < b.drawOrder; });
        // An ASSERT, because the loop below indexes slice.layers by group and would read past the
        // end if the sizes differed.
        ASSERT_EQ(slice.layers.size(), groups.size()) << "slice " << slice.sliceNumber;
        ASSERT_EQ(slice.reservedObjects.size(), reserved.size());
        for (const BezierObject* object : slice.reservedObjects)
            EXPECT_EQ(object->structureId, ReservedStructureId);
        for (size_t g = 0; g < groups.size(); ++g) {
            ASSERT_EQ(slice.layers[g]->objects.size(), groups[g].size()) << "slice " << slice.sliceNumber;
            EXPECT_EQ(slice.layers[g]->layerIndex, int32_t(g));
            for (size_t k = 0; k < groups[g].size(); ++k) {
                const BezierObject& object = *slice.layers[g]->objects[k];
                const OutlineRecord& record = groups[g][k];
                // Position k must hold the same record on both sides. A mismatch stops here, as
                // comparing the points of two different outlines would tell nothing.
                ASSERT_EQ(object.structureId, record.structureId);
                ASSERT_EQ(object.drawOrder, record.drawOrder);
                EXPECT_NE(object.structureId, ReservedStructureId);
                // Every point as the generator's, scaled by 2^-9 in single precision.
                const float fx = float(sample.scaleX) * (1.0f / 512.0f);
                const float fy = float(sample.scaleY) * (1.0f / 512.0f);
                ASSERT_EQ(object.outline.size(), record.points.size());
                for (size_t p = 0; p < record.points.size(); ++p) {
                    // Exact equality works because the same single-precision product is expected.
                    // A scale of 256 gives the factor 0.5, so a point at 100 must load as exactly
                    // 50.
                    EXPECT_EQ(object.outline[p].x, record.points[p].x * fx);
                    EXPECT_EQ(object.outline[p].y, record.points[p].y * fy);
                }
                // Either key being non-zero marks the record as chained, and a chained object must
                // have both its filled and its plain drawing switched off.
                const bool chained = record.chainKey != 0 || record.linkKey != 0;
                EXPECT_EQ(object.drawFilledOn, !chained);
                EXPECT_EQ(object.drawPlainOn, !chained);
                ASSERT_NE(object.element, nullptr);
                EXPECT_EQ(object.element->id, object.structureId);
                const auto& outlines = object.element->outlines;
                // The link has to hold both ways: the object points to its element, and the
                // element's list holds this very object, compared by address.
                EXPECT_NE(std::find(outlines.begin(), outlines.end(), &object), outlines.end());
            }
        }
    }
}

TEST_F(BodyAreaLoadTest, SampleAreaOneLoadsThroughTheScene) {
    UseSampleAtlas();
    // Created before the load, so that the text written while loading is captured.
    testing_support::TestLog log;
    view_->LoadScene(1);
    const SampleArea& sample = *FindSampleArea(1);
    BodyArea& area = Area();
    EXPECT_EQ(view_->GetBodyAreaNumber(), 1);
    ExpectSampleArea(area, sample);

    const auto records = SampleOutlineRecords(sample);
    const std::string text = log.Text();
    // The count covers all generated records, including those with fewer than two points that no
    // slice keeps. The newline stops a count of 40 from matching the start of 400.
    const auto countLine = text.find(std::to_string(records.size()) + "\n");
    EXPECT_NE(countLine, std::string::npos) << text.substr(0, 2000);

    // Layers: the smallest of each structure's outline layers.
    std::map<int32_t, int32_t> layers;
    for (const OutlineRecord& record : records)
        if (record.points.size() >= 2) {
            // emplace leaves an existing entry alone and reports added as false; the smaller layer
            // is then kept. Layers 4, 2, 3 for one structure end as 2.
            const auto [entry, added] = layers.emplace(record.structureId, record.layer);
            if (!added)
                entry->second = std::min(entry->second, record.layer);
        }
    for (const auto& [id, layer] : layers)
        EXPECT_EQ(Element::Lookup(id, false)->layer, layer) << id;

    // Colours: avoidance structures yellow, then the structure table, then the layer's colour.
    for (int32_t id : {101, 1010})
        EXPECT_EQ(Bytes4(Element::Lookup(id, false)->color), (std::array<uint8_t, 4>{255, 255, 0, 255})) << id;
    // Structures 101 and 1010 are passed over in this loop because the yellow checked above takes
    // precedence over a table entry.
    for (const StructureColorEntry& entry : SampleStructureColors()) {
        Element* element = Element::Lookup(entry.structureId, false);
        // Layers alone make an element; its colour comes with outlines or models.
        if (element == nullptr || (element->outlines.empty() && element->models.empty()) || entry.structureId == 101 ||
            entry.structureId == 1010)
            continue;
        EXPECT_EQ(Bytes4(element->color), entry.rgba) << entry.structureId;
        EXPECT_EQ(Bytes4(element->defaultColor), entry.rgba) << entry.structureId;
    }
    // Structure 1012 stands for the last fallback, the colour of its layer. Three channels come
    // from the layer's entry and alpha is 255. The at() call throws if the layer lies outside the
    // table.
    const auto layerColor = SampleLayerColors(1).at(size_t(FindSampleStructure(1012)->layer));
    EXPECT_EQ(Bytes4(Element::Lookup(1012, false)->color),
              (std::array<uint8_t, 4>{layerColor[0], layerColor[1], layerColor[2], 255}));

    // The diagonal of the area's box. The 2-D zoom fits it into three quarters of the configured
    // height: a box of 200 x 100 x 200 has the diagonal 300, so a height of 800 gives 600 / 300 =
    // 2.
    const double length = glm::length(glm::dvec3(sample.scaleX, sample.scaleY, sample.scaleZ));
    EXPECT_FLOAT_EQ(view_->GetDrawSettings()->Zoom2D, float(ConfiguredHeight.load() * 0.75 / length));
    EXPECT_FLOAT_EQ(view_->GetDrawSettings()->TranslateZ3D, float(length));
    EXPECT_EQ(SharedDrawSettings, view_->GetDrawSettings());
    EXPECT_EQ(SharedCamera, view_->GetCamera());
    // Camera acceleration and top speed grow with the area's largest size, so the expected values
    // are fractions of it and not fixed numbers.
    EXPECT_DOUBLE_EQ(view_->GetCamera()->acceleration.x, 0.4 * area.largestSize);
    EXPECT_DOUBLE_EQ(view_->GetCamera()->maximumSpeed.z, 0.2 * area.largestSize);
}

TEST_F(BodyAreaLoadTest, SampleAreaTwoLoadsFromThePlainPackage) {
    UseSampleAtlas();
    // Both file checks come before the load: they make sure the area can only have come from the
    // plain package, not from a .tiny one beside it.
    ASSERT_TRUE(FileExists(SampleAtlasFixture::Get().Path("Oculent/Tess/B2.zip")));
    ASSERT_FALSE(FileExists(SampleAtlasFixture::Get().Path("Oculent/Tess/B2.zip.tiny")));
    view_->LoadScene(2);
    ExpectSampleArea(Area(), *FindSampleArea(2));
}

TEST_F(BodyAreaLoadTest, SecondSceneAfterAnUnloadReadsNothingFreed) {
    UseSampleAtlas();
    view_->LoadScene(1);
    Area().CleanUp();
    // These pointers are reached without going through the area, so they would still refer to its
    // outlines after the clean-up unless it resets them.
    EXPECT_EQ(LastAddedBezierObject, nullptr);
    EXPECT_EQ(PreviousAddedOutline, nullptr);
    EXPECT_TRUE(BezierObjects().empty());
    // Elements can still be listed after the clean-up, but each must have dropped its outlines and
    // their index. Otherwise the next load would add to lists of removed objects.
    for (Element* element : AllElements()) {
        EXPECT_TRUE(element->outlines.empty()) << element->id;
        EXPECT_TRUE(element->outlineIndex.empty()) << element->id;
    }
    // Loading the same area again must give the same result as a first load; outlines left over or
    // added twice would show up as wrong object counts.
    view_->LoadScene(1);
    ExpectSampleArea(Area(), *FindSampleArea(1));
}

// --- Edge cases on fixtures ---

struct EdgeCase {
    // Label shown through SCOPED_TRACE, so a failure inside a lambda names its case.
    std::string what;
    // Puts the input files on disk; runs before the scene is loaded.
    std::function<void(AtlasViewTest&)> write;
    // Runs after the load and receives the log text gathered since the files were written.
    std::function<void(BodyArea&, const std::string& log)> check;
};

// With the default range the last value, 40, equals 20 slices times the thickness 2.0. It is not
// recalculated when a case passes another range.
SliceThicknessRow Row(int32_t area, int32_t start = 1, int32_t end = 20) {
    return {area, 2.0, start, end, 256.0, 256.0, 40.0};
}

// One square on slice 1 and one on slice 2, so an area that read this package ends up with exactly
// two slices.
Bytes TwoSlices() {
    return WriteModelData({SquareRecord(1, 0, 7), SquareRecord(2, 0, 7)});
}

// The using declarations make the writers public here, because the case lambdas call them from
// outside through a BodyAreaEdgeTest reference.
class BodyAreaEdgeTest : public AtlasViewTest {
  public:
    using AtlasViewTest::WritePackage;
    using AtlasViewTest::WriteProgramFile;
    using AtlasViewTest::WriteRows;
};

// Every case loads area 3. The static_cast in the lambdas is valid because the object passed in is
// the running test, whose class derives from BodyAreaEdgeTest.
TEST_F(BodyAreaEdgeTest, EdgeCases) {
    const std::vector<EdgeCase> cases = {
        {"the first matching row; \"3 \" never matches",
         [](AtlasViewTest& t) {
             // Each row has its own thickness, so the result tells which one was used: 7 would
             // mean the blank in the first was trimmed, 4 that the last row replaced the second.
             static_cast<BodyAreaEdgeTest&>(t).WriteProgramFile(
                 "Oculent/Scans/SliceThicknesses.xml",
                 "<SliceThicknesses><BodyArea Area=\"3 \" SliceThickness=\"7\"/>"
                 "<BodyArea Area=\"3\" SliceThickness=\"2\" SliceStart=\"1\" SliceEnd=\"9\" ScaleX=\"100\" "
                 "ScaleY=\"50\" ScaleZ=\"18\"/><BodyArea Area=\"03\" SliceThickness=\"4\"/></SliceThicknesses>");
             // The last argument picks the file name: true writes the .tiny package, false the
             // plain one.
             static_cast<BodyAreaEdgeTest&>(t).WritePackage(3, TwoSlices(), true);
         },
         [](BodyArea& a, const std::string&) {
             EXPECT_EQ(a.SliceThickness, 2.0);
             EXPECT_EQ(a.SliceEnd, 9);
             // Both counts come to 9: the range 1 to 9 holds nine slices, and the depth 18 over
             // the thickness 2 is nine as well. The package itself brings only two slices.
             EXPECT_EQ(a.configuredSliceCount, 9);
             EXPECT_EQ(a.sliceCount, 9);
             // The cursor starts in the middle of the box: 100 / 2, 50 / 2 and 18 / 2.
             EXPECT_EQ(a.CursorPoint, glm::dvec3(50, 25, 9));
             EXPECT_DOUBLE_EQ(a.pixelSizeX, 100.0 / 512);
             EXPECT_EQ(a.slices.size(), 2u);
         }},
        {"only the .tiny package is read beside a plain one",
         [](AtlasViewTest& t) {
             auto& test = static_cast<BodyAreaEdgeTest&>(t);
             test.WriteRows({Row(3)});
             // The two packages differ on purpose. A single slice 5 can only come from this one,
             // as the plain package holds slices 1 and 2.
             test.WritePackage(3, WriteModelData({SquareRecord(5, 0, 7)}), true);
             test.WritePackage(3, TwoSlices(), false);
         },
         [](BodyArea& a, const std::string&) {
             ASSERT_EQ(a.slices.size(), 1u);
             EXPECT_EQ(a.slices[0]->sliceNumber, 5);
         }},
        {"inflated data above five times the file's length",
         [](AtlasViewTest& t) {
             auto& test = static_cast<BodyAreaEdgeTest&>(t);
             test.WriteRows({Row(3)});
             // Thousands of identical records compress far below a fifth of their size.
             std::vector<OutlineRecord> records(4000, SquareRecord(1, 0, 7));
             Bytes data = WriteModelData(records);
             std::vector<unsigned char> packed;
             // In a lambda a failing ASSERT returns from the lambda alone, so the case would still
             // go on to load, then without a package. The lambda must also return void for ASSERT
             // to compile.
             ASSERT_TRUE(CompressData(data, packed));
             test.WriteProgramFile("Oculent/Tess/B3.zip.tiny", AsString(ScramblePackagePayload(packed)));
         },
         [](BodyArea& a, const std::string&) { EXPECT_TRUE(a.slices.empty()); }},
        {"object count 0",
         [](AtlasViewTest& t) {
             auto& test = static_cast<BodyAreaEdgeTest&>(t);
             test.WriteRows({Row(3)});
             // The second argument sets the object count in the data while a record is still
             // passed, so the empty result is down to the count alone.
             test.WritePackage(3, WriteModelData({SquareRecord(1, 0, 7)}, 0), false);
         },
         [](BodyArea& a, const std::string&) {
             EXPECT_TRUE(a.slices.empty());
             // The loading screen has to stand at step 1 even though there was no object to read.
             EXPECT_EQ(LoadingScreen::Get().step, 1);
         }},
        {"object count -1",
         [](AtlasViewTest& t) {
             auto& test = static_cast<BodyAreaEdgeTest&>(t);
             test.WriteRows({Row(3)});
             // A negative count must end like 0, with nothing loaded, and not be taken for a huge
             // unsigned number.
             test.WritePackage(3, WriteModelData({SquareRecord(1, 0, 7)}, -1), true);
         },
         [](BodyArea& a, const std::string&) {
             EXPECT_TRUE(a.slices.empty());
             EXPECT_EQ(LoadingScreen::Get().step, 1);
         }},
        {"slices 10, 10, 11, 10",
         [](AtlasViewTest& t) {
             auto& test = static_cast<BodyAreaEdgeTest&>(t);
             test.WriteRows({Row(3, 1, 20)});
             // A new slice begins whenever the number differs from the record before. The two
             // leading 10s share a slice, while the last 10 comes after 11 and opens a third one.
             test.WritePackage(3,
                               WriteModelData({SquareRecord(10, 0, 7), SquareRecord(10, 0, 8), SquareRecord(11, 0, 7),
                                               SquareRecord(10, 0, 9)}),
                               true);
         },
         [](BodyArea& a, const std::string&) {
             ASSERT_EQ(a.slices.size(), 3u);
             EXPECT_EQ(a.slices[0]->sliceNumber, 10);
             EXPECT_EQ(a.slices[0]->objects.size(), 2u);
             EXPECT_EQ(a.slices[1]->sliceNumber, 11);
             EXPECT_EQ(a.slices[2]->sliceNumber, 10);
             // With two slices numbered 10, the lookup keeps the position of the first.
             EXPECT_EQ(a.GetSliceIndex(10), 0);
             // The usable range ends at the last slice's number.
             EXPECT_EQ(a.GetMaxSlice(), 10);
             // Slice 11 does exist at index 1, but it lies above the usable end of 10, so the
             // lookup reports it as not found.
             EXPECT_EQ(a.GetSliceIndex(11), -1);
         }},
        {"NoBodyArea: empty numbered slices, no map",
         [](AtlasViewTest& t) {
             auto& test = static_cast<BodyAreaEdgeTest&>(t);
             test.WriteRows({Row(3, 20, 29)});
             test.WritePackage(3, TwoSlices(), true);
             // The flag is not put back in this case. Later cases expect no slices at all, so they
             // rely on the TearDown and SetUp between cases to clear it.
             NoBodyArea = true;
         },
         [](BodyArea& a, const std::string&) {
             ASSERT_EQ(a.slices.size(), 10u);
             for (size_t i = 0; i < 10; ++i) {
                 // Ten slices result from the range 20 to 29, yet they are numbered from 1 and not
                 // from 20.
                 EXPECT_EQ(a.slices[i]->sliceNumber, int32_t(i) + 1);
                 EXPECT_TRUE(a.slices[i]->objects.empty());
             }
             EXPECT_TRUE(a.sliceIndexMap.empty());
         }},
        {"layer colours: low bytes, alpha 255",
         [](AtlasViewTest& t) {
             // The first number is the count of colours, followed by three channels for each. No
             // row or package is needed for the table to load.
             static_cast<BodyAreaEdgeTest&>(t).WriteProgramFile("Oculent/colors3.cfg", "2 255 0 0 0 128 255");
         },
         [](BodyArea& a, const std::string&) {
             ASSERT_EQ(a.colorTable.size(), 2u);
             EXPECT_EQ(Bytes4(a.colorTable[0]), (std::array<uint8_t, 4>{255, 0, 0, 255}));
             EXPECT_EQ(Bytes4(a.colorTable[1]), (std::array<uint8_t, 4>{0, 128, 255, 255}));
         }},
        {"both package names missing", [](AtlasViewTest& t) { static_cast<BodyAreaEdgeTest&>(t).WriteRows({Row(3)}); },
         [](BodyArea& a, const std::string& log) {
             EXPECT_TRUE(a.slices.empty());
             EXPECT_NE(log.find("Failed to open file"), std::string::npos);
         }},
        {"an empty .tiny beside a good plain package",
         [](AtlasViewTest& t) {
             auto& test = static_cast<BodyAreaEdgeTest&>(t);
             test.WriteRows({Row(3)});
             test.WritePackage(3, TwoSlices(), false);
             // The mere presence of the .tiny file decides: it is empty, but the loader must not
             // fall back to the good plain package.
             test.WriteProgramFile("Oculent/Tess/B3.zip.tiny", "");
         },
         [](BodyArea& a, const std::string& log) {
             EXPECT_TRUE(a.slices.empty());
             EXPECT_NE(log.find("File size was 0"), std::string::npos);
         }},
        {"no SliceThicknesses.xml: only the colour table",
         [](AtlasViewTest& t) {
             auto& test = static_cast<BodyAreaEdgeTest&>(t);
             test.WriteProgramFile("Oculent/colors3.cfg", "1 1 2 3");
             // The package is there but must stay unread, since no row describes the area. The
             // area number is set all the same.
             test.WritePackage(3, TwoSlices(), true);
         },
         [](BodyArea& a, const std::string&) {
             EXPECT_EQ(a.colorTable.size(), 1u);
             EXPECT_TRUE(a.slices.empty());
             EXPECT_EQ(a.areaNumber, 3);
         }},
        {"a row without SliceThickness keeps 1.0; malformed scales stay",
         [](AtlasViewTest& t) {
             // None of the scales is usable: one is negative, one is not a number and one is zero.
             // Each must leave its default of 1.0.
             static_cast<BodyAreaEdgeTest&>(t).WriteProgramFile(
                 "Oculent/Scans/SliceThicknesses.xml",
                 "<SliceThicknesses><BodyArea Area=\"3\" SliceStart=\"1\" SliceEnd=\"4\" ScaleX=\"-5\" ScaleY=\"nan\" "
                 "ScaleZ=\"0\"/></SliceThicknesses>");
         },
         [](BodyArea& a, const std::string&) {
             EXPECT_EQ(a.SliceThickness, 1.0);
             EXPECT_EQ(a.thickness, 1.0);
             EXPECT_EQ(a.ScaleX, 1.0);
             EXPECT_EQ(a.ScaleY, 1.0);
             EXPECT_EQ(a.ScaleZ, 1.0);
             // One slice, although the row's range 1 to 4 has four: this fits the depth 1.0 over
             // the thickness 1.0.
             EXPECT_EQ(a.sliceCount, 1);
         }},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const EdgeCase& edge = cases[i];
        SCOPED_TRACE(edge.what);
        // gtest runs these once per test, so the loop calls them itself to start each case afresh.
        // TearDown comes first because SetUp has already run, and the pairs stay balanced when
        // gtest runs the final TearDown.
        TearDown();
        SetUp();
        // A folder of its own keeps files written by one case from being found by the next.
        UseProgramFolder(folder_ / ("case" + std::to_string(i)));
        edge.write(*this);
        testing_support::TestLog log;
        view_->LoadScene(3);
        edge.check(Area(), log.Text());
    }
}

} // namespace

namespace {

TEST_F(BodyAreaLoadTest, SampleMandibleCutAcrossBothArmsGivesTwoSpans) {
    UseSampleAtlas();
    view_->LoadScene(1);
    const int32_t index = Area().GetSliceIndex(16);
    ASSERT_GE(index, 0);
    const BezierObject* mandible = nullptr;
    // If several outlines of structure 1004 lie on the slice, the last one is kept.
    for (const BezierObject* object : Area().slices[size_t(index)]->objects)
        if (object->structureId == 1004)
            mandible = object;
    ASSERT_NE(mandible, nullptr);
    mandible->element->shownLeft = mandible->element->shownRight = true;
    Area().Update();
    // Some cut across the arms gives two separate spans with the gap between them.
    bool found = false;
    // Tries cuts a quarter of a unit apart from bottom to top and stops at the first that fits,
    // since the test needs only one such height.
    for (float y = mandible->minY; y <= mandible->maxY && !found; y += 0.25f) {
        SpanEntry entry;
        mandible->CutAtY(y, entry);
        // The size test comes first, so the second span is indexed only when it exists. Value 2 of
        // the first span must lie strictly below value 0 of the second.
        found = entry.spans.size() == 2 && entry.spans[0][2] < entry.spans[1][0];
    }
    EXPECT_TRUE(found);
}

} // namespace
