// The displacement form as the element programs see it (Xvfb and Mesa): the uniforms the
// atlas's set-up sends from the form's values, the neutral ones once it is turned off, and the
// 3-D atlas drawn displaced and back in its place.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/TaskQueue.h"

#include "gui/Slider.h"
#include "gui/ToggleButton.h"
#include "tests/atlas/AtlasViewGLTestSupport.h"
#include "tests/gui/TestRoot.h"
#include "volume_tools/DisplacementForm.h"

namespace {

using atlas_view_gl::AtlasView3DGLTest;
using atlas_view_gl::Size;

class DisplacementDrawingTest : public AtlasView3DGLTest {
  protected:
    void SetUp() override {
        AtlasView3DGLTest::SetUp();
        form_ = std::make_unique<DisplacementForm>(nullptr, "DisplacementForm", 10, 10, 400, 100);
        form_->Show();
    }
    void TearDown() override {
        form_.reset();
        glUseProgram(0);
        CurrentShader = nullptr;
        AtlasView3DGLTest::TearDown();
    }

    void Toggle(Control* control) { ClickInside(control); }
    static float Uniform(const Shader& shader, const char* name) {
        float value = -1.0f;
        glGetUniformfv(shader.program, shader.GetUniformLocation(name), &value);
        return value;
    }
    static glm::vec3 Uniform3(const Shader& shader, const char* name) {
        float value[3] = {-1.0f, -1.0f, -1.0f};
        glGetUniformfv(shader.program, shader.GetUniformLocation(name), value);
        return {value[0], value[1], value[2]};
    }
    static std::vector<unsigned char> Frame() {
        std::vector<unsigned char> pixels(size_t(Size) * Size * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, Size, Size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    static int Differing(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
        int count = 0;
        for (size_t i = 0; i < a.size(); i += 4)
            for (size_t c = 0; c < 3; ++c)
                if (std::abs(int(a[i + c]) - int(b[i + c])) > 8) {
                    ++count;
                    break;
                }
        return count;
    }

    std::unique_ptr<DisplacementForm> form_;
};

TEST_F(DisplacementDrawingTest, TheFormsValuesReachTheUniformsAndTurnedOffTheyAreNeutral) {
    LoadArea();
    const std::shared_ptr<Shader> shader = ShaderManagerInstance->GetShader("Solid Lighted");
    ASSERT_NE(shader, nullptr);
    const glm::dvec3 centre(60.0, 70.0, 150.0);
    form_->SetDisplacementCentre(centre.x, centre.y, centre.z);
    form_->GetAmplitudeSlider()->ChooseValue(0.75f);
    Slider* infiltration = form_->GetInfiltrationSlider();
    infiltration->ChooseValue(infiltration->GetMaximum());
    Toggle(form_->GetEnableButton());

    shader->Use();
    SetElementUniforms(1, 1, 1, true);
    EXPECT_NEAR(Uniform(*shader, "Infil"), 0.1768f, 1e-4f);
    EXPECT_FLOAT_EQ(Uniform(*shader, "Mass"), 0.75f);
    const glm::vec3 body(Area().ToBodyCoordinates(centre.x, centre.y, centre.z));
    const glm::vec3 position = Uniform3(*shader, "DisplacementPosition");
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(position[i], body[i]) << i;
    EXPECT_FLOAT_EQ(Uniform3(*shader, "VolumeSize").x, float(Area().ScaleX));

    // Without the mass the same call leaves the displacement neutral.
    SetElementUniforms(1, 1, 1, false);
    EXPECT_FLOAT_EQ(Uniform(*shader, "Mass"), 0.0f);
    EXPECT_FLOAT_EQ(Uniform(*shader, "Infil"), 0.0f);

    // Off, a call with the mass still sends zero: the last displaced values do not stay.
    SetElementUniforms(1, 1, 1, true);
    Toggle(form_->GetEnableButton());
    SetElementUniforms(1, 1, 1, true);
    EXPECT_FLOAT_EQ(Uniform(*shader, "Mass"), 0.0f);
    EXPECT_FLOAT_EQ(Uniform(*shader, "Infil"), 0.0f);
    EXPECT_EQ(Uniform3(*shader, "DisplacementPosition"), glm::vec3(0.0f));
    EXPECT_EQ(form_->GetCentre(), centre) << "the form keeps its centre";
    shader->UseNone();
}

TEST_F(DisplacementDrawingTest, TheAtlasDrawnDisplacedIsBackInPlaceTheFrameAfterTurningOff) {
    LoadScene(false);
    ASSERT_TRUE(ModelsLoaded);
    // The models' buffers are made by the draw pass's tasks.
    RunDrawPassTasks(true);
    Draw3DFrame();
    const std::vector<unsigned char> still = Frame();

    // The centre in the middle of the area, the strongest mass and widest infiltration.
    const glm::dvec4 middle =
        Area().bodyTransform * glm::dvec4(Area().ScaleX / 2, Area().ScaleY / 2, Area().ScaleZ / 2, 1);
    form_->SetDisplacementCentre(middle.x, middle.y, middle.z);
    form_->GetAmplitudeSlider()->ChooseValue(1.0f);
    form_->GetInfiltrationSlider()->ChooseValue(form_->GetInfiltrationSlider()->GetMaximum());
    Toggle(form_->GetEnableButton());
    Draw3DFrame();
    EXPECT_GT(Differing(Frame(), still), 100) << "the structures move";

    Toggle(form_->GetEnableButton());
    Draw3DFrame();
    EXPECT_EQ(Differing(Frame(), still), 0);
}

} // namespace
