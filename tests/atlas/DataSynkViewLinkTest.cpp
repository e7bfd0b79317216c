// The atlas view behind the view link: "absent" without a view, the view's own objects with the
// sample loaded, and the any-thread members on a worker while the main thread switches areas.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <set>
#include <thread>

#include "AtlasMouseTestSupport.h"
#include "BodyAreaTestSupport.h"
#include "atlas/DataSynkViewLink.h"
#include "gui/DisplayState.h"
#include "render/Camera.h"
#include "render/DrawSettings.h"
#include "render/VolumeTexture.h"
#include "tools/atlasgen/SampleShapes.h"

namespace {

struct ClickRecord {
    double x = 0, y = 0, z = 0;
    int calls = 0;
};

void RecordClick(void* context, double x, double y, double z) {
    auto* click = static_cast<ClickRecord*>(context);
    *click = ClickRecord{x, y, z, click->calls + 1};
}

// Every structure with an outline in the area, shown on both sides.
std::set<int32_t> ShowAllOutlined(const BodyArea& area) {
    std::set<int32_t> ids;
    ScopedLock lock(ElementLock());
    for (const BodyAreaSlice* slice : area.slices) {
        for (const BezierObject* object : slice->objects) {
            if (object->element == nullptr)
                continue;
            object->element->shownLeft = object->element->shownRight = true;
            ids.insert(object->element->id);
        }
    }
    return ids;
}

class DataSynkViewLinkTest : public AtlasViewTest {
  protected:
    void SetUp() override {
        AtlasViewTest::SetUp();
        GetAtlasHooks().hoverText = [](const std::string&) {};
    }

    // An outline of the structure on the slice: its first point in the slice's plane, body
    // coordinates.
    std::array<double, 3> OutlinePoint(int32_t structureId, int32_t slice) {
        for (const BodyAreaSlice* s : Area().slices) {
            if (s->sliceNumber != slice)
                continue;
            for (const BezierObject* object : s->objects) {
                if (object->structureId == structureId && !object->outline.empty())
                    return {object->outline[0].x, object->outline[0].y,
                            (slice - Area().SliceStart) * Area().thickness + Area().thickness / 2};
            }
        }
        ADD_FAILURE() << "no outline of " << structureId << " on slice " << slice;
        return {0, 0, 0};
    }

