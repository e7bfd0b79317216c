// OpenIGTLink data sent over a real socket by the library's server side, handed to the navigation
// scene and drawn by the atlas view of sample area 1, read back from the window: RAS positions
// (+x the patient's right, +y anterior, +z the head) land in the body frame, whose +x runs from
// the R letter's side toward the L letter's, +y from the A letter's side toward the P letter's
// and +z from slice 1 (the feet end) toward the head, with the patient's origin on the body
// area's centre. Checked in the axial view, the key form's coronal and sagittal views and the
// 3-D view: right toward R, anterior toward A, the head at the top of the side and 3-D views. The axial view's depth is
// checked only to a slice (its clipping slab may stand a slice off); the side views check the depth exactly.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "IgtlTestServer.h"
#include "atlas/AtlasSwitches.h"
#include "atlas/DualPeeling.h"
#include "atlas/Element.h"
#include "atlas_ui/KeyControlCoronal.h"
#include "atlas_ui/KeyControlSagittal.h"
#include "gui/Projection.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLSet.h"
#include "render/DrawSettings.h"
#include "render/FrameBufferObject.h"
#include "tests/atlas_ui/AtlasFormGLTestSupport.h"

using namespace igtl_test;
using atlas_form_gl::Size;

namespace {

enum Channel { Red, Green, Blue };

// One point of the server's list: its RAS position and, written out by hand, where the body
// frame has it from the body area's centre, and where it lies from the centre on the screen (x
// right, y down) in the key form's sagittal view (anterior on the left, the head at the top), its
// coronal view (the patient's right on the left, the head at the top) and the 3-D view at its
// default camera (the head at the top); zero along a view's normal or where the view's turn
// gives no single direction.
struct PatientCase {
    const char* what;
    std::array<float, 3> ras;
    glm::dvec3 bodyOffset;
    Channel channel;
    glm::dvec2 sagittal, coronal, threeD;
};

const PatientCase Cases[] = {
    {"40 mm to the patient's right", {40, 0, 0}, {-40, 0, 0}, Red, {0, 0}, {-1, 0}, {0, 0}},
    {"40 mm anterior", {0, 40, 0}, {0, -40, 0}, Green, {-1, 0}, {0, 0}, {0, 0}},
    {"40 mm toward the head", {0, 0, 40}, {0, 0, 40}, Blue, {0, -1}, {0, -1}, {0, -1}},
};

// The drawn point lies from the body centre's pixel in the direction it should, and well away.
void ExpectToward(const glm::dvec2& drawn, const glm::dvec2& centre, const glm::dvec2& direction) {
    if (direction == glm::dvec2(0.0))
        return;
    const glm::dvec2 offset = drawn - centre;
    EXPECT_GT(glm::dot(offset, direction), 10.0)
        << "drawn at " << drawn.x << ", " << drawn.y << ", the body's centre at " << centre.x << ", " << centre.y;
    EXPECT_GT(glm::dot(offset, direction), 0.9 * glm::length(offset)) << "along the expected direction";
}

constexpr float SphereDiameter = 20;

// Window pixels (GUI x, y down) that show the channel strongest, over the frame without the
// scene's points.
struct Lit {
    std::vector<glm::dvec2> pixels;
    glm::dvec2 Centre() const {
        glm::dvec2 sum(0.0);
        for (const glm::dvec2& p : pixels)
            sum += p;
        return pixels.empty() ? glm::dvec2(-1000.0) : sum / double(pixels.size());
    }
};

using Frame = std::vector<unsigned char>;

Frame ReadFrame() {
    Frame pixels(size_t(Size) * Size * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Grey (a scan) counts whatever its channel when none is given.
Lit LitIn(const Frame& shown, const Frame& plain, std::optional<Channel> channel) {
    Lit lit;
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            const size_t at = (size_t(Size - 1 - y) * Size + size_t(x)) * 4;
            int delta = 0;
            for (size_t c = 0; c < 3; ++c)
                delta += std::abs(int(shown[at + c]) - int(plain[at + c]));
            if (delta <= 30)
                continue;
            if (!channel) {
                lit.pixels.push_back(glm::dvec2(x, y) + 0.5);
                continue;
            }
            const int mine = shown[at + size_t(*channel)];
            int others = 0;
            for (size_t c = 0; c < 3; ++c)
                others = c == size_t(*channel) ? others : std::max(others, int(shown[at + c]));
            if (mine > 40 && mine > 2 * others)
                lit.pixels.push_back(glm::dvec2(x, y) + 0.5);
        }
    return lit;
}

class PatientFrameSceneGLTest : public atlas_form_gl::AtlasFormGLTest {
  protected:
    void SetUp() override {
        AtlasFormGLTest::SetUp();
        // Only the scene shows: no structure, crosshair or model.
        ShowEveryStructure(false);
        IgnoreModels = true;
        Settings().DrawCrosshairs = false;
        Settings().DrawHoverCrosshairs = false;
        Settings().Opacity2DBezierLeft = Settings().Opacity2DBezierRight = 1.0f;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        ReleasePeelingTargets();
        DepthFrameBuffer.reset();
        FrameBufferObjectManagerInstance = std::make_shared<FrameBufferObjectManager>();

        std::vector<PointFixture> points;
        const std::array<RGBA, 3> colours = {RGBA{255, 0, 0, 255}, RGBA{0, 255, 0, 255}, RGBA{0, 0, 255, 255}};
        for (const PatientCase& c : Cases) {
            PointFixture point;
            point.name = c.what;
            point.rgba = colours[size_t(c.channel)];
            point.position = c.ras;
            point.radius = SphereDiameter; // the record's Diameter
            points.push_back(point);
        }
        server_.SetPoints(points);
        client_->SetLogPath("");
        ASSERT_EQ(client_->Connect("127.0.0.1", server_.GetServerPort()), 0);
        ASSERT_TRUE(server_.WaitForClient());
        client_->RequestPoints();
        ASSERT_TRUE(WaitUntil([&] { return client_->GetPoints().size() == 3; }));

        scene_ = std::make_shared<IGTLSet>(view_->GetDrawSettings(), view_->GetCamera());
        scene_->SetLogPath("");
        view_->SetVolume(scene_);
        view_->OnUpdate();
        ASSERT_EQ(view_->GetVolume(), scene_);
    }
    void TearDown() override {
        client_->Disconnect();
        client_.reset();
        IgnoreModels = false;
        AtlasFormGLTest::TearDown();
    }
    DrawSettings& Settings() const { return *view_->GetDrawSettings(); }

    glm::dvec3 BodyCentre() const { return glm::dvec3(Area().ScaleX, Area().ScaleY, Area().ScaleZ) / 2.0; }
    glm::dvec3 Expected(const PatientCase& c) const { return BodyCentre() + c.bodyOffset; }
    glm::dvec3 Mirrored(const PatientCase& c) const { return BodyCentre() - c.bodyOffset; }

    // The frame drawn by draw with the received points in the scene, and the one without them.
    std::pair<Frame, Frame> Frames(const std::function<void()>& draw) {
        const auto drawWith = [&](const std::vector<NavigationPoint>& points) {
            EXPECT_TRUE(scene_->LoadPoints(points));
            GLTaskQueue().RunAll(); // the meshes' buffers
            view_->OnUpdate();
            draw();
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            return ReadFrame();
        };
        const Frame plain = drawWith({});
        const Frame shown = drawWith(client_->GetPoints());
        return {shown, plain};
    }

    void DrawAxial() {
        atlas_form_gl::AtlasFormGLTest::StartFrame();
        Area().Draw2D();
    }
    // A body point on the axial view's plane, in window pixels (GUI y down); the letters are
    // placed without the view's rotation.
    glm::dvec2 AxialPixel(const glm::dvec3& body, bool letters = false) const {
        const DrawSettings& s = Settings();
        glm::dmat4 frame =
            glm::translate(glm::dmat4(1.0), glm::dvec3(s.TranslateX2D, s.TranslateY2D, 0)) * Area().viewTransform2D;
        if (!letters)
            frame = frame * Area().rotationTransform2D;
        const glm::dvec4 p = frame * glm::dvec4(body.x, body.y, 0.0, 1.0);
        return {p.x, p.y};
    }

    void Draw3D() {
        view_->OnUpdate();
        glViewport(0, 0, Size, Size);
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        UpdatePerspective();
        glMatrixMode(GL_MODELVIEW);
        Area().Draw3D();
    }
    // A body point's window pixel (GUI y down) through the matrices the 3-D view last drew with.
    glm::dvec2 Pixel3D(const glm::dvec3& body) const {
        const BodyArea& area = Area();
        const glm::dvec4 clip = area.savedProjection3D * area.savedModelview3D * glm::dvec4(body, 1.0);
        const glm::dvec2 ndc(clip.x / clip.w, clip.y / clip.w);
        const auto& v = area.savedViewport3D;
        return {v[0] + (ndc.x + 1.0) * 0.5 * v[2], Size - (v[1] + (ndc.y + 1.0) * 0.5 * v[3])};
    }

    IgtlTestServer server_;
    std::shared_ptr<IGTLInterface> client_ = std::make_shared<IGTLInterface>();
    std::shared_ptr<IGTLSet> scene_;
};

TEST_F(PatientFrameSceneGLTest, AxialViewDrawsRightTowardRAnteriorTowardAAndTheHeadOnItsSlices) {
    Settings().Enabled2D = true;
    Settings().Enabled3D = false;
    const glm::dvec3 centre = BodyCentre();
    const glm::dvec2 middle = AxialPixel(centre);
    // The letters of the axial view's frame.
    const glm::dvec2 rLetter = AxialPixel({10, Area().ScaleY / 2, 0}, true);
    const glm::dvec2 aLetter = AxialPixel({Area().ScaleX / 2, 0, 0}, true);
    for (const PatientCase& c : Cases) {
        SCOPED_TRACE(c.what);
        const glm::dvec3 expected = Expected(c);
        Area().CursorPoint = expected;
        const auto [shown, plain] = Frames([&] { DrawAxial(); });
        const Lit lit = LitIn(shown, plain, c.channel);
        if (lit.pixels.size() <= 20u) {
            ADD_FAILURE() << "the sphere shows on the slice of its depth";
            continue;
        }
        const glm::dvec2 at = lit.Centre();
        const glm::dvec2 want = AxialPixel(expected);
        EXPECT_NEAR(at.x, want.x, 2.0);
        EXPECT_NEAR(at.y, want.y, 2.0);
        // From the middle toward the letter of its side.
        const auto toward = [&](const glm::dvec2& letter) {
            return glm::dot(at - middle, letter - middle) / (glm::length(at - middle) * glm::length(letter - middle));
        };
        if (c.channel == Red) {
            EXPECT_GT(toward(rLetter), 0.9) << "on the R letter's side";
        }
        if (c.channel == Green) {
            EXPECT_GT(toward(aLetter), 0.9) << "on the A letter's side";
        }
        // The mirrored depth's slice (16 slices away) shows nothing of it.
        if (c.channel == Blue) {
            Area().CursorPoint = Mirrored(c);
            const auto [far, farPlain] = Frames([&] { DrawAxial(); });
            EXPECT_EQ(LitIn(far, farPlain, c.channel).pixels.size(), 0u) << "nothing toward the feet";
        }
    }
}

// Each key's cut runs through the cursor; the cursor's crosshair marks where the body frame has
// the expected point, and the sphere is drawn there, its depth exact: off the body centre's
// crosshair the way the view's sides name, the head at the top.
TEST_F(PatientFrameSceneGLTest, SideViewsDrawEachPointWhereItsBodyPointIsWithTheHeadAtTheTop) {
    constexpr KeyRect Big{50, 50, 400, 400};
    KeyControlCoronal coronal(nullptr, "KeyCoronal", Big.top, Big.left, Big.width, Big.height);
    KeyControlSagittal sagittal(nullptr, "KeySagittal", Big.top, Big.left, Big.width, Big.height);
    Area().KeyViewZoom = 0.6;
    for (Control* key : std::initializer_list<Control*>{&coronal, &sagittal}) {
        for (const PatientCase& c : Cases) {
            SCOPED_TRACE(key->GetName() + ": " + c.what);
            const auto draw = [&] {
                StartFrame();
                key->Update();
                key->Draw();
            };
            // Where the body point is: the crosshair at the cursor, alone.
            const auto crosshairAt = [&](const glm::dvec3& point) {
                Area().CursorPoint = point;
                EXPECT_TRUE(scene_->LoadPoints({}));
                Settings().DrawCrosshairs = false;
                draw();
                const Frame plain = ReadFrame();
                Settings().DrawCrosshairs = true;
                draw();
                const Frame crossed = ReadFrame();
                Settings().DrawCrosshairs = false;
                Lit lit;
                for (Channel channel : {Red, Green, Blue})
                    for (const glm::dvec2& p : LitIn(crossed, plain, channel).pixels)
                        lit.pixels.push_back(p);
                EXPECT_GT(lit.pixels.size(), 20u);
                return lit.Centre();
            };
            const glm::dvec2 want = crosshairAt(Expected(c));
            Area().CursorPoint = Expected(c);
            const auto [shown, plain] = Frames(draw);
            // An offset along the cut's normal shows only through the cut at its body point.
            const Lit lit = LitIn(shown, plain, c.channel);
            if (lit.pixels.size() <= 20u) {
                ADD_FAILURE() << "the cut through its body point shows it";
                continue;
            }
            EXPECT_NEAR(lit.Centre().x, want.x, 2.5);
            EXPECT_NEAR(lit.Centre().y, want.y, 2.5);
            const glm::dvec2 direction = key == &sagittal ? c.sagittal : c.coronal;
            if (direction != glm::dvec2(0.0))
                ExpectToward(lit.Centre(), crosshairAt(BodyCentre()), direction);
        }
    }
}

TEST_F(PatientFrameSceneGLTest, ThreeDViewDrawsEachPointWhereItsBodyPointProjectsWithTheHeadAtTheTop) {
    Settings().Enabled2D = false;
    Settings().Enabled3D = true;
    // The view's default turn (30 degrees each way) lays no body axis along the line of sight.
    for (const PatientCase& c : Cases) {
        SCOPED_TRACE(c.what);
        const auto [shown, plain] = Frames([&] { Draw3D(); });
        const Lit lit = LitIn(shown, plain, c.channel);
        if (lit.pixels.size() <= 20u) {
            ADD_FAILURE() << "it shows";
            continue;
        }
        const glm::dvec2 want = Pixel3D(Expected(c));
        const glm::dvec2 mirrored = Pixel3D(Mirrored(c));
        ASSERT_GT(glm::length(want - mirrored), 20.0) << "the view tells the point from its mirror";
        EXPECT_LT(glm::length(lit.Centre() - want), 4.0);
        ExpectToward(lit.Centre(), Pixel3D(BodyCentre()), c.threeD);
    }
}

// An IMAGE is placed by its header's coordinate field. Its bright block lies toward the image's
// +x, +y and +z: in RAS right, anterior and toward the head; in LPS left, posterior and toward
// the head.
TEST_F(PatientFrameSceneGLTest, AnImageIsPlacedByItsHeadersCoordinateField) {
    Settings().Enabled2D = true;
    Settings().Enabled3D = false;
    Settings().Opacity2DScanLeft = Settings().Opacity2DScanRight = 1.0f;
    // 8 x 8 x 4 voxels of 8 x 8 x 10 mm about the patient's origin; the block is voxels 5..7,
    // 5..7, 2..3: 8 to 32 mm along +x and +y, 0 to 20 mm along +z.
    ImageFixture image;
    image.scalarType = 3;
    image.dimensions = {8, 8, 4};
    image.spacing = {8, 8, 10};
    image.voxels.assign(8 * 8 * 4, 0);
    for (int k = 2; k < 4; ++k)
        for (int j = 5; j < 8; ++j)
            for (int i = 5; i < 8; ++i)
                image.voxels[size_t((k * 8 + j) * 8 + i)] = 250;
    const struct {
        const char* what;
        int coordinate;
        glm::dvec2 bodyOffset; // the block's middle, x and y, from the body area's centre
    } cases[] = {{"RAS", 1, {-20, -20}}, {"LPS", 2, {20, 20}}};
    std::vector<ImageMetaFixture> metas;
    for (const auto& c : cases) {
        image.deviceName = c.what;
        image.coordinate = c.coordinate;
        server_.AddImage(image);
        metas.push_back({c.what, c.what, "CT", "", "", 0, {8, 8, 4}, 3});
    }
    server_.SetImageMetas(metas);
    client_->RequestImageMeta();
    ASSERT_TRUE(WaitUntil([&] { return client_->GetImages().size() == 2; }));
    const glm::dvec3 centre = BodyCentre();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto scene = std::make_shared<IGTLSet>(view_->GetDrawSettings(), view_->GetCamera());
        scene->SetLogPath("");
        ASSERT_TRUE(scene->LoadScan(client_->GetImages().at(c.what)));
        view_->SetVolume(scene);
        view_->OnUpdate();
        const auto volume = scene->GetFirstVolume();
        ASSERT_TRUE(volume);
        const auto frames = [&](double depth) {
            Area().CursorPoint = glm::dvec3(centre.x, centre.y, depth);
            scene->HideVolume(volume);
            DrawAxial();
            const Frame plain = ReadFrame();
            scene->ShowVolume(volume);
            DrawAxial();
            return std::make_pair(ReadFrame(), plain);
        };
        // 10 mm toward the head: the block's middle depth.
        const auto [shown, plain] = frames(centre.z + 10);
        const Lit lit = LitIn(shown, plain, std::nullopt);
        ASSERT_GT(lit.pixels.size(), 20u);
        const glm::dvec2 want = AxialPixel(centre + glm::dvec3(c.bodyOffset, 0.0));
        EXPECT_NEAR(lit.Centre().x, want.x, 4.0);
        EXPECT_NEAR(lit.Centre().y, want.y, 4.0);
        const auto [far, farPlain] = frames(centre.z - 10);
        EXPECT_EQ(LitIn(far, farPlain, std::nullopt).pixels.size(), 0u) << "nothing toward the feet";
    }
    view_->SetVolume(scene_);
    view_->OnUpdate();
}

} // namespace
