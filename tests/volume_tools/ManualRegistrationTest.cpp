// Manual registration without GL: the handles' steps on the moving volume's alignment matrix,
// the saved alignment files, pan and zoom, and what AlignVolume shows.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <filesystem>

#include "VolumeToolFormTestSupport.h"
#include "gui/DragButton.h"
#include "gui/ToggleButton.h"
#include "volume_tools/RegistrationTransferFunctions.h"
#include "volume_tools/RegistrationVolumeViewAxial.h"
#include "volume_tools/RegistrationVolumeViewCoronal.h"
#include "volume_tools/RegistrationVolumeViewSagittal.h"
#include "volume_tools/VolumeRegistrationForm.h"

namespace {

using namespace manual_registration;

// The two differ in size and sign, so a swapped axis or a lost minus changes the result. Halved
// they give 3 and -2, the numbers found in the expected steps below.
constexpr double DragDx = 6.0;
constexpr double DragDy = -4.0;

// Compares element by element, column first as glm stores them, so a failure names the exact
// entry. The tolerance only covers rounding in double arithmetic.
void ExpectMatrixNear(const glm::dmat4& actual, const glm::dmat4& expected, const std::string& what) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(actual[c][r], expected[c][r], 1e-12) << what << " [" << c << "][" << r << "]";
}

glm::dmat4 Rotation(double degrees, glm::dvec3 axis) {
    return glm::rotate(glm::dmat4(1.0), glm::radians(degrees), axis);
}

glm::dmat4 Translation(glm::dvec3 step) {
    return glm::translate(glm::dmat4(1.0), step);
}

// Gives each test a set of three frames and a registration form. Most tests align frame 1, which
// leaves frame 0 as the fixed first volume and frame 2 as a bystander that must not change.
class ManualRegistrationTest : public VolumeToolFormTest {
  protected:
    void SetUp() override {
        VolumeToolFormTest::SetUp();
        // Pan offset, zoom and pan mode are static and shared by the views, so they outlive a
        // form. They are reset before the form is built and again in TearDown, or one test's pan
        // would shift the next one's.
        RegistrationVolumeViewBase::PanOffset = glm::dvec3(0.0);
        RegistrationVolumeViewBase::Zoom = 1.0;
        RegistrationVolumeViewBase::PanMode = false;
        set_ = AddFrames(3);
        form_ = std::make_unique<VolumeRegistrationForm>(nullptr, "VolumeRegistrationForm", 100, 100, 900, 500);
    }
    void TearDown() override {
        form_.reset();
        RegistrationVolumeViewBase::PanOffset = glm::dvec3(0.0);
        RegistrationVolumeViewBase::Zoom = 1.0;
        RegistrationVolumeViewBase::PanMode = false;
        VolumeToolFormTest::TearDown();
    }

    // Inside the fixture this method hides the enum of the same name, which is why the tests spell
    // out manual_registration::View.
    RegistrationVolumeViewBase* View(View view) const {
        switch (view) {
        case Axial:
            return form_->GetAxialView();
        case Sagittal:
            return form_->GetSagittalView();
        default:
            return form_->GetCoronalView();
        }
    }
    // A matrix that does not commute with the steps, so A x T and T x A differ.
    static glm::dmat4 StartMatrix() {
        // Both parts are needed. Without the rotation, a translation step would give the same
        // product on either side; without the translation, the position could not show the side of
        // a rotation step. The tilted axis keeps the turn from commuting with the steps about x, y
        // or z.
        return Translation({3.0, -2.0, 7.0}) * Rotation(20.0, glm::normalize(glm::dvec3(1.0, 2.0, 3.0)));
    }
    // Called before a press, so that files found afterwards must have been written by that press.
    // Removing a file that does not exist is no error.
    void RemoveAlignmentFiles() const {
        for (int i = 0; i < 3; ++i)
            std::filesystem::remove(AlignmentOf(i));
    }
    // Asks for the files of all three frames, because a step on one volume saves the whole set.
    bool AlignmentFilesExist() const {
        for (int i = 0; i < 3; ++i)
            if (!std::filesystem::exists(AlignmentOf(i)))
                return false;
        return true;
    }
    // A click or a drag (dx 6, dy -4) on the handle while it is the hover control.
    static void Press(DragButton* button, bool drag) {
        // The hover control is set by hand, since no mouse movement happens here and a handle
        // ignores events without it. It is cleared again at the end, which the last check of the
        // handle test relies on.
        Control::SetHoverControl(button);
        MouseEventArgs event;
        if (drag) {
            event.dx = DragDx;
            event.dy = DragDy;
            event.left = true;
            event.kind = MouseLeftDrag;
            button->OnLeftDrag(event);
        } else {
            event.kind = MouseLeftClick;
            button->OnLeftClick(event);
        }
        EXPECT_TRUE(event.handled);
        Control::SetHoverControl(nullptr);
    }

