// The element programs: the side test, the lit and unlit colours, the depth they write, the
// displaced vertex and the cross-section line, against CPU functions written from what the
// documents compute.
#include <cmath>

#include "PixelReference.h"
#include "RenderGLTest.h"

namespace {

using namespace pixel_reference;

// One pixel is 2 / 32 = 0.0625 wide in normalised device coordinates, so moving by 1 there means
// moving by 16 pixels.
constexpr int Size = 32;
// With identity matrices and the default depth range, OpenGL would store (0.25 + 1) / 2 = 0.625.
// The tests expect Z * GlobalDepthScale instead, so they notice a program that leaves the depth to
// the fixed mapping.
constexpr float Z = 0.25f;
constexpr float Tolerance = 1.0f / 256.0f;

// Light 0 and the material, as the atlas sets them with an identity model-view.
const Vec4 SceneAmbient = {0.2f, 0.2f, 0.2f, 1};
const Vec4 LightAmbient = {0.1f, 0.15f, 0.1f, 1};
const Vec4 LightDiffuse = {0.6f, 0.5f, 0.4f, 1};
const Vec4 LightSpecular = {0.3f, 0.3f, 0.3f, 1};
// w = 1 makes this a point light, so the direction to it differs from pixel to pixel and LitColour
// has to work from the vertex position.
const Vec4 LightPosition = {0.2f, 0.3f, 1.0f, 1};
const Vec4 MaterialAmbient = {0.5f, 0.5f, 0.5f, 1};
const Vec4 MaterialDiffuse = {0.8f, 0.7f, 0.6f, 1};
const Vec4 MaterialSpecular = {1, 1, 1, 1};
constexpr float Shininess = 10;
// Deliberately not of unit length (about 1.06): the result matches only if the program normalises
// it, as LitColour does.
const Vec3 LeftNormal = {0.3f, 0.2f, 1.0f};
const Vec4 LeftColour = {0.9f, 0.1f, 0.2f, 1};
const Vec4 RightColour = {0.1f, 0.8f, 0.3f, 1};
// The three opacities differ, so the alpha read back tells which uniform was used: 0.7 for lit
// pixels, 0.4 for unlit ones on the left, 0.6 on the right.
constexpr float Opacity = 0.7f;
constexpr float LeftOpacity = 0.4f;
constexpr float RightOpacity = 0.6f;

// Phong lighting in eye space with the eye at the origin, so the view direction is -eyeVertex. The
// vertex colour plays no part. The largest possible sum is 0.15 + 0.48 + 0.3 = 0.93, in red, so no
// channel needs clamping to 1.
Vec4 LitColour(Vec3 normal, Vec3 eyeVertex) {
    const Vec3 n = Normalize(normal);
    const Vec3 l = Normalize(Vec3{LightPosition[0], LightPosition[1], LightPosition[2]} - eyeVertex);
    const Vec3 r = Reflect(l * -1.0f, n);
    // The clamp must come before the power. Shininess is even, so a reflection pointing away from
    // the eye, say -0.9, would otherwise give 0.9^10 = 0.35 and a false highlight.
    const float phong = std::pow(std::max(Dot(r, Normalize(eyeVertex * -1.0f)), 0.0f), Shininess);
    // The diffuse term takes the absolute cosine, so a surface facing away from the light is lit
    // like one facing it. The specular term has no such symmetry.
    Vec4 colour = SceneAmbient * MaterialAmbient + LightAmbient * MaterialAmbient +
                  LightDiffuse * MaterialDiffuse * std::fabs(Dot(n, l)) + LightSpecular * MaterialSpecular * phong;
    // The terms above also added up their alphas, each being 1, so the sum is overwritten.
    colour[3] = Opacity;
    return colour;
}

void SetLightAndMaterial() {
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, SceneAmbient.data());
    glLightfv(GL_LIGHT0, GL_AMBIENT, LightAmbient.data());
    glLightfv(GL_LIGHT0, GL_DIFFUSE, LightDiffuse.data());
    glLightfv(GL_LIGHT0, GL_SPECULAR, LightSpecular.data());
    // OpenGL transforms the position by the model-view matrix current at this call. That matrix
    // must be the identity for LitColour, which uses the raw numbers, to agree.
    glLightfv(GL_LIGHT0, GL_POSITION, LightPosition.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, MaterialAmbient.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, MaterialDiffuse.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, MaterialSpecular.data());
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, Shininess);
}

