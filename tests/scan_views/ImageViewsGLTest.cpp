// The image views in a real GL context: fitted drawing, DICOM textures against dcm2pnm's bytes,
// the refused photometric interpretation, the overlay, image steps shared by two views of one
// series and the pictures of the thresholded and RGBA volume views.
#include <GL/glew.h>
#include <itkImage.h>
#include <itkRGBAPixel.h>

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

#include "../scans/ScansTestSupport.h"
#include "GLTestWindow.h"
#include "foundation/TaskQueue.h"
#include "gui/Font.h"
#include "gui/GuiState.h"
#include "gui/MouseEventArgs.h"
#include "scans/DicomDirectory.h"
#include "scans/ImportDicomDataset.h"
#include "scans/ImportDicomImage.h"
#include "scans/ImportDicomSeries.h"
#include "scans/views/ImagesView.h"
#include "scans/views/RGBAVolumeView.h"
#include "scans/views/ThresholdedVolumeView.h"
#include "scans/views/WindowedVolumeView.h"
#include "tools/dicom_fixtures/FixtureBuilders.h"
#include "tools/dicom_fixtures/FixtureImage.h"
#include "tools/dicom_fixtures/FixtureSets.h"
#include "tools/dicom_fixtures/RunProgram.h"

namespace series_names = dicom_fixtures::series;

namespace {

// Stands in as a view's parent and counts the notifications that reach it. A step that is stopped
// at an end of the series still notifies, so the count follows handled input events and not
// changes of the picture.
struct CountingParent : Control {
    CountingParent() : Control(nullptr, "Parent", 0, 0, 400, 400) {}
    void EventOccured(Control*) override { ++events; }
    int events = 0;
};

// Reads level 0 of the texture back from GL as tightly packed rows, so the result can be compared
// byte for byte with a file. A context must be current. Channels must be 1, 3 or 4: any other
// number is read as RGBA and would not match the size of the buffer.
std::vector<uint8_t> TextureBytes(const Texture& texture, int channels) {
    std::vector<uint8_t> bytes(static_cast<size_t>(texture.width) * texture.height * channels);
    glBindTexture(GL_TEXTURE_2D, texture.name);
    // GL pads rows to 4 bytes by default. A row of 63 one-byte pixels would then take 64 bytes,
    // which shifts the rows after it and writes past the end of the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const GLenum format = channels == 1 ? GL_RED : channels == 3 ? GL_RGB : GL_RGBA;
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, bytes.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return bytes;
}

// dcm2pnm's 8-bit PGM/PPM of the file (through the window when options hold one).
std::vector<uint8_t> Dcm2pnmBytes(const std::string& file, std::vector<std::string> options, int channels = 1) {
    // The output goes to a folder obtained for this call, so a picture from an earlier conversion
    // is not read by mistake.
    const std::string out = scans_test::NewFolder("dcm2pnm") + "/out.pnm";
    std::vector<std::string> arguments{"dcm2pnm"};
    // The options stand before the two file names. +op asks for binary 8-bit output, which the
    // code below reads as a text header followed by raw bytes.
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"+op", file, out});
    // ASSERT_EQ cannot be used in a function that returns a value. If the program fails and leaves
    // no file, w and h stay 0 and the result is empty, so the caller's comparison with a real
    // texture fails as well.
    EXPECT_EQ(dicom_fixtures::RunProgram(arguments), 0);
    std::ifstream in(out, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maximum = 0;
    in >> magic >> w >> h >> maximum;
    // Exactly one whitespace byte separates the maximum from the pixels. Skipping whitespace in
    // general would also swallow leading pixels whose value happens to be 10 or 32.
    in.get();
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * channels);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// The dcm2pnm options for an explicit window, centre first and then width. Used with the values
// the series holds, they make the program apply the same window as the view.
std::vector<std::string> Window(double centre, double width) {
    return {"+Ww", std::to_string(centre), std::to_string(width)};
}

// Ends in a slash, so a file name can be appended directly.
std::string WindowFolder() {
    return scans_test::FixtureSet("tree") + "/window/";
}