    std::shared_ptr<VolumeTexture> set_;
    std::unique_ptr<VolumeRegistrationForm> form_;
};

TEST_F(ManualRegistrationTest, EveryHandleClickAndDragMultipliesTheAlignmentOnTheRightAndSaves) {
    // With an empty path the later checks for saved files would prove nothing, so the test stops
    // here.
    ASSERT_FALSE(AlignmentOf(1).empty());
    const auto moving = frames_[1];
    // Hands the volume to the three views; their handles act on it from then on.
    form_->AlignVolume(moving);
    const glm::dvec3 z(0, 0, 1), x(1, 0, 0), y(0, 1, 0);
    // One press and the factor it must put on the right of the alignment. Clicks step by a fixed
    // 0.5 degrees or units, and opposite handles step in opposite directions. Drags use half the
    // mouse movement: for the axial left rotation (-4 - 6) / 2 = -5 degrees, for a sideways
    // translation -6 / 2 = -3. Opposite translation handles therefore agree when dragged, and each
    // moves along its own axis only.
    struct Case {
        manual_registration::View view;
        Handle handle;
        bool drag;
        glm::dmat4 transform;
    };
    // Hand-computed with dx = 6, dy = -4.
    const Case cases[] = {
        {Axial, RotateLeft, false, Rotation(0.5, z)},
        {Axial, RotateRight, false, Rotation(-0.5, z)},
        {Axial, RotateLeft, true, Rotation(-5.0, z)},  // (dy - dx) / 2
        {Axial, RotateRight, true, Rotation(-1.0, z)}, // -(dy + dx) / 2
        {Axial, TranslateLeft, false, Translation({0.5, 0, 0})},
        {Axial, TranslateRight, false, Translation({-0.5, 0, 0})},
        {Axial, TranslateTop, false, Translation({0, 0.5, 0})},
        {Axial, TranslateBottom, false, Translation({0, -0.5, 0})},
        {Axial, TranslateLeft, true, Translation({-3, 0, 0})},
        {Axial, TranslateRight, true, Translation({-3, 0, 0})},
        {Axial, TranslateTop, true, Translation({0, 2, 0})},
        {Axial, TranslateBottom, true, Translation({0, 2, 0})},
        {Sagittal, RotateLeft, false, Rotation(-0.5, x)},
        {Sagittal, RotateRight, false, Rotation(0.5, x)},
        {Sagittal, RotateLeft, true, Rotation(5.0, x)},  // (dx - dy) / 2
        {Sagittal, RotateRight, true, Rotation(1.0, x)}, // (dy + dx) / 2
        {Sagittal, TranslateLeft, false, Translation({0, 0.5, 0})},
        {Sagittal, TranslateRight, false, Translation({0, -0.5, 0})},
        {Sagittal, TranslateTop, false, Translation({0, 0, -0.5})},
        {Sagittal, TranslateBottom, false, Translation({0, 0, 0.5})},
        {Sagittal, TranslateLeft, true, Translation({0, -3, 0})},
        {Sagittal, TranslateRight, true, Translation({0, -3, 0})},
        {Sagittal, TranslateTop, true, Translation({0, 0, -2})},
        {Sagittal, TranslateBottom, true, Translation({0, 0, -2})},
        {Coronal, RotateLeft, false, Rotation(0.5, y)},
        {Coronal, RotateRight, false, Rotation(-0.5, y)},
        {Coronal, RotateLeft, true, Rotation(-5.0, y)},
        {Coronal, RotateRight, true, Rotation(-1.0, y)},
        {Coronal, TranslateLeft, false, Translation({0.5, 0, 0})},
        {Coronal, TranslateRight, false, Translation({-0.5, 0, 0})},
        {Coronal, TranslateTop, false, Translation({0, 0, -0.5})},
        {Coronal, TranslateBottom, false, Translation({0, 0, 0.5})},
        {Coronal, TranslateLeft, true, Translation({-3, 0, 0})},
        {Coronal, TranslateRight, true, Translation({-3, 0, 0})},
        {Coronal, TranslateTop, true, Translation({0, 0, -2})},
        {Coronal, TranslateBottom, true, Translation({0, 0, -2})},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(HandleName(c.handle)) + " of view " + std::to_string(c.view) +
                                 (c.drag ? " dragged" : " clicked");
        // Each case starts from the same matrix, so rounding and errors do not carry over to the
        // next one.
        const glm::dmat4 start = StartMatrix();
        moving->SetAlignmentMatrix(start);
        RemoveAlignmentFiles();
        DragButton* handle = View(c.view)->GetHandle(c.handle);
        ASSERT_NE(handle, nullptr) << what;
        EXPECT_EQ(handle->GetName(), HandleName(c.handle));
        Press(handle, c.drag);
        ExpectMatrixNear(moving->GetAlignmentMatrix(), start * c.transform, what);
        EXPECT_TRUE(AlignmentFilesExist()) << what;
    }
    // Compared exactly, because these matrices should not have been touched at all.
    EXPECT_EQ(frames_[0]->GetAlignmentMatrix(), glm::dmat4(1.0)) << "only the moving volume changes";
    EXPECT_EQ(frames_[2]->GetAlignmentMatrix(), glm::dmat4(1.0));

    // A handle reacts only while it is the hover control.
    moving->SetAlignmentMatrix(glm::dmat4(1.0));
    // Press has cleared the hover control, so this click reaches the handle directly but must have
    // no effect.
    MouseEventArgs click;
    form_->GetAxialView()->GetHandle(RotateLeft)->OnLeftClick(click);
    EXPECT_EQ(moving->GetAlignmentMatrix(), glm::dmat4(1.0));
}

