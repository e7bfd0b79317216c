// The image views in a real GL context: fitted drawing, DICOM textures against dcm2pnm's bytes
// and image steps shared by two views of one series.
#include <GL/glew.h>
#include <itkImage.h>

#include <dcmtk/config/osconfig.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "../scans/ScansTestSupport.h"
#include "GLTestWindow.h"
#include "foundation/TaskQueue.h"
#include "gui/MouseEventArgs.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomDataset.h"
#include "scans/ImportDicomImage.h"
#include "scans/ImportDicomSeries.h"
#include "scans/views/ImagesView.h"
#include "scans/views/WindowedVolumeView.h"
#include "tools/dicom_fixtures/FixtureSets.h"
#include "tools/dicom_fixtures/RunProgram.h"

namespace series_names = dicom_fixtures::series;

namespace {

struct CountingParent : Control {
    CountingParent() : Control(nullptr, "Parent", 0, 0, 400, 400) {}
    void EventOccured(Control*) override { ++events; }
    int events = 0;
};

std::vector<uint8_t> TextureBytes(const Texture& texture, int channels) {
    std::vector<uint8_t> bytes(static_cast<size_t>(texture.width) * texture.height * channels);
    glBindTexture(GL_TEXTURE_2D, texture.name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, channels == 1 ? GL_RED : GL_RGB, GL_UNSIGNED_BYTE, bytes.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return bytes;
}

// dcm2pnm's 8-bit PGM/PPM of the file (through the window when options hold one).
std::vector<uint8_t> Dcm2pnmBytes(const std::string& file, std::vector<std::string> options, int channels = 1) {
    const std::string out = scans_test::NewFolder("dcm2pnm") + "/out.pnm";
    std::vector<std::string> arguments{"dcm2pnm"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"+op", file, out});
    EXPECT_EQ(dicom_fixtures::RunProgram(arguments), 0);
    std::ifstream in(out, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maximum = 0;
    in >> magic >> w >> h >> maximum;
    in.get();
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * channels);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

std::vector<std::string> Window(double centre, double width) {
    return {"+Ww", std::to_string(centre), std::to_string(width)};
}

std::string WindowFolder() {
    return scans_test::FixtureSet("tree") + "/window/";
}

class ImageViewsGLTest : public GLWindowTest {
  protected:
    void SetUp() override { OpenWindow(400, 400); }
    void TearDown() override {
        MainTaskQueue().RunAll();
        GLWindowTest::TearDown();
    }
};

} // namespace

TEST_F(ImageViewsGLTest, PicturesAreFittedAndLetterBoxed) {
    const struct {
        uint32_t width, height;
        int x0, y0, x1, y1;
    } cases[] = {{512, 256, 0, 100, 400, 300}, {256, 512, 100, 0, 300, 400}};
    for (const auto& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        WindowedVolumeView view(nullptr, "View", 0, 0, 400, 400);
        auto image = WindowedVolumeView::ImageType::New();
        WindowedVolumeView::ImageType::RegionType region;
        region.SetSize({c.width, c.height, 1});
        image->SetRegions(region);
        image->Allocate();
        image->FillBuffer(1.0f);
        image->SetPixel({{0, 0, 0}}, 0.0f); // a range, so the window maps 1 to white
        view.SetImage(image);
        EXPECT_EQ(view.GetTexture().width, static_cast<int32_t>(c.width));
        view.Draw();
        const int midX = (c.x0 + c.x1) / 2, midY = (c.y0 + c.y1) / 2;
        EXPECT_EQ(Pixel(midX, midY)[0], 255) << c.width;
        EXPECT_EQ(Pixel(c.x1 - 3, c.y1 - 3)[0], 255) << c.width;
        // The bands outside the picture keep the background.
        if (c.y0 > 0) {
            EXPECT_EQ(Pixel(200, c.y0 / 2)[0], 0);
            EXPECT_EQ(Pixel(200, (c.y1 + 400) / 2)[0], 0);
        } else {
            EXPECT_EQ(Pixel(c.x0 / 2, 200)[0], 0);
            EXPECT_EQ(Pixel((c.x1 + 400) / 2, 200)[0], 0);
        }
    }
    glClear(GL_COLOR_BUFFER_BIT);
    WindowedVolumeView empty(nullptr, "Empty", 0, 0, 400, 400);
    empty.Draw();
    EXPECT_EQ(Pixel(200, 200)[0], 0);
    EXPECT_EQ(empty.GetTexture().name, 0u);
}

TEST_F(ImageViewsGLTest, DicomTexturesEqualDcm2pnm) {
    auto directory = scans_test::LoadFolder(scans_test::FixtureSet("tree") + "/window");
    const struct {
        const char* series;
        const char* file;
        double centre, width;
    } cases[] = {{series_names::TreeWindow, "IMG0001.dcm", 40, 400},
                 {series_names::TreeNoWindow, "IMG0002.dcm", 0, 1000}};
    for (const auto& c : cases) {
        auto series = scans_test::FindSeriesByDescription(*directory, c.series);
        ASSERT_TRUE(series) << c.series;
        ImagesView view(nullptr, "View", 0, 0, 400, 400, true);
        view.SetSeries(series);
        const Texture texture = view.GetTexture();
        ASSERT_NE(texture.name, 0u) << c.series;
        EXPECT_EQ(series->WindowCenter, c.centre);
        EXPECT_EQ(series->WindowWidth, c.width);
        EXPECT_EQ(TextureBytes(texture, 1), Dcm2pnmBytes(WindowFolder() + c.file, Window(c.centre, c.width)))
            << c.series;
    }
}

TEST_F(ImageViewsGLTest, TwoViewsOfOneSeriesStepTogether) {
    auto directory = scans_test::LoadFolder(scans_test::FixtureSet("transfer-syntaxes") + "/original");
    auto series = scans_test::FindSeriesByDescription(*directory, series_names::TransferSyntaxCt);
    ASSERT_TRUE(series);
    CountingParent parent;
    ImagesView first(&parent, "First", 0, 0, 400, 400, true);
    ImagesView second(nullptr, "Second", 0, 0, 400, 400, true);
    first.SetSeries(series);
    second.SetSeries(series);
    const int32_t count = static_cast<int32_t>(series->GetImages().size());
    ASSERT_EQ(count, 8);
    EXPECT_EQ(series->CurrentImage, 4);
    first.OnUpdate();
    EXPECT_NE(first.GetToolTip().find("\t(5/8)\n["), std::string::npos) << first.GetToolTip();

    // Right drag up steps forward, wheel 0 steps back; a zero dy notifies without stepping.
    const struct {
        bool wheel;
        double value;
        int32_t index;
    } steps[] = {{false, -1, 5}, {true, 1, 6}, {true, 1, 7}, {true, 1, 7}, {false, 0, 7}, {true, 0, 6}, {false, 1, 5}};
    for (const auto& step : steps) {
        MouseEventArgs event;
        (step.wheel ? event.wheel : event.dy) = step.value;
        if (step.wheel)
            first.OnMouseWheel(event);
        else
            first.OnRightDrag(event);
        EXPECT_TRUE(event.handled);
        EXPECT_EQ(series->CurrentImage, step.index);
    }
    EXPECT_EQ(parent.events, 7);
    EXPECT_EQ(first.GetLastShownIndex(), 5);
    EXPECT_EQ(second.GetLastShownIndex(), 4);
    second.OnUpdate();
    EXPECT_EQ(second.GetLastShownIndex(), 5);
    EXPECT_EQ(TextureBytes(first.GetTexture(), 1), TextureBytes(second.GetTexture(), 1));

    for (int32_t back = 0; back < count + 2; ++back) {
        MouseEventArgs event;
        event.dy = 1;
        first.OnRightDrag(event);
    }
    EXPECT_EQ(series->CurrentImage, 0);
}

TEST_F(ImageViewsGLTest, WindowDragKeepsNegativeCentresAndAPositiveWidth) {
    auto directory = scans_test::LoadFolder(scans_test::FixtureSet("tree") + "/window");
    auto series = scans_test::FindSeriesByDescription(*directory, series_names::TreeWindow);
    ASSERT_TRUE(series);
    ImagesView view(nullptr, "View", 0, 0, 400, 400, true);
    view.SetSeries(series);
    const double range = static_cast<double>(view.GetValueMaximum()) - view.GetValueMinimum();
    ASSERT_GT(range, 0);
    const struct {
        double dx, dy, centre, width;
    } drags[] = {
        {2, -4, 40 - range * 0.02, 400 + range * 0.01},
        {-1e6, 0, 40 - range * 0.02, 1},      // width at least 1
        {0, -1e6, view.GetValueMinimum(), 1}, // centre at the minimum, below 0
        {0, 1e6, view.GetValueMaximum(), 1},  // and at the maximum
    };
    for (const auto& drag : drags) {
        MouseEventArgs event;
        event.dx = drag.dx;
        event.dy = drag.dy;
        view.OnLeftDrag(event);
        EXPECT_TRUE(event.handled);
        EXPECT_NEAR(series->WindowCenter, drag.centre, 1e-3);
        EXPECT_NEAR(series->WindowWidth, drag.width, 1e-3);
    }
    series->WindowCenter = -600;
    series->WindowWidth = 1500;
    view.RebuildTexture();
    EXPECT_EQ(TextureBytes(view.GetTexture(), 1), Dcm2pnmBytes(WindowFolder() + "IMG0001.dcm", Window(-600, 1500)));
}

TEST_F(ImageViewsGLTest, RgbImagesShowWithoutAWindow) {
    auto directory = scans_test::LoadFolder(scans_test::FixtureSet("ct") + "/colour");
    auto series = scans_test::FindSeriesByDescription(*directory, series_names::Colour);
    ASSERT_TRUE(series);
    series->WindowCenter = 10; // a window must not touch colour pictures
    series->WindowWidth = 20;
    ImagesView view(nullptr, "View", 0, 0, 400, 400, true);
    view.SetSeries(series);
    const std::string file = scans_test::NewFolder("colour") + "/current.dcm";
    ASSERT_TRUE(series->GetImage(series->CurrentImage)->GetDataset()->SaveFile(file).good());
    EXPECT_EQ(TextureBytes(view.GetTexture(), 3), Dcm2pnmBytes(file, {}, 3));
}
