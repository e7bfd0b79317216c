// Tubes through chained outlines: one tube per path through the links of a chain.
#include <gtest/gtest.h>

#include "BodyAreaTestSupport.h"
#include "ModelTestSupport.h"
#include "atlas/BezierObject.h"
#include "render/Shapes.h"

namespace {

using TubesTest = AtlasViewTest;

// Builds chains of outlines by hand, lets Element::BuildTubes turn them into models and probes the
// tubes with points to see which way they run. The outlines made here share chain key 1, and the
// link key tells which step of the chain each one belongs to. Several outlines in one link make
// the chain branch.
BezierObject* ChainOutline(Element* element, int32_t link, float x, float y, float depth) {
    BezierObject* outline = CreateBezierObject();
    outline->structureId = element->id;
    outline->chainKey = 1;
    outline->linkKey = link;
    outline->centreX = x;
    outline->centreY = y;
    outline->slabDepth = depth;
    outline->element = element;
    Element::AddOutline(element, outline);
    return outline;
}

// Only the yes or no of the search with 1.0 as its limit counts; the distance it fills in is
// dropped.
bool PassesThrough(ComplexObject& tube, const glm::dvec3& point) {
    double distance = 0;
    return tube.ClosestPointDistance(point, 1.0, distance);
}

TEST_F(TubesTest, OnePathPerChoiceOfOutlineInEachLink) {
    Element* element = Element::Lookup(5, true);
    // The links hold 1, 2 and 1 outlines, so there are 1 x 2 x 1 = 2 paths, one through x = -20
    // and one through x = 20.
    ChainOutline(element, 1, 0, 0, 0);
    ChainOutline(element, 2, -20, 0, 10);
    ChainOutline(element, 2, 20, 0, 10);
    ChainOutline(element, 3, 0, 0, 20);
    Element::BuildTubes(element);
    ASSERT_EQ(element->models.size(), 2u);
    EXPECT_TRUE(PassesThrough(*element->models[0], {-20, 0, 10}));
    // Rules out a single tube that visits both outlines of link 2.
    EXPECT_FALSE(PassesThrough(*element->models[0], {20, 0, 10}));
    EXPECT_TRUE(PassesThrough(*element->models[1], {20, 0, 10}));
    // Built once: a second call finds models and adds none.
    Element::BuildTubes(element);
    EXPECT_EQ(element->models.size(), 2u);
}

TEST_F(TubesTest, ChainsThatGiveNoSplineOrHaveAModelGetNoTube) {
    Element* single = Element::Lookup(6, true);
    ChainOutline(single, 1, 0, 0, 0);
    // One link gives one path point, and one point resamples to an empty spline, which is why no
    // tube is expected.
    ASSERT_TRUE(ResampleSplinePath({{0, 0, 0}}).empty());
    Element::BuildTubes(single);
    EXPECT_TRUE(single->models.empty());

    Element* modelled = ElementWithModels(7, {UnitCube()});
    ChainOutline(modelled, 1, 0, 0, 0);
    // Two links at different depths, so the cube already present is the reason no tube is added,
    // not a chain that is too short.
    ChainOutline(modelled, 2, 0, 0, 10);
    Element::BuildTubes(modelled);
    EXPECT_EQ(modelled->models.size(), 1u);
}

TEST_F(TubesTest, SampleVagusNerveGetsTwoTubes) {
    UseSampleAtlas();
    view_->LoadScene(1);
    const Element* vagus = Element::Lookup(1003, false);
    ASSERT_NE(vagus, nullptr);
    EXPECT_EQ(vagus->models.size(), 2u);
}

} // namespace