TEST_F(ManualRegistrationTest, RotateLeftThenRightGivesTheMatrixBackAndSavesEachTime) {
    const auto moving = frames_[1];
    form_->AlignVolume(moving);
    const glm::dmat4 start = StartMatrix();
    moving->SetAlignmentMatrix(start);
    // The files are removed before each press, so the second save is proved separately, although
    // the matrix is then back where it began.
    for (Handle handle : {RotateLeft, RotateRight}) {
        RemoveAlignmentFiles();
        Press(form_->GetAxialView()->GetHandle(handle), false);
        EXPECT_TRUE(AlignmentFilesExist()) << HandleName(handle);
    }
    // Turning by 0.5 and then -0.5 degrees cancels only up to rounding, hence the near comparison.
    ExpectMatrixNear(moving->GetAlignmentMatrix(), start, "left then right");
}

TEST_F(ManualRegistrationTest, PanModeMovesTheSharedOffsetAndOffItTranslatesAsNoHandle) {
    const auto moving = frames_[1];
    form_->AlignVolume(moving);
    const glm::dmat4 start = StartMatrix();
    moving->SetAlignmentMatrix(start);
    // Drags the view's own surface instead of a handle, and needs no hover control for it.
    const auto drag = [](Control* view) {
        MouseEventArgs event;
        event.dx = DragDx;
        event.dy = DragDy;
        event.left = true;
        event.kind = MouseLeftDrag;
        view->OnLeftDrag(event);
        EXPECT_TRUE(event.handled);
    };

    // The toggle follows the shared mode; pressing it changes the mode.
    form_->OnUpdate();
    form_->GetPanToggle()->PerformClick();
    EXPECT_TRUE(RegistrationVolumeViewBase::PanMode);
    drag(form_->GetAxialView());
    // Half the drag, 6 / 2 and -4 / 2, goes to x and y, the two axes of the axial plane.
    EXPECT_EQ(RegistrationVolumeViewBase::PanOffset, glm::dvec3(3.0, -2.0, 0.0));
    EXPECT_EQ(PanShift(Sagittal, RegistrationVolumeViewBase::PanOffset), glm::dvec3(-2.0, 0.0, 0.0))
        << "the sagittal view follows pan y";
    EXPECT_EQ(PanShift(Coronal, RegistrationVolumeViewBase::PanOffset), glm::dvec3(3.0, 0.0, 0.0))
        << "the coronal view follows pan x";
    drag(form_->GetSagittalView());
    drag(form_->GetCoronalView());
    // The sagittal drag adds (0, 3, -2) and the coronal one (3, 0, -2) to the axial (3, -2, 0), so
    // all three views feed one offset.
    EXPECT_EQ(RegistrationVolumeViewBase::PanOffset, glm::dvec3(6.0, 1.0, -4.0));
    EXPECT_EQ(moving->GetAlignmentMatrix(), start) << "panning leaves the volume";

    RegistrationVolumeViewBase::PanMode = false;
    // With pan mode off, the same drag moves the volume along both axes of the view's plane at
    // once. The axial step (-3, 2, 0) is the sum of what dragging the left and the top handle
    // gives.
    struct Case {
        manual_registration::View view;
        glm::dvec3 step;
    };
    for (const Case& c : {Case{Axial, {-3, 2, 0}}, Case{Sagittal, {0, -3, -2}}, Case{Coronal, {-3, 0, -2}}}) {
        moving->SetAlignmentMatrix(start);
        RemoveAlignmentFiles();
        drag(View(c.view));
        ExpectMatrixNear(moving->GetAlignmentMatrix(), start * Translation(c.step),
                         "no handle, view " + std::to_string(c.view));
        EXPECT_TRUE(AlignmentFilesExist());
    }
    // Still the value from the panning part: moving the volume must not pan as well.
    EXPECT_EQ(RegistrationVolumeViewBase::PanOffset, glm::dvec3(6.0, 1.0, -4.0));
}

