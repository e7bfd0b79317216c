// The orientation keys drawn on the sample atlas in a hidden window and read back: each cut
// stays inside its control, the handles appear only in align mode, the 3-D key keeps to its
// viewport and leaves the GUI projection behind it, "Wire" rebuilds the cached cut, and each
// cut draws a scan where its outlines and crosshairs are.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <glm/common.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "atlas/AtlasSwitches.h"
#include "atlas/Element.h"
#include "atlas_ui/KeyControl3D.h"
#include "atlas_ui/KeyControlAxial.h"
#include "atlas_ui/KeyControlCoronal.h"
#include "atlas_ui/KeyControlSagittal.h"
#include "atlas_ui/OpacityForm.h"
#include "foundation/TaskQueue.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/GuiState.h"
#include "gui/Projection.h"
#include "gui/ToggleButton.h"
#include "gui/ToolWindows.h"
#include "render/BasicVolumeTexture.h"
#include "render/DrawSettings.h"
#include "render/VolumeTexture.h"
#include "tests/atlas_ui/AtlasFormGLTestSupport.h"
#include "tools/atlasgen/SampleAnatomy.h"

namespace {

constexpr KeyRect Place{100, 150, 200, 200};
constexpr int32_t SkinId = 100;

using atlas_form_gl::Changed;
using atlas_form_gl::Difference;
using atlas_form_gl::Frame;
using atlas_form_gl::ReadFrame;
using atlas_form_gl::Size;

class KeyDrawingGLTest : public atlas_form_gl::AtlasFormGLTest {
  protected:
    DrawSettings& Settings() const { return *view_->GetDrawSettings(); }

