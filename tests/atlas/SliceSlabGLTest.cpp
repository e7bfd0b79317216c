// Where 3-D objects show in the 2-D views, read back from the window: a handed-over scene's
// image, mesh and point at one depth peak on the axial slice whose slab holds that depth; the
// atlas's own models show on their structures' slices; the cut views draw what lies within half
// a slice of the cut, at its depth.
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <functional>
#include <map>

#include "AtlasViewGLTestSupport.h"
#include "render/SeriesVolume.h"
#include "render/VolumeTextureObject.h"

using namespace atlas_view_gl;

namespace {

const Rgb MeshColour{230, 120, 40};
const Rgb PointColour{0, 255, 0};
const Rgb FarColour{255, 0, 255};

bool Near(const Rgb& pixel, const Rgb& colour) {
    for (size_t i = 0; i < 3; ++i)
        if (std::abs(pixel[i] - colour[i]) > 3)
            return false;
    return true;
}

// A scan's grey, brighter than its dark surround.
bool Grey(const Rgb& pixel) {
    return pixel[0] > 40 && std::abs(pixel[0] - pixel[1]) <= 3 && std::abs(pixel[1] - pixel[2]) <= 3;
}

std::vector<Rgb> ReadFrame() {
    std::vector<unsigned char> rgba(size_t(Size) * Size * 4);
    glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<Rgb> pixels(size_t(Size) * Size);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]};
    return pixels;
}

// Pixels within `half` of a window point (GL's bottom-left origin) that pass the test.
int CountAround(const std::vector<Rgb>& frame, glm::ivec2 at, int half, const std::function<bool(const Rgb&)>& test) {
    int count = 0;
    for (int y = std::max(0, at.y - half); y <= std::min(Size - 1, at.y + half); ++y)
        for (int x = std::max(0, at.x - half); x <= std::min(Size - 1, at.x + half); ++x)
            count += test(frame[size_t(y) * Size + size_t(x)]) ? 1 : 0;
    return count;
}

// The window rows' mean of the pixels that pass the test, -1 when none does.
double MeanRow(const std::vector<Rgb>& frame, const std::function<bool(const Rgb&)>& test) {
    double sum = 0;
    int count = 0;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x)
            if (test(frame[size_t(y) * Size + size_t(x)])) {
                sum += y + 0.5;
                ++count;
            }
    return count > 0 ? sum / count : -1.0;
}