// Finds a series of a fixture set by its description. The result is a shared pointer, so the
// series stays usable after the local directory handle is gone. Callers assert that it is not null
// before they use it.
std::shared_ptr<ImportDicomSeries> LoadSeries(const std::string& set, const std::string& folder,
                                              const std::string& description) {
    auto directory = scans_test::LoadFolder(scans_test::FixtureSet(set) + "/" + folder);
    return scans_test::FindSeriesByDescription(*directory, description);
}

// A volume of width x height x depth whose slice k holds pixel(x, y, k).
template <typename TImage, typename TPixelFunction>
typename TImage::Pointer MakeVolume(uint32_t width, uint32_t height, uint32_t depth, TPixelFunction pixel) {
    // Allocate leaves the pixels undefined, so the loops set every one of them through the
    // function. Spacing stays at ITK's default of 1 in each direction unless the caller changes
    // it.
    auto image = TImage::New();
    typename TImage::RegionType region;
    region.SetSize({width, height, depth});
    image->SetRegions(region);
    image->Allocate();
    for (uint32_t k = 0; k < depth; ++k)
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                image->SetPixel({{x, y, k}}, pixel(x, y, k));
    return image;
}

// The box of the pixels brighter than half white in the top-left width x height of the window
// (GUI coordinates, y down): left, top, right and bottom edges, exclusive at the far ones.
struct LitBox {
    // An empty box starts inverted, with the near edges huge and the far edges at -1, so the first
    // lit pixel sets all four. If nothing is lit, Width() stays negative, which callers can test
    // for.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    int Width() const { return x1 - x0; }
    int Height() const { return y1 - y0; }
};

// Reads the back buffer, so it has to run after Draw and before the buffers are swapped. The three
// sizes are in pixels, and width and height must fit in the window.
LitBox ReadLitBox(int windowHeight, int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts rows from the bottom of the window, so the top-left area starts at windowHeight -
    // height. For a control 260 high in a window of 400 that is row 140.
    glReadPixels(0, windowHeight - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    LitBox box;
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x) {
            // The red component alone decides, which is enough for grey pictures. At a blended
            // edge a pixel counts from half brightness up, so the box stays within about a pixel
            // of the true edge.
            if (rgba[(static_cast<size_t>(row) * width + x) * 4] < 128)
                continue;
            // Row 0 of the read block is the lowest one, so the row is turned round to count down
            // from the top as GUI coordinates do.
            const int y = height - 1 - row;
            // The far edges lie one past the lit pixel: a single pixel at x = 5 gives x0 = 5 and
            // x1 = 6, a width of 1.
            box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1), std::max(box.y1, y + 1)};
        }
    return box;
}

// Gives each test a window of 400 x 400, the size of most of the views drawn here, so view
// coordinates and window coordinates agree.
class ImageViewsGLTest : public GLWindowTest {
  protected:
    void SetUp() override { OpenWindow(400, 400); }
    void TearDown() override {
        // Tasks that a test left in the main queue run while the window is still open. After the
        // base class has torn it down they would run without it, or during the next test.
        MainTaskQueue().RunAll();
        GLWindowTest::TearDown();
    }
};

} // namespace

// The fit takes the smaller of the two scales. For 512 x 256 in 400 x 400 these are 0.78125 and
// 1.5625, so the picture becomes 400 x 200 and leaves bands of 100 above and below. The 256 x 512
// case is the same with the axes swapped.
TEST_F(ImageViewsGLTest, PicturesAreFittedAndLetterBoxed) {
    const struct {
        uint32_t width, height;
        int x0, y0, x1, y1;
    } cases[] = {{512, 256, 0, 100, 400, 300}, {256, 512, 100, 0, 300, 400}};
    for (const auto& c : cases) {
        // Both cases draw into the same buffer, so without clearing, the first picture would show
        // up in the bands of the second.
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
        // The texture keeps the size of the slice. Fitting happens when it is drawn and does not
        // resample the data.
        EXPECT_EQ(view.GetTexture().width, static_cast<int32_t>(c.width));
        view.Draw();
        // Probes the centre and a point three pixels inside the far corner, which is clear of
        // blending at the edge and far from the one dark pixel at index 0.
        const int midX = (c.x0 + c.x1) / 2, midY = (c.y0 + c.y1) / 2;
        EXPECT_EQ(Pixel(midX, midY)[0], 255) << c.width;
        EXPECT_EQ(Pixel(c.x1 - 3, c.y1 - 3)[0], 255) << c.width;
        // The bands outside the picture keep the background.
        if (c.y0 > 0) {
            // Samples the middle of each band: y = 50 and y = 350 for the wide picture, and below,
            // x = 50 and x = 350 for the tall one.
            EXPECT_EQ(Pixel(200, c.y0 / 2)[0], 0);
            EXPECT_EQ(Pixel(200, (c.y1 + 400) / 2)[0], 0);
        } else {
            EXPECT_EQ(Pixel(c.x0 / 2, 200)[0], 0);
            EXPECT_EQ(Pixel((c.x1 + 400) / 2, 200)[0], 0);
        }
    }
    // A view that never got an image must draw nothing and create no texture, so the name stays 0.
    glClear(GL_COLOR_BUFFER_BIT);
    WindowedVolumeView empty(nullptr, "Empty", 0, 0, 400, 400);
    empty.Draw();
    EXPECT_EQ(Pixel(200, 200)[0], 0);
    EXPECT_EQ(empty.GetTexture().name, 0u);
}

