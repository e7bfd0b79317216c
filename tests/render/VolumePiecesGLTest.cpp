/*
 * Checks the small drawing pieces of volume rendering against a live GL context: transfer tables
 * and their textures, histogram drawings, slice quads and the box tree. The fixture opens a 64 x
 * 64 window with a plain orthographic projection, so expected positions follow from simple
 * scaling. Results come back by one of three ways: reading the texture, capturing the primitives
 * through GL feedback, or reading a float target's pixels. The table tests also call in from a
 * second thread, where no context is current, to show that the built table and texture stay as
 * they were.
 */
#include <GL/glew.h>

#include <cmath>
#include <thread>

#include "Feedback.h"
#include "RenderGLTest.h"
#include "render/BoxTree.h"
#include "render/Histogram.h"
#include "render/SliceQuads.h"
#include "render/TransferFunction.h"

namespace {

class VolumePiecesGLTest : public RenderGLTest {
  protected:
    // The base class goes first, then the window, because UnitProjection makes GL calls and needs
    // the context. With an extent of 1, one unit spans the window's 64 pixels.
    void SetUp() override {
        RenderGLTest::SetUp();
        OpenWindow(64, 64);
        UnitProjection(1.0);
    }
    // x and y from 0 to extent over the viewport.
    static void UnitProjection(double extent) {
        // Both matrices are replaced rather than multiplied, so a test can call this again with
        // another extent. The modelview matrix is left as the current one for the drawing that
        // follows.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0.0, extent, 0.0, extent, -10.0, 10.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Switched off so that what is drawn reaches the target with its own colour, and no face
        // is dropped by culling, depth or alpha.
        for (GLenum state : {GL_BLEND, GL_LIGHTING, GL_TEXTURE_2D, GL_CULL_FACE, GL_DEPTH_TEST, GL_ALPHA_TEST})
            glDisable(state);
    }
};

TEST_F(VolumePiecesGLTest, TransferTableBuildsOnlyWithAContext) {
    UseTransferFunction function;
    // Built at construction with the context current.
    EXPECT_EQ(function.GetTable().size(), DefaultTransferTableSize);
    UseTransferFunction* shared = &function;
    function.SetWindowMinimum(0.25f);
    function.SetWindowMaximum(0.75f);
    // A copy, taken after the window was changed, so the later comparison sees what the worker
    // thread did and not the two setters above.
    const TransferFunctionTable before = function.GetTable();
    const uint32_t name = function.GetLookupTexture().name;
    // A GL context is current on one thread at a time, so this worker has none. Its build must
    // leave the table and the texture name alone, while the size of 4096 it sets last is kept for
    // the next build on the main thread.
    std::thread worker([shared] {
        shared->SetTableSize(65535);
        shared->BuildDefaultLookupTable();
        shared->SetTableSize(4096);
    });
    // The join comes before the reads below, which would otherwise race with the worker.
    worker.join();
    EXPECT_EQ(function.GetTable(), before);
    EXPECT_EQ(function.GetLookupTexture().name, name);

    function.BuildDefaultLookupTable();
    ASSERT_EQ(function.GetTable().size(), 4096u);
    // Entry 2048 of 4096 stands at 0.5, the middle of the full range and also of the window from
    // 0.25 to 0.75, so its grey is exactly one half.
    EXPECT_EQ(function.GetTable()[2048], (TransferFunctionEntry{0.5f, 0.5f, 0.5f, 1.0f}));
    // The uploaded texture holds the table at 16 bits per channel.
    const Texture& texture = function.GetLookupTexture();
    ASSERT_NE(texture.name, 0u);
    std::vector<float> read(4096 * 4);
    glBindTexture(GL_TEXTURE_2D, texture.name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, read.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // The tolerance is one step of a 16-bit channel, 1 / 65535, plus a little for float rounding.
    // A texture stored at 8 bits would miss it.
    for (size_t i = 0; i < 4096; ++i)
        for (size_t c = 0; c < 4; ++c)
            ASSERT_NEAR(read[i * 4 + c], function.GetTable()[i][c], 1.0 / 65535 + 1e-7) << i << " " << c;

    function.AddPreset(MakeTransferFunctionPreset(0.0f, 0.0f, {0, 0, 0, 255}));
    function.AddPreset(MakeTransferFunctionPreset(1.0f, 1.0f, {255, 255, 255, 255}));
    function.UpdateLookupTable();
    // Opacity runs from 0 to 1 between the two presets, so entry 2047, just below the middle of
    // 4096, has an opacity close to 0.5.
    EXPECT_NEAR(function.GetTable()[2047][3], 0.5f, 1e-3f);
    EXPECT_EQ(function.GetLookupTexture().name, texture.name);
}

// A copied table is the source's floats, opacities not multiplied into the colours.
TEST_F(VolumePiecesGLTest, ACopiedLookupTableHoldsTheSourceFloatsUntilTheNextBuild) {
    UseTransferFunction source;
    // The opacity is the second argument and differs from 1 at both ends, so a copy that
    // multiplied it into the colours would show 0.25 instead of 1 in the first entry's red.
    source.SetPresets({MakeTransferFunctionPreset(0.0f, 0.25f, {255, 255, 0, 255}),
                       MakeTransferFunctionPreset(1.0f, 0.75f, {255, 255, 255, 255})});
    source.UpdateLookupTable();
    UseTransferFunction target;
    // A size other than the source's 4096, so the entry count alone tells which of the two tables
    // the target holds.
    target.SetTableSize(256);
    target.BuildDefaultLookupTable();
    // Takes the width from the texture itself, so the size of the result shows how many entries
    // were uploaded. The four floats per entry assume a texture one row high.
    const auto read = [](const Texture& texture) {
        GLint width = 0;
        glBindTexture(GL_TEXTURE_2D, texture.name);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        std::vector<float> values(static_cast<size_t>(width) * 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, values.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return values;
    };

    target.CopyLookupTable(source);
    EXPECT_EQ(target.GetTable(), source.GetTable());
    const std::vector<float> copied = read(target.GetLookupTexture());
    ASSERT_EQ(copied.size(), size_t{4096} * 4);
    for (size_t i = 0; i < 4096; ++i)
        for (size_t c = 0; c < 4; ++c)
            ASSERT_NEAR(copied[i * 4 + c], source.GetTable()[i][c], 1e-3) << i << " " << c;
    // The yellow ramp's low end stays full yellow at a quarter opacity.
    EXPECT_NEAR(copied[0], 1.0f, 1e-3f);
    EXPECT_NEAR(copied[2], 0.0f, 1e-3f);
    EXPECT_NEAR(copied[3], 0.25f, 1e-3f);

    // Its own next build replaces the copy; copying itself or from an empty table changes nothing.
    target.BuildDefaultLookupTable();
    EXPECT_EQ(target.GetTable().size(), 256u);
    // The target holds its own 256 entries at this point. They must survive a copy onto itself.
    target.CopyLookupTable(target);
    EXPECT_EQ(target.GetTable().size(), 256u);
    // A fresh thread has no current context, so the copy is refused there. Had it gone through,
    // the table would have grown to 4096 entries.
    std::thread([&] { target.CopyLookupTable(source); }).join();
    EXPECT_EQ(target.GetTable().size(), 256u) << "no context on that thread";
    EXPECT_EQ(read(target.GetLookupTexture()).size(), size_t{256} * 4);
}

TEST_F(VolumePiecesGLTest, HistogramDrawingsStopAtTheLastBin) {
    // Four bins of one channel: (1, 0, 0, 1).
    Histogram<float> histogram(4, {0, 0, 1, 1}, 1, false);
    Texture white;
    const uint8_t color[4] = {255, 255, 255, 255};
    white.CreateFromPixels(color, 1, 1, 4);
    // Feedback mode returns the transformed primitives in window coordinates instead of drawing
    // pixels, so the positions below are in pixels of the 64 x 64 window.
    const auto bars = feedback::Capture([&] { histogram.Draw(white); });
    ASSERT_EQ(bars.size(), 5u);
    // The four bins and a closing line of height zero at the right edge. The lines stand at x = 0,
    // 16, 32, 48 and 64, and the fifth must not read a bin past the last.
    const float height[5] = {1, 0, 0, 1, 0};
    for (size_t j = 0; j < bars.size(); ++j) {
        ASSERT_EQ(bars[j].kind, static_cast<GLenum>(GL_LINE_TOKEN));
        EXPECT_FLOAT_EQ(bars[j].vertices[0].position[0], 64.0f * static_cast<float>(j) / 4) << j;
        EXPECT_FLOAT_EQ(bars[j].vertices[0].position[1], 0.0f) << j;
        EXPECT_FLOAT_EQ(bars[j].vertices[1].position[1], 64.0f * height[j]) << j;
        EXPECT_FLOAT_EQ(bars[j].vertices[0].texture[0], static_cast<float>(j) / 4) << j;
    }
    // Four segments join the five points, and the last one comes down to zero at the right edge.
    const auto curve = feedback::Capture([&] { histogram.DrawCurve(); });
    ASSERT_EQ(curve.size(), 4u);
    EXPECT_FLOAT_EQ(curve.back().vertices[1].position[0], 64.0f);
    EXPECT_FLOAT_EQ(curve.back().vertices[1].position[1], 0.0f);

    // Recorded once; a rebuilt histogram records again.
    histogram.Draw(white);
    histogram.DrawCurve();
    // Both drawings have now run twice, once in a capture and once here, and still count one
    // recording because the display list is replayed.
    EXPECT_EQ(histogram.GetBarList().GetRecordingCount(), 1);
    EXPECT_EQ(histogram.GetCurveList().GetRecordingCount(), 1);
    // New channels, even ones built from no data, make both lists out of date, so the next two
    // draws record a second time.
    histogram.SetChannels(4, BuildHistogramChannels(4, nullptr, 0, 1, false));
    histogram.Draw(white);
    histogram.DrawCurve();
    EXPECT_EQ(histogram.GetBarList().GetRecordingCount(), 2);
    EXPECT_EQ(histogram.GetCurveList().GetRecordingCount(), 2);

    // Four channels: five bars each.
    Histogram<float> rgba(4, {0, 0, 0, 0, 1, 1, 1, 1}, 4, false);
    EXPECT_EQ(feedback::Capture([&] { rgba.Draw(white); }).size(), 20u);
    // No bins: nothing drawn, nothing recorded.
    Histogram<float> none(0, {0, 1}, 1, false);
    // Zero bins must end both drawings before a list is recorded, although the histogram was given
    // two values.
    EXPECT_TRUE(feedback::Capture([&] {
                    none.Draw(white);
                    none.DrawCurve();
                }).empty());
    EXPECT_EQ(none.GetBarList().GetRecordingCount(), 0);
    white.Release();
}

TEST_F(VolumePiecesGLTest, SliceQuadsPutTheTextureCoordinates) {
    // The quads below are 10 x 10, so this extent makes them fill the viewport and puts their
    // corners on window corners.
    UnitProjection(10.0);
    struct Case {
        const char* name;
        void (*draw)(double, double, double, double, double, double, double, double, double);
        // Texture coordinates at (0, 0), (0, 10), (10, 10), (10, 0) for c 0.5, a 0..1, b 0..1.
        std::array<std::array<float, 3>, 4> expected;
    };
    // The fixed coordinate c goes third for axial, second for coronal and first for sagittal. In
    // the last two, b falls as screen y rises: at the bottom left it is 1 and at the top left 0.
    const Case cases[] = {
        {"axial", DrawAxialQuad, {{{0, 0, 0.5f}, {0, 1, 0.5f}, {1, 1, 0.5f}, {1, 0, 0.5f}}}},
        {"coronal", DrawCoronalQuad, {{{0, 0.5f, 1}, {0, 0.5f, 0}, {1, 0.5f, 0}, {1, 0.5f, 1}}}},
        {"sagittal", DrawSagittalQuad, {{{0.5f, 0, 1}, {0.5f, 0, 0}, {0.5f, 1, 0}, {0.5f, 1, 1}}}},
    };
    // In pixels, and in the same order as the expected coordinates, so index k names one corner in
    // both.
    const std::array<std::array<float, 2>, 4> corners{{{0, 0}, {0, 64}, {64, 64}, {64, 0}}};
    for (const Case& c : cases) {
        const auto primitives = feedback::Capture([&] { c.draw(0.5, 0, 1, 0, 1, 0, 0, 10, 10); });
        ASSERT_FALSE(primitives.empty()) << c.name;
        // Feedback may return a quad as several polygons, so a corner can turn up more than once.
        // Each vertex lying on it is compared, and found makes sure that at least one was there.
        for (size_t k = 0; k < 4; ++k) {
            bool found = false;
            for (const auto& primitive : primitives)
                for (const auto& vertex : primitive.vertices) {
                    if (std::fabs(vertex.position[0] - corners[k][0]) > 1e-3f ||
                        std::fabs(vertex.position[1] - corners[k][1]) > 1e-3f)
                        continue;
                    found = true;
                    for (size_t i = 0; i < 3; ++i)
                        EXPECT_FLOAT_EQ(vertex.texture[i], c.expected[k][i]) << c.name << " corner " << k;
                }
            EXPECT_TRUE(found) << c.name << " corner " << k;
        }
    }
}

TEST_F(VolumePiecesGLTest, BoxTreeDrawsVisibleBoxesInTheirCoordinates) {
    // 32 x 32 x 8 voxels: below 0.1 where x < 16, 0.5 or 0.6 elsewhere.
    const int32_t w = 32, h = 32, d = 8;
    std::vector<float> voxels(static_cast<size_t>(w * h * d));
    for (int32_t z = 0; z < d; ++z)
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                voxels[static_cast<size_t>(x + (y + z * h) * w)] =
                    x < 16 ? 0.05f * static_cast<float>(x % 2) : 0.5f + 0.1f * static_cast<float>(y % 2);
    BoxTreeNode tree;
    tree.Build(BoxTreeVolume{voxels.data(), w, h, d, 1}, BoxTreeDepth(w, 8), BoxTreeDepth(h, 8), BoxTreeDepth(d, 4), 0,
               1, 0, 1, 0, 1, 0, 0, 0);
    // The range 0.1 to 1.0 excludes the left half, whose values are 0 and 0.05, and takes in 0.5
    // and 0.6 on the right. Draw is given the same 5 as this call.
    tree.Cull(5, 0.1f, 1.0f);
    FloatTarget target(32, 32);
    UnitProjection(1.0);
    tree.Draw(5);
    // Without depth testing the last face over a pixel is a box's far face (z = its top).
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            // The boxes are coloured by their position in the unit cube, so pixel x = 20 must show
            // red 20.5 / 32 = 0.641. The tolerance is one step of an 8-bit channel.
            const auto color = target.Color(x, y);
            if (x < 8) {
                // Boxes of the low values are culled: nothing drawn.
                ASSERT_EQ(color[3], 0.0f) << x << " " << y;
                continue;
            }
            if (x < 16)
                continue; // the margin keeps boxes reaching into the culled half
            ASSERT_EQ(color[3], 1.0f) << x << " " << y;
            EXPECT_NEAR(color[0], (x + 0.5f) / 32, 1.0f / 255) << x << " " << y;
            EXPECT_NEAR(color[1], (y + 0.5f) / 32, 1.0f / 255) << x << " " << y;
            EXPECT_EQ(color[2], 1.0f) << x << " " << y;
        }
}

} // namespace
