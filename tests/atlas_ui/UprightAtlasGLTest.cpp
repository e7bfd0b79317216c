// The sample atlas stands upright in every view that shows or steps along the body's length: the
// Key form's sagittal and coronal views and the 3-D view at its default camera draw the Brain (at
// the head end) above the Trachea (at the neck end); "Up" (the Key form's button), the wheel over
// the atlas view and over the axial key step the axial view toward the head, "Down" toward the
// feet. Read back from the window against the sample's own geometry.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "atlas/AtlasSwitches.h"
#include "atlas/Element.h"
#include "atlas_ui/KeyAlignForm.h"
#include "atlas_ui/KeyControlAxial.h"
#include "atlas_ui/KeyControlCoronal.h"
#include "atlas_ui/KeyControlSagittal.h"
#include "atlas_ui/KeyForm.h"
#include "foundation/TaskQueue.h"
#include "gui/MouseEventArgs.h"
#include "gui/PictureButton.h"
#include "gui/Projection.h"
#include "gui/ToolWindows.h"
#include "render/DrawSettings.h"
#include "tests/atlas_ui/AtlasFormGLTestSupport.h"
#include "tools/atlasgen/SampleAnatomy.h"
#include "tools/atlasgen/SampleShapes.h"

namespace {

using atlas_form_gl::Changed;
using atlas_form_gl::Difference;
using atlas_form_gl::Frame;
using atlas_form_gl::ReadFrame;
using atlas_form_gl::Size;

constexpr int32_t BrainId = 1001;
constexpr int32_t TracheaId = 104;

class UprightAtlasGLTest : public atlas_form_gl::AtlasFormGLTest {
  protected:
    void SetUp() override {
        AtlasFormGLTest::SetUp();
        Settings().DrawCrosshairs = Settings().DrawHoverCrosshairs = false;
        Settings().Opacity2DBezierLeft = Settings().Opacity2DBezierRight = 1.0f;
        // The models' buffers are made in a draw pass.
        RunDrawPassTasks(true);
    }
    DrawSettings& Settings() const { return *view_->GetDrawSettings(); }

    // Only the structure shown (0: none).
    static void ShowOnly(int32_t id) {
        ShowEveryStructure(false);
        if (Element* element = id != 0 ? Element::Lookup(id, false) : nullptr)
            element->shownLeft = element->shownRight = true;
        ++VisibilityCounter;
        ++HighlightCounter;
    }
    // What the structure adds to the frame draw makes with nothing shown.
    static Changed Drawn(int32_t id, const std::function<Frame()>& draw) {
        ShowOnly(0);
        const Frame plain = draw();
        ShowOnly(id);
        return Difference(draw(), plain);
    }

    Frame Key(Control& key) {
        StartFrame();
        key.Update();
        key.Draw();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return ReadFrame();
    }
    Frame ThreeD() { return ThreeDFrame(); }
    Frame Axial() {
        Settings().Enabled2D = true;
        view_->OnUpdate();
        StartFrame();
        Area().Draw2D();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return ReadFrame();
    }
    int32_t Slice() const { return Area().GetSliceAtDepth(Area().CursorPoint.z); }
    // Pixels the structure adds to the axial view at the cursor's slice.
    size_t AxialPixelsOf(int32_t id) {
        return Drawn(id, [&] { return Axial(); }).pixels.size();
    }
};

// The trachea's outlines in the sample run along the neck end's slices; a body point on its axis.
glm::dvec3 TracheaAxisPoint(const sample_atlas::SampleArea& area) {
    const sample_atlas::SampleStructure* trachea = sample_atlas::FindSampleStructure(TracheaId);
    int32_t slice = 0;
    for (const sample_atlas::SliceRange& range : trachea->ranges)
        if (range.area == area.number)
            slice = (range.first + range.last) / 2;
    for (const sample_atlas::SliceOutline& outline : sample_atlas::SampleSliceOutlines(area, slice))
        if (outline.structureId == TracheaId)
            return {outline.inside.x, outline.inside.y, area.Depth(slice)};
    ADD_FAILURE() << "no trachea on slice " << slice;
    return {};
}

TEST_F(UprightAtlasGLTest, SideKeysAndThe3DViewDrawTheBrainAboveTheTrachea) {
    const sample_atlas::SampleArea& sample = *sample_atlas::FindSampleArea(1);
    ASSERT_EQ(Area().bodyTransform, glm::dmat4(1.0)) << "sample area 1 draws in the body frame";
    // The cuts through the trachea's axis, which runs through the brain's middle plane too.
    const glm::dvec3 axis = TracheaAxisPoint(sample);
    constexpr atlas_form_gl::Rect Big{56, 56, 400, 400};
    Area().KeyViewZoom = 0.6;
    KeyControlSagittal sagittal(nullptr, "KeySagittal", Big.top, Big.left, Big.width, Big.height);
    KeyControlCoronal coronal(nullptr, "KeyCoronal", Big.top, Big.left, Big.width, Big.height);
    const struct {
        const char* view;
        std::function<Frame()> draw;
    } views[] = {
        {"sagittal key", [&] { return Key(sagittal); }},
        {"coronal key", [&] { return Key(coronal); }},
        {"3-D view", [&] { return ThreeD(); }},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.view);
        Area().CursorPoint = glm::dvec3(axis.x, axis.y, Area().ScaleZ / 2);
        const Changed brain = Drawn(BrainId, v.draw);
        const Changed trachea = Drawn(TracheaId, v.draw);
        ASSERT_GT(brain.pixels.size(), 50u);
        ASSERT_GT(trachea.pixels.size(), 10u);
        // Window rows run down: the head end's structure has the smaller row.
        EXPECT_LT(brain.Centre().y + 40, trachea.Centre().y)
            << "the brain at row " << brain.Centre().y << ", the trachea at row " << trachea.Centre().y;
    }
    ShowEveryStructure(true);
}