// Repeats the fitting check through ImagesView and real DICOM files. Their pixel values vary, so
// it counts lit samples inside and outside the expected rectangle instead of testing fixed points.
TEST_F(ImageViewsGLTest, DicomPicturesAreFittedAndLetterBoxed) {
    const struct {
        const char* folder;
        const char* series;
        int32_t width, height;
        int x0, y0, x1, y1;
    } cases[] = {{"wide", series_names::PhotometricWide, 512, 256, 0, 100, 400, 300},
                 {"tall", series_names::PhotometricTall, 256, 512, 100, 0, 300, 400}};
    for (const auto& c : cases) {
        auto series = LoadSeries("photometric", c.folder, c.series);
        ASSERT_TRUE(series) << c.series;
        glClear(GL_COLOR_BUFFER_BIT);
        ImagesView view(nullptr, "View", 0, 0, 400, 400, true);
        // The context is current on this thread, so the texture is built within SetSeries and can
        // be checked without OnUpdate or running the task queue.
        view.SetSeries(series);
        EXPECT_EQ(view.GetTexture().width, c.width);
        EXPECT_EQ(view.GetTexture().height, c.height);
        view.Draw();
        // Lit pixels only inside the fitted rectangle.
        int inside = 0, outside = 0;
        // Every third pixel in both directions gives 134 x 134 samples, of which about half fall
        // inside the rectangle. More than 100 lit ones show that a picture is there while leaving
        // room for its dark parts.
        for (int y = 0; y < 400; y += 3)
            for (int x = 0; x < 400; x += 3) {
                const bool within = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                // Any value above 0 counts as lit, so even a faint spill into the bands fails the
                // test.
                const bool lit = Pixel(x, y)[0] > 0;
                (within ? inside : outside) += lit;
            }
        EXPECT_GT(inside, 100) << c.series;
        EXPECT_EQ(outside, 0) << c.series;
    }
}

// Compares whole textures with dcm2pnm's output without any tolerance, so rounding, inversion and
// row layout must all agree.
TEST_F(ImageViewsGLTest, DicomTexturesEqualDcm2pnm) {
    const struct {
        const char* set;
        const char* folder;
        const char* series;
        double centre, width;
        int32_t columns;
    } cases[] = {
        {"tree", "window", series_names::TreeWindow, 40, 400, 64},
        {"tree", "window", series_names::TreeNoWindow, 0, 1000, 64}, // width 0 becomes 1000
        {"photometric", "monochrome1", series_names::PhotometricMonochrome1, 600, 1000, 64},
        {"photometric", "columns63", series_names::PhotometricOddWidth, 1000, 2000, 63}, // rows of 63 bytes
    };
    for (const auto& c : cases) {
        auto series = LoadSeries(c.set, c.folder, c.series);
        ASSERT_TRUE(series) << c.series;
        ImagesView view(nullptr, "View", 0, 0, 400, 400, true);
        view.SetSeries(series);
        const Texture texture = view.GetTexture();
        ASSERT_NE(texture.name, 0u) << c.series;
        EXPECT_EQ(texture.width, c.columns) << c.series;
        // The window is checked after the series was shown. The series without a usable window
        // must by then hold centre 0 and width 1000, and the same values go to dcm2pnm below.
        EXPECT_EQ(series->GetWindow().center, c.centre) << c.series;
        EXPECT_EQ(series->GetWindow().width, c.width) << c.series;
        // The slice on show is written out and handed to dcm2pnm, so both sides work on the same
        // image whichever index the view opened at.
        const std::string file = scans_test::NewFolder("current") + "/current.dcm";
        ASSERT_TRUE(series->GetImage(series->CurrentImage)->GetDataset()->SaveFile(file).good());
        EXPECT_EQ(TextureBytes(texture, 1), Dcm2pnmBytes(file, Window(c.centre, c.width))) << c.series;
    }
}

