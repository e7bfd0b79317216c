// The structures an area of interest or the drill meets on sample area 1 with its models: the
// outlines' overlap with the related structures, then the prism's model hits.
#include <gtest/gtest.h>

#include <algorithm>

#include "DrawToolsTestSupport.h"
#include "tools/atlasgen/SampleShapes.h"

using namespace atlas_mouse;

namespace {

// Drives the area-of-interest and drill collection on the sample atlas and checks the ReportEntry
// list that comes back. A test either draws a finished square into a slice's area drawing or
// builds a drill, then searches the result by structure id. Positions come from the atlas's own
// outlines and ellipsoids rather than from fixed coordinates. The sides field is read as bits: 1
// for the side below the midline x, 3 when both sides are met.
class ToolCollection : public draw_tools::DrawToolsTest {
  protected:
    void SetUp() override {
        DrawToolsTest::SetUp();
        LoadArea();
        // From the sample atlas's folder, as the program has them when a report is asked for.
        Element::LoadStructureNames();
        LoadDiagnosticInfo();
    }
    // The corners run round the square in order, so the finished outline does not cross itself.
    // Side 4 at (10, 10) gives corners at 8 and 12.
    void DrawSquare(int32_t slice, double x, double y, double side) {
        BodyAreaSlice& s = SliceAt(slice);
        const float h = float(side / 2);
        for (const auto& [px, py] : {std::pair{-h, -h}, {h, -h}, {h, h}, {-h, h}})
            s.areaDrawing->AddPoint(float(x) + px, float(y) + py);
        s.FinalizeDrawnElement();
        ASSERT_NE(s.areaOutline, nullptr);
    }
    // The list is static because a reference into it is returned. The id must belong to one of
    // area 1's ellipsoids.
    static const sample_atlas::Ellipsoid& Model(int32_t id) {
        static const auto shapes = sample_atlas::SampleEllipsoids(1);
        return *std::find_if(shapes.begin(), shapes.end(), [id](const auto& e) { return e.structureId == id; });
    }
    static std::vector<int32_t> Ids(const std::vector<ReportEntry>& report) {
        std::vector<int32_t> ids;
        for (const ReportEntry& entry : report)
            ids.push_back(entry.id);
        return ids;
    }
    static const ReportEntry* Find(const std::vector<ReportEntry>& report, int32_t id) {
        for (const ReportEntry& entry : report)
            if (entry.id == id)
                return &entry;
        return nullptr;
    }
};

TEST_F(ToolCollection, AnAreaOnTheParotidGlandListsItsRelatedStructuresFirst) {
    ASSERT_TRUE(ModelsLoaded);
    sample_atlas::Point2 inside{};
    // The gland has an outline on each side; this keeps a point from one left of the midline,
    // which the sides value of 1 below depends on.
    for (const auto& outline : OutlinesOf(1005, 20))
        if (outline.inside.x < AreaOne().MidlineX())
            inside = outline.inside;
    DrawSquare(20, inside.x, inside.y, 4.0);
    const auto ids = Ids(Area().CollectAreaOfInterestStructures());
    const auto at = std::find(ids.begin(), ids.end(), 1005);
    ASSERT_NE(at, ids.end());
    // Three entries must precede the gland, or at - 3 would point before the start of the list.
    ASSERT_GE(at - ids.begin(), 3);
    EXPECT_EQ(std::vector<int32_t>(at - 3, at + 1), (std::vector<int32_t>{1006, 1009, 1004, 1005}));
    EXPECT_EQ(Find(Area().CollectAreaOfInterestStructures(), 1005)->sides, 1);
}

TEST_F(ToolCollection, AnAreaAcrossTheMidlineMeetsBothSides) {
    const auto larynx = OutlinesOf(LarynxId, 11).front().inside;
    DrawSquare(11, larynx.x, larynx.y, 6.0);
    const ReportEntry* entry = Find(Area().CollectAreaOfInterestStructures(), LarynxId);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->sides, 3);
}

TEST_F(ToolCollection, TheModelOnlyThyroidIsFoundByThePrism) {
    const sample_atlas::Ellipsoid& thyroid = Model(1007);
    // The centre's depth divided by the slice thickness, rounded, gives the nearest slice number.
    const int32_t slice = int32_t(std::lround(thyroid.centre[2] / Area().thickness));
    // Across the right lobe's edge.
    DrawSquare(slice, thyroid.centre[0] - thyroid.halfAxes[0], thyroid.centre[1], 8.0);
    const ReportEntry* entry = Find(Area().CollectAreaOfInterestStructures(), 1007);
    ASSERT_NE(entry, nullptr);
    // Only bit 1 is tested, so the entry may also carry the other side.
    EXPECT_NE(entry->sides & 1, 0);
}

TEST_F(ToolCollection, TheDrillFindsTheBrainByItsModel) {
    const sample_atlas::Ellipsoid& brain = Model(1001);
    // BuildDrill gets its end points in scene space, so body coordinates go through bodyTransform
    // first.
    const auto scene = [&](double z) {
        return glm::dvec3(Area().bodyTransform * glm::dvec4(brain.centre[0], brain.centre[1], z, 1.0));
    };
    Area().BuildDrill(2.0f, scene(brain.centre[2] - 20), scene(brain.centre[2] + 20));
    const ReportEntry* entry = Find(Area().CollectDrillIntersections(), 1001);
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry->sides, 0);
}

} // namespace
