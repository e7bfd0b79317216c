// The key cuts' arithmetic without GL or an atlas: body coordinates of control positions for
// each cut at several rectangles, zooms and pans, the fitting scale, degenerate areas and the
// handle places.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "atlas_ui/KeyCutGeometry.h"

namespace {

// Every field a body event must clear is set to something other than what the first test expects
// back, so an event that merely copied its input would fail there.
MouseEventArgs At(double x, double y) {
    MouseEventArgs event;
    event.x = x;
    event.y = y;
    event.dx = 3;
    event.left = true;
    event.wheel = 1;
    event.kind = MouseLeftDrag;
    return event;
}

// The cursor's three components differ, so the coordinate a cut takes from it shows which axis was
// used: 33 for axial, 11 for sagittal, 22 for coronal.
KeyCutValues Values(glm::dvec3 extent, glm::dvec3 pan, double zoom) {
    KeyCutValues values;
    values.extent = extent;
    values.pan = pan;
    values.zoom = zoom;
    values.cursor = {11.0, 22.0, 33.0};
    return values;
}

} // namespace

TEST(KeyCutGeometryTest, BodyEventOfEachCutFollowsRectangleZoomAndPan) {
    struct Case {
        // The order is top, left, width, height, so the third case's {40, 4, 300, 120} starts 4
        // across and 40 down.
        KeyRect rect;
        glm::dvec3 extent;
        glm::dvec3 pan;
        double zoom;
        glm::dvec2 at;
    };
    const Case cases[] = {
        {{0, 0, 256, 256}, {200, 100, 50}, {0, 0, 0}, 1.0, {128, 128}},
        {{10, 20, 256, 256}, {200, 100, 50}, {5, -7, 9}, 1.0, {40, 200}},
        {{40, 4, 300, 120}, {80, 160, 320}, {1, 2, 3}, 2.5, {250, 90}},
        {{0, 0, 64, 200}, {10, 10, 10}, {-4, 0, 4}, 0.5, {0, 0}},
    };
    for (const Case& c : cases) {
        const KeyCutValues values = Values(c.extent, c.pan, c.zoom);
        // Pixels per body unit, from the longer side and the largest extent. In the third case
        // this is 300 * 2.5 / 320 = 2.34375, so x = 250 gives u = (250 - 150 - 4) / 2.34375 =
        // 40.96 and an axial x of 40 + 40.96 - 1 = 79.96.
        const double s =
            double(std::max(c.rect.width, c.rect.height)) * c.zoom / std::max({c.extent.x, c.extent.y, c.extent.z});
        // Control-centred offsets in body units; the cut views' vertical axis points up.
        const double u = (c.at.x - c.rect.width / 2.0 - c.rect.left) / s;
        const double down = (c.at.y - c.rect.height / 2.0 - c.rect.top) / s;
        const auto axial = KeyCutToBodyEvent(KeyCut::Axial, At(c.at.x, c.at.y), c.rect, values);
        const auto sagittal = KeyCutToBodyEvent(KeyCut::Sagittal, At(c.at.x, c.at.y), c.rect, values);
        const auto coronal = KeyCutToBodyEvent(KeyCut::Coronal, At(c.at.x, c.at.y), c.rect, values);
        // Stops the test before an empty optional is dereferenced below.
        ASSERT_TRUE(axial && sagittal && coronal);
        EXPECT_NEAR(axial->x, c.extent.x / 2 + u - c.pan.x, 1e-9);
        EXPECT_NEAR(axial->y, c.extent.y / 2 + down - c.pan.y, 1e-9);
        EXPECT_EQ(axial->z, 33.0);
        EXPECT_EQ(sagittal->x, 11.0);
        EXPECT_NEAR(sagittal->y, c.extent.y / 2 + u - c.pan.y, 1e-9);
        // Depth grows upwards while control y grows downwards, so both the offset and the pan
        // change sign against the axial y. The last case gives 5 + 10 + 4 = 19 for an extent of
        // 10: points outside the body are not clamped.
        EXPECT_NEAR(sagittal->z, c.extent.z / 2 - down + c.pan.z, 1e-9);
        EXPECT_NEAR(coronal->x, c.extent.x / 2 + u - c.pan.x, 1e-9);
        EXPECT_EQ(coronal->y, 22.0);
        EXPECT_NEAR(coronal->z, c.extent.z / 2 - down + c.pan.z, 1e-9);
        for (const auto& event : {*axial, *sagittal, *coronal}) {
            EXPECT_EQ(event.dx, 0.0);
            EXPECT_FALSE(event.left);
            EXPECT_EQ(event.wheel, 0.0);
            EXPECT_EQ(event.kind, MouseMoveOrPress);
        }
    }
}

