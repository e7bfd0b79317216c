// The capture overlay drawn in a real GL window: frames in the overlay rectangle, the
// wandering no-signal picture, and the frame saved as "RGBPro.bmp".
#include <tuple>
#include <vector>

#include "CaptureTestCard.h"
#include "GLTestWindow.h"
#include "gui/DisplayState.h"
#include "gui/GuiClock.h"
#include "gui/Projection.h"
#include "gui/Texture.h"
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

namespace {

std::vector<unsigned char> ReadWindow(int32_t width, int32_t height) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

std::vector<unsigned char> ReadTexels(uint32_t name, int32_t width, int32_t height) {
    std::vector<unsigned char> texels(static_cast<size_t>(width) * height * 4);
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

} // namespace

// The overlay texture is filled once per frame and drawn as a texture made from the frame's
// pixels top row first would be: scaled, with an odd row length, texel for texel and pixel for
// pixel.
TEST_F(CaptureDrawTest, EachFrameIsUploadedOnceAndDrawnAsTheFramesOwnTexture) {
    constexpr int32_t FrameWidth = 333, FrameHeight = 201;
    Open(640, 480);
    Script(json{{"inputs", json::array({{{"type", 1}, {"width", FrameWidth}, {"height", FrameHeight}}})},
                {"limits", {{"width", FrameWidth}, {"height", FrameHeight}, {"widthMaximum", 4096},
                            {"heightMaximum", 4096}}},
                {"frames", 1}});
    CaptureRGB device([this] { return overlay_.load(); });
    ASSERT_TRUE(device.Initialize());
    ASSERT_TRUE(WaitFor([&] { return device.FramesGrabbed.load() == 1; }));
    device.Left = 20;
    device.Top = 10;
    device.OutputWidth = 500;
    device.OutputHeight = 300;

    // What the frame looks like as a texture made from its pixels as delivered.
    const auto expectAsItsOwnTexture = [&](const char* when) {
        DrawOnce(device);
        const std::vector<unsigned char> drawn = ReadWindow(640, 480);
        int32_t width = 0, height = 0, bytesPerPixel = 0;
        const std::vector<unsigned char> frame = CaptureRGB::CopyFrame(width, height, bytesPerPixel);
        ASSERT_EQ(std::tuple(width, height, bytesPerPixel), std::tuple(FrameWidth, FrameHeight, 3)) << when;
        Texture own;
        ASSERT_TRUE(own.CreateFromPixels(frame.data(), width, height, 3, true)) << when;
        EXPECT_EQ(std::tuple(ColorTexture.width, ColorTexture.height, ColorTexture.allocatedWidth,
                             ColorTexture.allocatedHeight),
                  std::tuple(own.width, own.height, own.allocatedWidth, own.allocatedHeight))
            << when;
        EXPECT_TRUE(ReadTexels(ColorTexture.name, width, height) == ReadTexels(own.name, width, height)) << when;
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        SetOrthoProjection();
        glPushMatrix();
        glLoadIdentity();
        own.Draw(device.Left, device.Top, device.OutputWidth, device.OutputHeight, 255);
        glPopMatrix();
        EXPECT_TRUE(ReadWindow(640, 480) == drawn) << when;
        own.Release();
    };
    expectAsItsOwnTexture("the first frame");
    const uint32_t name = ColorTexture.name;

    // Blank the texture behind the device's back: a draw without a new frame keeps it.
    const std::vector<unsigned char> white(static_cast<size_t>(FrameWidth) * FrameHeight * 3, 255);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glBindTexture(GL_TEXTURE_2D, ColorTexture.name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, FrameWidth, FrameHeight, GL_RGB, GL_UNSIGNED_BYTE, white.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopClientAttrib();
    DrawOnce(device);
    EXPECT_EQ(Rgb(200, 150), (std::array<int, 3>{255, 255, 255})) << "no new frame: the texture is drawn as it is";

    Script(json{{"deliverNow", 1}});
    expectAsItsOwnTexture("the next frame");
    EXPECT_EQ(ColorTexture.name, name) << "a frame of the same size refills the texture";
    EXPECT_EQ(Rgb(20, 10)[0], 1) << "frame 1's red";
}

// The window made again while the capture runs: the kept frame's texture name belonged to the
// old context, and the new one has given the same number to a texture of its own (magenta
// here). The next draw, with no new frame, uploads the kept frame again and shows it.
TEST_F(CaptureDrawTest, ANewContextUploadsTheKeptFrameAgain) {
    Open(640, 480);
    Script(json{{"inputs", json::array({{{"type", 1}}})}, {"frames", 1}});
    CaptureRGB device([this] { return overlay_.load(); });
    ASSERT_TRUE(device.Initialize());
    ASSERT_TRUE(WaitFor([&] { return device.FramesGrabbed.load() == 1; }));
    device.Left = 100;
    device.Top = 50;
    device.OutputWidth = 320;
    device.OutputHeight = 240;
    // Frame 0: red 0, green the row, blue the column.
    const auto expectFrame = [&](const char* when) {
        for (const auto& [x, y] : {std::pair{0, 0}, {10, 5}, {200, 100}, {319, 239}}) {
            const auto p = Pixel(100 + x, 50 + y);
            EXPECT_NEAR(p[0], 0, 1) << when << " " << x << "," << y;
            EXPECT_NEAR(p[1], y, 1) << when << " " << x << "," << y;
            EXPECT_NEAR(p[2], x % 256, 1) << when << " " << x << "," << y;
        }
    };
    DrawOnce(device);
    expectFrame("in the first context");
    const GLuint kept = ColorTexture.name;
    ASSERT_NE(kept, 0u);

    GL::DeleteMainContext();
    GL::KillGLWindow();
    OpenWindow(640, 480);
    const unsigned char magenta[4] = {255, 0, 255, 255};
    glBindTexture(GL_TEXTURE_2D, kept);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, magenta);
    glBindTexture(GL_TEXTURE_2D, 0);
    DrawOnce(device);
    expectFrame("in the new context");
    EXPECT_EQ(device.FramesGrabbed.load(), 1) << "no new frame came meanwhile";
    EXPECT_TRUE(glIsTexture(kept)) << "the new context's own texture stays";
}

// The same for the no-signal picture: the new context has given the first texture numbers, the
// old picture's among them, to textures of its own (magenta); the picture is loaded again.
TEST_F(CaptureDrawTest, ANewContextLoadsTheNoSignalPictureAgain) {
    Open(640, 480);
    Script(json{{"inputs", json::array({{{"type", 1}}})}});
    CaptureRGB device([this] { return overlay_.load(); });
    device.SetRandomSeed(7);
    ASSERT_TRUE(device.Initialize());
    fakeMilliseconds.store(3000000000);
    DrawOnce(device);
    int32_t x = 0, y = 0;
    CaptureRGB::NoSignalPosition(x, y);
    const std::array<int, 3> picture = Rgb(x + 75, y + 40);
    ASSERT_NE(picture, (std::array<int, 3>{0, 0, 0})) << "the card is drawn at its place";

    GL::DeleteMainContext();
    GL::KillGLWindow();
    OpenWindow(640, 480);
    const unsigned char magenta[4] = {255, 0, 255, 255};
    for (GLuint name = 1; name <= 32; ++name) {
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, magenta);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    DrawOnce(device);
    int32_t x2 = 0, y2 = 0;
    CaptureRGB::NoSignalPosition(x2, y2);
    ASSERT_EQ(std::pair(x2, y2), std::pair(x, y)) << "no time passed";
    EXPECT_EQ(Rgb(x + 75, y + 40), picture);
}
