// The multi-volume view's arithmetic and its handlers, without GL, on the test's own atlas view.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <vector>

#include "VolumeToolFormTestSupport.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"
#include "render/Camera.h"
#include "volume_tools/MultiVolumeView.h"

namespace {

using namespace multi_volume;

// The sender of every EventOccured its children raise.
class SenderLog : public Control {
  public:
    // A null parent makes this the root, so events raised by its children end here.
    SenderLog() : Control(nullptr, "Parent", 0, 0, 400, 400) {}
    // Logs the pointer and passes nothing on; tests compare it by identity with the view they
    // created.
    void EventOccured(Control* sender) override { senders.push_back(sender); }
    std::vector<Control*> senders;
};

// The fixture drives the view's handlers directly with hand-built mouse events. Shift is the one
// input that does not travel in an event: it goes through the key state, which lies outside the
// fixture.
class MultiVolumeViewTest : public VolumeToolFormTest {
  protected:
    void TearDown() override {
        // A test may end with Shift held, and that state would carry over into the next test, so
        // it is released here before the base class tears down.
        SetKeyDown(VK_SHIFT, false);
        RefreshKeyState();
        VolumeToolFormTest::TearDown();
    }

    // A set of two volumes whose first extent is (40, 30, 20).
    std::shared_ptr<VolumeTexture> MakeSet() {
        // The caller has to hold the returned pointer for as long as middles are needed: once the
        // set is destroyed, a click no longer finds an extent, as the orphan case shows.
        auto set = std::make_shared<VolumeTexture>(view_->GetCamera(), view_->GetDrawSettings());
        // Three different extents give three different middles (20, 15 and 10), so a mix-up of
        // axes shows as a wrong depth.
        first_ = volume_set_testing::MakeHeadlessVolume({4, 3, 2}, {40, 30, 20});
        second_ = volume_set_testing::MakeHeadlessVolume({4, 3, 2}, {8, 8, 8});
        set->AddVolume(first_);
        set->AddVolume(second_);
        return set;
    }

    static MouseEventArgs Drag(double dx, double dy) {
        MouseEventArgs event;
        event.dx = dx;
        event.dy = dy;
        event.left = true;
        event.kind = MouseLeftDrag;
        return event;
    }
    static MouseEventArgs Wheel(double notches) {
        MouseEventArgs event;
        event.wheel = notches;
        event.kind = MouseWheel;
        return event;
    }
    // Sets the key and then refreshes the state; call it before the event that should see the
    // change.
    static void HoldShift(bool down) {
        SetKeyDown(VK_SHIFT, down);
        RefreshKeyState();
    }