TEST_F(ImageViewsGLTest, PaletteColourLeavesThePreviousPicture) {
    auto palette = LoadSeries("photometric", "palette", series_names::PhotometricPalette);
    auto monochrome = LoadSeries("photometric", "monochrome1", series_names::PhotometricMonochrome1);
    ASSERT_TRUE(palette && monochrome);
    // With three images the view opens at 3 / 2 = 1, the index expected further down.
    ASSERT_EQ(palette->GetImages().size(), 3u);
    ImagesView view(nullptr, "View", 0, 0, 400, 400, true);
    view.SetSeries(monochrome);
    const Texture before = view.GetTexture();
    ASSERT_NE(before.name, 0u);
    // The bytes are copied before the series changes. An upload can reuse the texture name, so an
    // equal name alone would not prove that the picture was left as it was.
    const std::vector<uint8_t> picture = TextureBytes(before, 1);
    view.SetSeries(palette);
    view.OnUpdate();
    // The shown index moves on although no picture was uploaded: it records which image was
    // handled last, not which one is in the texture.
    EXPECT_EQ(view.GetLastShownIndex(), 1);
    const Texture after = view.GetTexture();
    EXPECT_EQ(after.name, before.name);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(TextureBytes(after, 1), picture);

    // A view with no earlier picture has nothing to keep, so the refused image leaves it without a
    // texture.
    ImagesView fresh(nullptr, "Fresh", 0, 0, 400, 400, true);
    fresh.SetSeries(palette);
    fresh.OnUpdate();
    EXPECT_EQ(fresh.GetTexture().name, 0u);
}

// Looks into DCMTK's pixel element before and after an upload. Decoding adds an uncompressed
// representation beside the JPEG one, and the upload must leave only the uncompressed one, or each
// viewed slice would be held twice.
TEST_F(ImageViewsGLTest, AnUploadKeepsOnlyTheCurrentPixelRepresentation) {
    auto series = LoadSeries("transfer-syntaxes", "jpeg-lossless", series_names::TransferSyntaxCt);
    ASSERT_TRUE(series);
    // Whether the JPEG representation is still held, and the original and current ones.
    auto representations = [](ImportDicomImage& image) {
        // Starts with values that neither comparison below expects, so a visit that stops early
        // cannot pass as a match.
        auto result = std::make_tuple(false, EXS_Unknown, EXS_Unknown);
        const bool visited = image.GetDataset()->Visit([&](DcmDataset& dataset) {
            DcmElement* element = nullptr;
            dataset.findAndGetElement(DCM_PixelData, element);
            auto* pixels = dynamic_cast<DcmPixelData*>(element);
            // Inside the lambda a failed assertion returns from the lambda only. The test itself
            // goes on, and the comparison of the unchanged tuple then fails.
            ASSERT_TRUE(pixels);
            // DCMTK hands the codec parameter back together with the key. It is required as an
            // argument, but its value is not used here.
            const DcmRepresentationParameter* parameter = nullptr;
            pixels->getOriginalRepresentationKey(std::get<1>(result), parameter);
            pixels->getCurrentRepresentationKey(std::get<2>(result), parameter);
            std::get<0>(result) = pixels->hasRepresentation(EXS_JPEGProcess14SV1);
        });
        EXPECT_TRUE(visited);
        return result;
    };
    // The view opens at the middle image, read but not yet decoded: only its JPEG representation.
    series->SortImages();
    auto shown = series->GetImage(4);
    ASSERT_TRUE(shown);
    EXPECT_EQ(representations(*shown), std::make_tuple(true, EXS_JPEGProcess14SV1, EXS_JPEGProcess14SV1));

    ImagesView view(nullptr, "View", 0, 0, 400, 400, true);
    view.SetSeries(series);
    ASSERT_EQ(series->CurrentImage, 4);
    ASSERT_NE(view.GetTexture().name, 0u);
    // The original key has changed as well as the current one: the decoded pixels now count as the
    // original, and the JPEG data can no longer be asked for.
    EXPECT_EQ(representations(*shown), std::make_tuple(false, EXS_LittleEndianExplicit, EXS_LittleEndianExplicit));
}

