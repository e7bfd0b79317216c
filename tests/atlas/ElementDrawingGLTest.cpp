// Drawing the model elements: the side and highlight uniforms of the element program, the
// colours left in the frame buffer, the layer order and the GL state each draw leaves behind.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "AtlasGLWindow.h"
#include "AtlasTestSupport.h"
#include "ModelTestSupport.h"
#include "TestLog.h"
#include "TestSupport.h"
#include "foundation/TaskQueue.h"
#include "gui/DisplayState.h"
#include "gui/GLWindow.h"
#include "render/ElementHooks.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "resources/ProgramResources.h"

namespace {

// The projection spans -1 to 1 over 64 pixels, so pixel p has its centre at (p + 0.5) / 32 - 1.
// The cube from -0.5 to 0.5 covers pixels 16 to 47 in both directions.
constexpr int Size = 64;
using Rgb = std::array<int, 3>;
const Rgb Clear{0, 0, 0};
const Rgb Own{10, 200, 30};
const Rgb Highlight{25, 25, 255};
const Rgb Red{255, 0, 0};
const Rgb Blue{0, 0, 255};

// One hidden 64 x 64 window for the whole binary, with the shader documents compiled.
class ElementDrawingTest : public AtlasTablesTest {
  protected:
    static void SetUpTestSuite() { atlas_gl::OpenSuiteWindow("Atlas GL Test", Size); }
    static void TearDownTestSuite() { atlas_gl::CloseSuiteWindow(); }

    // The window outlives a single test, so matrices, viewport and enables left by the test before
    // are put back here. When an assertion fails here, the test body is skipped but TearDown still
    // runs.
    void SetUp() override {
        AtlasTablesTest::SetUp();
        ASSERT_TRUE(atlas_gl::SuiteWindowReady());
        glViewport(0, 0, Size, Size);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1.0, 1.0, -1.0, 1.0, -10.0, 10.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Each of these states could change or drop the colour that a draw leaves, and the pixel
        // checks compare colours exactly.
        for (GLenum state : {GL_BLEND, GL_LIGHTING, GL_TEXTURE_2D, GL_CULL_FACE, GL_DEPTH_TEST, GL_ALPHA_TEST})
            glDisable(state);
        program_ = ShaderManagerInstance->GetShader("Solid Unlighted");
        ASSERT_NE(program_, nullptr);
    }
    void TearDown() override {
        // The pointer is still null when SetUp stopped before it fetched the program.
        if (program_)
            program_->UseNone();
        ShadersEnabled = true;
        AtlasTablesTest::TearDown();
    }

    // A cube over the middle of the window, its buffers made.
    Element* CubeElement(int32_t id) {
        Element* element = ElementWithModels(id, {MakeComplexObject(BoxText(glm::dvec3(-0.5), glm::dvec3(0.5)))});
        // No real draw pass runs in a test, so its queued tasks are run here; the cube needs its
        // buffers before a test draws it.
        RunDrawPassTasks(true);
        element->color = {uint8_t(Own[0]), uint8_t(Own[1]), uint8_t(Own[2]), 255};
        return element;
    }