    DataSynkViewLink link_;
};

TEST_F(DataSynkViewLinkTest, WithoutTheViewEveryMemberIsAbsent) {
    for (const bool withView : {false, true}) {
        SCOPED_TRACE(withView ? "view without body area" : "no view");
        AtlasView = withView ? view_ : nullptr;
        EXPECT_EQ(link_.GetDrawSettings(), nullptr);
        EXPECT_EQ(link_.GetCamera(), nullptr);
        EXPECT_EQ(link_.GetVolume(), nullptr);
        EXPECT_FALSE(link_.HasBodyArea());
        EXPECT_EQ(link_.GetBodyAreaSize(), (std::array<double, 3>{0, 0, 0}));
        std::map<int32_t, double> nearby{{5, 1.0}};
        link_.CollectNearbyElements(nearby, 1e9, {1, 2, 3});
        EXPECT_EQ(nearby, (std::map<int32_t, double>{{5, 1.0}}));
        EXPECT_EQ(link_.GetMaxSlice(), -1);
        EXPECT_EQ(link_.GetMinSlice(), -1);
        EXPECT_EQ(link_.GetSliceAtCursor(), -1);
        ClickRecord click;
        link_.SetLocationCallback(&click, RecordClick);
        link_.ClearLocationCallback();
        link_.SetHoverText("x");
        link_.SetCurrentPoint(1, 2, 3);
        link_.GoToSlice(3);
        link_.SliceDown();
        link_.SetVolume(nullptr);
    }
    AtlasView = view_;
}

TEST_F(DataSynkViewLinkTest, WithTheSampleTheViewsObjectsAnswer) {
    UseSampleAtlas();
    DataSynk::SelectBodyArea(1);
    ASSERT_NE(view_->GetBodyArea(), nullptr);
    EXPECT_EQ(link_.GetDrawSettings(), view_->GetDrawSettings());
    EXPECT_EQ(link_.GetCamera(), view_->GetCamera());
    const auto volume = std::make_shared<VolumeTexture>(view_->GetCamera(), view_->GetDrawSettings());
    link_.SetVolume(volume);
    view_->AdoptPendingVolume();
    EXPECT_EQ(link_.GetVolume(), volume);
    EXPECT_TRUE(link_.HasBodyArea());
    EXPECT_EQ(link_.GetBodyAreaSize(), (std::array<double, 3>{Area().ScaleX, Area().ScaleY, Area().ScaleZ}));

    EXPECT_EQ(link_.GetMinSlice(), Area().GetMinSlice());
    EXPECT_EQ(link_.GetMaxSlice(), Area().GetMaxSlice());
    link_.GoToSlice(30);
    EXPECT_EQ(link_.GetSliceAtCursor(), 30);
    link_.SliceDown();
    EXPECT_EQ(link_.GetSliceAtCursor(), Area().GetSliceAtDepth(Area().CursorPoint.z));
    EXPECT_LT(link_.GetSliceAtCursor(), 30);

    link_.SetHoverText("Larynx");
    EXPECT_EQ(Area().HoverText, "Larynx");
    // Centre-based coordinates; the hover text goes.
    link_.SetCurrentPoint(1, -2, 3);
    EXPECT_EQ(Area().CursorPoint, glm::dvec3(Area().ScaleX / 2 + 1, Area().ScaleY / 2 - 2, Area().ScaleZ / 2 + 3));
    EXPECT_EQ(Area().HoverText, "");

    ClickRecord click;
    link_.SetLocationCallback(&click, RecordClick);
    ASSERT_NE(Area().GetPointClickCallback(), nullptr);
    Area().GetPointClickCallback()(Area().GetPointClickUserData(), 4, 5, 6);
    EXPECT_EQ(click.calls, 1);
    EXPECT_EQ(click.z, 6);
    link_.ClearLocationCallback();
    EXPECT_EQ(Area().GetPointClickCallback(), nullptr);
}

TEST_F(DataSynkViewLinkTest, NearbyOutlinesOfThePointsSliceWhenShown) {
    UseSampleAtlas();
    DataSynk::SelectBodyArea(1);
    Element* larynx = Element::Lookup(1008, false);
    ASSERT_NE(larynx, nullptr);
    const std::array<double, 3> onOutline = OutlinePoint(1008, 11);
    // The cursor elsewhere: the point's own slice counts, not the cursor's.
    Area().GoToSlice(Area().GetMinSlice());

    std::map<int32_t, double> nearby;
    link_.CollectNearbyElements(nearby, 50, onOutline);
    EXPECT_EQ(nearby.count(1008), 0u) << "hidden and not highlighted";

    larynx->shownLeft = larynx->shownRight = true;
    link_.CollectNearbyElements(nearby, 50, onOutline);
    ASSERT_EQ(nearby.count(1008), 1u);
    EXPECT_NEAR(nearby[1008], 0.0, 1e-3);

    // Kept smaller across calls; a limit below the distance records nothing new.
    nearby[1008] = -1.0;
    link_.CollectNearbyElements(nearby, 50, onOutline);
    EXPECT_EQ(nearby[1008], -1.0);
    std::map<int32_t, double> far;
    link_.CollectNearbyElements(far, 5, {onOutline[0] + 20, onOutline[1], onOutline[2]});
    EXPECT_EQ(far.count(1008), 0u);

    // Two slices straight above the larynx's top outline (slice 13), toward the head: listed
    // once the limit reaches that outline, at the depth between them.
    const std::array<double, 3> top = OutlinePoint(1008, 13);
    const std::array<double, 3> above{top[0], top[1], top[2] + 2 * Area().thickness};
    std::map<int32_t, double> distant;
    link_.CollectNearbyElements(distant, 9, above);
    EXPECT_EQ(distant.count(1008), 0u);
    link_.CollectNearbyElements(distant, 11, above);
    ASSERT_EQ(distant.count(1008), 1u);
    EXPECT_NEAR(distant[1008], 2 * Area().thickness, 0.01);
}

// The sample's outlines, each in its slice's plane: the smallest 3-D distance of every structure
// from the point (to the filled outline: the depth difference inside it), within the limit.
std::map<int32_t, double> SampleOutlineDistances(const glm::dvec3& p, double limit) {
    const sample_atlas::SampleArea& area = *sample_atlas::FindSampleArea(1);
    std::map<int32_t, double> nearest;
    for (int32_t slice = area.sliceStart; slice <= area.sliceEnd; ++slice) {
        const double plane = (slice - area.sliceStart) * area.sliceThickness + area.sliceThickness / 2;
        for (const sample_atlas::SliceOutline& outline : sample_atlas::SampleSliceOutlines(area, slice)) {
            const auto& points = outline.points;
            bool inside = false;
            double best = std::numeric_limits<double>::max();
            for (size_t i = 0; i < points.size(); ++i) {
                const sample_atlas::Point2& a = points[i];
                const sample_atlas::Point2& b = points[(i + 1) % points.size()];
                if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y))
                    inside = !inside;
                if (i + 1 == points.size() && outline.kind == 3)
                    break; // an open line does not close
                const glm::dvec3 from(a.x, a.y, plane), to(b.x, b.y, plane);
                const double along =
                    std::clamp(glm::dot(p - from, to - from) / glm::dot(to - from, to - from), 0.0, 1.0);
                best = std::min(best, glm::length(p - (from + along * (to - from))));
            }
            const double distance = inside && points.size() > 2 ? std::fabs(p.z - plane) : best;
            if (distance <= limit && (!nearest.count(outline.structureId) || distance < nearest[outline.structureId]))
                nearest[outline.structureId] = distance;
        }
    }
    return nearest;
}

