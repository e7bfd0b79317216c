// A scan set handed to the atlas view (as the navigation window hands its scene over) lies where
// its OpenIGTLink geometry puts it: its centre on the body point its matrix gives, here the
// crosshair, read back from the window in the axial view and in the 3-D view.
#include <glm/gtc/matrix_transform.hpp>

#include <cstdlib>
#include <vector>

#include "AtlasViewGLTestSupport.h"
#include "render/SeriesVolume.h"

using namespace atlas_view_gl;

namespace {

// Pixels (GL's bottom-left origin) brighter than the threshold, or changed by more than it
// against another frame, and their centre.
struct Lit {
    int count = 0;
    glm::dvec2 sum{0.0};
    glm::dvec2 Centre() const { return count > 0 ? sum / double(count) : glm::dvec2(-1.0); }
};

std::vector<unsigned char> ReadFrame() {
    std::vector<unsigned char> pixels(size_t(Size) * Size * 4);
    glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

Lit LitAgainst(const std::vector<unsigned char>& frame, const std::vector<unsigned char>& plain, int threshold) {
    Lit lit;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            const size_t i = (size_t(y) * Size + size_t(x)) * 4;
            int delta = 0;
            for (size_t c = 0; c < 3; ++c)
                delta += std::abs(int(frame[i + c]) - int(plain[i + c]));
            if (delta > threshold) {
                lit.sum += glm::dvec2(x + 0.5, y + 0.5);
                ++lit.count;
            }
        }
    return lit;
}

// Lit pixels' centre in window pixels; -1s when none is lit.
glm::dvec2 LitCentre(int threshold = 24) {
    return LitAgainst(ReadFrame(), std::vector<unsigned char>(size_t(Size) * Size * 4, 0), threshold).Centre();
}

class HandedScanPlacementGLTest : public AtlasView3DGLTest {
  protected:
    // Sample area 1 without its own scan, no structure shown, the cursor off the body's centre.
    void LoadBareArea() {
        NoBodyAreaTexture = true;
        IgnoreModels = true;
        LoadArea();
        ShowEveryStructure(false);
        Area().CursorPoint.x = Area().ScaleX * 0.4;
        Area().CursorPoint.y = Area().ScaleY * 0.6;
        Area().GoToSlice(12);
        Settings().Opacity2DScanLeft = Settings().Opacity2DScanRight = 1.0f;
    }

    // A 40 x 40 x 20 mm scan, bright but for a two-voxel shell, made as the navigation scene
    // makes a received image; the image's matrix (rotation and the centre's position, in the
    // body's centred frame) puts its centre under the crosshair.
    std::shared_ptr<VolumeTexture> HandOverScanAtCrosshair() {
        const BodyArea& area = Area();
        const glm::dvec3 centre = area.CursorPoint - glm::dvec3(area.ScaleX, area.ScaleY, area.ScaleZ) / 2.0;
        const double spacing[3] = {2.0, 2.0, 2.0};
        const double origin[3] = {0.0, 0.0, 0.0};
        const double direction[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        const uint64_t extent[3] = {20, 20, 10};
        auto volume = std::make_shared<SeriesVolume>();
        const bool read = volume->SetFloatValues(
            "Navigation scan", spacing, origin, direction, extent,
            [&](size_t first, size_t last, float* out) {
                for (size_t v = first; v < last; ++v) {
                    const uint64_t x = v % 20, y = v / 20 % 20, z = v / 400;
                    const bool inside = x >= 2 && x < 18 && y >= 2 && y < 18 && z >= 2 && z < 8;
                    *out++ = inside ? 1000.0f : 0.0f;
                }
            },
            false);
        EXPECT_TRUE(read);
        volume->SetVolumeMatrix(glm::translate(glm::dmat4(1.0), centre));
        auto set = std::make_shared<VolumeTexture>(view_->GetCamera(), view_->GetDrawSettings());
        set->AddVolume(volume);
        view_->SetVolume(set);
        return set;
    }

    // The crosshair's window pixel on the axial view (the crosshair is drawn at the cursor in
    // the frame of the scan's slice).
    glm::dvec2 AxialCrosshair() const {
        const BodyArea& area = Area();
        const DrawSettings& s = Settings();
        const glm::dmat4 frame = glm::translate(glm::dmat4(1.0), glm::dvec3(s.TranslateX2D, s.TranslateY2D, 0)) *
                                 area.viewTransform2D * area.rotationTransform2D;
        const glm::dvec4 p = frame * glm::dvec4(area.CursorPoint.x, area.CursorPoint.y, 0.0, 1.0);
        return {p.x, Size - p.y};
    }
    // A point's window pixel in the 3-D view, through the matrices its last frame drew the scan
    // with (the body's corner at the origin).
    glm::dvec2 Project3D(const glm::dvec3& point) const {
        const BodyArea& area = Area();
        const glm::dvec4 eye = area.savedModelview3D * glm::dvec4(point, 1.0);
        const glm::dvec4 clip = area.savedProjection3D * eye;
        const glm::dvec2 ndc(clip.x / clip.w, clip.y / clip.w);
        const auto& v = area.savedViewport3D;
        return {v[0] + (ndc.x + 1.0) * 0.5 * v[2], v[1] + (ndc.y + 1.0) * 0.5 * v[3]};
    }
};

TEST_F(HandedScanPlacementGLTest, AHandedScanIsCentredOnItsBodyPointInTheAxialView) {
    LoadBareArea();
    HandOverScanAtCrosshair();
    DrawAxialFrame();
    const glm::dvec2 crosshair = AxialCrosshair();
    const glm::dvec2 centre = LitCentre();
    EXPECT_NEAR(centre.x, crosshair.x, 1.5);
    EXPECT_NEAR(centre.y, crosshair.y, 1.5);
}

// The 3-D view's pixels that the scan lights (against the frame before the hand-over) centre where
// the crosshair's body point projects through the matrices the view drew with.
TEST_F(HandedScanPlacementGLTest, AHandedScanIsCentredOnItsBodyPointWhenOnlyThe3DViewDraws) {
    LoadBareArea();
    Settings().Enabled2D = false;
    Settings().Enabled3D = true;
    Settings().Opacity3DScan = 1.0f;
    Draw3DFrame();
    const std::vector<unsigned char> plain = ReadFrame();
    const auto set = HandOverScanAtCrosshair();
    Draw3DFrame();
    ASSERT_NE(set->GetCentringOffset(), glm::dvec3(0.0)) << "the scan is smaller than the body area";
    const Lit drawn = LitAgainst(ReadFrame(), plain, 60);
    ASSERT_GT(drawn.count, 50);
    const glm::dvec2 crosshair = Project3D(Area().CursorPoint);
    EXPECT_NEAR(drawn.Centre().x, crosshair.x, 1.5);
    EXPECT_NEAR(drawn.Centre().y, crosshair.y, 1.5);
}

} // namespace