// Draws the same picture with and without hovering and looks for text in the two bands. TextFont
// and HoverControl are globals, so both are reset at the end; HoverControl would otherwise point
// at a destroyed view.
TEST_F(ImageViewsGLTest, OverlayLinesAreLitUnlessTheViewIsHovered) {
    TextFont = std::make_shared<Font>();
    ASSERT_TRUE(TextFont->Load(10, "Arial", 8, 2));
    auto series = LoadSeries("photometric", "twelve", series_names::PhotometricTwelve);
    auto wide = LoadSeries("photometric", "wide", series_names::PhotometricWide);
    ASSERT_TRUE(series && wide);
    ImagesView view(nullptr, "View", 0, 0, 400, 400, true);
    view.SetSeries(series);
    // Twelve images open at index 6, which the tool tip shows counted from one as 7/12.
    EXPECT_EQ(series->CurrentImage, 6);
    view.OnUpdate();
    // Only the first line of the tool tip is compared. Without a line break, find returns npos and
    // substr yields the whole text.
    EXPECT_EQ(view.GetToolTip().substr(0, view.GetToolTip().find('\n')),
              std::string(series_names::PhotometricTwelve) + "\t(7/12)");
    // The wide picture fills rows 100-300, so both overlay bands lie on the background (a hovered
    // view shows its caption as the tool tip instead, below the pointer at (0, 0)).
    view.SetSeries(wide);
    view.OnUpdate();
    const int lineHeight = TextFont->lineHeight;
    // Counts bright pixels in the left half of the given rows. The bands tested below are one text
    // line high and start 5 pixels from the upper and lower edge.
    auto litPixels = [&](int top, int bottom) {
        int lit = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 200; ++x)
                lit += Pixel(x, y)[0] > 128;
        return lit;
    };
    for (const bool hovered : {false, true}) {
        HoverControl = hovered ? &view : nullptr;
        // Text from the round before would still be in the buffer and would make the hovered round
        // fail.
        glClear(GL_COLOR_BUFFER_BIT);
        view.Draw();
        // One comparison covers both rounds: some lit pixels are required when not hovered, and
        // none at all when hovered.
        EXPECT_EQ(litPixels(5, 5 + lineHeight) > 0, !hovered) << hovered;
        EXPECT_EQ(litPixels(400 - lineHeight - 5, 395) > 0, !hovered) << hovered;
    }
    HoverControl = nullptr;
    TextFont.reset();
}

// The current image belongs to the series, while each view remembers the index it last built. A
// step through one view therefore moves both, but the other view's texture follows only at its
// next OnUpdate.
TEST_F(ImageViewsGLTest, TwoViewsOfOneSeriesStepTogether) {
    auto directory = scans_test::LoadFolder(scans_test::FixtureSet("transfer-syntaxes") + "/original");
    auto series = scans_test::FindSeriesByDescription(*directory, series_names::TransferSyntaxCt);
    ASSERT_TRUE(series);
    // Only the first view gets this parent, so the count covers the events sent to that view
    // alone.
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
    // From index 4 the steps lead to 5, 6, 7, stay at 7 because it is the last of eight, stay
    // there for the zero drag, and go back to 6 and 5. A wheel value of 0 is a step back, whereas
    // a dy of 0 is no step.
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
    // All seven events notify the parent, including the two that left the index at 7.
    EXPECT_EQ(parent.events, 7);
    // The view that received the events has already rebuilt for index 5. The other one still shows
    // index 4 until it is updated.
    EXPECT_EQ(first.GetLastShownIndex(), 5);
    EXPECT_EQ(second.GetLastShownIndex(), 4);
    second.OnUpdate();
    EXPECT_EQ(second.GetLastShownIndex(), 5);
    EXPECT_EQ(TextureBytes(first.GetTexture(), 1), TextureBytes(second.GetTexture(), 1));

    // Ten steps back from index 5 are more than needed, so the index must stop at 0 and not wrap
    // round or turn negative.
    for (int32_t back = 0; back < count + 2; ++back) {
        MouseEventArgs event;
        event.dy = 1;
        first.OnRightDrag(event);
    }
    EXPECT_EQ(series->CurrentImage, 0);
}

