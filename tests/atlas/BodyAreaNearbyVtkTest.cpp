// BodyArea::CollectNearbyElements on the sample: shown models near a point, and the outlines of
// the cursor's slice and its neighbours.
#include <gtest/gtest.h>

#include "BodyAreaTestSupport.h"
#include "tools/atlasgen/SampleShapes.h"

namespace {

using namespace sample_atlas;
using BodyAreaNearbyTest = AtlasViewTest;

// One map is handed through several calls, so the test shows both which structures get recorded
// and how a repeated find merges with the entry already there. A second, fresh map then checks the
// outlines.
TEST_F(BodyAreaNearbyTest, ShownModelsAndNearbyOutlinesAreRecorded) {
    UseSampleAtlas();
    view_->LoadScene(1);
    BodyArea& area = Area();
    const Ellipsoid eye = SampleEllipsoids(1)[1];
    ASSERT_EQ(eye.structureId, 1002);
    Element* element = Element::Lookup(1002, false);
    ASSERT_NE(element, nullptr);
    // Beside the eye's outermost point on the patient's right.
    const auto scene = [&](double beside) {
        // Subtracting the half axis from the centre gives the eye's smallest x, so the true
        // distance to the surface is exactly "beside". The area's transform then takes the body
        // point into the scene.
        const glm::dvec3 body(eye.centre[0] - eye.halfAxes[0] - beside, eye.centre[1], eye.centre[2]);
        return glm::dvec3(area.bodyTransform * glm::dvec4(body, 1.0));
    };
    area.CursorPoint = {eye.centre[0] - eye.halfAxes[0] - 10, eye.centre[1], 0};
    area.GoToSlice(29);

    std::map<Element*, double> nearby;
    area.CollectNearbyElements(nearby, 12, scene(10));
    EXPECT_EQ(nearby.count(element), 0u) << "hidden";

    element->shownRight = true;
    // The flag was written directly, so the counter is raised by hand before the visible set is
    // brought up to date.
    ++VisibilityCounter;
    Element::UpdateVisibleSet();
    area.CollectNearbyElements(nearby, 25, scene(20));
    ASSERT_EQ(nearby.count(element), 1u);
    EXPECT_NEAR(nearby[element], 20, 0.5);
    // Now 10 away, which is inside the limit of 12 and replaces the recorded 20.
    area.CollectNearbyElements(nearby, 12, scene(10));
    EXPECT_NEAR(nearby[element], 10, 0.5);
    area.CollectNearbyElements(nearby, 25, scene(20));
    EXPECT_NEAR(nearby[element], 10, 0.5) << "the smaller distance stays";

    // Outlines of shown structures: slices 28 to 30 only.
    for (int32_t id : {1013, 1011, 1010, 1004, 1005})
        Element::Lookup(id, false)->shownLeft = Element::Lookup(id, false)->shownRight = true;
    std::map<Element*, double> outlines;
    // A limit of 1000 takes distance out of the question; only the slice decides.
    area.CollectNearbyElements(outlines, 1000, scene(10));
    for (int32_t id : {1013, 1011})
        EXPECT_EQ(outlines.count(Element::Lookup(id, false)), 1u) << id << " is on slices 28 to 30";
    for (int32_t id : {1010, 1004, 1005})
        EXPECT_EQ(outlines.count(Element::Lookup(id, false)), 0u) << id << " is not";
}

} // namespace