int PeakSlice(const std::map<int32_t, int>& counts) {
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

class SliceSlabGLTest : public AtlasViewGLTest {
  protected:
    // Sample area 1 without its own scan; no structure shown; one window unit per millimetre.
    void LoadBareArea() {
        NoBodyAreaTexture = true;
        IgnoreModels = true;
        LoadArea();
        Settings().Zoom2D = 1.0f;
        Settings().Opacity2DScanLeft = Settings().Opacity2DScanRight = 1.0f;
        view_->OnUpdate();
    }
    glm::dvec3 BodyCentre() const { return glm::dvec3(Area().ScaleX, Area().ScaleY, Area().ScaleZ) / 2.0; }

    // An empty set handed to the atlas view, as the navigation window hands over its scene; its
    // frame is the body's, centred.
    std::shared_ptr<VolumeTexture> HandOverSet() {
        auto set = std::make_shared<VolumeTexture>(view_->GetCamera(), view_->GetDrawSettings());
        view_->SetVolume(set);
        return set;
    }
    // A bright ball of radius 8 mm in a dark 24 mm cube of 1 mm voxels, centred on the body point.
    void AddImageBall(VolumeTexture& set, const glm::dvec3& body) {
        constexpr uint64_t N = 24;
        const double spacing[3] = {1.0, 1.0, 1.0};
        const double origin[3] = {0.0, 0.0, 0.0};
        const double direction[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        const uint64_t extent[3] = {N, N, N};
        auto volume = std::make_shared<SeriesVolume>();
        const bool read = volume->SetFloatValues(
            "Ball", spacing, origin, direction, extent,
            [&](size_t first, size_t last, float* out) {
                for (size_t v = first; v < last; ++v) {
                    const glm::dvec3 p(double(v % N), double(v / N % N), double(v / (N * N)));
                    *out++ = glm::length(p - glm::dvec3((N - 1) / 2.0)) <= 8.0 ? 1000.0f : 0.0f;
                }
            },
            false);
        ASSERT_TRUE(read);
        volume->SetVolumeMatrix(glm::translate(glm::dmat4(1.0), body - BodyCentre()));
        set.AddVolume(volume);
    }
    void AddSphere(VolumeTexture& set, const glm::dvec3& body, double radius, const Rgb& colour) {
        const glm::dvec3 c = body - BodyCentre();
        const sample_atlas::Ellipsoid sphere{0, {c.x, c.y, c.z}, {radius, radius, radius}};
        auto object = std::make_shared<VolumeTextureObject>(
            sample_atlas::PolyDataText(sample_atlas::EllipsoidMesh(sphere), "Sphere"));
        object->color = {uint8_t(colour[0]), uint8_t(colour[1]), uint8_t(colour[2]), 255};
        set.AddObject(object);
    }
    // The slice whose slab, its plane plus and minus half a slice, holds the depth.
    int32_t SliceAt(double depth) const {
        return AreaOne().sliceStart + int32_t(std::floor(depth / AreaOne().sliceThickness));
    }
    std::vector<Rgb> AxialFrameOfSlice(int32_t slice) {
        Area().GoToSlice(slice);
        DrawAxialFrame();
        return ReadFrame();
    }
    // One frame of a cut view through the body point, drawn one window unit per millimetre about
    // the window's middle: body depth d on window row Size / 2 + ScaleZ / 2 - d.
    std::vector<Rgb> CutFrame(bool sagittal, const glm::dvec3& through) {
        view_->OnUpdate();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(-Size / 2, Size / 2, -Size / 2, Size / 2, -1024, 1024);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        if (sagittal)
            Area().DrawSagittal(through.x);
        else
            Area().DrawCoronal(through.y);
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return ReadFrame();
    }
};

// The image's ball, a mesh ball and a point sphere at one depth, side by side: each is largest on
// the slice whose slab holds the depth, and the small point shows only on the slices its own
// depth reaches.
TEST_F(SliceSlabGLTest, ImageMeshAndPointAtOneDepthPeakOnTheSliceThatHoldsIt) {
    LoadBareArea();
    const double t = AreaOne().sliceThickness;
    constexpr double MeshRadius = 5.0, PointRadius = 1.5;
    for (const double depth : {102.5, 141.0}) {
        SCOPED_TRACE(depth);
        const glm::dvec3 image(50, 110, depth), mesh(130, 110, depth), point(90, 50, depth);
        auto set = HandOverSet();
        AddImageBall(*set, image);
        AddSphere(*set, mesh, MeshRadius, MeshColour);
        AddSphere(*set, point, PointRadius, PointColour);
        RunDrawPassTasks(true);
        const int32_t holding = SliceAt(depth);
        std::map<int32_t, int> images, meshes, points;
        for (int32_t slice = holding - 3; slice <= holding + 3; ++slice) {
            const std::vector<Rgb> frame = AxialFrameOfSlice(slice);
            images[slice] = CountAround(frame, WindowPoint(image.x, image.y), 12, Grey);
            meshes[slice] =
                CountAround(frame, WindowPoint(mesh.x, mesh.y), 9, [](const Rgb& p) { return Near(p, MeshColour); });
            points[slice] =
                CountAround(frame, WindowPoint(point.x, point.y), 4, [](const Rgb& p) { return Near(p, PointColour); });
            // The slab of the slice: what of the point's depth it holds.
            const double top = (slice - AreaOne().sliceStart) * t;
            const double overlap = std::min(top + t, depth + PointRadius) - std::max(top, depth - PointRadius);
            if (overlap <= 0.0) {
                EXPECT_EQ(points[slice], 0) << "slice " << slice << " does not reach the point's depth";
            } else if (overlap > 0.5) {
                EXPECT_GT(points[slice], 0) << "slice " << slice << " holds part of the point";
            }
        }
        ASSERT_GT(images[holding], 0);
        ASSERT_GT(meshes[holding], 0);
        EXPECT_EQ(PeakSlice(images), holding);
        EXPECT_EQ(PeakSlice(meshes), holding);
        EXPECT_EQ(PeakSlice(points), holding);
    }
}

// The sample's element models (ellipsoids spanning their structures' slices) show on those
// slices and on no other.
TEST_F(SliceSlabGLTest, TheAtlasModelsShowOnTheSlicesOfTheirStructures) {
    LoadArea();
    Settings().Opacity2DScanLeft = Settings().Opacity2DScanRight = 0.0f;
    Settings().Opacity2DBezierLeft = Settings().Opacity2DBezierRight = 1.0f;
    RunDrawPassTasks(true);
    for (const int32_t id : {1001, 1002, 1007}) {
        const sample_atlas::SampleStructure* structure = sample_atlas::FindSampleStructure(id);
        ASSERT_NE(structure, nullptr);
        SCOPED_TRACE(structure->name);
        Element* element = Element::Lookup(id, false);
        ASSERT_NE(element, nullptr);
        ASSERT_FALSE(element->models.empty());
        element->shownLeft = element->shownRight = true;
        ++VisibilityCounter;
        const Rgb colour = Unlighted(element->color, 1.0f);
        std::vector<int32_t> shown;
        for (int32_t slice = AreaOne().sliceStart; slice <= AreaOne().sliceEnd; ++slice) {
            const std::vector<Rgb> frame = AxialFrameOfSlice(slice);
            if (std::count_if(frame.begin(), frame.end(), [&](const Rgb& p) { return Near(p, colour); }) >= 3)
                shown.push_back(slice);
        }
        std::vector<int32_t> expected;
        for (const sample_atlas::SliceRange& range : structure->ranges)
            if (range.area == 1) {
                for (int32_t slice = range.first; slice <= range.last; ++slice)
                    expected.push_back(slice);
            }
        EXPECT_EQ(shown, expected);
        element->shownLeft = element->shownRight = false;
        ++VisibilityCounter;
    }
}

// Point spheres 2 mm in front of and behind a cut are drawn, at their depth; one 5 mm away is
// not: the cut's slab is its plane plus and minus half a slice, in both cut views.
TEST_F(SliceSlabGLTest, TheCutViewsDrawWhatLiesWithinHalfASliceOfTheCutAtItsDepth) {
    LoadBareArea();
    Settings().Opacity2DScanLeft = Settings().Opacity2DScanRight = 0.0f;
    const double depth = 102.5;
    const glm::dvec3 cut(90, 110, depth);
    for (const bool sagittal : {false, true}) {
        SCOPED_TRACE(sagittal ? "sagittal" : "coronal");
        // Across the cut (along x for the sagittal cut, y for the coronal), spread along it.
        const auto at = [&](double across, double along) {
            return sagittal ? glm::dvec3(cut.x + across, cut.y + along, depth)
                            : glm::dvec3(cut.x + along, cut.y + across, depth);
        };
        auto set = HandOverSet();
        AddSphere(*set, at(-2, -40), 1.5, PointColour);
        AddSphere(*set, at(2, 40), 1.5, PointColour);
        AddSphere(*set, at(5, 0), 1.5, FarColour);
        RunDrawPassTasks(true);
        const std::vector<Rgb> frame = CutFrame(sagittal, cut);
        const auto near = [](const Rgb& p) { return Near(p, PointColour); };
        const glm::ivec2 front(Size / 2 - 40, Size / 2 + int(Area().ScaleZ / 2 - depth));
        const glm::ivec2 back(Size / 2 + 40, front.y);
        const glm::ivec2 far(Size / 2, front.y);
        EXPECT_GT(CountAround(frame, front, 4, near), 4) << "2 mm in front of the cut";
        EXPECT_GT(CountAround(frame, back, 4, near), 4) << "2 mm behind the cut";
        EXPECT_EQ(CountAround(frame, far, 6, [](const Rgb& p) { return Near(p, FarColour); }), 0) << "5 mm away";
        EXPECT_NEAR(MeanRow(frame, near), Size / 2 + Area().ScaleZ / 2 - depth, 1.0) << "at its depth";
    }
}

} // namespace
