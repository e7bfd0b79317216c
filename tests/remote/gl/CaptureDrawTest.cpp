// The capture overlay drawn in a real GL window: frames in the overlay rectangle, the
// wandering no-signal picture, and the frame saved as "RGBPro.bmp".
#include "CaptureTestCard.h"
#include "GLTestWindow.h"
#include "gui/DisplayState.h"
#include "gui/GuiClock.h"
#include "gui/Projection.h"
#include "remote/CaptureRGB.h"

using nlohmann::json;

namespace {

std::atomic<int64_t> fakeMilliseconds{0};
int64_t FakeClock() {
    return fakeMilliseconds.load();
}

class CaptureDrawTest : public GLWindowTest, public TestCaptureCard {
  protected:
    void Open(int32_t width, int32_t height) {
        OpenWindow(width, height);
        ConfiguredWidth.store(width);
        ConfiguredHeight.store(height);
        previousFolder_ = WorkingDirectory;
        WorkingDirectory = folder_.Path();
        SetGuiClock(&FakeClock);
    }
    void TearDown() override {
        SetGuiClock(nullptr);
        WorkingDirectory = previousFolder_;
        GLWindowTest::TearDown();
    }
    // One draw pass of the device as the root makes it.
    void DrawOnce(CaptureRGB& device) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        SetOrthoProjection();
        glPushMatrix();
        device.Draw();
        glPopMatrix();
    }

    std::array<int, 3> Rgb(int x, int y) const {
        const auto p = Pixel(x, y);
        return {p[0], p[1], p[2]};
    }

    std::atomic<bool> overlay_{true};
    std::string previousFolder_;
};

} // namespace

TEST_F(CaptureDrawTest, TheOverlayShowsTheNewestFrameTopRowOnTop) {
    Open(640, 480);
    Script(json{{"inputs", json::array({{{"type", 1}}})}, {"frames", 3}});
    CaptureRGB device([this] { return overlay_.load(); });
    ASSERT_TRUE(device.Initialize());
    ASSERT_TRUE(WaitFor([&] { return device.FramesGrabbed.load() == 3; }));
    device.Left = 100;
    device.Top = 50;
    device.OutputWidth = 320;
    device.OutputHeight = 240;
    DrawOnce(device);
    EXPECT_EQ(device.FramesDrawn.load(), 1);
    EXPECT_TRUE(device.SignalPresent());
    // Frame 2: red 2, green the row, blue the column + 2.
    for (const auto& [x, y] : {std::pair{0, 0}, {10, 5}, {200, 100}, {319, 239}}) {
        const auto p = Pixel(100 + x, 50 + y);
        EXPECT_NEAR(p[0], 2, 1) << x << "," << y;
        EXPECT_NEAR(p[1], y, 1) << x << "," << y;
        EXPECT_NEAR(p[2], (x + 2) % 256, 1) << x << "," << y;
    }
    EXPECT_EQ(Rgb(99, 49), (std::array<int, 3>{0, 0, 0})) << "nothing outside the rectangle";

    overlay_.store(false);
    DrawOnce(device);
    EXPECT_EQ(Rgb(110, 60), (std::array<int, 3>{0, 0, 0})) << "overlay off draws nothing";
    EXPECT_EQ(device.FramesDrawn.load(), 1);
}

TEST_F(CaptureDrawTest, TheNoSignalPictureMovesEveryThreeSeconds) {
    Open(640, 480);
    Script(json{{"inputs", json::array({{{"type", 1}}})}});
    CaptureRGB device([this] { return overlay_.load(); });
    device.SetRandomSeed(7);
    ASSERT_TRUE(device.Initialize());
    // Far from any earlier test's clock, so the first draw places the picture.
    fakeMilliseconds.store(1000000000);
    DrawOnce(device);
    int32_t x = 0, y = 0;
    CaptureRGB::NoSignalPosition(x, y);
    EXPECT_LE(x, 640 - 150);
    EXPECT_LE(y, 480 - 164);
    EXPECT_NE(Rgb(x + 75, y + 40), (std::array<int, 3>{0, 0, 0})) << "the card is drawn at its place";
    fakeMilliseconds.store(1000002900);
    DrawOnce(device);
    int32_t x2 = 0, y2 = 0;
    CaptureRGB::NoSignalPosition(x2, y2);
    EXPECT_EQ(std::pair(x2, y2), std::pair(x, y)) << "stays for 2.9 s";
    fakeMilliseconds.store(1000003000);
    DrawOnce(device);
    CaptureRGB::NoSignalPosition(x2, y2);
    EXPECT_NE(std::pair(x2, y2), std::pair(x, y)) << "moves at 3 s";
}

TEST_F(CaptureDrawTest, AWindowNoLargerThanThePictureGetsOffsetZero) {
    Open(100, 100);
    Script(json{{"inputs", json::array({{{"type", 1}}})}});
    CaptureRGB device([this] { return overlay_.load(); });
    ASSERT_TRUE(device.Initialize());
    fakeMilliseconds.store(2000000000);
    DrawOnce(device);
    int32_t x = -1, y = -1;
    CaptureRGB::NoSignalPosition(x, y);
    EXPECT_EQ(std::pair(x, y), std::pair(0, 0));
}

TEST_F(CaptureDrawTest, SaveFrameImageWritesTheLastFrameDrawn) {
    Open(640, 480);
    Script(json{{"inputs", json::array({{{"type", 1}}})}, {"frames", 1}});
    CaptureRGB device([this] { return overlay_.load(); });
    ASSERT_TRUE(device.Initialize());
    ASSERT_TRUE(device.SaveFrameImage());
    std::string bmp = testing_support::ReadFileBytes(folder_ / "RGBPro.bmp");
    ASSERT_EQ(bmp.size(), 54u + 4u) << "before any frame: 1 x 1";
    EXPECT_EQ(bmp.substr(54, 3), std::string(3, '\0')) << "black";

    ASSERT_TRUE(WaitFor([&] { return device.FramesGrabbed.load() == 1; }));
    DrawOnce(device);
    ASSERT_TRUE(device.SaveFrameImage());
    bmp = testing_support::ReadFileBytes(folder_ / "RGBPro.bmp");
    ASSERT_EQ(bmp.size(), 54u + 320u * 240u * 4u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // Bottom-up BGRA: the file's first row is the frame's last (y 239) of frame 0.
    const auto* pixel = reinterpret_cast<const unsigned char*>(bmp.data() + 54 + 4 * 10);
    EXPECT_EQ(pixel[0], 10);
    EXPECT_EQ(pixel[1], 239);
    EXPECT_EQ(pixel[2], 0);
}