    // The element program current, its side test passing everywhere on the cube, and the
    // three uniforms preset (a draw that sets none leaves them).
    void UseProgram(int preset = 1) {
        // Has to come first, because glUniform calls write to the program that is current.
        program_->Use();
        // Every x of the cube is below 10, so the whole cube lies on one side of the midline and
        // both sampled pixels get the same answer from the side test.
        glUniform1f(program_->GetUniformLocation("Midline"), 10.0f);
        for (const char* opacity : {"Opacity", "LeftOpacity", "RightOpacity"})
            glUniform1f(program_->GetUniformLocation(opacity), 1.0f);
        glUniform1f(program_->GetUniformLocation("Infil"), 0.0f);
        glUniform1f(program_->GetUniformLocation("DepthScale"), 0.5f);
        for (const char* uniform : {"Highlight", "ShowLeftSide", "ShowRightSide"})
            glUniform1i(program_->GetUniformLocation(uniform), preset);
    }
    // Reads from the program object itself, so it does not depend on which program is current. The
    // order is highlight, left, right: {0, 1, 0} means not highlighted, left side shown, right
    // side not shown.
    std::array<int, 3> Uniforms() const {
        std::array<int, 3> values{};
        int i = 0;
        for (const char* uniform : {"Highlight", "ShowLeftSide", "ShowRightSide"})
            glGetUniformiv(program_->program, program_->GetUniformLocation(uniform), &values[size_t(i++)]);
        return values;
    }
    static void ClearFrame() {
        glClearColor(0, 0, 0, 0);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Reads the back buffer, where the draw lands while nothing has swapped the buffers. Row 0 is
    // the bottom row, and alpha is left out of the comparison.
    static Rgb Pixel(int x, int y) {
        unsigned char rgba[4] = {};
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }
    static GLint Integer(GLenum name) {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }
    // The whole draw of one element as the draw-alls make it.
    template <class Draw> static void Drawn(Draw draw) {
        // BeginDrawing pushes the client attributes, and the pop at the end balances it; a missing
        // pop would leave the stack one deeper after every draw. The restart flag and the GL
        // enable are cleared together so that they agree at the next draw.
        Element::BeginDrawing();
        draw();
        PrimitiveRestartFlag = false;
        glDisable(GL_PRIMITIVE_RESTART);
        glPopClientAttrib();
    }

    std::shared_ptr<Shader> program_;
};

TEST_F(ElementDrawingTest, SidesAndHighlightsGiveUniformsAndColours) {
    Element* element = CubeElement(1);
    // An empty value stands for a draw that sets no uniform, so the expected values are then the
    // preset ones.
    const std::optional<std::array<int, 3>> untouched;
    // The plane keeps x <= 0: a clipped draw covers the left half only.
    ClipPlaneSet planes(1);
    planes[0].equation = {-1.0, 0.0, 0.0, 0.0};
    const glm::dmat4 identity(1.0);
    // Draw paints an element that is shown or highlighted, and one that is highlighted but hidden
    // comes out red. DrawHidden paints only an element that is neither, in blue and cut by the
    // planes. The other combinations leave the frame black.
    struct Case {
        const char* what;
        bool left, right, highlighted;
        bool hidden; // DrawHidden instead of Draw
        std::optional<std::array<int, 3>> uniforms;
        Rgb leftPixel, rightPixel;
    } cases[] = {
        {"shown left only", true, false, false, false, std::array{0, 1, 0}, Own, Own},
        {"highlighted and shown", true, true, true, false, std::array{1, 1, 1}, Highlight, Highlight},
        {"highlighted and shown right", false, true, true, false, std::array{1, 0, 1}, Highlight, Highlight},
        {"highlighted and hidden", false, false, true, false, std::array{1, 0, 0}, Red, Red},
        {"highlighted and hidden, hidden draw", false, false, true, true, untouched, Clear, Clear},
        {"hidden", false, false, false, false, untouched, Clear, Clear},
        {"hidden, hidden draw", false, false, false, true, std::array{1, 0, 0}, Blue, Clear},
        {"shown, hidden draw", true, false, false, true, untouched, Clear, Clear},
    };
    // One preset cannot tell a written value from an untouched one: {1, 1, 1} after a preset of
    // ones could be either. Running each case from zeros and from ones settles it.
    for (const auto& [shaders, preset] :
         {std::pair{true, 0}, std::pair{true, 1}, std::pair{false, 0}, std::pair{false, 1}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (shaders ? "" : ", shaders off") + ", preset " + std::to_string(preset));
            element->shownLeft = c.left;
            element->shownRight = c.right;
            element->highlighted = c.highlighted;
            ClearFrame();
            // Forced off with the program still current: no uniform may be set.
            UseProgram(preset);
            ShadersEnabled = shaders;
            const GLint depth = Integer(GL_CLIENT_ATTRIB_STACK_DEPTH);
            Drawn([&] {
                if (c.hidden)
                    Element::DrawHidden(element, planes, identity);
                else
                    Element::Draw(element);
            });
            EXPECT_EQ(Integer(GL_CLIENT_ATTRIB_STACK_DEPTH), depth);
            // With shaders on and a preset of 1, "shown left only" expects {0, 1, 0} while
            // "hidden" expects {1, 1, 1}. With shaders off every case expects the preset.
            const std::array<int, 3> expected =
                shaders && c.uniforms ? *c.uniforms : std::array<int, 3>{preset, preset, preset};
            EXPECT_EQ(Uniforms(), expected);
            // With shaders off the program still current keeps its preset: all zero, it hides
            // both sides of an unhighlighted element, so only the preset of ones shows colours.
            if (shaders || preset == 1) {
                // Pixel 24 is at x = -0.23 and pixel 40 at x = 0.27, both on the cube but on
                // opposite sides of the clip plane. A clipped draw therefore colours the first and
                // leaves the second black.
                EXPECT_EQ(Pixel(24, 32), c.leftPixel);
                EXPECT_EQ(Pixel(40, 32), c.rightPixel);
            }
            // Switched on again before the program is released, so that the release and the next
            // case's preparation both run with shaders enabled.
            ShadersEnabled = true;
            program_->UseNone();
        }
    }
}

TEST_F(ElementDrawingTest, TransformedDrawsMoveByTheMatrix) {
    Element* element = CubeElement(1);
    element->shownLeft = element->shownRight = true;
    // The draw walks the layer lists, so the cube is entered by hand: layer 0 is empty and layer 1
    // holds it.
    ElementLayers() = {{}, {element}};
    ClearFrame();
    ClipPlaneSet planes;
    // Moved right by 0.75: the cube covers x 0.25 ... 1.25.
    glm::dmat4 matrix(1.0);
    // glm stores matrices by column, so index 3 is the translation column.
    matrix[3] = glm::dvec4(0.75, 0.0, 0.0, 1.0);
    const GLint depth = Integer(GL_CLIENT_ATTRIB_STACK_DEPTH);
    Element::DrawAllTransformed(planes, matrix);
    EXPECT_EQ(Integer(GL_CLIENT_ATTRIB_STACK_DEPTH), depth);
    EXPECT_FALSE(glIsEnabled(GL_PRIMITIVE_RESTART));
    // Pixel 16 is at x = -0.48, which only the unmoved cube covers, and pixel 56 at x = 0.77,
    // which only the moved one covers. Together they rule out a draw that ignores the matrix.
    EXPECT_EQ(Pixel(16, 32), Clear);
    EXPECT_EQ(Pixel(56, 32), Own);
}

TEST_F(ElementDrawingTest, DrawAllDrawsLayerZeroUpwards) {
    Element* lower = CubeElement(1);
    Element* upper = CubeElement(2);
    lower->shownLeft = upper->shownLeft = true;
    lower->color = {0, 255, 0, 255};
    upper->color = {255, 0, 255, 255};
    glEnable(GL_DEPTH_TEST);
    // Both cubes have the same faces at the same depth. With GL_LEQUAL an equal depth passes, so
    // the cube drawn last keeps the pixel; GL_LESS would keep the first one instead.
    glDepthFunc(GL_LEQUAL);
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        // Swapping the lists while the elements stay the same shows that the order comes from the
        // layer and not from the id or the order of creation.
        ElementLayers() = {{}, {swapped ? upper : lower}, {swapped ? lower : upper}};
        ClearFrame();
        const GLint depth = Integer(GL_CLIENT_ATTRIB_STACK_DEPTH);
        Element::DrawAll();
        EXPECT_EQ(Integer(GL_CLIENT_ATTRIB_STACK_DEPTH), depth);
        EXPECT_FALSE(glIsEnabled(GL_PRIMITIVE_RESTART));
        EXPECT_EQ(Pixel(32, 32), swapped ? (Rgb{0, 255, 0}) : (Rgb{255, 0, 255}));
    }
    glDisable(GL_DEPTH_TEST);
}