TEST(KeyCutGeometryTest, ScaleFitsTheLargestExtentAndFollowsTheZoom) {
    const KeyCutValues one = Values({200, 100, 50}, {}, 1.0);
    const KeyCutValues two = Values({200, 100, 50}, {}, 2.0);
    for (const auto& size : {glm::ivec2(256, 256), glm::ivec2(300, 120), glm::ivec2(90, 400)}) {
        // At zoom 1 the three sizes give 1.28, 1.5 and 2 pixels per unit. The shorter side plays
        // no part, so at 90 by 400 the largest extent is wider than the control.
        const double s = KeyCutScale(size.x, size.y, one);
        // The larger side spans the largest extent exactly.
        EXPECT_NEAR(200 * s, std::max(size.x, size.y), 1e-9);
        EXPECT_NEAR(KeyCutScale(size.x, size.y, two), 2 * s, 1e-12);
        const glm::dmat4 view = KeyViewTransform(size.x, size.y, s);
        // The view puts the body-centred origin at the control's middle; half the largest extent
        // then reaches x = 128 + 128 = 256 in the first size.
        const glm::dvec4 corner = view * glm::dvec4(100, 0, 0, 1);
        EXPECT_NEAR(corner.x, size.x / 2.0 + 100 * s, 1e-9);
        EXPECT_NEAR(corner.y, size.y / 2.0, 1e-9);
    }
}

TEST(KeyCutGeometryTest, DegenerateExtentsGiveNoScaleAndNoEvent) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each component has to be checked by itself: {10, -1, 10} still has a usable maximum of 10,
    // and a NaN makes every ordered comparison false.
    for (const glm::dvec3 extent :
         {glm::dvec3(0, 10, 10), glm::dvec3(10, -1, 10), glm::dvec3(10, 10, 0), glm::dvec3(nan, 10, 10)}) {
        const KeyCutValues values = Values(extent, {}, 1.0);
        EXPECT_EQ(KeyCutScale(256, 256, values), 0.0);
        for (KeyCut cut : {KeyCut::Axial, KeyCut::Sagittal, KeyCut::Coronal})
            EXPECT_FALSE(KeyCutToBodyEvent(cut, At(10, 10), {0, 0, 256, 256}, values));
    }
}

TEST(KeyCutGeometryTest, HandlesSitAtTheCornerAndTheEdgeMiddles) {
    const auto rects = KeyHandleRects(256, 256);
    // With 32-pixel handles in a 256-pixel control, the far edge is 256 - 32 = 224 and the middle
    // (256 - 32) / 2 = 112. The index order is fixed too: top right corner, left, right, top,
    // bottom.
    const KeyRect expected[HandleCount] = {
        {0, 224, 32, 32}, {112, 0, 32, 32}, {112, 224, 32, 32}, {0, 112, 32, 32}, {224, 112, 32, 32}};
    for (int i = 0; i < HandleCount; ++i) {
        EXPECT_EQ(rects[size_t(i)].top, expected[i].top) << i;
        EXPECT_EQ(rects[size_t(i)].left, expected[i].left) << i;
        EXPECT_EQ(rects[size_t(i)].width, 32) << i;
        EXPECT_EQ(rects[size_t(i)].height, 32) << i;
    }
}

TEST(KeyCutGeometryTest, PanOffsetsArePlaneAxes) {
    // Distinct components expose a swapped axis. Depth keeps its sign here, although the body
    // event adds it where the other axes are subtracted.
    const glm::dvec3 pan(1, 2, 3);
    EXPECT_EQ(KeyCutPan(KeyCut::Axial, pan), glm::dvec2(1, 2));
    EXPECT_EQ(KeyCutPan(KeyCut::Sagittal, pan), glm::dvec2(2, 3));
    EXPECT_EQ(KeyCutPan(KeyCut::Coronal, pan), glm::dvec2(1, 3));
}
