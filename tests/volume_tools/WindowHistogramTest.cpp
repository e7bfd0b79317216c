/*
 * Exercises the histogram's mouse handling without drawing it: finding what lies under the
 * pointer, dragging window limits, threshold and transfer function points, and the context menus.
 * Events are built from points in the unit square and passed straight to the handlers. A move
 * decides what is grabbed or hovered and the drags after it act on that, so a test moves first and
 * then drags. Results are read from the frames and from the alignment files written for them. Most
 * tests call LoadArea and then AddFrames, since the histogram works on the current frame of the
 * global view.
 */
#include "VolumeToolFormTestSupport.h"

#include <cmath>

#include "foundation/Paths.h"
#include "gui/GuiState.h"
#include "platform/Cursors.h"
#include "volume_tools/WindowHistogram.h"
#include "volume_tools/WindowingForm.h"

namespace {

// Values exactly representable as float, so ties are ties.
constexpr double Near = 0.015625;

// The control is 200 x 100 at (20, 10), so one pixel is 0.005 across but 0.01 up. The same pixel
// tolerance therefore differs in x and y.
class WindowHistogramTest : public VolumeToolFormTest {
  protected:
    void SetUp() override {
        VolumeToolFormTest::SetUp();
        histogram_ = std::make_unique<WindowHistogram>(nullptr, "HistogramView", 20, 10, 200, 100);
    }
    void TearDown() override {
        // Destroyed before the base class resets the GUI state and the view it was used with.
        histogram_.reset();
        VolumeToolFormTest::TearDown();
    }

    // An event at the unit-square point (x right, y up) of the control, in its parent's units.
    MouseEventArgs At(double x, double y, int32_t kind = MouseMoveOrPress) const {
        MouseEventArgs event;
        // The y axis is flipped, since events count downwards: (0.25, 0.5) becomes x = 20 + 50 =
        // 70 and y = 10 + 50 = 60. Values outside 0..1 are allowed and give a pointer beyond the
        // control.
        event.x = histogram_->GetLeft() + x * histogram_->GetWidth();
        event.y = histogram_->GetTop() + (1.0 - y) * histogram_->GetHeight();
        event.kind = kind;
        return event;
    }
    // Sets the grabbed handle and the hovered point that a following Drag works on.
    void Move(double x, double y) {
        MouseEventArgs event = At(x, y);
        histogram_->OnMouseMove(event);
    }
    // With held false this is the drag's last event, the release of the button.
    void Drag(double x, double y, bool held) {
        MouseEventArgs event = At(x, y, MouseLeftDrag);
        event.left = held;
        histogram_->OnLeftDrag(event);
    }
    BasicVolumeTexture& Frame(int i = 0) { return *frames_[static_cast<size_t>(i)]; }
    // Gives an empty string when the frame has no path or the file was not written, so a test can
    // ask whether a change was saved.
    std::string ReadAlignment(int i = 0) const {
        const std::string path = AlignmentOf(i);
        return path.empty() || !FileExists(path) ? std::string() : testing_support::ReadFileBytes(path);
    }

