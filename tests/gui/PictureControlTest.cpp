// The picture control's fit arithmetic and what it does without a picture.
#include "gui/PictureControl.h"
#include "StandardControls.h"
#include "TestSupport.h"
#include "platform/Cursors.h"

namespace {

class PictureControlTest : public StandardControlTest {};

TEST_F(PictureControlTest, PicturesFitWithTheirProportionsAndCentred) {
    const struct {
        int32_t pictureWidth;
        int32_t pictureHeight;
        int32_t width;
        int32_t height;
        // Left, top, width and height within the control. 50 x 200 in 100 x 100 becomes 25 x 100,
        // and half of the 75 left over is rounded down to 37. Small pictures are enlarged: 10 x 10
        // in 100 x 60 becomes 60 x 60 at 20. A picture with a zero side takes the whole control.
        PictureFit expected;
    } cases[] = {
        {200, 100, 100, 100, {0, 25, 100, 50}}, {50, 200, 100, 100, {37, 0, 25, 100}},
        {64, 32, 64, 32, {0, 0, 64, 32}},       {10, 10, 100, 60, {20, 0, 60, 60}},
        {0, 0, 100, 60, {0, 0, 100, 60}},       {0, 40, 100, 60, {0, 0, 100, 60}},
        {30, 30, 0, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const PictureFit fit = FitPicture(c.pictureWidth, c.pictureHeight, c.width, c.height);
        EXPECT_EQ(fit, c.expected) << c.pictureWidth << "x" << c.pictureHeight << " in " << c.width << "x" << c.height;
    }
}

TEST_F(PictureControlTest, WithoutAPictureTheControlKeepsItsSize) {
    testing_support::TempFolder folder;
    PictureControl control(nullptr, "Picture", 0, 0, 120, 80);
    EXPECT_FALSE(control.SetPicture((folder / "missing.png")));
    // The path is kept even though the load failed.
    EXPECT_EQ(control.GetPicturePath(), (folder / "missing.png"));
    EXPECT_EQ(control.GetWidth(), 120);
    EXPECT_EQ(control.GetHeight(), 80);
    // Without a picture there is no width to limit the control, so the fixed width is 0 and
    // measuring returns the value passed in.
    EXPECT_EQ(control.GetFixedWidth(), 0);
    EXPECT_EQ(control.MeasureWidth(30), 30);
    EXPECT_EQ(control.MeasureHeight(0), 0);
}

TEST_F(PictureControlTest, MovingOverItShowsTheCrossWithoutTakingTheEvent) {
    PictureControl control(nullptr, "Picture", 10, 10, 100, 100);
    MouseEventArgs over;
    over.x = 50;
    over.y = 50;
    SetMouseCursor(0);
    control.OnMouseMove(over);
    EXPECT_EQ(GetMouseCursorIndex(), 3);
    EXPECT_FALSE(over.handled);
    // The cursor is put back first, otherwise the cross from the move above would still be showing
    // and the outside case would prove nothing.
    SetMouseCursor(0);
    MouseEventArgs outside;
    outside.x = 500;
    control.OnMouseMove(outside);
    EXPECT_EQ(GetMouseCursorIndex(), 0);
}

} // namespace