TEST_F(ManualRegistrationTest, ZoomStepsReturnToOneAndScaleTheViewMatrix) {
    LoadArea();
    form_->AlignVolume(frames_[1]);
    RegistrationVolumeViewBase* axial = form_->GetAxialView();
    // The view is updated before each reading of its matrix, so that the matrix reflects the
    // current zoom.
    axial->OnUpdate();
    const glm::dmat4 unzoomed = axial->GetViewMatrix();
    for (int i = 0; i < 3; ++i)
        form_->EventOccured(form_->GetZoomInButton());
    EXPECT_NEAR(RegistrationVolumeViewBase::Zoom, 1.1 * 1.1 * 1.1, 1e-12);
    axial->OnUpdate();
    // 1.1 cubed is 1.331. Only x and y are scaled; z keeps the factor 1, so zooming does not alter
    // the depth direction.
    ExpectMatrixNear(axial->GetViewMatrix(), glm::scale(unzoomed, glm::dvec3(1.331, 1.331, 1.0)), "zoomed in");
    for (int i = 0; i < 3; ++i)
        form_->EventOccured(form_->GetZoomOutButton());
    // A step out has to divide by 1.1. Multiplying by 0.9 would end at about 0.97 instead of 1.
    EXPECT_NEAR(RegistrationVolumeViewBase::Zoom, 1.0, 1e-12);

    // Without an atlas view the buttons do nothing.
    AtlasView = nullptr;
    form_->EventOccured(form_->GetZoomInButton());
    // Put back before the check, as the global is shared with the rest of the fixture.
    AtlasView = view_;
    EXPECT_NEAR(RegistrationVolumeViewBase::Zoom, 1.0, 1e-12);
}

TEST_F(ManualRegistrationTest, HandlesSitAtTheirPlacesForTheCurrentSize) {
    RegistrationVolumeViewBase* view = form_->GetSagittalView();
    // Width and height differ, so exchanged axes would show. With handles of 32 the far edges are
    // 200 - 32 = 168 and 120 - 32 = 88, and the middles (200 - 32) / 2 = 84 and (120 - 32) / 2 =
    // 44.
    view->SetWidth(200);
    view->SetHeight(120);
    // The handles are placed during the update, so it must follow the size changes.
    view->OnUpdate();
    struct Case {
        Handle handle;
        int32_t top, left;
    };
    for (const Case& c : {Case{RotateLeft, 0, 0}, Case{RotateRight, 0, 168}, Case{TranslateLeft, 44, 0},
                          Case{TranslateRight, 44, 168}, Case{TranslateTop, 0, 84}, Case{TranslateBottom, 88, 84}}) {
        DragButton* handle = view->GetHandle(c.handle);
        EXPECT_EQ(handle->GetTop(), c.top) << HandleName(c.handle);
        EXPECT_EQ(handle->GetLeft(), c.left) << HandleName(c.handle);
        EXPECT_EQ(handle->GetWidth(), 32);
        EXPECT_EQ(handle->GetHeight(), 32);
        const std::vector<Control*> children = view->GetChildren();
        EXPECT_NE(std::find(children.begin(), children.end(), handle), children.end())
            << HandleName(c.handle) << " is drawn and hit as the view's child";
    }
    EXPECT_FALSE(view->single) << "every shown volume of the set";
    EXPECT_FALSE(view->clickCyclesMode);
    MouseEventArgs click;
    view->OnLeftClick(click);
    // The click would have moved on to another mode if cycling were enabled.
    EXPECT_EQ(view->mode, multi_volume::Sagittal);
}

