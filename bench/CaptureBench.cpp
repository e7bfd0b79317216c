// The capture device on the scripted test card at 1920 x 1080 and 60 frames per second: frames
// grabbed per second beside the configured 60; one overlay draw of a new frame beside a plain
// glTexSubImage2D of it, one without a new frame, and one with the overlay off;
// one shot of a rotation series beside one glReadPixels plus a quality-100 libjpeg write of the
// same pixels.
#include <GL/glew.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// After <cstdio>: the header needs size_t and FILE.
#include <jpeglib.h>

#include "BenchSummary.h"
#include "foundation/Paths.h"
#include "gui/DisplayState.h"
#include "gui/GLWindow.h"
#include "gui/Projection.h"
#include "gui/TextBox.h"
#include "gui/Texture.h"
#include "platform/MainWindow.h"
#include "remote/CaptureRGB.h"
#include "remote/ScreenshotForm.h"
#include "render/AtlasViewLink.h"
#include "render/DrawSettings.h"

namespace {

constexpr int32_t Width = 640;
constexpr int32_t Height = 480;

class BenchAtlas : public AtlasViewLink {
  public:
    std::shared_ptr<DrawSettings> GetDrawSettings() override { return settings; }
    bool HasBodyArea() override { return true; }
    std::shared_ptr<DrawSettings> settings = std::make_shared<DrawSettings>();
};

double Median(std::vector<double> times) {
    if (times.empty())
        return 0.0;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

template <class Body> double MedianMilliseconds(int runs, Body body) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        glFinish();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return Median(times);
}

void WriteJpeg(const std::string& path, const std::vector<unsigned char>& rgb) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = Width;
    info.image_height = Height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int32_t row = Height - 1; row >= 0; --row) {
        JSAMPROW line = const_cast<unsigned char*>(rgb.data()) + static_cast<size_t>(row) * Width * 3;
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

} // namespace