// Drags scale with the value range of the picture: one unit of dx changes the width, and one unit
// of dy the centre, by 0.005 of the range. With dx = 2 and dy = -4 the width grows by 0.01 of the
// range and the centre drops by 0.02.
TEST_F(ImageViewsGLTest, WindowDragKeepsNegativeCentresAndAPositiveWidth) {
    auto directory = scans_test::LoadFolder(scans_test::FixtureSet("tree") + "/window");
    auto series = scans_test::FindSeriesByDescription(*directory, series_names::TreeWindow);
    ASSERT_TRUE(series);
    ImagesView view(nullptr, "View", 0, 0, 400, 400, true);
    view.SetSeries(series);
    // The cast makes the subtraction run in double, as the expected values below do.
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
    // The drags build on each other in one view. The second row therefore keeps the centre from
    // the first, and the last two keep the width of 1 from the second.
    for (const auto& drag : drags) {
        MouseEventArgs event;
        event.dx = drag.dx;
        event.dy = drag.dy;
        view.OnLeftDrag(event);
        EXPECT_TRUE(event.handled);
        EXPECT_NEAR(series->GetWindow().center, drag.centre, 1e-3);
        EXPECT_NEAR(series->GetWindow().width, drag.width, 1e-3);
    }
    // This sets the window on the series and not through the view, so the texture has to be
    // rebuilt before it is read back.
    series->SetWindow(-600, 1500);
    view.RebuildTexture();
    EXPECT_EQ(TextureBytes(view.GetTexture(), 1), Dcm2pnmBytes(WindowFolder() + "IMG0001.dcm", Window(-600, 1500)));
}

TEST_F(ImageViewsGLTest, RgbImagesShowWithoutAWindow) {
    auto directory = scans_test::LoadFolder(scans_test::FixtureSet("ct") + "/colour");
    auto series = scans_test::FindSeriesByDescription(*directory, series_names::Colour);
    ASSERT_TRUE(series);
    series->SetWindow(10, 20); // a window must not touch colour pictures
    ImagesView view(nullptr, "View", 0, 0, 400, 400, true);
    view.SetSeries(series);
    const std::string file = scans_test::NewFolder("colour") + "/current.dcm";
    ASSERT_TRUE(series->GetImage(series->CurrentImage)->GetDataset()->SaveFile(file).good());
    // No window option is passed, and three channels are read from both sides. Had the view
    // applied the narrow window set above, the bytes would differ.
    EXPECT_EQ(TextureBytes(view.GetTexture(), 3), Dcm2pnmBytes(file, {}, 3));
}

TEST_F(ImageViewsGLTest, ThresholdedSlicesCutPlateausBelowTheFraction) {
    // The middle slice holds a plateau of 0.3 on the left and of the maximum on the right.
    auto image = MakeVolume<ThresholdedVolumeView::ImageType>(16, 8, 3, [](uint32_t x, uint32_t, uint32_t k) {
        return k != 1 ? 0.0f : x < 8 ? 0.3f : 1.0f;
    });
    ThresholdedVolumeView view(nullptr, "View", 0, 0, 400, 400);
    // The range given here maps 0 to black and 1 to white, so the expected bytes follow directly
    // from the pixel values.
    view.SetValueRange(0.0f, 1.0f);
    view.SetImage(image);
    // Samples row 4 at columns 3 and 12, each well inside its plateau and away from the step at x
    // = 8, where neighbouring values could matter.
    auto interior = [&] {
        const std::vector<uint8_t> bytes = TextureBytes(view.GetTexture(), 1);
        return std::make_pair(static_cast<int>(bytes[4 * 16 + 3]), static_cast<int>(bytes[4 * 16 + 12]));
    };
    const auto uncut = interior();
    // 0.3 * 255 is 76.5, so a tolerance of 1 accepts rounding either way.
    EXPECT_NEAR(uncut.first, 0.3 * 255, 1);
    EXPECT_EQ(uncut.second, 255);
    MouseEventArgs drag;
    drag.dy = 1000; // fraction 0.5
    view.OnLeftDrag(drag);
    // At a fraction of 0.5 the plateau of 0.3 is cut to 0, while the maximum keeps its full 255
    // and is not rescaled.
    EXPECT_EQ(interior(), std::make_pair(0, 255));
    // The other slices are empty.
    MouseEventArgs step;
    step.wheel = 1;
    // Moves from slice 1 to slice 2 and must upload it at once, since the texture is read without
    // an update in between.
    view.OnMouseWheel(step);
    EXPECT_EQ(interior(), std::make_pair(0, 0));
}