// glUniform writes to the program in use, so the caller must call Use() first. Tests that need
// other displacement values set them after this call, which would otherwise reset them.
void SetElementUniforms(const Shader& shader, bool showLeft, bool showRight, bool highlight) {
    glUniform1i(shader.GetUniformLocation("Highlight"), highlight);
    glUniform1i(shader.GetUniformLocation("ShowLeftSide"), showLeft);
    glUniform1i(shader.GetUniformLocation("ShowRightSide"), showRight);
    glUniform1f(shader.GetUniformLocation("Opacity"), Opacity);
    glUniform1f(shader.GetUniformLocation("LeftOpacity"), LeftOpacity);
    glUniform1f(shader.GetUniformLocation("RightOpacity"), RightOpacity);
    glUniform1f(shader.GetUniformLocation("DepthScale"), GlobalDepthScale);
    glUniform1f(shader.GetUniformLocation("Midline"), 0.0f);
    glUniform3f(shader.GetUniformLocation("DisplacementPosition"), 0, 0, 0);
    // The displacement divides by this size, so it is kept non-zero even where nothing is
    // displaced.
    glUniform3f(shader.GetUniformLocation("VolumeSize"), 1, 1, 1);
    glUniform1f(shader.GetUniformLocation("Mass"), 0);
    // Zero turns the displacement off, as in Displaced, so the vertices stay where they are drawn.
    glUniform1f(shader.GetUniformLocation("Infil"), 0);
}

// A triangle on each side of the midline x = 0; the left one has a normal, the right one none.
void DrawTwoSides() {
    IdentityMatrices();
    glBegin(GL_TRIANGLES);
    // Normal and colour are current state in immediate mode and apply to the vertices that follow,
    // so both are set again before the second triangle.
    glNormal3f(LeftNormal[0], LeftNormal[1], LeftNormal[2]);
    glColor4fv(LeftColour.data());
    glVertex3f(-0.9f, -0.9f, Z);
    glVertex3f(-0.1f, -0.9f, Z);
    glVertex3f(-0.5f, 0.9f, Z);
    // A zero normal has no direction to light. The lit program is expected to fall back to the
    // plain vertex colour with the side's opacity.
    glNormal3f(0, 0, 0);
    glColor4fv(RightColour.data());
    glVertex3f(0.1f, -0.9f, Z);
    glVertex3f(0.9f, -0.9f, Z);
    glVertex3f(0.5f, 0.9f, Z);
    glEnd();
}

class SolidPixelTest : public RenderGLTest {
  protected:
    void SetUp() override {
        RenderGLTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its shaders.
        ASSERT_TRUE(OpenWithShaders()) << LogText();
    }
};

TEST_F(SolidPixelTest, SideTestColoursAndDepthOfTheThreeSolidPrograms) {
    struct Side {
        bool showLeft;
        bool showRight;
        bool highlight;
    };
    // The first four rows are the combinations of the two switches. The last two add the
    // highlight, and {false, false, true} shows that it overrides both switches.
    const std::vector<Side> sides = {{true, true, false},   {false, true, false}, {true, false, false},
                                     {false, false, false}, {false, false, true}, {true, true, true}};
    // Pixel (8, 12) lies inside the left triangle, (23, 12) inside the right one.
    const int leftX = 8, rightX = 23, sampleY = 12;
    for (const char* name : {"Solid Lighted", "Solid Unlighted", "Solid Depth Only"}) {
        const auto shader = Program(name);
        ASSERT_TRUE(shader) << name;
        const bool depthOnly = std::string(name) == "Solid Depth Only";
        for (const Side& side : sides) {
            SCOPED_TRACE(std::string(name) + " left " + std::to_string(side.showLeft) + " right " +
                         std::to_string(side.showRight) + " highlight " + std::to_string(side.highlight));
            FloatTarget target(Size, Size);
            // OpenGL writes depth only while the depth test is enabled, so without this the depth
            // checks would read the clear value.
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
            // The atlas' depth pass turns colour writes off for this program.
            glColorMask(!depthOnly, !depthOnly, !depthOnly, !depthOnly);
            SetLightAndMaterial();
            shader->Use();
            SetElementUniforms(*shader, side.showLeft, side.showRight, side.highlight);
            DrawTwoSides();
            shader->UseNone();
            // The mask is context state and also limits glClear, so left off it would carry over
            // into the next case.
            glColorMask(true, true, true, true);
            for (const bool left : {true, false}) {
                const int x = left ? leftX : rightX;
                // The highlight shows both sides whatever their switches say.
                const bool shown = side.highlight || (left ? side.showLeft : side.showRight);
                const Vec3 eyeVertex = {PixelNdc(x, Size), PixelNdc(sampleY, Size), Z};
                // Zeros stand for an untouched pixel, expected both for a hidden side and for the
                // depth-only program.
                Vec4 expected{};
                if (shown && !depthOnly) {
                    // Only the left triangle has a usable normal, so it alone is lit, with Opacity
                    // as alpha. The other cases keep the vertex colour and take the opacity of
                    // their side.
                    if (left && std::string(name) == "Solid Lighted")
                        expected = LitColour(LeftNormal, eyeVertex);
                    else
                        expected = {left ? LeftColour[0] : RightColour[0], left ? LeftColour[1] : RightColour[1],
                                    left ? LeftColour[2] : RightColour[2], left ? LeftOpacity : RightOpacity};
                }
                const auto pixel = target.Color(x, sampleY);
                for (size_t c = 0; c < 4; ++c)
                    EXPECT_NEAR(pixel[c], expected[c], Tolerance) << (left ? "left" : "right") << " c" << c;
                // A hidden side must leave the depth at 1.0 as well, so that it cannot cover
                // anything behind it. The depth-only program is held to the same rule.
                EXPECT_FLOAT_EQ(target.Depth(x, sampleY), shown ? Z * GlobalDepthScale : 1.0f)
                    << (left ? "left" : "right");
            }
        }
    }
}