// Every shown structure with an outline within the limit of the point in 3-D, at its distance,
// wherever the outline's slice lies. The first point is where the sample navigation session's
// "Target Mark" lands in the body: the right carotid artery (1009, slices 1 to 17) lies within
// a few millimetres of it, a slice below.
TEST_F(DataSynkViewLinkTest, EveryShownStructureWithinTheLimitIsListedAtItsDistance) {
    UseSampleAtlas();
    DataSynk::SelectBodyArea(1);
    const std::set<int32_t> shown = ShowAllOutlined(Area());
    Area().GoToSlice(Area().GetMinSlice());
    constexpr double Limit = 50;
    const glm::dvec3 points[] = {{75, 115, 88}, {90, 60, 142.5}, {40, 150, 20}, {120, 20, 197}};
    for (const glm::dvec3& p : points) {
        SCOPED_TRACE(testing::Message() << "(" << p.x << ", " << p.y << ", " << p.z << ")");
        std::map<int32_t, double> listed;
        link_.CollectNearbyElements(listed, Limit, {p.x, p.y, p.z});
        std::map<int32_t, double> expected;
        for (const auto& [id, distance] : SampleOutlineDistances(p, Limit)) {
            if (shown.count(id))
                expected[id] = distance;
        }
        ASSERT_FALSE(expected.empty());
        std::set<int32_t> listedIds, expectedIds;
        for (const auto& entry : listed)
            listedIds.insert(entry.first);
        for (const auto& entry : expected)
            expectedIds.insert(entry.first);
        EXPECT_EQ(listedIds, expectedIds);
        for (const auto& [id, distance] : expected) {
            if (listed.count(id)) {
                EXPECT_NEAR(listed[id], distance, 0.01) << id;
            }
        }
    }
    // The Target Mark's carotid: near, though on none of the three slices about the point's.
    std::map<int32_t, double> listed;
    link_.CollectNearbyElements(listed, Limit, {75, 115, 88});
    ASSERT_EQ(listed.count(1009), 1u);
    EXPECT_LT(listed[1009], 10.0);
}