// Components are limited to 0..1 and scaled by 255: 1.5 becomes 255 and -0.5 becomes 0, where a
// plain conversion to a byte could wrap round.
TEST_F(ImageViewsGLTest, RgbaSlicesClampTheirComponents) {
    using RgbaPixel = RGBAVolumeView::ImageType::PixelType;
    auto rgba = [](float r, float g, float b, float a) {
        RgbaPixel pixel;
        pixel.Set(r, g, b, a);
        return pixel;
    };
    auto image = MakeVolume<RGBAVolumeView::ImageType>(4, 2, 3, [&](uint32_t x, uint32_t y, uint32_t k) {
        if (k != 1)
            return rgba(0, 0, 0, 1);
        // One pixel differs from the rest, at x = 0 and y = 0, so the test also fixes which end of
        // the texture the first pixel goes to.
        return x == 0 && y == 0 ? rgba(0.6f, 1.0f, 0.0f, 0.4f) : rgba(1.5f, -0.5f, 0.2f, 1.0f);
    });
    RGBAVolumeView view(nullptr, "View", 0, 0, 400, 400);
    view.SetImage(image);
    ASSERT_EQ(view.GetSliceIndex(), 1u);
    std::vector<uint8_t> expected;
    // The eight pixels are the 4 x 2 of one slice. The first is 0.6, 1, 0, 0.4 times 255, which
    // gives 153, 255, 0, 102; in the others 0.2 becomes 51.
    for (int i = 0; i < 8; ++i) {
        const std::vector<uint8_t> pixel =
            i == 0 ? std::vector<uint8_t>{153, 255, 0, 102} : std::vector<uint8_t>{255, 0, 51, 255};
        expected.insert(expected.end(), pixel.begin(), pixel.end());
    }
    EXPECT_EQ(TextureBytes(view.GetTexture(), 4), expected);
    MouseEventArgs step;
    step.dy = 1; // back to slice 0
    view.OnRightDrag(step);
    EXPECT_EQ(view.GetSliceIndex(), 0u);
    const std::vector<uint8_t> black = TextureBytes(view.GetTexture(), 4);
    // The outer slices are black but opaque, so alpha must come from the pixel and be 255 while
    // red is 0.
    EXPECT_EQ(black[0], 0);
    EXPECT_EQ(black[3], 255);
}