TEST_F(ManualRegistrationTest, AViewWithoutAVolumeChangesNoMatrixButStillSaves) {
    // AlignVolume is not called in this test, so the views hold no volume. The frames get a matrix
    // other than the identity, so a reset would be noticed as well as a step.
    for (const auto& frame : frames_)
        frame->SetAlignmentMatrix(StartMatrix());
    RemoveAlignmentFiles();
    Press(form_->GetCoronalView()->GetHandle(TranslateTop), false);
    EXPECT_TRUE(AlignmentFilesExist());
    for (const auto& frame : frames_)
        EXPECT_EQ(frame->GetAlignmentMatrix(), StartMatrix());
}

TEST_F(ManualRegistrationTest, AlignVolumeShowsOnlyTheFirstAndTheMovingVolumeAndTheViewsHoldIt) {
    // Everything starts visible and the third frame is current, so its hidden flag can only come
    // from AlignVolume, and being current must not protect it.
    set_->ShowVolumes();
    set_->SetCurrentVolumeIndex(2);
    // Hidden first, so the next check proves that aligning brings the form up.
    form_->Hide();
    form_->AlignVolume(frames_[1]);
    EXPECT_FALSE(form_->IsHidden());
    EXPECT_FALSE(frames_[0]->hidden);
    EXPECT_FALSE(frames_[1]->hidden);
    EXPECT_TRUE(frames_[2]->hidden) << "the current volume too";
    for (manual_registration::View view : {Axial, Sagittal, Coronal})
        EXPECT_EQ(View(view)->GetVolume(), frames_[1]) << view;
    EXPECT_EQ(set_->GetCurrentVolume(), frames_[2]) << "the current volume stays";

    // The close box hides the form and leaves the hidden flags.
    form_->EventOccured(form_->GetCloseBox());
    EXPECT_TRUE(form_->IsHidden());
    EXPECT_TRUE(frames_[2]->hidden);
    EXPECT_FALSE(frames_[1]->hidden);

    // Nothing to align: only shown.
    auto loose = volume_set_testing::MakeHeadlessVolume({2, 2, 2});
    // A null volume and one that belongs to no set. Both still show the form, but the views keep
    // the volume they had.
    for (const auto& volume : {std::shared_ptr<BasicVolumeTexture>(), std::shared_ptr<BasicVolumeTexture>(loose)}) {
        form_->Hide();
        form_->AlignVolume(volume);
        EXPECT_FALSE(form_->IsHidden());
        EXPECT_EQ(form_->GetAxialView()->GetVolume(), frames_[1]);
    }
    AtlasView = nullptr;
    form_->EventOccured(form_->GetCloseBox());
    AtlasView = view_;
    EXPECT_TRUE(form_->IsHidden()) << "the close box works without an atlas view";
}

// Runs without the fixture and without a GL context, because it reads only what the two functions
// hold from program start.
TEST(RegistrationTransferFunctions, HoldTheYellowAndBluePointsAndNoTableBeforeAContext) {
    struct Case {
        UseTransferFunction* function;
        std::array<uint8_t, 4> low;
    };
    // The cases point at the shared functions themselves, so no copy is examined. Only the colour
    // at the low end differs between them.
    for (const Case& c : {Case{&RegistrationTransferFunctions.fixed, {255, 255, 0, 255}},
                          Case{&RegistrationTransferFunctions.moving, {0, 0, 255, 255}}}) {
        const TransferFunctionPresetList points = c.function->GetPresets();
        // Stops the test on a wrong count, since the lines below index both points.
        ASSERT_EQ(points.size(), 2u);
        EXPECT_EQ(points[0]->position, 0.0f);
        EXPECT_EQ(points[0]->opacity, 0.25f);
        EXPECT_EQ(points[0]->color, c.low);
        EXPECT_EQ(points[1]->position, 1.0f);
        EXPECT_EQ(points[1]->opacity, 0.75f);
        EXPECT_EQ(points[1]->color, (std::array<uint8_t, 4>{255, 255, 255, 255}));
        // The size is already known while the table itself is still empty.
        EXPECT_EQ(c.function->GetTableSize(), 4096u);
        EXPECT_TRUE(c.function->GetTable().empty()) << "built at load, before any context";
    }
}

} // namespace