// Run by the thread sanitizer too (models ignored there): the worker's members against the main
// thread's area switches.
TEST_F(DataSynkViewLinkTest, WorkerReadsWhileTheMainThreadSwitchesAreas) {
    UseSampleAtlas();
    std::map<int32_t, std::set<int32_t>> outlined;
    std::map<int32_t, std::array<double, 3>> sizes;
    for (const int32_t area : {1, 2}) {
        DataSynk::SelectBodyArea(area);
        outlined[area] = ShowAllOutlined(Area());
        sizes[area] = {Area().ScaleX, Area().ScaleY, Area().ScaleZ};
    }
    DataSynk::SelectBodyArea(-1);

    std::atomic<bool> stop{false};
    std::atomic<int> nonEmpty{0};
    std::vector<std::string> wrong;
    std::thread worker([&] {
        while (!stop.load()) {
            link_.GetDrawSettings();
            link_.GetCamera();
            link_.GetVolume();
            link_.HasBodyArea();
            const std::array<double, 3> size = link_.GetBodyAreaSize();
            if (size != sizes.at(1) && size != sizes.at(2) && size != std::array<double, 3>{0, 0, 0})
                wrong.push_back("size");
            std::map<int32_t, double> nearby;
            const double z = std::max(size[2], 1.0) / 2;
            link_.CollectNearbyElements(nearby, 1e9, {size[0] / 2, size[1] / 2, z});
            if (nearby.empty())
                continue;
            ++nonEmpty;
            const auto within = [&nearby](const std::set<int32_t>& ids) {
                return std::all_of(nearby.begin(), nearby.end(), [&ids](const auto& e) { return ids.count(e.first); });
            };
            if (!within(outlined.at(1)) && !within(outlined.at(2)))
                wrong.push_back("nearby");
        }
    });
    for (int round = 0; round < 4; ++round) {
        for (const int32_t area : {1, 2, -1}) {
            DataSynk::SelectBodyArea(area);
            if (area > 0)
                ShowAllOutlined(Area());
            Element::UpdateVisibleSet();
        }
    }
    DataSynk::SelectBodyArea(1);
    ShowAllOutlined(Area());
    // The worker sees a loaded area at least once before it stops.
    while (nonEmpty.load() == 0)
        std::this_thread::yield();
    stop.store(true);
    worker.join();
    EXPECT_TRUE(wrong.empty()) << wrong.front();
}

} // namespace

// Through the view's own click handler, as navigation's pick button uses it.
class DataSynkViewLinkClickTest : public atlas_mouse::AtlasMouseTest {
  protected:
    void SetUp() override {
        AtlasMouseTest::SetUp();
        guiSize_.emplace();
    }
    void TearDown() override {
        guiSize_.reset();
        AtlasMouseTest::TearDown();
    }
    std::optional<atlas_mouse::GuiSizeScope> guiSize_;
};

TEST_F(DataSynkViewLinkClickTest, TheLocationCallbackReceivesAClicksPoint) {
    LoadArea();
    DataSynkViewLink link;
    ClickRecord click;
    link.SetLocationCallback(&click, RecordClick);
    const glm::dvec2 at = atlas_mouse::ScreenPoint(*view_, 60.0, 70.0);
    MouseEventArgs event = EventAt(at);
    view_->OnLeftClick(event);
    ASSERT_EQ(click.calls, 1);
    EXPECT_NEAR(click.x, 60.0, 0.5);
    EXPECT_NEAR(click.y, 70.0, 0.5);
    EXPECT_EQ(click.z, Area().CursorPoint.z);
    link.ClearLocationCallback();
    MouseEventArgs again = EventAt(at);
    view_->OnLeftClick(again);
    EXPECT_EQ(click.calls, 1);
}