// A square drawn in non-square pixels stays square, in every image view and control shape: the
// picture keeps columns x column spacing against rows x row spacing, fitted and centred. The
// square is centred on the picture, so it is drawn centred in the control.
TEST_F(ImageViewsGLTest, NonSquarePixelsKeepThePhysicalAspect) {
    // The square measures 36 mm both ways in each case: 30 x 1.2 and 40 x 0.9, then 36 x 1.0 and
    // 24 x 1.5. Drawn by pixel count alone it would come out as a rectangle.
    const struct Case {
        const char* name;
        std::array<double, 6> orientation;
        double columnSpacing, rowSpacing;
        uint16_t columns, rows;
        int squareColumns, squareRows; // a 36 mm square
    } cases[] = {{"axial 1.2 x 0.9", dicom_fixtures::AxialOrientation, 1.2, 0.9, 64, 80, 30, 40},
                 {"sagittal 1.0 x 1.5", dicom_fixtures::SagittalOrientation, 1.0, 1.5, 72, 48, 36, 24}};
    // Square, wide and tall controls, so that the width limits the scale in some and the height in
    // others. None is larger than the 400 x 400 window that is read back.
    const struct { int width, height; } controls[] = {{400, 400}, {256, 256}, {400, 260}, {180, 400}};
    const std::string folder = scans_test::NewFolder("aspect");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dicom_fixtures::UidSource uids(96);
        dicom_fixtures::FixtureImage base;
        base.studyInstanceUid = uids.Next();
        base.seriesDescription = c.name;
        base.columns = c.columns;
        base.rows = c.rows;
        // Pixel Spacing: between rows, then between columns.
        base.pixelSpacing = std::to_string(c.rowSpacing) + "\\" + std::to_string(c.columnSpacing);
        base.orientation = c.orientation;
        base.position = {0.0, 0.0, 0.0};
        // The window from 0 to 1000 maps the two values used below to black and white, so the edge
        // of the square is easy to find.
        base.windowCenter = "500";
        base.windowWidth = "1000";
        // The margins divide evenly, with 17 and 20 in the axial case and 18 and 12 in the
        // sagittal one, so the square is centred exactly.
        const int x0 = (c.columns - c.squareColumns) / 2, y0 = (c.rows - c.squareRows) / 2;
        // The corner is captured by value, but c by reference, so the function may only be called
        // while the case table exists.
        base.pixel = [&c, x0, y0](uint32_t x, uint32_t y, uint32_t) {
            const bool inside = static_cast<int>(x) >= x0 && static_cast<int>(x) < x0 + c.squareColumns &&
                                static_cast<int>(y) >= y0 && static_cast<int>(y) < y0 + c.squareRows;
            return inside ? 1000 : 0;
        };
        const dicom_fixtures::SeriesBuilder builder(uids, base);
        const std::string file = folder + "/" + builder.base.seriesInstanceUid + ".dcm";
        ASSERT_TRUE(dicom_fixtures::WriteDicomFile(*dicom_fixtures::MakeImageDataset(builder.Image(1)), file));
        auto directory = scans_test::LoadFolder(folder);
        auto series = scans_test::FindSeriesByDescription(*directory, c.name);
        ASSERT_TRUE(series);
        // The same square scaled to 0..1, so the volume view has to draw the picture that
        // ImagesView draws from the file.
        auto volume = MakeVolume<WindowedVolumeView::ImageType>(
            c.columns, c.rows, 1, [&](uint32_t x, uint32_t y, uint32_t k) { return base.pixel(x, y, k) / 1000.0f; });
        // ITK takes the spacing along x first, which is the distance between columns. That is the
        // reverse of the order in Pixel Spacing.
        volume->SetSpacing(std::array<double, 3>{c.columnSpacing, c.rowSpacing, 2.0}.data());

        for (const auto& control : controls) {
            SCOPED_TRACE(std::to_string(control.width) + " x " + std::to_string(control.height));
            ImagesView images(nullptr, "View", 0, 0, control.width, control.height, true);
            images.SetSeries(series);
            WindowedVolumeView slices(nullptr, "Slices", 0, 0, control.width, control.height);
            slices.SetImage(volume);
            // Both views are drawn through their common base class and held to the same
            // expectations.
            for (ImageViewBase* view : std::initializer_list<ImageViewBase*>{&images, &slices}) {
                SCOPED_TRACE(view->GetName());
                glClear(GL_COLOR_BUFFER_BIT);
                view->Draw();
                // The control sits at the window's top-left corner, so reading its size from there
                // covers it completely.
                const LitBox box = ReadLitBox(400, control.width, control.height);
                ASSERT_GT(box.Width(), 0) << "nothing drawn";
                EXPECT_NEAR(box.Width(), box.Height(), 2);
                // The picture is 36 mm of the square's against its whole extent on one side.
                const double pictureWidth = c.columns * c.columnSpacing, pictureHeight = c.rows * c.rowSpacing;
                // The axial picture is 76.8 x 72 mm. In 400 x 400 the width limits it to about
                // 5.21 pixels per mm, so the square is 187.5 pixels wide; in 400 x 260 the height
                // limits it to about 3.61, which gives 130.
                const double scale = std::min(control.width / pictureWidth, control.height / pictureHeight);
                EXPECT_NEAR(box.Width(), 36.0 * scale, 2.0);
                // The far edges are exclusive, so the mean of both edges is the true centre of the
                // box and needs no correction by half a pixel.
                EXPECT_NEAR((box.x0 + box.x1) / 2.0, control.width / 2.0, 1.5);
                EXPECT_NEAR((box.y0 + box.y1) / 2.0, control.height / 2.0, 1.5);
            }
        }
    }
}