// The vertex as Header Tess Vertex moves it.
Vec3 Displaced(Vec3 v, Vec3 position, Vec3 size, float mass, float infil) {
    // Also keeps the division by infil below from dividing by zero.
    if (infil <= 0)
        return v;
    // The offset is measured in fractions of the volume size, so the falloff is the same along a
    // short axis as along a long one. The last line scales it back.
    const Vec3 d = Vec3{(position[0] - v[0]) / size[0], (position[1] - v[1]) / size[1], (position[2] - v[2]) / size[2]};
    const float length = Length(d);
    // A vertex exactly at the position has no direction to move in.
    if (length <= 0)
        return v;
    const Vec3 direction = d * (1.0f / length);
    const float amount = mass * std::exp(-length / infil);
    // The factor -1/10 turns the pull into a push. For x = 0.1, position 0.3, size 1, mass 5 and
    // infil 0.5, the amount is 5 * exp(-0.4) = 3.35 and x becomes 0.1 - 0.335 = -0.235.
    return v + direction * amount * size * (1.0f / -10.0f);
}

TEST_F(SolidPixelTest, TessVertexDisplacesPointsAwayFromThePosition) {
    const auto shader = Program("Solid Unlighted");
    const Vec3 position = {0.3f, 0.2f, 0.0f};
    const Vec3 size = {1.0f, 0.8f, 1.0f};
    struct Case {
        Vec3 vertex;
        float infil;
    };
    // In turn: a push along x, no displacement at infil 0, a push along both axes where the y size
    // of 0.8 matters, and a vertex at the position itself.
    for (const Case& c : {Case{{0.1f, 0.2f, 0.0f}, 0.5f}, Case{{0.1f, 0.2f, 0.0f}, 0.0f},
                          Case{{0.5f, -0.1f, 0.0f}, 0.8f}, Case{{0.3f, 0.2f, 0.0f}, 0.5f}}) {
        SCOPED_TRACE(std::to_string(c.vertex[0]) + "," + std::to_string(c.vertex[1]) + " infil " +
                     std::to_string(c.infil));
        FloatTarget target(Size, Size);
        shader->Use();
        SetElementUniforms(*shader, true, true, true);
        glUniform3f(shader->GetUniformLocation("DisplacementPosition"), position[0], position[1], position[2]);
        glUniform3f(shader->GetUniformLocation("VolumeSize"), size[0], size[1], size[2]);
        glUniform1f(shader->GetUniformLocation("Mass"), 5.0f);
        glUniform1f(shader->GetUniformLocation("Infil"), c.infil);
        IdentityMatrices();
        // One vertex then lights one pixel, which the count below relies on.
        glPointSize(1);
        glBegin(GL_POINTS);
        glColor4f(1, 1, 1, 1);
        glVertex3f(c.vertex[0], c.vertex[1], c.vertex[2]);
        glEnd();
        shader->UseNone();
        const Vec3 moved = Displaced(c.vertex, position, size, 5.0f, c.infil);
        const float expectedX = (moved[0] + 1) / 2 * Size;
        const float expectedY = (moved[1] + 1) / 2 * Size;
        int lit = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x)
                if (target.Color(x, y)[3] > 0) {
                    ++lit;
                    // Pixel centres lie at half coordinates, hence the 0.5. One pixel of slack
                    // covers the rasteriser's rounding.
                    EXPECT_NEAR(x + 0.5f, expectedX, 1.0f);
                    EXPECT_NEAR(y + 0.5f, expectedY, 1.0f);
                }
        EXPECT_EQ(lit, 1);
    }
    // The first case moves far enough to tell moved from unmoved.
    EXPECT_GT(std::fabs(Displaced({0.1f, 0.2f, 0}, position, size, 5.0f, 0.5f)[0] - 0.1f) * Size / 2, 3.0f);
}