// From the slice just below the brain's lowest cross-section, one step up shows the brain and one
// step down shows none; from the slice just above the trachea's top, one step down shows it and
// one step up none. Each way of stepping: the Key form's "Up" and "Down", the wheel over the
// atlas view and over the axial key.
TEST_F(UprightAtlasGLTest, UpAndTheWheelStepTheAxialViewTowardTheHeadAndDownTowardTheFeet) {
    const sample_atlas::SampleArea& sample = *sample_atlas::FindSampleArea(1);
    // The brain's lowest slice: the axial view cuts a model through the slab of half a slice
    // about the slice's plane, which there reaches well into the model.
    int32_t brainLowest = 0;
    for (const sample_atlas::Ellipsoid& ellipsoid : sample_atlas::SampleEllipsoids(1))
        if (ellipsoid.structureId == BrainId)
            for (int32_t slice = sample.sliceEnd; slice >= sample.sliceStart; --slice)
                if (sample.Depth(slice) + sample.sliceThickness / 2 > ellipsoid.centre[2] - ellipsoid.halfAxes[2] + 0.5)
                    brainLowest = slice;
    ASSERT_GT(brainLowest, sample.sliceStart + 1);
    int32_t tracheaTop = 0;
    for (const sample_atlas::SliceRange& range : sample_atlas::FindSampleStructure(TracheaId)->ranges)
        if (range.area == 1)
            tracheaTop = range.last;
    ASSERT_LT(tracheaTop + 1, sample.sliceEnd);

    auto alignForm = std::make_unique<KeyAlignForm>(nullptr, "KeyAlignForm", 0, 0, 700, 700);
    SetToolForm("KeyAlignForm", alignForm.get());
    KeyForm keyForm(nullptr, "KeyForm", 500, 0, 640, 350);
    KeyControlAxial axialKey(nullptr, "KeyAxial", 56, 56, 400, 400);
    const auto wheel = [&](Control& control, double turn) {
        MouseEventArgs event;
        event.x = event.y = 128;
        event.kind = MouseWheel;
        event.wheel = turn;
        control.OnMouseWheel(event);
        EXPECT_TRUE(event.handled);
    };
    Settings().WheelStepsSlices = true;
    const struct {
        const char* way;
        std::function<void()> up, down;
    } ways[] = {
        {"the Key form's buttons", [&] { keyForm.GetUpButton()->PerformClick(); },
         [&] { keyForm.GetDownButton()->PerformClick(); }},
        {"the wheel over the atlas view", [&] { wheel(*view_, 1); }, [&] { wheel(*view_, -1); }},
        {"the wheel over the axial key", [&] { wheel(axialKey, 1); }, [&] { wheel(axialKey, -1); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        Area().GoToSlice(brainLowest - 1);
        ASSERT_EQ(AxialPixelsOf(BrainId), 0u) << "no brain below its lowest slice";
        w.up();
        EXPECT_EQ(Slice(), brainLowest);
        EXPECT_GT(AxialPixelsOf(BrainId), 50u) << "up shows the brain";
        w.down();
        w.down();
        EXPECT_EQ(Slice(), brainLowest - 2);
        EXPECT_EQ(AxialPixelsOf(BrainId), 0u) << "down shows none";

        Area().GoToSlice(tracheaTop + 1);
        ASSERT_EQ(AxialPixelsOf(TracheaId), 0u) << "no trachea above its top";
        w.down();
        EXPECT_EQ(Slice(), tracheaTop);
        EXPECT_GT(AxialPixelsOf(TracheaId), 20u) << "down shows the trachea";
        w.up();
        w.up();
        EXPECT_EQ(Slice(), tracheaTop + 2);
        EXPECT_EQ(AxialPixelsOf(TracheaId), 0u) << "up shows none";
    }
    Settings().WheelStepsSlices = false;
    MainTaskQueue().RunAll();
    SetToolForm("KeyAlignForm", nullptr);
    ShowEveryStructure(true);
}

} // namespace