    // Null until MakeSet runs. The fixture shares ownership, so the volumes outlive a set that is
    // dropped in the middle of a test.
    std::shared_ptr<volume_set_testing::HeadlessVolume> first_;
    std::shared_ptr<volume_set_testing::HeadlessVolume> second_;
};

TEST_F(MultiVolumeViewTest, TheFirstVolumeSetsTheMiddleDepthOfTheModeAndALaterOneKeepsIt) {
    const auto set = MakeSet();
    struct Case {
        int32_t mode;
        double depth;
    };
    // The middle is half the extent along the axis the mode looks down: 20 / 2 for Axial, 40 / 2
    // for Sagittal, 30 / 2 for Coronal. ThreeD has no such axis, so the preset -3 has to survive.
    for (const Case& c : {Case{Axial, 10.0}, Case{Sagittal, 20.0}, Case{Coronal, 15.0}, Case{ThreeD, -3.0}}) {
        MultiVolumeView view(nullptr, "Volume2D", 0, 0, 200, 100);
        view.mode = c.mode;
        view.sliceDepth = -3.0;
        view.SetVolume(first_);
        EXPECT_EQ(view.sliceDepth, c.depth) << "mode " << c.mode;
        // 7 is not a middle of either volume, so a recomputed depth could not pass for a kept one.
        view.sliceDepth = 7.0;
        view.SetVolume(second_);
        EXPECT_EQ(view.sliceDepth, 7.0) << "a replacement keeps the depth, mode " << c.mode;
        EXPECT_EQ(view.GetVolume(), second_);
    }

    // A volume outside any set gives no middle; clearing and setting again counts as a first.
    MultiVolumeView view(nullptr, "Volume2D", 0, 0, 200, 100);
    // The volume's own size is not used without a set: its half would be 25, but the depth stays
    // 0.
    view.SetVolume(volume_set_testing::MakeHeadlessVolume({2, 2, 2}, {50, 50, 50}));
    EXPECT_EQ(view.sliceDepth, 0.0);
    view.SetVolume(nullptr);
    view.SetVolume(first_);
    EXPECT_EQ(view.sliceDepth, 10.0);
}

TEST_F(MultiVolumeViewTest, ClicksCycleTheModesToTheirMiddlesAndWithoutAVolumeOnlyTheModeSteps) {
    const auto set = MakeSet();
    MultiVolumeView view(nullptr, "Volume2D", 0, 0, 200, 100);
    view.SetVolume(first_);
    view.sliceDepth = 3.0;
    struct Step {
        int32_t mode;
        double depth;
    };
    // x / 2, y / 2, unchanged in 3-D, then z / 2 again.
    for (const Step& step : {Step{Sagittal, 20.0}, Step{Coronal, 15.0}, Step{ThreeD, 15.0}, Step{Axial, 10.0}}) {
        MouseEventArgs click;
        // The mode advances first and the depth then follows the new mode's axis, so the 3.0 set
        // above is gone after one click. ThreeD leaves the 15 from Coronal in place.
        view.OnLeftClick(click);
        EXPECT_EQ(view.mode, step.mode);
        EXPECT_EQ(view.sliceDepth, step.depth) << "mode " << step.mode;
    }

    MultiVolumeView empty(nullptr, "Volume2D", 0, 0, 200, 100);
    empty.sliceDepth = 4.5;
    for (int32_t expected : {Sagittal, Coronal, ThreeD, Axial}) {
        MouseEventArgs click;
        empty.OnLeftClick(click);
        EXPECT_EQ(empty.mode, expected);
        EXPECT_EQ(empty.sliceDepth, 4.5);
    }

    // A volume whose set is gone: the mode steps, the depth stays.
    MultiVolumeView orphan(nullptr, "Volume2D", 0, 0, 200, 100);
    {
        // This set is dropped at the end of the block while the fixture keeps the volume alive.
        // Adding the volume here also moves it away from the earlier set: its depth becomes 8 / 2
        // = 4, not the 20 / 2 = 10 of that one.
        auto lone = std::make_shared<VolumeTexture>(view_->GetCamera(), view_->GetDrawSettings());
        lone->AddVolume(second_);
        orphan.SetVolume(second_);
        EXPECT_EQ(orphan.sliceDepth, 4.0);
    }
    MouseEventArgs click;
    orphan.OnLeftClick(click);
    EXPECT_EQ(orphan.mode, Sagittal);
    EXPECT_EQ(orphan.sliceDepth, 4.0);

    view.clickCyclesMode = false;
    view.OnLeftClick(click);
    EXPECT_EQ(view.mode, Axial) << "a view that does not cycle keeps its mode";
}

TEST_F(MultiVolumeViewTest, ThePictureScaleNeedsALoadedBodyAreaAndAPositiveSmallestExtent) {
    struct Case {
        int32_t width, height;
        glm::dvec3 size;
        bool loaded;
        double scale;
    };
    // The scale is the smaller side of the view over the smallest extent: 100 / 20 = 5 for both
    // wide and tall views. An unloaded area or an extent of zero or less gives 0 instead of a
    // division.
    const Case cases[] = {
        {200, 100, {40, 30, 20}, true, 5.0}, {100, 300, {40, 60, 20}, true, 5.0}, {200, 100, {40, 30, 20}, false, 0.0},
        {200, 100, {40, 0, 20}, true, 0.0},  {200, 100, {40, -1, 20}, true, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureScale(c.width, c.height, c.size, c.loaded), c.scale)
            << c.width << "x" << c.height << " loaded " << c.loaded;

    const auto set = MakeSet();
    MultiVolumeView view(nullptr, "Volume2D", 0, 0, 200, 100);
    view.OnUpdate();
    EXPECT_EQ(view.GetViewMatrix(), glm::dmat4(1.0)) << "without a volume";
    view.SetVolume(first_);
    view.OnUpdate();
    EXPECT_EQ(view.GetViewMatrix(), ViewMatrix(200, 100, 0.0)) << "no body area loaded: scale 0";
    EXPECT_EQ(view.GetViewMatrix()[0][0], 0.0);

    // The matrix is rebuilt only in OnUpdate, so the newly loaded area shows after the next call.
    LoadArea();
    view.OnUpdate();
    // Points are scaled first and then moved, which puts the volume's origin at the view's centre
    // (100, 50); z keeps its scale of 1.
    const glm::dmat4 expected =
        glm::scale(glm::translate(glm::dmat4(1.0), glm::dvec3(100.0, 50.0, 0.0)), glm::dvec3(5.0, 5.0, 1.0));
    EXPECT_EQ(view.GetViewMatrix(), expected);
}

TEST_F(MultiVolumeViewTest, TheWheelStepsSlicesOrMovesTheClampedDistanceAndTellsTheParent) {
    const auto set = MakeSet();
    // Declared before the view so that it is destroyed after it; the view keeps a pointer to its
    // parent.
    SenderLog parent;
    const auto owned = std::make_unique<MultiVolumeView>(&parent, "Volume2D", 0, 0, 200, 100);
    MultiVolumeView* view = owned.get();
    view->SetVolume(first_);
    const DrawSettings& settings = view->GetDrawSettings();
    EXPECT_FLOAT_EQ(settings.MinTranslateZ3D, 1024.0f / 3.0f);
    EXPECT_FLOAT_EQ(settings.MaxTranslateZ3D, 8192.0f / 3.0f);
    EXPECT_GE(settings.TranslateZ3D, settings.MinTranslateZ3D) << "the default distance is clamped in";
    EXPECT_LE(settings.TranslateZ3D, settings.MaxTranslateZ3D);
    // The camera shares the view's settings object itself, so a distance changed by the wheel
    // reaches it without copying.
    EXPECT_EQ(view->GetCamera().settings.get(), &settings);

    struct Case {
        int32_t mode;
        bool shift;
        double notches;
        double depthChange;
        float distanceChange;
    };
    // Slice modes use only the wheel's direction: -2 notches with Shift still moves one slice. In
    // 3-D the distance grows with the notches, 5 for each or 1 with Shift, so 2 notches give 10.
    const Case cases[] = {
        {Axial, false, 1, 1, 0},    {Axial, false, -1, -1, 0}, {Sagittal, true, 1, 1, 0},
        {Coronal, true, -2, -1, 0}, {ThreeD, false, 1, 0, 5},  {ThreeD, false, -1, 0, -5},
        {ThreeD, true, 1, 0, 1},    {ThreeD, true, -1, 0, -1}, {ThreeD, false, 2, 0, 10},
    };
    for (const Case& c : cases) {
        view->mode = c.mode;
        view->sliceDepth = 10.0;
        // Far enough inside both limits that the largest change, 10, is never clamped.
        view->GetDrawSettings().TranslateZ3D = 1000.0f;
        parent.senders.clear();
        HoldShift(c.shift);
        MouseEventArgs event = Wheel(c.notches);
        view->OnMouseWheel(event);
        EXPECT_EQ(view->sliceDepth, 10.0 + c.depthChange) << "mode " << c.mode << " shift " << c.shift;
        EXPECT_FLOAT_EQ(view->GetDrawSettings().TranslateZ3D, 1000.0f + c.distanceChange)
            << "mode " << c.mode << " shift " << c.shift << " notches " << c.notches;
        EXPECT_TRUE(event.handled);
        // Exactly one notice per event, in slice modes as well as in 3-D.
        EXPECT_EQ(parent.senders, std::vector<Control*>{view});
    }

    // The distance never leaves its limits, however far the wheel turns.
    HoldShift(false);
    view->mode = ThreeD;
    // 600 steps of 5 make 3000, more than the whole range of about 2389, so either limit is
    // reached from any start.
    for (int i = 0; i < 600; ++i) {
        MouseEventArgs event = Wheel(1);
        view->OnMouseWheel(event);
    }
    EXPECT_FLOAT_EQ(view->GetDrawSettings().TranslateZ3D, 8192.0f / 3.0f);
    for (int i = 0; i < 600; ++i) {
        MouseEventArgs event = Wheel(-1);
        view->OnMouseWheel(event);
    }
    EXPECT_FLOAT_EQ(view->GetDrawSettings().TranslateZ3D, 1024.0f / 3.0f);

    MouseEventArgs handled = Wheel(1);
    handled.handled = true;
    parent.senders.clear();
    view->mode = Axial;
    view->OnMouseWheel(handled);
    // Still the 10 set by the last table row, whose 3-D step left the depth alone.
    EXPECT_EQ(view->sliceDepth, 10.0);
    EXPECT_TRUE(parent.senders.empty()) << "a handled event is left alone";
}

TEST_F(MultiVolumeViewTest, DragRotationWrapsClampsAndTurnsTheHorizontalWayByTheVerticalAngle) {
    struct Case {
        Rotation start;
        double dx, dy;
        bool clamp;
        Rotation end;
    };
    // The vertical angle is wrapped or clamped first, and the result decides the horizontal sign.
    // From 260, a dy of 40 gives 280, which wraps to -80: upright, so 10 + 4 / 2 = 12, although
    // the start was upside down. From 80 with the clamp, 100 becomes 89 and the sign stays
    // positive.
    const Case cases[] = {
        {{30, 10}, 4, 20, false, {40, 12}},   // plain: half of each movement
        {{260, 10}, 4, 40, false, {-80, 12}}, // past 270 wraps to near -90
        {{-85, 10}, 4, -20, false, {265, 8}}, // below -90 gains 360, upside down
        {{100, 10}, 4, 20, false, {110, 8}},  // upside down: the horizontal sign flips
        {{80, 10}, 4, 40, true, {89, 12}},    // the clamp stops at 89
        {{-80, 10}, -4, -40, true, {-89, 8}}, // and at -89
        {{90, 0}, 6, 0, false, {90, 3}},      // 90 itself still counts as upright
    };
    for (const Case& c : cases) {
        const Rotation end = DragRotation(c.start, c.dx, c.dy, c.clamp);
        EXPECT_DOUBLE_EQ(end.vertical, c.end.vertical) << c.start.vertical << " + " << c.dy / 2;
        EXPECT_DOUBLE_EQ(end.horizontal, c.end.horizontal) << c.start.vertical << " + " << c.dy / 2;
    }

    // The view's own drags on its own settings.
    const auto set = MakeSet();
    MultiVolumeView view(nullptr, "Volume2D", 0, 0, 200, 100);
    view.SetVolume(first_);
    view.mode = ThreeD;
    // A reference, so the checks below read what the handlers wrote.
    DrawSettings& settings = view.GetDrawSettings();
    settings.ClampRotate3DVerticalDegrees = false;
    settings.Rotate3DVerticalDegrees = 260.0;
    settings.Rotate3DHorizontalDegrees = 0.0;
    MouseEventArgs drag = Drag(4, 40);
    view.OnLeftDrag(drag);
    EXPECT_DOUBLE_EQ(settings.Rotate3DVerticalDegrees, -80.0);
    EXPECT_DOUBLE_EQ(settings.Rotate3DHorizontalDegrees, 2.0);
    settings.ClampRotate3DVerticalDegrees = true;
    // Each event adds 20 degrees, so 20 of them would turn 400 from -80; the angle stops at 89 and
    // stays there. Right and left drags rotate alike.
    for (int i = 0; i < 20; ++i) {
        MouseEventArgs down = Drag(0, 40);
        view.OnRightDrag(down);
    }
    EXPECT_DOUBLE_EQ(settings.Rotate3DVerticalDegrees, 89.0);
    for (int i = 0; i < 20; ++i) {
        MouseEventArgs up = Drag(0, -40);
        view.OnLeftDrag(up);
    }
    EXPECT_DOUBLE_EQ(settings.Rotate3DVerticalDegrees, -89.0);

    // Slice modes: one slice per drag event, deeper when moving up.
    view.mode = Coronal;
    view.sliceDepth = 5.0;
    // Only the sign of dy counts, and each depth builds on the one before: 5 to 6, 7, back to 6,
    // then 5. A dy of exactly 0 counts as moving down and still costs a slice.
    const double moves[] = {-3.0, -0.5, 0.0, 7.0};
    const double depths[] = {6.0, 7.0, 6.0, 5.0};
    for (size_t i = 0; i < std::size(moves); ++i) {
        MouseEventArgs step = Drag(0, moves[i]);
        view.OnLeftDrag(step);
        EXPECT_EQ(view.sliceDepth, depths[i]) << "dy " << moves[i];
    }
    MouseEventArgs handled = Drag(0, -3);
    // An event already marked as handled must not step the slice, so the depth keeps the 5 of the
    // last move.
    handled.handled = true;
    view.OnRightDrag(handled);
    EXPECT_EQ(view.sliceDepth, 5.0);
}

} // namespace