// Distance from p to the segment ab.
float SegmentDistance(Vec3 p, Vec3 a, Vec3 b) {
    const Vec3 ab = b - a;
    const float lengthSquared = Dot(ab, ab);
    // Clamping t to 0..1 keeps the nearest point on the segment, so beyond an end the distance is
    // to that end. If a and b coincide, t is 0 and the result is the distance to a.
    const float t = lengthSquared > 0 ? std::clamp(Dot(p - a, ab) / lengthSquared, 0.0f, 1.0f) : 0.0f;
    return Length(p - (a + ab * t));
}

TEST_F(SolidPixelTest, CrossSectionDrawsOnlyWhereTheTriangleMeetsThePlane) {
    const auto shader = Program("Solid Cross Section");
    // The geometry stage turns the triangle into a line.
    ASSERT_NE(shader->geometryObject, 0u);
    // The plane x = 0.1 (kept where 1 * x - 0.1 changes sign).
    const std::array<float, 4> plane = {1, 0, 0, -0.1f};
    struct Case {
        const char* what;
        std::array<Vec3, 3> triangle;
    };
    const std::vector<Case> cases = {
        {"crossing", {{{-0.8f, -0.8f, Z}, {0.8f, -0.6f, Z}, {0.0f, 0.8f, Z}}}},
        {"a vertex on the plane", {{{-0.7f, -0.5f, Z}, {0.1f, 0.7f, Z}, {0.8f, -0.7f, Z}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The segment: where each edge meets the plane, as the geometry stage finds it.
        std::vector<Vec3> ends;
        for (const auto& [a, b] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{0, 2}}) {
            const Vec3 va = c.triangle[static_cast<size_t>(a)], vb = c.triangle[static_cast<size_t>(b)];
            const float d1 = va[0] * plane[0] + plane[3], d2 = vb[0] * plane[0] + plane[3];
            // A vertex on the plane is taken as it stands and not interpolated. In the second case
            // 0.1f - 0.1f is exactly 0, so the test for zero holds in floating point.
            if (d1 == 0)
                ends.push_back(va);
            else if (d2 == 0)
                ends.push_back(vb);
            else if ((d1 < 0) != (d2 < 0))
                ends.push_back(va + (vb - va) * (d1 / (d1 - d2)));
        }
        ASSERT_GE(ends.size(), 2u);
        auto toPixels = [](Vec3 v) { return Vec3{(v[0] + 1) / 2 * Size, (v[1] + 1) / 2 * Size, 0}; };
        const Vec3 a = toPixels(ends[0]);
        // A vertex on the plane is found by both edges that share it, so the first two ends can be
        // the same point. The third is then the far end of the segment.
        const Vec3 b = toPixels(ends[1] == ends[0] && ends.size() > 2 ? ends[2] : ends[1]);

        FloatTarget target(Size, Size);
        shader->Use();
        SetElementUniforms(*shader, true, true, true);
        glUniform4f(shader->GetUniformLocation("ClipPlane"), plane[0], plane[1], plane[2], plane[3]);
        IdentityMatrices();
        glBegin(GL_TRIANGLES);
        glColor4f(1, 0.5f, 0.25f, 1);
        for (const Vec3& v : c.triangle)
            glVertex3f(v[0], v[1], v[2]);
        glEnd();
        shader->UseNone();

        int lit = 0;
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const auto pixel = target.Color(x, y);
                if (pixel[3] <= 0)
                    continue;
                ++lit;
                EXPECT_LE(SegmentDistance({x + 0.5f, y + 0.5f, 0}, a, b), 1.0f) << x << "," << y;
                EXPECT_NEAR(pixel[0], 1.0f, Tolerance);
                EXPECT_NEAR(pixel[1], 0.5f, Tolerance);
                // The plane x = 0.1 lies right of the midline at 0, so the line carries the right
                // side's opacity.
                EXPECT_NEAR(pixel[3], RightOpacity, Tolerance);
            }
        // Roughly one pixel per row the segment spans.
        EXPECT_GE(lit, static_cast<int>(std::fabs(b[1] - a[1])) - 1);
    }
}

} // namespace