    std::unique_ptr<WindowHistogram> histogram_;
};

// Handles are numbered 1 for the minimum, 2 for the maximum, 3 for the threshold and 0 for none.
// The nearest one within the tolerance wins; on a tie the threshold comes first, then the minimum.
TEST_F(WindowHistogramTest, FindWindowLimitAtPicksTheNearerHandleAndTheThresholdOnATie) {
    LoadArea();
    AddFrames(4);
    // Six pixels of the 200 wide control, 0.03. In the second case the minimum is about 0.004 away
    // and the threshold about 0.027, so both are in reach and the distance decides.
    const double tolerance = 6.0 / 200.0;
    const struct Case {
        const char* what;
        float threshold, minimum, maximum;
        double x;
        bool editing;
        int32_t handle;
    } cases[] = {
        {"threshold alone", 0.5f, 0.0f, 1.0f, 0.5, false, 3},
        {"minimum nearer than the threshold", 0.5f + 2 * Near, 0.5f, 1.0f, 0.5 + Near / 4, false, 1},
        {"threshold nearer than the minimum", 0.5f, 0.5f + Near, 1.0f, 0.5, false, 3},
        {"tie keeps the threshold", 0.5f + Near, 0.5f - Near, 1.0f, 0.5, false, 3},
        {"minimum and maximum at one x", 0.9f, 0.25f, 0.25f, 0.25, false, 1},
        {"maximum alone", 0.1f, 0.0f, 0.75f, 0.75 + Near, false, 2},
        {"edit mode: limits cannot be grabbed", 0.9f, 0.25f, 0.5f, 0.25, true, 0},
        {"edit mode: the threshold can", 0.25f + Near, 0.25f, 0.5f, 0.25, true, 3},
        {"nothing within the tolerance", 0.9f, 0.0f, 1.0f, 0.5, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A minimum set above the maximum moves the maximum too, so the maximum is set again at
        // the end. The case's values then hold whatever limits the case before left.
        Frame().SetWindowMaximum(c.maximum);
        Frame().SetWindowMinimum(c.minimum);
        Frame().SetWindowMaximum(c.maximum);
        Frame().threshold = c.threshold;
        EXPECT_EQ(FindWindowLimitAt(c.x, tolerance, &Frame(), c.editing), c.handle);
    }
    EXPECT_EQ(FindWindowLimitAt(0.5, tolerance, nullptr, false), 0) << "no frame";
}

TEST_F(WindowHistogramTest, FindPresetAtTakesTheNearerInXAndKeepsPositionOrderOnATie) {
    LoadArea();
    AddFrames(1);
    // Six pixels each way: 0.03 across but 0.06 up, because the control is half as high as it is
    // wide.
    const double tx = 6.0 / 200.0;
    const double ty = 6.0 / 100.0;
    // These two lie 0.015625 to either side of 0.5, a distance that floats hold exactly, so the
    // tie is a real one.
    auto later = MakeTransferFunctionPreset(0.5f + static_cast<float>(Near), 0.5f, {1, 0, 0, 255});
    auto earlier = MakeTransferFunctionPreset(0.5f - static_cast<float>(Near), 0.5f, {2, 0, 0, 255});
    auto farInY = MakeTransferFunctionPreset(0.75f, 0.5f + 0.046875f, {3, 0, 0, 255});
    auto nearInY = MakeTransferFunctionPreset(0.75f - 2 * static_cast<float>(Near), 0.5f, {4, 0, 0, 255});
    // Added out of position order: the order of positions decides a tie, not the list's.
    for (const auto& p : {later, earlier, farInY, nearInY})
        Frame().AddPreset(p);
    EXPECT_EQ(FindPresetAt(0.5, 0.5, tx, ty, &Frame()), earlier) << "tie";
    // This point is exact in x and 0.046875 off in y, which is still within 0.06.
    EXPECT_EQ(FindPresetAt(0.75, 0.5, tx, ty, &Frame()), farInY) << "nearer in x, farther in y";
    EXPECT_EQ(FindPresetAt(0.1, 0.5, tx, ty, &Frame()), nullptr);
    EXPECT_EQ(FindPresetAt(0.5, 0.9, tx, ty, &Frame()), nullptr) << "outside in y";
    EXPECT_EQ(FindPresetAt(0.5, 0.5, tx, ty, nullptr), nullptr);
}

TEST_F(WindowHistogramTest, HoverSetsTheCursorOfWhatIsUnderThePointer) {
    LoadArea();
    AddFrames(1);
    // The window limits stay at the ends of the range, far from the places visited here.
    Frame().threshold = 0.5f;
    auto point = MakeTransferFunctionPreset(0.25f, 0.5f, {0, 0, 0, 255});
    Frame().AddPreset(point);
    const struct {
        double x, y;
        int32_t cursor, handle;
        bool hovered;
    } cases[] = {{0.5, 0.2, 7, 3, false}, {0.25, 0.5, 9, 0, true}, {0.4, 0.5, 3, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        Move(c.x, c.y);
        EXPECT_EQ(GetMouseCursorIndex(), c.cursor);
        EXPECT_EQ(histogram_->GetGrabbedHandle(), c.handle);
        EXPECT_EQ(histogram_->GetHoveredPreset() == point, c.hovered);
    }
}

TEST_F(WindowHistogramTest, AHandledEventOrAPointerOutsideChangesNothingAndLeavesTheTitle) {
    LoadArea();
    AddFrames(1);
    Frame().threshold = 0.5f;
    WindowingForm form(nullptr, "WindowForm", 0, 0, 600, 300);
    WindowHistogram* histogram = form.GetHistogram();
    MouseEventArgs over;
    over.x = histogram->GetLeft() + 0.5 * histogram->GetWidth();
    over.y = histogram->GetTop() + 10;
    histogram->OnMouseMove(over);
    ASSERT_EQ(histogram->GetGrabbedHandle(), 3);
    // A move that was processed over the threshold would set the cursor back to 7, so index 0
    // shows that the next two events were ignored.
    SetMouseCursor(0);

    MouseEventArgs handled = over;
    // The position is still inside the control and on the threshold's x, so only the flag can keep
    // this event out.
    handled.handled = true;
    handled.y = histogram->GetTop() + histogram->GetHeight() - 5;
    histogram->OnMouseMove(handled);
    MouseEventArgs outside = over;
    // The copied event has already been through a handler that may have marked it. The flag is
    // cleared so that only the position, 50 units above the control, keeps it out.
    outside.handled = false;
    outside.y = histogram->GetTop() - 50;
    histogram->OnMouseMove(outside);
    EXPECT_EQ(GetMouseCursorIndex(), 0);
    EXPECT_EQ(histogram->GetGrabbedHandle(), 3);
    EXPECT_FALSE(outside.handled);
    EXPECT_EQ(form.GetText(), "Volume Visualization");
}

TEST_F(WindowHistogramTest, DraggingHandlesGoesThroughTheWindowClampsAndRewritesTheAlignment) {
    LoadArea();
    AddFrames(4);
    Frame().SetWindowMinimum(0.2f);
    Frame().SetWindowMaximum(0.4f);
    // Kept at 0.8, out of reach of the handles at 0.2 and 0.9 that are grabbed next.
    Frame().threshold = 0.8f;

    Move(0.2, 0.5);
    ASSERT_EQ(histogram_->GetGrabbedHandle(), 1);
    // Takes the minimum from 0.2 past the maximum at 0.4, so both limits end at 0.7.
    Drag(0.7, 0.5, true);
    EXPECT_FLOAT_EQ(Frame().GetWindowMinimum(), 0.7f);
    EXPECT_FLOAT_EQ(Frame().GetWindowMaximum(), 0.7f) << "a minimum above the maximum raises it";
    // Read while the button is still down: the drag itself writes the file, not just the release.
    std::string file = ReadAlignment();
    EXPECT_NE(file.find("WindowMinimum"), std::string::npos);
    EXPECT_NE(file.find("0.7"), std::string::npos) << file;

    Frame().SetWindowMaximum(0.9f);
    Move(0.9, 0.5);
    ASSERT_EQ(histogram_->GetGrabbedHandle(), 2);
    // 1.5 lies half a width beyond the right edge and is cut to 1.
    Drag(1.5, 0.5, true);
    EXPECT_FLOAT_EQ(Frame().GetWindowMaximum(), 1.0f) << "the pointer is clamped to the control";

    Frame().threshold = 0.5f;
    Move(0.5, 0.5);
    ASSERT_EQ(histogram_->GetGrabbedHandle(), 3);
    // The second event must move the threshold on from 0.3 to 0.35. Its different height plays no
    // part, since the threshold has only an x.
    Drag(0.3, 0.5, true);
    Drag(0.35, 0.9, false);
    EXPECT_FLOAT_EQ(Frame().threshold, 0.35f) << "the grab holds for the whole drag";
    file = ReadAlignment();
    EXPECT_NE(file.find("ScanThreshold"), std::string::npos);
    EXPECT_NE(file.find("0.35"), std::string::npos) << file;
    EXPECT_EQ(Frame(1).threshold, 0.0f) << "other frames keep theirs";
}

TEST_F(WindowHistogramTest, DraggedPointsStayInTheSquareAndOnlyChangeTheSortedOrder) {
    LoadArea();
    AddFrames(1);
    // Parked near the right edge, where it cannot be grabbed in place of a point.
    Frame().threshold = 0.95f;
    auto a = MakeTransferFunctionPreset(0.25f, 0.5f, {1, 0, 0, 255});
    auto b = MakeTransferFunctionPreset(0.5f, 0.5f, {2, 0, 0, 255});
    Frame().AddPreset(a);
    Frame().AddPreset(b);
    Move(0.25, 0.5);
    ASSERT_EQ(histogram_->GetHoveredPreset(), a);
    // Moves a from 0.25 past b at 0.5. The point stays the same object with new values; only its
    // place in the list sorted by position changes.
    Drag(0.75, 0.5, true);
    TransferFunctionPresetList sorted = Frame().GetPresets();
    ASSERT_EQ(sorted.size(), 2u);
    EXPECT_EQ(sorted[0], b);
    EXPECT_EQ(sorted[1], a);
    // Both coordinates are clamped on their own: -3 gives position 0 and 7 gives opacity 1. The
    // last drag checks the opposite corner.
    Drag(-3.0, 7.0, true);
    EXPECT_EQ(a->position, 0.0f);
    EXPECT_EQ(a->opacity, 1.0f);
    Drag(4.0, -2.0, false);
    EXPECT_EQ(a->position, 1.0f);
    EXPECT_EQ(a->opacity, 0.0f);
    // The release at the end of a point's drag must not add a new point.
    EXPECT_EQ(Frame().GetPresets().size(), 2u);
}

TEST_F(WindowHistogramTest, ADragOverEmptySpaceAddsOnePointAtTheReleaseOnlyInEditMode) {
    LoadArea();
    AddFrames(1);
    Frame().threshold = 0.95f;
    // Runs first without edit mode and then with it. The check for an empty list in the second
    // pass also shows that the first pass's release added nothing.
    for (bool editing : {false, true}) {
        SCOPED_TRACE(editing);
        histogram_->SetEditing(editing);
        Move(0.4, 0.4);
        ASSERT_EQ(histogram_->GetGrabbedHandle(), 0);
        Drag(0.45, 0.45, true);
        Drag(0.5, 0.6, true);
        EXPECT_TRUE(Frame().GetPresets().empty());
        Drag(0.6, 0.7, false);
    }
    const TransferFunctionPresetList presets = Frame().GetPresets();
    ASSERT_EQ(presets.size(), 1u);
    // The point lands where the button was released, (0.6, 0.7), not where the drag began.
    EXPECT_NEAR(presets[0]->position, 0.6, 1e-6);
    EXPECT_NEAR(presets[0]->opacity, 0.7, 1e-6);
    EXPECT_EQ(presets[0]->color[3], 255);
}

TEST_F(WindowHistogramTest, RightClickOpensTheMenuOfWhatIsUnderThePointerAndTheCheckItemsSwitchEditMode) {
    LoadArea();
    AddFrames(1);
    Frame().threshold = 0.95f;
    auto point = MakeTransferFunctionPreset(0.25f, 0.5f, {1, 2, 3, 255});
    Frame().AddPreset(point);

    const auto rightClick = [&](double x, double y) {
        // The move comes first, as in real use, so the histogram knows what lies under the pointer
        // when the click chooses a menu.
        Move(x, y);
        MouseEventArgs event = At(x, y, MouseRightClick);
        // The root's pointer: the histogram's form lies 150 units into the window.
        CurrentMouseEvent = event;
        CurrentMouseEvent.x += 150;
        CurrentMouseEvent.y += 150;
        histogram_->OnRightClick(event);
        EXPECT_TRUE(event.handled);
        // An open menu holds the modal capture, which is how the test learns which of the three
        // menus was opened.
        Control* menu = ModalCaptureControl.load();
        if (menu) {
            const int32_t cx = static_cast<int32_t>(CurrentMouseEvent.x);
            const int32_t cy = static_cast<int32_t>(CurrentMouseEvent.y);
            // The menu opens with a corner at the pointer, to either side of it and above or
            // below. For (0.6, 0.5) the pointer is at 140 + 150 = 290 and 60 + 150 = 210.
            EXPECT_TRUE(menu->GetLeft() == cx || menu->GetLeft() == cx - menu->GetWidth()) << menu->GetLeft();
            EXPECT_TRUE(menu->GetTop() == cy || menu->GetTop() == cy - menu->GetHeight()) << menu->GetTop();
        }
        return menu;
    };
    EXPECT_EQ(rightClick(0.6, 0.5), histogram_->GetIdleMenu());
    EXPECT_EQ(histogram_->GetIdleMenu()->GetName(), "DisabledContextMenu");
    Choose(histogram_->GetIdleMenu(), "Edit Transfer Function");
    EXPECT_TRUE(histogram_->IsEditing());
    EXPECT_EQ(rightClick(0.6, 0.5), histogram_->GetEditingMenu());
    EXPECT_EQ(histogram_->GetEditingMenu()->GetName(), "EnabledContextMenu");
    // Over a point, the point's own menu opens even in edit mode.
    EXPECT_EQ(rightClick(0.25, 0.5), histogram_->GetPresetMenu());
    EXPECT_EQ(histogram_->GetPresetMenu()->GetName(), "PresetContextMenu");
    EXPECT_EQ(histogram_->GetMenuPreset(), point);
    Choose(histogram_->GetEditingMenu(), "Save Transfer Function");
    EXPECT_FALSE(histogram_->IsEditing());
    EXPECT_EQ(Frame().GetPresets().size(), 1u) << "Save only leaves edit mode";
}

TEST_F(WindowHistogramTest, ChangeColorGivesBothPointsThePickedColourAndRemovingTheEditedPointHidesThePicker) {
    LoadArea();
    AddFrames(1);
    Frame().threshold = 0.95f;
    ColorForm picker(nullptr, "ColorForm", 0, 0);
    // The shared form is only borrowed and points at a local here, so it has to be cleared before
    // the test ends.
    SetSharedColorForm(&picker);
    auto first = MakeTransferFunctionPreset(0.25f, 0.5f, {1, 2, 3, 255});
    auto second = MakeTransferFunctionPreset(0.75f, 0.5f, {4, 5, 6, 255});
    Frame().AddPreset(first);
    Frame().AddPreset(second);
    // Opens the point's menu at x, which also makes that point the one the menu's items act on.
    const auto openOn = [&](double x) {
        Move(x, 0.5);
        MouseEventArgs event = At(x, 0.5, MouseRightClick);
        histogram_->OnRightClick(event);
    };

    openOn(0.25);
    Choose(histogram_->GetPresetMenu(), "Change Color");
    EXPECT_FALSE(picker.IsHidden());
    EXPECT_EQ(histogram_->GetColorPreset(), first);
    // The menu now belongs to the second point while the picker was opened for the first. The
    // picked colour must reach both.
    openOn(0.75);
    picker.SetColor(ColorRGBA{10, 20, 30, 255});
    histogram_->OnColorPicked(histogram_.get(), picker.GetBoundColor());
    EXPECT_EQ(first->color, (std::array<uint8_t, 4>{10, 20, 30, 255}));
    EXPECT_EQ(second->color, first->color);
    // The pick ends the colour change, so the histogram no longer holds on to the point.
    EXPECT_EQ(histogram_->GetColorPreset(), nullptr);
    EXPECT_FALSE(ReadAlignment().empty()) << "applied";

    openOn(0.25);
    Choose(histogram_->GetPresetMenu(), "Change Color");
    ASSERT_FALSE(picker.IsHidden());
    // The point removed is the one being coloured. The picker has to be hidden and unbound with
    // it, or it would go on editing a point that has left the list.
    Choose(histogram_->GetPresetMenu(), "Remove Preset");
    EXPECT_TRUE(picker.IsHidden());
    EXPECT_EQ(picker.GetBoundColor(), nullptr);
    ASSERT_EQ(Frame().GetPresets().size(), 1u);
    EXPECT_EQ(Frame().GetPresets()[0], second);
    EXPECT_EQ(histogram_->GetMenuPreset(), nullptr);
    SetSharedColorForm(nullptr);
}

TEST_F(WindowHistogramTest, ClearAndResetEmptyTheCurrentFrameOnlyAndWriteNoFile) {
    LoadArea();
    auto set = AddFrames(4);
    for (int i = 0; i < 4; ++i)
        Frame(i).AddPreset(MakeTransferFunctionPreset(0.5f, 0.5f, {1, 1, 1, 255}));
    // Items act on the frame that is current when they are chosen, so switching the index is
    // enough to aim them at another frame.
    set->SetCurrentVolumeIndex(1);
    Choose(histogram_->GetIdleMenu(), "Clear Transfer Function");
    EXPECT_TRUE(Frame(1).GetPresets().empty());
    EXPECT_EQ(Frame(0).GetPresets().size(), 1u);
    set->SetCurrentVolumeIndex(2);
    Choose(histogram_->GetEditingMenu(), "Reset Transfer Function");
    EXPECT_TRUE(Frame(2).GetPresets().empty());
    EXPECT_EQ(Frame(3).GetPresets().size(), 1u);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(FileExists(AlignmentOf(i))) << i;
}

TEST_F(WindowHistogramTest, WithoutAViewSetFrameOrSizeNothingChanges) {
    // Runs through moving, releasing a drag, clicking, clearing, applying and adding a point. Each
    // must return quietly when there is no frame to work on.
    auto frameless = [&] {
        Move(0.5, 0.5);
        Drag(0.6, 0.6, false);
        MouseEventArgs click = At(0.5, 0.5, MouseLeftClick);
        histogram_->OnLeftClick(click);
        histogram_->ClearTransferFunction("", nullptr);
        histogram_->ApplyTransferFunction();
        histogram_->AddPresetAt({1, 1, 1, 255}, 0.5, 0.5);
    };
    // In edit mode the release of a drag adds a point, so a missing check would show up here.
    histogram_->SetEditing(true);
    DataSynk* view = AtlasView;
    // Only the global pointer is taken away; the fixture keeps its view. It is put back before
    // LoadArea, which needs it for the rest of the test.
    AtlasView = nullptr;
    frameless();
    AtlasView = view;
    LoadArea();
    frameless(); // no set
    auto set = AddFrames(1);
    // The set holds a single frame, so index 5 selects none.
    set->SetCurrentVolumeIndex(5);
    frameless(); // no current frame
    set->SetCurrentVolumeIndex(0);
    EXPECT_TRUE(Frame().GetPresets().empty());

    // Before the first layout: the pointer cannot be normalised.
    WindowHistogram unsized(nullptr, "HistogramView", 0, 0, 0, 0);
    unsized.SetEditing(true);
    // The event's default position and a threshold of 0 would meet if a control without size were
    // treated as position 0. Handle 0 shows that the pointer was given up instead of being divided
    // by a zero width.
    Frame().threshold = 0.0f;
    MouseEventArgs event;
    unsized.OnMouseMove(event);
    EXPECT_EQ(unsized.GetGrabbedHandle(), 0);
    event.kind = MouseLeftDrag;
    unsized.OnLeftDrag(event);
    unsized.OnLeftClick(event);
    EXPECT_TRUE(Frame().GetPresets().empty());
    EXPECT_FALSE(FileExists(AlignmentOf(0)));
}

} // namespace
