// A form's frame read back: the ten quads in their pictures' colours at their places, the
// title tinted by the GUI alpha, the frame list recorded once per size, a form built on a
// thread without a context, and a missing picture.
#include <thread>

#include "FramePictures.h"
#include "gui/Form.h"

namespace {

constexpr int Width = 320;
constexpr int Height = 240;

class FormDrawingTest : public StandardControlsGLTest {
  protected:
    void SetUp() override { OpenGuiWindow(Width, Height); }
    void Draw(TestRoot& root) {
        ClearTo(0);
        root.Draw();
    }
    // Whether the pixel at (x, y) of a form at (10, 10) has the colour.
    bool Frame(int x, int y, const ThemeColor& color) const {
        return IsColor(10 + x, 10 + y, color.red, color.green, color.blue);
    }
    // The largest red value over a rectangle.
    int MaxRed(int x0, int y0, int x1, int y1) const {
        int most = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x)
                most = std::max(most, Pixel(x, y)[0]);
        }
        return most;
    }
};

struct QuadPoint {
    const char* quad;
    int x, y;
    ThemeColor color;
};

// Points of a 200 x 120 form that only one quad covers.
const QuadPoint quadPoints[] = {
    {"1: top left corner, red half", 4, 4, StandInRed},
    {"1: top left corner, blue half", 28, 4, StandInBlue},
    {"2: top right corner mirrored, blue half", 172, 4, StandInBlue},
    {"2: top right corner mirrored, red half", 196, 4, StandInRed},
    {"3: title band", 45, 16, TitleGreen},
    {"4: bottom left corner, red half", 4, 100, StandInRed},
    {"4: bottom left corner, blue half", 28, 100, StandInBlue},
    {"5: bottom right corner mirrored, blue half", 172, 100, StandInBlue},
    {"5: bottom right corner mirrored, red half", 196, 100, StandInRed},
    {"6: body", 100, 60, FillGrey},
    {"7: body along the bottom", 100, 100, FillGrey},
    {"8: left line", 1, 60, LineYellow},
    {"9: bottom line", 100, 118, LineYellow},
    {"10: right line", 198, 60, LineYellow},
};

TEST_F(FormDrawingTest, TheFrameDrawsItsTenQuadsAndTheTitle) {
    FramePictures pictures;
    TestRoot root(Width, Height);
    Form form(&root, "F", 10, 10, 200, 120, false);
    form.SetText("MMMM");
    form.Show();
    Draw(root);
    for (const QuadPoint& p : quadPoints)
        EXPECT_TRUE(Frame(p.x, p.y, p.color)) << p.quad;
    // The title starts at (55, 6), white over the green band.
    EXPECT_GT(MaxRed(10 + 55, 10 + 6, 10 + 110, 10 + 24), 200);
    EXPECT_EQ(MaxRed(10 + 33, 10 + 2, 10 + 54, 10 + 30), 0);

    GuiTheme.guiAlpha = 128;
    Draw(root);
    const int tintedRed = MaxRed(10 + 55, 10 + 6, 10 + 110, 10 + 24);
    EXPECT_GT(tintedRed, 90);
    EXPECT_LT(tintedRed, 140);
    EXPECT_TRUE(Frame(45, 16, ThemeColor{0, 128, 0}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FormDrawingTest, TheFrameIsRecordedOncePerSize) {
    FramePictures pictures;
    TestRoot root(Width, Height);
    Form form(&root, "F", 10, 10, 200, 120, false);
    form.Show();
    Draw(root);
    Draw(root);
    EXPECT_EQ(form.GetFrameList().GetRecordingCount(), 1);
    const uint32_t first = form.GetFrameList().GetName();
    ASSERT_TRUE(glIsList(first));
    form.SetWidth(240);
    Draw(root);
    Draw(root);
    EXPECT_EQ(form.GetFrameList().GetRecordingCount(), 2);
    EXPECT_FALSE(glIsList(first));
    EXPECT_TRUE(Frame(236, 4, StandInRed));
    EXPECT_TRUE(Frame(238, 60, LineYellow));
}

TEST_F(FormDrawingTest, AFormBuiltWithoutAContextGetsItsFrameAtTheFirstDraw) {
    FramePictures pictures;
    TestRoot root(Width, Height);
    std::unique_ptr<Form> form;
    std::thread builder([&] { form = std::make_unique<Form>(&root, "F", 10, 10, 200, 120, false); });
    builder.join();
    form->Show();
    Draw(root);
    for (const QuadPoint& p : quadPoints)
        EXPECT_TRUE(Frame(p.x, p.y, p.color)) << p.quad;
}

TEST_F(FormDrawingTest, AMissingPictureLeavesItsQuadsEmpty) {
    FramePictures pictures({133});
    TestRoot root(Width, Height);
    Form form(&root, "F", 10, 10, 200, 120, false);
    form.Show();
    Draw(root);
    EXPECT_TRUE(Frame(1, 60, ThemeColor{0, 0, 0}));
    EXPECT_TRUE(Frame(198, 60, ThemeColor{0, 0, 0}));
    EXPECT_TRUE(Frame(100, 60, FillGrey));
    EXPECT_TRUE(Frame(4, 4, StandInRed));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