TEST_F(ElementDrawingTest, DrawLayerHiddenBeyondTheListsChangesNoState) {
    Element* element = CubeElement(1);
    // There are two lists, so index 2 is the first one past the end.
    ElementLayers() = {{}, {element}};
    ClipPlaneSet planes;
    const glm::dmat4 identity(1.0);
    UseProgram(1);
    // Gathers what a layer draw could leave changed: both client arrays, primitive restart, the
    // current program and the depth of the attribute stack.
    const auto state = [&] {
        return std::array<GLint, 5>{glIsEnabled(GL_VERTEX_ARRAY), glIsEnabled(GL_NORMAL_ARRAY),
                                    glIsEnabled(GL_PRIMITIVE_RESTART), Integer(GL_CURRENT_PROGRAM),
                                    Integer(GL_CLIENT_ATTRIB_STACK_DEPTH)};
    };
    const auto before = state();
    ClearFrame();
    Element::DrawLayerHidden(2, planes, identity);
    EXPECT_EQ(state(), before);
    // A hidden draw would have written {1, 0, 0}, so three ones show that the call returned before
    // it set any uniform.
    EXPECT_EQ(Uniforms(), (std::array<int, 3>{1, 1, 1}));
    // A valid layer draws the hidden cube in blue and leaves the state as it was.
    Element::DrawLayerHidden(1, planes, identity);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(Pixel(32, 32), Blue);
}