int main() {
    setenv("OCULENT_CAPTURE_LIBRARY", OCULENT_TEST_CAPTURE_LIBRARY, 1);
    void* card = dlopen(OCULENT_TEST_CAPTURE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    auto script = card ? reinterpret_cast<int (*)(const char*)>(dlsym(card, "TestCaptureScript")) : nullptr;
    if (!script) {
        std::fprintf(stderr, "no test card library\n");
        return 1;
    }
    FullScreen = false;
    if (!GL::CreateGLWindow("Capture", Width, Height, 32)) {
        std::fprintf(stderr, "no GL window\n");
        return 1;
    }
    GuiSize = PixelSize{Width, Height};
    ViewportSize = GuiSize;
    ConfiguredWidth.store(Width);
    ConfiguredHeight.store(Height);
    const std::string folder = (std::filesystem::temp_directory_path() / "oculent_capture_bench").string();
    std::filesystem::create_directories(folder);
    WorkingDirectory = folder;

    script(R"({"inputs": [{"type": 1, "width": 1920, "height": 1080}],
               "limits": {"width": 1920, "height": 1080, "widthMaximum": 1920, "heightMaximum": 1080},
               "rate": 60})");
    bool overlay = true;
    {
        CaptureRGB device([&] { return overlay; });
        if (!device.Initialize()) {
            std::fprintf(stderr, "the test card did not start\n");
            return 1;
        }
        const int32_t before = device.FramesGrabbed.load();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2)); // the span measured
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("capture frames grabbed per second (1920 x 1080): %.1f   configured: 60\n",
                    (device.FramesGrabbed.load() - before) / seconds);
        device.Left = 0;
        device.Top = 0;
        device.OutputWidth = Width;
        device.OutputHeight = Height;
        SetOrthoProjection();
        // The same steps written plainly: an RGB texture of the frame's size, drawn the same
        // way, into which each new frame goes by one glTexSubImage2D of its blue-first rows,
        // bottom row first.
        std::vector<unsigned char> plainFrame;
        int32_t frameWidth = 0, frameHeight = 0, bytesPerPixel = 0;
        Texture plain;
        glGenTextures(1, &plain.name);
        glBindTexture(GL_TEXTURE_2D, plain.name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1920, 1080, 0, GL_BGR, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        plain.width = plain.allocatedWidth = 1920;
        plain.height = plain.allocatedHeight = 1080;

        // Each new frame's first draw uploads it; a second draw before the next frame arrives
        // draws the texture as it is (kept only when no frame came in between). Beside them in
        // the same pass, the plain upload of that frame (each after a draw of its texture, as a
        // new frame comes after one) and the plain draw.
        std::vector<double> fresh, kept, plainUploads, plainDraws;
        while (fresh.size() < 60) {
            const int32_t seen = device.FramesGrabbed.load();
            while (device.FramesGrabbed.load() == seen)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            const int32_t arrived = device.FramesGrabbed.load();
            fresh.push_back(MedianMilliseconds(1, [&] { device.Draw(); }));
            const double again = MedianMilliseconds(1, [&] { device.Draw(); });
            if (device.FramesGrabbed.load() == arrived)
                kept.push_back(again);

            const std::vector<unsigned char> topFirst = CaptureRGB::CopyFrame(frameWidth, frameHeight, bytesPerPixel);
            const size_t rowBytes = static_cast<size_t>(frameWidth) * 3;
            plainFrame.resize(topFirst.size());
            for (size_t row = 0; row < static_cast<size_t>(frameHeight); ++row)
                std::memcpy(plainFrame.data() + (frameHeight - 1 - row) * rowBytes, topFirst.data() + row * rowBytes,
                            rowBytes);
            glLoadIdentity();
            plainDraws.push_back(MedianMilliseconds(1, [&] { plain.Draw(0, 0, Width, Height, 255); }));
            glBindTexture(GL_TEXTURE_2D, plain.name);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            plainUploads.push_back(MedianMilliseconds(1, [&] {
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frameWidth, frameHeight, GL_BGR, GL_UNSIGNED_BYTE,
                                plainFrame.data());
            }));
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        plain.Release();
        const double freshDraw = Median(fresh);
        const double keptDraw = Median(kept);
        const double plainUpload = Median(plainUploads);
        const double plainDraw = Median(plainDraws);
        overlay = false;
        const double off = MedianMilliseconds(100, [&] { device.Draw(); });
        std::printf("capture Draw per frame: overlay on, new frame %.3f ms; overlay on, no new frame %.3f ms "
                    "(%zu draws); overlay off %.3f ms\n",
                    freshDraw, keptDraw, kept.size(), off);
        // What a new frame adds to a draw.
        const double newFrame = std::max(0.0, freshDraw - keptDraw);
        std::printf("plain steps (%d x %d): glTexSubImage2D of a new frame %.3f ms, draw %.3f ms; a new frame adds "
                    "%.3f ms to the overlay's draw\n",
                    frameWidth, frameHeight, plainUpload, plainDraw, newFrame);
        // A kept frame costs no more than a plain draw of the same texture.
        PrintSummaryRow("capture overlay draw, no new frame", SummaryText("%.3f ms", keptDraw),
                        SummaryText("plain draw of the texture %.3f ms", plainDraw), keptDraw / plainDraw, "<= 1.00",
                        !kept.empty() && keptDraw <= plainDraw);
        PrintSummaryRow("capture overlay, a new 1920x1080 frame", SummaryText("%.2f ms", newFrame),
                        SummaryText("plain glTexSubImage2D %.2f ms", plainUpload), newFrame / plainUpload, "<= 1.20",
                        newFrame <= 1.2 * plainUpload);
    }

    SetAtlasViewLink(std::make_shared<BenchAtlas>());
    {
        ScreenshotForm form(nullptr, "ScreenShotForm", 400, 400, 50, 50, [](std::function<void()> beforeSwap) {
            glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            if (beforeSwap)
                beforeSwap();
            SwapMainWindow();
        });
        form.FolderBox()->SetText(folder);
        const auto start = std::chrono::steady_clock::now();
        form.SaveRotationSeries();
        const double series =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::vector<unsigned char> rgb(static_cast<size_t>(Width) * Height * 3);
        const double peer = MedianMilliseconds(20, [&] {
            glReadPixels(0, 0, Width, Height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
            WriteJpeg(folder + "/peer.jpg", rgb);
        });
        std::printf("rotation series per shot (640 x 480): %.2f ms   glReadPixels + libjpeg q100: %.2f ms\n",
                    series / 60.0, peer);
    }
    SetAtlasViewLink(nullptr);
    std::filesystem::remove_all(folder);
    return 0;
}