    static std::pair<int, int> LitInsideOutside(const KeyRect& r) {
        return AtlasFormGLTest::LitInsideOutside({r.left, r.top, r.width, r.height});
    }
    static std::vector<unsigned char> Block(const KeyRect& r) {
        std::vector<unsigned char> pixels(size_t(r.width) * r.height * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(r.left, Size - r.top - r.height, r.width, r.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
};

TEST_F(KeyDrawingGLTest, EachCutDrawsInsideItsControlOnly) {
    KeyControlAxial axial(nullptr, "KeyAxial", Place.top, Place.left, Place.width, Place.height);
    KeyControlSagittal sagittal(nullptr, "KeySagittal", Place.top, Place.left, Place.width, Place.height);
    KeyControlCoronal coronal(nullptr, "KeyCoronal", Place.top, Place.left, Place.width, Place.height);
    for (Control* key : std::initializer_list<Control*>{&axial, &sagittal, &coronal}) {
        SCOPED_TRACE(key->GetName());
        StartFrame();
        key->Update();
        key->Draw();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        const auto [inside, outside] = LitInsideOutside(Place);
        EXPECT_GT(inside, 400);
        EXPECT_EQ(outside, 0);
    }
}

TEST_F(KeyDrawingGLTest, HandlesShowOnlyInAlignMode) {
    KeyControlAxial axial(nullptr, "KeyAxial", Place.top, Place.left, Place.width, Place.height);
    const KeyRect rotate{Place.top, Place.left + Place.width - 32, 32, 32};
    std::vector<std::vector<unsigned char>> seen;
    for (bool align : {false, true, false}) {
        Settings().AlignMode = align;
        StartFrame();
        axial.Update();
        axial.Draw();
        seen.push_back(Block(rotate));
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_EQ(seen[0], seen[2]);
}

TEST_F(KeyDrawingGLTest, ThreeDKeyDrawsInItsViewportAndRestoresTheGuiProjection) {
    KeyControl3D key(nullptr, "Key3D", Place.top, Place.left, Place.width, Place.height);
    Settings().Enabled3D = true;
    VolumeRenderingEnabled = true;
    StartFrame();
    key.Update();
    EXPECT_FALSE(VolumeRenderingEnabled);
    key.Draw();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const auto [inside, outside] = LitInsideOutside(Place);
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
    // A probe drawn after the key lands where the GUI projection puts it.
    glColor4ub(255, 0, 0, 255);
    glBegin(GL_QUADS);
    glVertex2i(10, 10);
    glVertex2i(10, 30);
    glVertex2i(30, 30);
    glVertex2i(30, 10);
    glEnd();
    unsigned char rgba[4] = {};
    glReadPixels(20, Size - 1 - 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[0], 255);
    glReadPixels(40, Size - 1 - 40, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[0], 0);
}

TEST_F(KeyDrawingGLTest, WireRebuildsTheSagittalCutWhereTheSwitchAloneDoesNot) {
    TextFont = Font::FromMetrics(1, 16, 10, 8, 2);
    Form keyAlign(nullptr, "KeyAlignForm", 0, 0, 100, 100, true);
    SetToolForm("KeyAlignForm", &keyAlign);
    KeyControlSagittal sagittal(nullptr, "KeySagittal", Place.top, Place.left, Place.width, Place.height);
    {
        OpacityForm form(nullptr, "OpacityForm", 400, 0, 400, 100);
        form.Show();
        form.Update();
        StartFrame();
        sagittal.Update();
        sagittal.Draw();
        const int32_t built = Area().sagittalCut.rebuilds;
        Settings().DrawWireframe = !Settings().DrawWireframe;
        StartFrame();
        sagittal.Draw();
        EXPECT_EQ(Area().sagittalCut.rebuilds, built);
        auto* wire = dynamic_cast<PictureToggleButton*>(form.FindOwnControl("ButtonWireframe"));
        ASSERT_NE(wire, nullptr);
        wire->PerformClick();
        StartFrame();
        sagittal.Draw();
        EXPECT_EQ(Area().sagittalCut.rebuilds, built + 1);
    }
    SetToolForm("KeyAlignForm", nullptr);
    TextFont.reset();
}

// A dark scan the size of the body area with bright cubes at scene points: voxels of about 2
// units across and one slice thick, so voxel k in depth lies on atlas slice k.
struct BrightCube {
    glm::dvec3 centre;
    double half;
};

glm::ivec3 CubesScanVoxels(const BodyArea& area) {
    return {std::max(1L, std::lround(area.ScaleX / 2)), std::max(1L, std::lround(area.ScaleY / 2)),
            std::max(1L, std::lround(area.ScaleZ / area.thickness))};
}

glm::dvec3 CubesScanSpacing(const BodyArea& area) {
    return glm::dvec3(area.ScaleX, area.ScaleY, area.ScaleZ) / glm::dvec3(CubesScanVoxels(area));
}

std::shared_ptr<BasicVolumeTexture> CubesScan(const BodyArea& area, const std::vector<BrightCube>& cubes) {
    auto volume = std::make_shared<BasicVolumeTexture>();
    volume->name = "Cubes";
    const glm::ivec3 voxels = CubesScanVoxels(area);
    volume->width = voxels.x;
    volume->height = voxels.y;
    volume->depth = voxels.z;
    volume->spacing = CubesScanSpacing(area);
    volume->pixelType = GL_FLOAT;
    volume->pixelFormat = GL_LUMINANCE;
    volume->internalFormat = GL_LUMINANCE8;
    volume->histogramBins = 256;
    volume->AllocateVoxels();
    for (int32_t k = 0; k < volume->depth; ++k)
        for (int32_t j = 0; j < volume->height; ++j)
            for (int32_t i = 0; i < volume->width; ++i) {
                const glm::dvec3 voxel = (glm::dvec3(i, j, k) + 0.5) * volume->spacing;
                for (const BrightCube& cube : cubes) {
                    const glm::dvec3 d = glm::abs(voxel - cube.centre);
                    if (std::max({d.x, d.y, d.z}) <= cube.half)
                        volume->voxels[(size_t(k) * size_t(volume->height) + size_t(j)) * size_t(volume->width) +
                                       size_t(i)] = 1.0f;
                }
            }
    volume->GetIdentity();
    return volume;
}

// In each key, a scan's bright cube at the cursor point is drawn where the cursor crosshair
// and the skin's outline through that point are, and a smaller cube at the hover point where
// the hover crosshair is: the scan's depth and its other axis run with the outlines' and the
// crosshairs', neither shifted nor mirrored.
TEST_F(KeyDrawingGLTest, EachKeyDrawsTheScanWhereItsOutlinesAndCrosshairsAre) {
    constexpr KeyRect Big{50, 50, 400, 400};
    BodyArea& area = Area();
    area.KeyViewZoom = 0.6;
    const glm::dvec3 extent(area.ScaleX, area.ScaleY, area.ScaleZ);
    const double pixelsPerUnit = Big.width * area.KeyViewZoom / std::max({extent.x, extent.y, extent.z});
    const glm::dvec3 voxel = CubesScanSpacing(area);
    const auto voxelCentre = [&](glm::dvec3 p) { return (glm::floor(p / voxel) + 0.5) * voxel; };

    // The cursor point: in the middle of a slice below the middle depth, where the skin (the
    // body's outline) of that slice crosses the sagittal cut left of the midline, at its
    // voxel's centre. Only the skin is shown; its outline runs through the point in every key,
    // though the cut keys draw a slice's outline at the bottom of its slab, half a slice lower.
    ShowEveryStructure(false);
    Element* skin = Element::Lookup(SkinId, false);
    ASSERT_NE(skin, nullptr);
    skin->shownLeft = skin->shownRight = true;
    KeyControlSagittal sagittal(nullptr, "KeySagittal", Big.top, Big.left, Big.width, Big.height);
    area.CursorPoint = voxelCentre(glm::dvec3(0.4 * extent.x, extent.y / 2, 0.3 * extent.z));
    StartFrame();
    sagittal.Update();
    sagittal.Draw();
    const glm::dmat4 body = area.bodyTransform;
    const glm::dvec3 cut(glm::inverse(body) * glm::dvec4(area.CursorPoint, 1.0));
    std::optional<glm::dvec3> bodyPoint;
    for (const auto& entry : area.sagittalSpans)
        if (entry->element == skin)
            for (const auto& span : entry->spans)
                if (std::abs(span[1] - (cut.z - area.thickness / 2)) < area.thickness / 4)
                    bodyPoint = glm::dvec3(cut.x, std::max(span[0], span[2]), cut.z);
    ASSERT_TRUE(bodyPoint.has_value());
    const glm::dvec3 p = voxelCentre(glm::dvec3(body * glm::dvec4(*bodyPoint, 1.0)));
    // Each key's hover point lies off the cursor point in both axes of its plane, towards the
    // body's middle, and in no other key's plane.
    const glm::dvec3 step(p.x < extent.x / 2 ? 60 : -60, p.y < extent.y / 2 ? 60 : -60, p.z < extent.z / 2 ? 60 : -60);
    const glm::dvec3 hoverSagittal = voxelCentre(p + glm::dvec3(0, step.y, step.z));
    const glm::dvec3 hoverCoronal = voxelCentre(p + glm::dvec3(step.x, 0, step.z));
    const glm::dvec3 hoverAxial = voxelCentre(p + glm::dvec3(step.x, step.y, 0));
    const auto scan = CubesScan(area, {{p, 12}, {hoverSagittal, 6}, {hoverCoronal, 6}, {hoverAxial, 6}});
    // Its size is the body area's: no centring offset, whatever reference size the set keeps.
    const auto set = std::make_shared<VolumeTexture>(view_->CopyCamera(), view_->CopyDrawSettings());
    set->AddVolume(scan);
    view_->SetVolume(set);
    view_->OnUpdate();
    ASSERT_EQ(view_->GetVolume(), set);
    ASSERT_TRUE(scan->textureReady);
    Settings().Opacity2DScanLeft = Settings().Opacity2DScanRight = 1.0f;
    Settings().Opacity2DBezierLeft = Settings().Opacity2DBezierRight = 1.0f;

    KeyControlAxial axial(nullptr, "KeyAxial", Big.top, Big.left, Big.width, Big.height);
    KeyControlCoronal coronal(nullptr, "KeyCoronal", Big.top, Big.left, Big.width, Big.height);
    const struct {
        Control* key;
        glm::dvec3 hover;
    } keys[] = {{&sagittal, hoverSagittal}, {&coronal, hoverCoronal}, {&axial, hoverAxial}};
    for (const auto& [key, hover] : keys) {
        SCOPED_TRACE(key->GetName());
        // One frame with the scan hidden, no crosshairs and nothing highlighted, then one for
        // each of the three turned on alone.
        const auto draw = [&, key = key, hover = hover](bool scanShown, bool cursor, bool mouse, bool highlight) {
            scanShown ? set->ShowVolume(scan) : set->HideVolume(scan);
            Settings().DrawCrosshairs = cursor;
            Settings().DrawHoverCrosshairs = mouse;
            skin->highlighted = highlight;
            ++HighlightCounter;
            area.CursorPoint = p;
            area.MousePoint = hover;
            StartFrame();
            key->Update();
            key->Draw();
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            return ReadFrame();
        };
        const Frame plain = draw(false, false, false, false);
        const Changed scanned = Difference(draw(true, false, false, false), plain);
        // The scan's objects are drawn lit: the lighting ends with the key's frame.
        EXPECT_TRUE(draw(false, false, false, false) == plain) << "the frame after one with the scan is as before it";
        const Changed cursor = Difference(draw(false, true, false, false), plain);
        const Changed mouse = Difference(draw(false, false, true, false), plain);
        const Changed outline = Difference(draw(false, false, false, true), plain);
        ASSERT_GT(cursor.pixels.size(), 20u);
        ASSERT_GT(mouse.pixels.size(), 20u);
        const glm::dvec2 cursorAt = cursor.Centre();
        const glm::dvec2 mouseAt = mouse.Centre();
        Changed large, small;
        for (const glm::ivec2& pixel : scanned.pixels) {
            const glm::dvec2 at = glm::dvec2(pixel) + 0.5;
            (glm::length(at - cursorAt) <= glm::length(at - mouseAt) ? large : small).pixels.push_back(pixel);
        }
        EXPECT_GT(small.pixels.size(), 4u);
        EXPECT_GT(large.pixels.size(), 2 * small.pixels.size()) << "the cursor's cube is the larger";
        EXPECT_NEAR(large.Centre().x, cursorAt.x, 2.5);
        EXPECT_NEAR(large.Centre().y, cursorAt.y, 2.5);
        EXPECT_NEAR(small.Centre().x, mouseAt.x, 2.5);
        EXPECT_NEAR(small.Centre().y, mouseAt.y, 2.5);
        const int reach = int(std::ceil(pixelsPerUnit * area.thickness / 2)) + 1;
        EXPECT_TRUE(outline.Near(cursorAt, reach)) << "the skin's outline runs through the cursor point";
        EXPECT_TRUE(outline.Near(large.Centre(), reach)) << "and through the scan's cube";
    }
    skin->highlighted = false;
    ShowEveryStructure(false);
    area.ShowAllStructures(true, true);
}

// A one-slice scan (an image server's single image) is a slab as thick as its slice: each side
// key draws it as a band of that thickness at one grey through it, not a band twice as thick
// whose grey fades from its middle.
TEST_F(KeyDrawingGLTest, AOneSliceScanIsABandAsThickAsItsSliceAtOneGreyInTheSideKeys) {
    constexpr KeyRect Big{50, 50, 400, 400};
    BodyArea& area = Area();
    area.KeyViewZoom = 0.6;
    ShowEveryStructure(false);
    Settings().DrawCrosshairs = Settings().DrawHoverCrosshairs = false;
    const double pixelsPerUnit = Big.width * area.KeyViewZoom / std::max({area.ScaleX, area.ScaleY, area.ScaleZ});
    auto scan = std::make_shared<BasicVolumeTexture>();
    scan->name = "One slice";
    const glm::ivec3 voxels = CubesScanVoxels(area);
    scan->width = voxels.x;
    scan->height = voxels.y;
    scan->depth = 1;
    scan->spacing = glm::dvec3(CubesScanSpacing(area).x, CubesScanSpacing(area).y, area.thickness);
    scan->pixelType = GL_FLOAT;
    scan->pixelFormat = GL_LUMINANCE;
    scan->internalFormat = GL_LUMINANCE8;
    scan->histogramBins = 256;
    scan->AllocateVoxels();
    std::fill(scan->voxels.begin(), scan->voxels.end(), 0.5f);
    scan->GetIdentity();
    const auto set = std::make_shared<VolumeTexture>(view_->CopyCamera(), view_->CopyDrawSettings());
    set->AddVolume(scan);
    view_->SetVolume(set);
    view_->OnUpdate();
    ASSERT_TRUE(scan->textureReady);
    Settings().Opacity2DScanLeft = Settings().Opacity2DScanRight = 1.0f;

    KeyControlSagittal sagittal(nullptr, "KeySagittal", Big.top, Big.left, Big.width, Big.height);
    KeyControlCoronal coronal(nullptr, "KeyCoronal", Big.top, Big.left, Big.width, Big.height);
    for (Control* key : {static_cast<Control*>(&sagittal), static_cast<Control*>(&coronal)}) {
        SCOPED_TRACE(key->GetName());
        const auto draw = [&](bool shown) {
            shown ? set->ShowVolume(scan) : set->HideVolume(scan);
            StartFrame();
            key->Update();
            key->Draw();
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            return ReadFrame();
        };
        const Frame plain = draw(false);
        const Frame shown = draw(true);
        const Changed band = Difference(shown, plain);
        ASSERT_GT(band.pixels.size(), 20u);
        // The band runs across the key; its thickness is along the key's other axis.
        int x0 = Size, x1 = -1, y0 = Size, y1 = -1;
        for (const glm::ivec2& p : band.pixels) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        const bool across = x1 - x0 > y1 - y0;
        const int thickness = (across ? y1 - y0 : x1 - x0) + 1;
        EXPECT_NEAR(thickness, pixelsPerUnit * area.thickness, 2.0) << "the band is as thick as the slice";
        // The grey through the band, across its middle.
        const glm::ivec2 middle((x0 + x1) / 2, (y0 + y1) / 2);
        const auto grey = [&](int t) {
            const glm::ivec2 at = across ? glm::ivec2(middle.x, t) : glm::ivec2(t, middle.y);
            return int(shown[(size_t(Size - 1 - at.y) * Size + size_t(at.x)) * 4]);
        };
        const int centre = grey(across ? middle.y : middle.x);
        EXPECT_GT(centre, 60);
        const int first = across ? y0 : x0, last = across ? y1 : x1;
        for (int t = first + 1; t < last; ++t)
            EXPECT_NEAR(grey(t), centre, 3) << "at " << t - first << " of " << last - first << " pixels";
    }
    view_->SetVolume(nullptr);
    area.ShowAllStructures(true, true);
}

} // namespace