TEST_F(ElementDrawingTest, InstalledHooksDrawElementsForTheVolumeSets) {
    InstallElementHooks();
    Element* element = CubeElement(4);
    element->shownRight = true;
    const ElementHooks& hooks = GetElementHooks();
    EXPECT_EQ(ElementStructureId(*element), 4);
    EXPECT_FALSE(hooks.leftVisible(*element));
    EXPECT_TRUE(hooks.rightVisible(*element));
    EXPECT_EQ(LookupElement(4, false), element);
    // The order of these lookups matters: without the create flag an unknown id gives null, with
    // it the element is made, and from then on the plain lookup finds it too.
    EXPECT_EQ(LookupElement(5, false), nullptr);
    ASSERT_NE(LookupElement(5, true), nullptr);
    EXPECT_EQ(Element::Lookup(5, false), LookupElement(5, false));
    for (bool transformed : {false, true}) {
        ClearFrame();
        // The hooks only begin the drawing, so the caller ends it below just as Drawn does.
        hooks.beginDrawing();
        if (transformed)
            hooks.drawTransformed(*element, 0, glm::dmat4(1.0));
        else
            hooks.draw(*element);
        PrimitiveRestartFlag = false;
        glDisable(GL_PRIMITIVE_RESTART);
        glPopClientAttrib();
        EXPECT_EQ(Pixel(32, 32), Own) << transformed;
    }
    // The hooks are global and would otherwise stay installed for the tests that follow.
    SetElementHooks({});
}

TEST_F(ElementDrawingTest, InitElementsFetchesTheElementProgramsOnce) {
    testing_support::TestLog log;
    const auto kept = ShaderManagerInstance->GetShader("Solid Depth Only");
    // The depth program is put where the lighted one belongs, so an InitElements that fetched
    // entry 0 again would be noticed.
    ElementShaders()[0] = kept;
    Element::InitElements();
    const std::string text = log.Text();
    const size_t make = text.find("Make Shaders");
    ASSERT_NE(make, std::string::npos);
    EXPECT_NE(text.find("Shader Update Success", make), std::string::npos);
    EXPECT_EQ(ElementShaders()[0], kept) << "a fetched entry is kept";
    const char* names[] = {"Solid Lighted", "Solid Unlighted", "Solid Depth Only", "Solid Cross Section"};
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_NE(ElementShaders()[i], nullptr) << names[i];
        EXPECT_EQ(ElementShaders()[i], ShaderManagerInstance->GetShader(names[i])) << names[i];
    }

    // Without shaders the step is skipped.
    ElementShaders() = {};
    ShadersEnabled = false;
    // A second log is needed because the first already holds the "Make Shaders" line of the
    // earlier call.
    testing_support::TestLog off;
    Element::InitElements();
    EXPECT_EQ(off.Text().find("Make Shaders"), std::string::npos);
    EXPECT_EQ(ElementShaders()[1], nullptr);
}

} // namespace
