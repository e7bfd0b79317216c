// Picture controls loading image files the test writes, fitting them and drawing them.
#include "StandardControlsGL.h"
#include "TestSupport.h"
#include "gui/Layouts.h"
#include "gui/PictureControl.h"
#include "platform/Cursors.h"

namespace {

constexpr int Width = 200;
constexpr int Height = 160;

class PictureControlDrawingTest : public StandardControlsGLTest {
  protected:
    void SetUp() override { OpenGuiWindow(Width, Height); }
    // Writes an opaque picture of a single colour into the test's folder and returns its path, so
    // a drawn pixel can be compared with exactly r, g, b.
    std::string WriteImage(const std::string& name, int width, int height, unsigned char r, unsigned char g,
                           unsigned char b) {
        const std::string path = folder_ / name;
        testing_support::WriteFileBytes(path, MakeTga(width, height, r, g, b, 255));
        return path;
    }
};

TEST_F(PictureControlDrawingTest, ThePictureSetsTheSizeAndLimitsTheFixedWidth) {
    PictureControl control(nullptr, "Picture", 0, 0, 10, 10);
    ASSERT_TRUE(control.SetPicture(WriteImage("small.tga", 64, 32, 10, 20, 30)));
    EXPECT_EQ(control.GetWidth(), 64);
    EXPECT_EQ(control.GetHeight(), 32);
    // Widening the control to 100 must not raise its fixed width above the picture's 64, and a
    // layout holding it keeps to the same limit.
    control.SetWidth(100);
    EXPECT_LE(control.GetFixedWidth(), 64);
    EqualSizedLayout layout;
    layout.AddControl(&control);
    EXPECT_LE(layout.GetFixedWidth(), 64);
    EXPECT_GT(layout.GetFixedWidth(), 0);
    EXPECT_EQ(control.MeasureHeight(10), 32);
}

TEST_F(PictureControlDrawingTest, AMissingFileKeepsTheSizeAndDrawsNothing) {
    TestRoot root(Width, Height);
    PictureControl control(&root, "Picture", 10, 10, 100, 100);
    root.AddChild(&control);
    ASSERT_TRUE(control.SetPicture(WriteImage("first.tga", 50, 50, 255, 0, 0)));
    // The failed load drops the red picture but keeps the 50 x 50 size it had set.
    EXPECT_FALSE(control.SetPicture(folder_ / "missing.tga"));
    EXPECT_EQ(control.GetWidth(), 50);
    root.Draw();
    // Every third pixel each way is enough: a 50 x 50 picture still being drawn would cover many
    // of these points.
    for (int y = 0; y < Height; y += 3)
        for (int x = 0; x < Width; x += 3)
            ASSERT_TRUE(IsColor(x, y, 0, 0, 0)) << x << ", " << y;
}

TEST_F(PictureControlDrawingTest, AWidePictureIsFittedAndCentred) {
    TestRoot root(Width, Height);
    PictureControl control(&root, "Picture", 10, 10, 0, 0);
    root.AddChild(&control);
    ASSERT_TRUE(control.SetPicture(WriteImage("wide.tga", 200, 100, 200, 120, 40)));
    // The size is set after the picture, because loading one resets the control to the picture's
    // own size.
    control.SetWidth(100);
    control.SetHeight(100);
    root.Draw();
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            // 200 x 100 in a 100 x 100 control is halved to 100 x 50, leaving 25 above and below.
            // From the control's corner at 10, 10 that covers columns 10 to 109 and rows 35 to 84.
            const bool inside = x >= 10 && x <= 109 && y >= 35 && y <= 84;
            ASSERT_TRUE(inside ? IsColor(x, y, 200, 120, 40) : IsColor(x, y, 0, 0, 0)) << x << ", " << y;
        }
    }
    // Moving over it shows the cross.
    SetMouseCursor(0);
    root.Move(50, 50);
    EXPECT_EQ(GetMouseCursorIndex(), 3);
}

} // namespace
