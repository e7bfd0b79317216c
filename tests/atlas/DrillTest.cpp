// The drill on sample area 1: the probe and marker in the drill objects, the outlines their
// cuts leave on the slices, clearing, the structures met, and the drill objects under the lock
// while another thread walks them.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <atomic>
#include <thread>

#include "DrawToolsTestSupport.h"
#include "atlas/BezierObject.h"
#include "atlas/Drill.h"

using namespace atlas_mouse;
using draw_tools::SignalCounter;

namespace {

class DrillTool : public draw_tools::DrawToolsTest {
  protected:
    void SetUp() override {
        DrawToolsTest::SetUp();
        LoadArea();
    }
    // The scene point of a body point.
    glm::dvec3 Scene(double x, double y, double z) const {
        return glm::dvec3(Area().bodyTransform * glm::dvec4(x, y, z, 1.0));
    }
    // The slices with a drill outline, by number.
    std::vector<int32_t> Drilled() const {
        std::vector<int32_t> numbers;
        for (const BodyAreaSlice* slice : Area().slices)
            if (slice->drillOutline != nullptr)
                numbers.push_back(slice->sliceNumber);
        return numbers;
    }
    std::vector<std::vector<glm::vec2>> Outlines() const {
        std::vector<std::vector<glm::vec2>> all;
        for (const BodyAreaSlice* slice : Area().slices)
            all.push_back(slice->drillOutline != nullptr ? slice->drillOutline->outline : std::vector<glm::vec2>{});
        return all;
    }
};

TEST_F(DrillTool, MergeContoursKeepsEachListInOrder) {
    Contour a(GL_TRIANGLE_STRIP), b(GL_TRIANGLE_STRIP), c(GL_LINES);
    a.points = {{1, 1, 1}, {2, 2, 2}};
    c.points = {{-3, 4, 5}};
    const auto merged = MergeContours(&a, &b, &c);
    EXPECT_EQ(merged->primitive, 6);
    EXPECT_EQ(merged->points, (std::vector<glm::dvec3>{{1, 1, 1}, {2, 2, 2}, {-3, 4, 5}}));
    EXPECT_EQ(merged->boxSize, glm::dvec3(5, 4, 5));
    EXPECT_TRUE(MergeContours(nullptr, nullptr, nullptr)->points.empty());
}

TEST_F(DrillTool, AProbeOutlinesTheSlicesItPasses) {
    SignalCounter signals;
    // Body depth 140 to 165 and the caps: the faces of slices 28 to 33 (slice n around n x 5).
    Area().BuildDrill(1.0f, Scene(90, 60, 140), Scene(90, 60, 165));
    EXPECT_EQ(Drilled(), (std::vector<int32_t>{28, 29, 30, 31, 32, 33}));
    {
        ScopedLock lock(Area().lock);
        ASSERT_EQ(Area().drillObjects.size(), 1u);
        EXPECT_NE(dynamic_cast<Probe*>(Area().drillObjects[0].get()), nullptr);
    }
    const BezierObject& outline = *SliceAt(30).drillOutline;
    EXPECT_EQ(outline.layer, 999);
    EXPECT_EQ(outline.element, SliceAt(30).drillElement.get());
    EXPECT_EQ(outline.element->color.green, 255);
    EXPECT_TRUE(outline.element->shownLeft && outline.element->shownRight);
    EXPECT_TRUE(outline.HitTest(90.0f, 60.0f));
    EXPECT_FALSE(outline.HitTest(92.0f, 60.0f));
    EXPECT_GT(signals.drillCount, 6);
    EXPECT_EQ(ElementTable().count(1), 0u);

    // The swapped end points build the same drill.
    const auto outlines = Outlines();
    Area().BuildDrill(1.0f, Scene(90, 60, 165), Scene(90, 60, 140));
    EXPECT_EQ(Outlines(), outlines);

    // A shorter drill: the slices its planes miss lose their outlines.
    Area().BuildDrill(1.0f, Scene(90, 60, 150), Scene(90, 60, 155));
    EXPECT_EQ(Drilled(), (std::vector<int32_t>{30, 31}));
}

TEST_F(DrillTool, AnEndPointReplacesTheProbe) {
    Area().BuildDrill(3.0f, Scene(90, 60, 100), Scene(90, 60, 190));
    Area().SetDrillEndpoint(1.0f, ColorRGBA{10, 20, 30, 255}, Scene(90, 60, 150));
    {
        ScopedLock lock(Area().lock);
        ASSERT_EQ(Area().drillObjects.size(), 1u);
        EXPECT_NE(dynamic_cast<Sphere*>(Area().drillObjects[0].get()), nullptr);
    }
    EXPECT_EQ(Drilled(), (std::vector<int32_t>{30}));
    EXPECT_EQ(SliceAt(30).drillOutline->element->color.red, 10);
}

TEST_F(DrillTool, ClearingEmitsOncePerSliceAndOnceMore) {
    Area().BuildDrill(3.0f, Scene(90, 60, 140), Scene(90, 60, 165));
    SignalCounter signals;
    Area().ClearDrill();
    EXPECT_EQ(signals.drillCount, int(Area().slices.size()) + 1);
    EXPECT_TRUE(Drilled().empty());
    ScopedLock lock(Area().lock);
    EXPECT_TRUE(Area().drillObjects.empty());
}

TEST_F(DrillTool, CollectsTheStructuresTheDrillMeets) {
    EXPECT_TRUE(Area().CollectDrillIntersections().empty());
    LoadDiagnosticInfo();
    // Related structures are reported only when the atlas has them.
    Element* thyroid = Element::Lookup(1007, false);
    ASSERT_NE(thyroid, nullptr);
    Element::Destroy(thyroid);
    delete thyroid;
    // Down the larynx's axis from its top toward the feet.
    const auto larynx = OutlinesOf(LarynxId, 11).front().inside;
    Area().BuildDrill(2.0f, Scene(larynx.x, larynx.y, 60), Scene(larynx.x, larynx.y, 35));
    const std::vector<ReportEntry>& report = Area().CollectDrillIntersections();
    size_t at = report.size();
    for (size_t i = 0; i < report.size(); ++i) {
        EXPECT_NE(report[i].id, 1007);
        if (report[i].id == LarynxId && at == report.size())
            at = i;
    }
    ASSERT_GE(at, 2u);
    ASSERT_LT(at, report.size());
    EXPECT_EQ(report[at - 2].id, 104);
    EXPECT_EQ(report[at - 1].id, 103);
    EXPECT_EQ(report[at].sides, 3);
    EXPECT_EQ(report[at - 2].sides, 3);
    EXPECT_EQ(Element::Lookup(1007, false), nullptr);
}

// The drill objects change only under the body-area lock, which the 3-D drawing holds while
// it walks them.
TEST_F(DrillTool, TheDrillObjectsChangeUnderTheLock) {
    BodyArea& area = Area();
    const glm::dvec3 a = Scene(90, 60, 140), b = Scene(90, 60, 165);
    std::atomic<bool> done{false};
    std::thread walker([&] {
        for (int i = 0; i < 10000; ++i) {
            ScopedLock lock(area.lock);
            for (const auto& object : area.drillObjects)
                EXPECT_NE(object, nullptr);
        }
        done = true;
    });
    int rounds = 0;
    while (!done.load() || rounds < 3) {
        area.BuildDrill(3.0f, a, b);
        area.SetDrillEndpoint(3.0f, ColorRGBA{0, 0, 255, 255}, a);
        area.ClearDrill();
        ++rounds;
    }
    walker.join();
    EXPECT_TRUE(Drilled().empty());
}

} // namespace
