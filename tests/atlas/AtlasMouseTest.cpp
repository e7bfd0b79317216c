// The atlas under the mouse without a window: real mouse records through the root with the
// atlas view as its fallback, the axial handlers' picking and clicks, the wheel and drags,
// the cut views' handlers and span look-ups, and the view's saved state.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <optional>

#include "../gui/TestRoot.h"
#include "AtlasMouseTestSupport.h"
#include "TestLog.h"
#include "gui/Button.h"
#include "gui/ColorForm.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/Menu.h"
#include "platform/Cursors.h"
#include "render/Camera.h"

using namespace atlas_mouse;

namespace {

// Puts a 1280 by 1024 root in front of the view, with the view as the root's fallback control.
// Tests on this fixture send mouse actions through the root, while tests on the base fixture call
// the view's, area's or element's handlers directly with events they build themselves.
class AtlasMouseRootTest : public AtlasMouseTest {
  protected:
    // The base set-up runs first, because the view it provides is handed to the root here. The GUI
    // state is reset to the same size the root is then built with.
    void SetUp() override {
        AtlasMouseTest::SetUp();
        ResetGuiState(1280, 1024);
        ConfiguredHeight = 1024;
        root_.emplace(1280, 1024);
        root_->SetFallbackControl(view_);
    }
    // Undoes the set-up in reverse: the root goes before the GUI state is reset and before the
    // base fixture takes the view down, so the root never outlives its fallback control.
    void TearDown() override {
        root_.reset();
        ResetGuiState();
        ConfiguredHeight = 0;
        AtlasMouseTest::TearDown();
    }
    // The root takes whole pixels, so a projected position is rounded to the nearest one. The
    // point the atlas sees can therefore differ slightly from the one a test computed.
    void Move(glm::dvec2 at) { root_->Move(int32_t(std::lround(at.x)), int32_t(std::lround(at.y))); }
    void Click(glm::dvec2 at) { root_->Click(int32_t(std::lround(at.x)), int32_t(std::lround(at.y))); }

    // Optional, so that the root can be built inside SetUp, after the base fixture is ready, and
    // destroyed at a chosen moment in TearDown.
    std::optional<TestRoot> root_;
};

} // namespace

TEST_F(AtlasMouseRootTest, AHoverOnAShownStructureHighlightsItAndNothingUnderThePointerClearsIt) {
    LoadArea();
    Show(LarynxId);
    const glm::dvec2 larynx = ScreenOf(LarynxId, 11);
    Move(larynx);
    EXPECT_TRUE(Structure(LarynxId)->highlighted);
    EXPECT_EQ(hoverText, "Larynx");
    // The root's path does not hand the event back, so the same position goes straight to the view
    // to read the handled flag.
    MouseEventArgs event = EventAt(larynx);
    view_->OnMouseMove(event);
    EXPECT_TRUE(event.handled);

    // A non-zero cursor is set first, so the later check for 0 shows that moving onto empty space
    // resets it.
    SetMouseCursor(3);
    // Outside the skin, far from every outline.
    Move(ScreenPoint(*view_, -40.0, -40.0));
    EXPECT_FALSE(Structure(LarynxId)->highlighted);
    EXPECT_TRUE(HighlightedElements().empty());
    EXPECT_EQ(hoverText, "");
    EXPECT_EQ(GetMouseCursorIndex(), 0);
}

TEST_F(AtlasMouseRootTest, HiddenOutlinesArePickedOnlyInLayerZero) {
    LoadArea();
    // Everything hidden: the larynx (layer 2) is passed over, the skin around it (layer 0) is not.
    Move(ScreenOf(LarynxId, 11));
    EXPECT_FALSE(Structure(LarynxId)->highlighted);
    EXPECT_TRUE(Structure(SkinId)->highlighted);
    EXPECT_EQ(hoverText, "Skin");
}

TEST_F(AtlasMouseRootTest, ClickModifiersActOnTheStructureUnderThePointer) {
    TextFont = Font::FromMetrics(8, 16, 10, 8, 2);
    ColorForm picker(nullptr, "ColorForm", 0, 0);
    SetSharedColorForm(&picker);
    LoadArea();
    Show(LarynxId);
    // Both lists are filled by hooks and are not emptied between rows, so the counts in the table
    // are running totals.
    std::vector<int32_t> pages, revealed;
    GetAtlasHooks().navigatePage = [&](int32_t id) { pages.push_back(id); };
    GetAtlasHooks().revealStructure = [&](int32_t id) { revealed.push_back(id); };
    const auto outline = OutlinesOf(LarynxId, 11).front();
    // Left of the midline, well inside the larynx.
    const glm::dvec2 at = ScreenPoint(*view_, outline.inside.x - 4.0, outline.inside.y);
    Element& larynx = *Structure(LarynxId);
    // One click with its held keys and the state expected afterwards. The urlLine is null where no
    // such text is checked.
    struct Row {
        std::initializer_list<int32_t> keys;
        bool leftAfter;
        bool clickLine;
        const char* urlLine;
        size_t pages, revealed;
        bool picker;
    };
    // The rows depend on their order, since the larynx carries its flags from one click to the
    // next. It starts shown on both sides; the first Shift click hides the left, the second shows
    // it again, and the later rows leave it alone. Shift with Ctrl only logs, Ctrl opens the page,
    // Caps Lock reveals the structure and Alt binds the colour picker.
    const Row rows[] = {
        {{}, true, false, nullptr, 0, 0, false},
        {{ShiftKey}, false, true, nullptr, 0, 0, false},
        {{ShiftKey}, true, true, nullptr, 0, 0, false},
        {{ShiftKey, ControlKey}, true, true, nullptr, 0, 0, false},
        {{ControlKey}, true, true, "Object Clicked - URL=1008", 1, 0, false},
        {{CapsLockKey}, true, true, nullptr, 1, 1, false},
        {{AltKey}, true, true, nullptr, 1, 1, true},
    };
    int row = 0;
    for (const Row& r : rows) {
        HoldKeys(r.keys);
        testing_support::TestLog log;
        // Taken anew for each row, so only a change made by this click counts.
        const int32_t visibility = VisibilityCounter.load();
        Click(at);
        SCOPED_TRACE(row++);
        EXPECT_EQ(larynx.shownLeft, r.leftAfter);
        EXPECT_TRUE(larynx.shownRight);
        // Only Shift on its own may move the visibility counter. The size is tested first, so the
        // first key is not read from the empty list of the plain click.
        EXPECT_EQ(VisibilityCounter.load() != visibility, r.keys.size() == 1 && *r.keys.begin() == ShiftKey);
        const std::string text = log.Text();
        EXPECT_EQ(text.find("Object Clicked (x=") != std::string::npos, r.clickLine) << text;
        if (r.clickLine) {
            // The logged flags are those after the click: the first Shift click writes L=0, the
            // second L=1.
            EXPECT_NE(text.find(std::string(", UID=1008, L=") + (r.leftAfter ? "1" : "0") + ", R=1)"),
                      std::string::npos)
                << text;
        }
        if (r.urlLine != nullptr) {
            EXPECT_NE(text.find(r.urlLine), std::string::npos) << text;
        }
        EXPECT_EQ(pages.size(), r.pages);
        EXPECT_EQ(revealed.size(), r.revealed);
        // Compares addresses: the picker must be bound to the element's own colour field, not to a
        // copy with equal values.
        EXPECT_EQ(picker.GetBoundColor() == &larynx.color, r.picker);
    }
    EXPECT_EQ(pages, std::vector<int32_t>{LarynxId});
    EXPECT_EQ(revealed, std::vector<int32_t>{LarynxId});
    // The picker's confirmation writes the element's colour, not its default.
    const ColorRGBA before = larynx.defaultColor;
    picker.SetColor(ColorRGBA{10, 20, 30, 255});
    // Clearing the colour after SetColor means the 10 and 30 checked below can only come from the
    // save button's event.
    larynx.color = ColorRGBA{};
    picker.EventOccured(picker.GetSaveButton());
    EXPECT_EQ(larynx.color.red, 10);
    EXPECT_EQ(larynx.color.blue, 30);
    EXPECT_EQ(larynx.defaultColor.red, before.red);
    // The picker is a local object, so the shared pointer to it is cleared before it goes out of
    // scope.
    SetSharedColorForm(nullptr);
    TextFont.reset();
}

TEST_F(AtlasMouseTest, AShiftClickExactlyOnTheMidlineInvertsTheLeftSideAndAPlainClickIsHandled) {
    LoadArea();
    Element& larynx = *Structure(LarynxId);
    // Nothing has been shown in this test, so each side starts hidden and a Shift click turns it
    // on.
    HoldKeys({ShiftKey});
    MouseEventArgs onMidline;
    onMidline.x = Midline;
    Element::OnClicked(&larynx, onMidline);
    EXPECT_TRUE(onMidline.handled);
    EXPECT_TRUE(larynx.shownLeft);
    EXPECT_FALSE(larynx.shownRight);
    MouseEventArgs right;
    // The next float above the midline is the smallest step to the right. It toggles the right
    // side, which together with the click at the midline itself puts the boundary on the left.
    right.x = std::nextafter(Midline, 1e9f);
    Element::OnClicked(&larynx, right);
    EXPECT_TRUE(larynx.shownRight);
    // Already handled: nothing.
    MouseEventArgs handled;
    // Shift is still held, so it is the handled flag that keeps this click from toggling anything.
    handled.handled = true;
    Element::OnClicked(&larynx, handled);
    EXPECT_TRUE(larynx.shownLeft);
    HoldKeys({});
    testing_support::TestLog log;
    MouseEventArgs plain;
    Element::OnClicked(&larynx, plain);
    EXPECT_TRUE(plain.handled);
    EXPECT_EQ(log.Text(), "");
    // A hover on a handled event changes no highlight.
    MouseEventArgs taken;
    taken.handled = true;
    Element::OnHover(&larynx, taken);
    EXPECT_FALSE(larynx.highlighted);
}

TEST_F(AtlasMouseRootTest, APointClickCallbackReceivesTheCursorPoint) {
    LoadArea();
    struct Received {
        int calls = 0;
        glm::dvec3 point{0.0};
    } received;
    // The callback is a plain function with a user pointer, so the lambda captures nothing and
    // reaches the local record through that pointer.
    Area().SetPointClickCallback(
        [](void* user, double x, double y, double z) {
            auto* r = static_cast<Received*>(user);
            ++r->calls;
            r->point = {x, y, z};
        },
        &received);
    const glm::dvec2 at = ScreenPoint(*view_, 60.0, 70.0);
    Click(at);
    EXPECT_EQ(received.calls, 1);
    // The click was rounded to a whole pixel, hence the tolerance. The comparison with the cursor
    // point below is exact, because the callback must receive that very point.
    EXPECT_NEAR(received.point.x, 60.0, 0.5);
    EXPECT_NEAR(received.point.y, 70.0, 0.5);
    EXPECT_EQ(received.point, Area().CursorPoint);
    EXPECT_EQ(Area().HoverText, "");
    // A second click, sent directly to the view, exposes the handled flag and raises the call
    // count to 2.
    MouseEventArgs event = EventAt(at);
    view_->OnLeftClick(event);
    EXPECT_TRUE(event.handled);
    EXPECT_EQ(received.calls, 2);
    // The user pointer refers to a local variable, so the callback is removed before the test
    // ends.
    Area().ClearPointClickCallback();
}

TEST_F(AtlasMouseRootTest, ARightClickOpensTheElementMenuForTheStructure) {
    TextFont = Font::FromMetrics(8, 16, 10, 8, 2);
    Menu menu(nullptr, "ElementContextMenu");
    SetElementContextMenu(&menu);
    LoadArea();
    Show(LarynxId);
    const glm::dvec2 at = ScreenOf(LarynxId, 11);
    root_->RightClick(int32_t(std::lround(at.x)), int32_t(std::lround(at.y)));
    // The menu's user data is how the chosen structure reaches the menu, and holding the modal
    // capture shows that it was opened.
    EXPECT_EQ(menu.GetUserData(), Structure(LarynxId));
    EXPECT_EQ(ModalCaptureControl.load(), &menu);
    // The menu is local too, so the capture is released before the menu is destroyed.
    SetModalCaptureControl(nullptr);
    TextFont.reset();
}

TEST_F(AtlasMouseRootTest, ALeftDragWithoutADrawingToolPansByTheRawMovement) {
    LoadArea();
    const double x0 = Settings().TranslateX2D, y0 = Settings().TranslateY2D;
    // The two moves add 10 + 15 = 25 in x and 4 + 6 = 10 in y, and the release at the last
    // position adds nothing. The sums are in raw pixels, not scaled by the zoom.
    root_->Press(400, 300);
    root_->MoveHeld(410, 304);
    root_->MoveHeld(425, 310);
    root_->Release(425, 310);
    EXPECT_DOUBLE_EQ(Settings().TranslateX2D - x0, 25.0);
    EXPECT_DOUBLE_EQ(Settings().TranslateY2D - y0, 10.0);
}

TEST_F(AtlasMouseTest, TheWheelRotatesStepsSlicesOrZoomsWithinItsLimits) {
    LoadArea();
    struct Row {
        std::initializer_list<int32_t> keys;
        bool stepsSlices;
        double wheel;
        double rotateBefore, zoomBefore;
        double rotateAfter, zoomAfter;
        int32_t sliceStep;
        bool handled;
    };
    // Ctrl rotates by 1 degree per notch, with Shift by 5, and stops at 90 either way: -88 - 5 =
    // -93 becomes -90. Otherwise the wheel steps slices or zooms, by 20 percent per notch or 4
    // percent with Shift: 10 goes to 12, or down to 9.6. Zoom stays between 0.5 and 32, so 30 *
    // 1.2 = 36 ends at 32. The rotating rows leave the event unhandled.
    const Row rows[] = {
        {{ControlKey}, false, 1, 0, 2, 1, 2, 0, false},
        {{ControlKey, ShiftKey}, false, -1, 0, 2, -5, 2, 0, false},
        {{ControlKey}, false, 1, 90, 2, 90, 2, 0, false},
        {{ControlKey, ShiftKey}, false, -1, -88, 2, -90, 2, 0, false},
        {{}, true, 1, 0, 2, 0, 2, 1, true},
        {{}, true, -1, 0, 2, 0, 2, -1, true},
        {{}, false, 1, 0, 10, 0, 12, 0, true},
        {{ShiftKey}, false, -1, 0, 10, 0, 9.6, 0, true},
        {{}, false, -1, 0, 0.55, 0, 0.5, 0, true},
        {{}, false, 1, 0, 30, 0, 32, 0, true},
    };
    int row = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(row++);
        HoldKeys(r.keys);
        Settings().WheelStepsSlices = r.stepsSlices;
        Settings().Rotate2DDegrees = r.rotateBefore;
        Settings().Zoom2D = float(r.zoomBefore);
        // Every row starts again at slice 11, so sliceStep is the movement of that row alone.
        Area().GoToSlice(11);
        MouseEventArgs event;
        event.wheel = r.wheel;
        Area().OnWheel(event);
        EXPECT_DOUBLE_EQ(Settings().Rotate2DDegrees, r.rotateAfter);
        // The zoom is stored as a float, so values such as 9.6 are compared with a tolerance.
        EXPECT_NEAR(Settings().Zoom2D, r.zoomAfter, 1e-5);
        EXPECT_EQ(Area().GetSliceAtDepth(Area().CursorPoint.z), 11 + r.sliceStep);
        EXPECT_EQ(event.handled, r.handled);
    }
}

TEST_F(AtlasMouseTest, ARightDragOrbitsPansOrTurnsTheCamera) {
    LoadArea();
    const double limit = Area().largestSize;
    struct Row {
        std::initializer_list<int32_t> keys;
        bool clamp;
        double vertical, horizontal, dx, dy;
        double verticalAfter, horizontalAfter;
    };
    // Half a degree per pixel. Clamped, 88 + 5 = 93 stops at 89. Unclamped, 93 stands and the
    // horizontal turn changes sign, so dx of 4 gives -2. The wrapped rows show the range: 265 + 10
    // = 275 becomes -85, and -85 - 10 = -95 becomes 265. The sign follows the new vertical angle,
    // which is why the row ending at -85 turns by +1 although it began at 265.
    const Row rows[] = {
        {{}, true, 88, 0, 4, 10, 89, 2},      {{}, true, -88, 0, 0, -10, -89, 0},  {{}, false, 88, 0, 4, 10, 93, -2},
        {{}, false, 265, 10, 2, 20, -85, 11}, {{}, false, -85, 0, 0, -20, 265, 0},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(n++);
        HoldKeys(r.keys);
        Settings().ClampRotate3DVerticalDegrees = r.clamp;
        Settings().Rotate3DVerticalDegrees = r.vertical;
        Settings().Rotate3DHorizontalDegrees = r.horizontal;
        MouseEventArgs event;
        event.dx = r.dx;
        event.dy = r.dy;
        Area().OnDrag3D(event);
        EXPECT_TRUE(event.handled);
        EXPECT_DOUBLE_EQ(Settings().Rotate3DVerticalDegrees, r.verticalAfter);
        EXPECT_DOUBLE_EQ(Settings().Rotate3DHorizontalDegrees, r.horizontalAfter);
    }
    // Shift+Ctrl pans, held within the area's largest scale.
    HoldKeys({ShiftKey, ControlKey});
    // Starting from zero, the move of 3 and 4 shows a factor of 2 with y reversed, giving 6 and
    // -8.
    Settings().TranslateX3D = Settings().TranslateY3D = 0;
    MouseEventArgs pan;
    pan.dx = 3;
    pan.dy = 4;
    Area().OnDrag3D(pan);
    EXPECT_DOUBLE_EQ(Settings().TranslateX3D, 6);
    EXPECT_DOUBLE_EQ(Settings().TranslateY3D, -8);
    // The same event is sent again, so its flag is cleared first. The pan goes on from 6 and -8,
    // and twice the limit on top of that overshoots in both axes, so both end at the limit.
    pan.handled = false;
    pan.dx = limit;
    pan.dy = -limit;
    Area().OnDrag3D(pan);
    EXPECT_DOUBLE_EQ(Settings().TranslateX3D, limit);
    EXPECT_DOUBLE_EQ(Settings().TranslateY3D, limit);
    // Stored matrices: the drag turns or rotates the camera instead, by drag mode.
    Camera& camera = *view_->GetCamera();
    camera.useStoredMatrices = true;
    for (int32_t mode : {0, 1}) {
        camera.dragMode = mode;
        // Each mode starts from the identity rotation (glm takes w first), so any turn shows as a
        // difference from it.
        camera.orientation = glm::dquat(1.0, 0.0, 0.0, 0.0);
        const double vertical = Settings().Rotate3DVerticalDegrees;
        MouseEventArgs turn;
        turn.dx = 100;
        Area().OnDrag3D(turn);
        EXPECT_NE(camera.orientation, glm::dquat(1.0, 0.0, 0.0, 0.0)) << mode;
        // The orbit angle must stay as it was, since in this mode the drag belongs to the camera.
        EXPECT_EQ(Settings().Rotate3DVerticalDegrees, vertical);
    }
    camera.useStoredMatrices = false;
}

TEST_F(AtlasMouseTest, SpanLookUpsMatchTheRowExactlyAndEncloseStrictlySkippingTheReferenceStructure) {
    LoadArea();
    Element* larynx = Structure(LarynxId);
    Element* reference = Element::Lookup(ReservedStructureId, true);
    Element* empty = Structure(SkinId);
    // Builds one list entry. A span holds a start, a row, an end and the row again, and the list
    // takes ownership of the entry.
    const auto add = [](SpanList& list, Element* element, std::vector<std::array<float, 4>> spans) {
        auto entry = std::make_unique<SpanEntry>();
        entry->element = element;
        entry->spans = std::move(spans);
        list.push_back(std::move(entry));
    };
    for (SpanList* list : {&Area().sagittalSpans, &Area().coronalSpans}) {
        list->clear();
        // The reference structure comes first and its span covers 0 to 100, so it would win every
        // look-up on row 5 if it were not skipped.
        add(*list, reference, {{0.0f, 5.0f, 100.0f, 5.0f}});
        // An entry without spans sits before the larynx, to show that it does not end the search.
        add(*list, empty, {});
        add(*list, larynx, {{10.0f, 5.0f, 20.0f, 5.0f}});
    }
    struct Row {
        double x, y;
        bool found;
    };
    // The larynx spans 10 to 20 on row 5. The ends 10 and 20 miss while 10.5 hits, 5.0001 is
    // already another row, and 50 lies only in the reference span.
    for (const Row r : {Row{15, 5, true}, Row{10, 5, false}, Row{20, 5, false}, Row{15, 5.0001, false},
                        Row{50, 5, false}, Row{10.5, 5, true}}) {
        EXPECT_EQ(Area().FindSagittalSpan({r.x, r.y}) == larynx, r.found) << r.x << "," << r.y;
        EXPECT_EQ(Area().FindCoronalSpan({r.x, r.y}) == larynx, r.found) << r.x << "," << r.y;
        // A miss must give null, not merely some element other than the larynx.
        EXPECT_EQ(Area().FindSagittalSpan({r.x, r.y}) == nullptr, !r.found);
    }
}

TEST_F(AtlasMouseTest, CutViewClicksNeedAModifierAndTheWheelMovesTheCut) {
    LoadArea();
    Element* larynx = Structure(LarynxId);
    larynx->shownLeft = larynx->shownRight = true;
    const auto outline = OutlinesOf(LarynxId, 11).front();
    // A span of the larynx at its outline's row, through the point the click names.
    BezierObject* drawn = larynx->outlines.front();
    // Picks the outline drawn on slice 11, because its slab depth serves as both the span's row
    // and the click's z. The look-up wants an exact match on the row, so both must come from the
    // same value.
    for (BezierObject* candidate : larynx->outlines)
        if (candidate->sliceNumber == 11)
            drawn = candidate;
    Area().sagittalSpans.clear();
    auto entry = std::make_unique<SpanEntry>();
    entry->element = larynx;
    entry->spans.push_back(
        {float(outline.inside.y - 5), drawn->slabDepth, float(outline.inside.y + 5), drawn->slabDepth});
    Area().sagittalSpans.push_back(std::move(entry));
    // A sagittal click brings only y and z, so x, and with it the side to toggle, comes from the
    // cursor point. Three units left of the inside point selects the left side.
    Area().CursorPoint.x = outline.inside.x - 3;

    int calls = 0;
    Area().SetPointClickCallback([](void* user, double, double, double) { ++*static_cast<int*>(user); }, &calls);
    Area().HoverText = "Larynx";
    HoldKeys({});
    MouseEventArgs plain;
    plain.y = outline.inside.y;
    plain.z = drawn->slabDepth;
    // Without a modifier the click still clears the hover text and calls the callback, but leaves
    // the structure's flags alone.
    Area().OnClickSagittal(plain);
    EXPECT_TRUE(plain.handled);
    EXPECT_EQ(Area().HoverText, "");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(larynx->shownLeft);

    HoldKeys({ShiftKey});
    MouseEventArgs shifted;
    shifted.y = outline.inside.y;
    shifted.z = drawn->slabDepth;
    // The callback runs for a modified click as well, so the count reaches 2 in addition to the
    // toggle.
    Area().OnClickSagittal(shifted);
    EXPECT_TRUE(shifted.handled);
    EXPECT_FALSE(larynx->shownLeft) << "the span's structure got the Shift click on the cursor's side";
    EXPECT_TRUE(larynx->shownRight);
    EXPECT_EQ(calls, 2);
    Area().ClearPointClickCallback();

    // One notch moves the cut by one unit in the wheel's direction: sagittal along x, coronal
    // along y.
    for (double wheel : {1.0, -1.0}) {
        const int32_t highlight = HighlightCounter.load();
        const double x = Area().CursorPoint.x;
        MouseEventArgs turn;
        turn.wheel = wheel;
        Area().OnWheelSagittal(turn);
        EXPECT_TRUE(turn.handled);
        EXPECT_EQ(Area().CursorPoint.x, x + wheel);
        EXPECT_NE(HighlightCounter.load(), highlight);
        const double y = Area().CursorPoint.y;
        // The event is already marked as handled by the sagittal call, and the coronal wheel
        // handler acts on it all the same.
        Area().OnWheelCoronal(turn);
        EXPECT_EQ(Area().CursorPoint.y, y + wheel);
    }
}

TEST_F(AtlasMouseTest, TheCursorSliceIsRecentredAndRestoredFromTheSavedState) {
    LoadArea(11);
    // The depth of the middle of slice n: its offset from the first slice times the thickness,
    // plus half a thickness, taken through the body transform at the current cursor position.
    const auto depthOf = [&](int32_t n) {
        const double t = Area().thickness;
        return (Area().bodyTransform *
                glm::dvec4(Area().CursorPoint.x, Area().CursorPoint.y, (n - Area().SliceStart) * t + t / 2, 1.0))
            .z;
    };
    // A valid index recentres on its own slice.
    glm::dvec3 point = Area().CursorPoint;
    // A fifth of a thickness off the middle is still inside slice 16, so the exact depth checked
    // below shows that the cursor was moved to the middle.
    point.z = depthOf(16) + 0.2 * Area().thickness;
    // The result is an index into the slices, not a slice number, so it is looked up before being
    // compared with 16.
    const int32_t index = Area().GetSliceIndexAtPoint(point, true);
    EXPECT_EQ(Area().slices[size_t(index)]->sliceNumber, 16);
    EXPECT_DOUBLE_EQ(Area().CursorPoint.z, depthOf(16));

    TiXmlDocument document;
    auto* root = new TiXmlElement("State");
    // The document owns linked nodes and deletes them, so the raw pointer needs no delete here.
    document.LinkEndChild(root);
    ASSERT_TRUE(Area().SerializeState(true, root));
    ASSERT_NE(root->FirstChildElement("BodyArea"), nullptr);
    EXPECT_STREQ(root->FirstChildElement("BodyArea")->Attribute("SliceNumber"), "16");
    // Moves away from the saved slice, so that returning to 16 can only come from the restore.
    Area().GoToSlice(8);
    ASSERT_TRUE(Area().SerializeState(false, root));
    EXPECT_EQ(Area().GetSliceAtDepth(Area().CursorPoint.z), 16);
    // Without the element, or with a number that does not read, slice 0's depth.
    for (const char* text : {static_cast<const char*>(nullptr), "abc"}) {
        TiXmlElement empty("State");
        if (text != nullptr) {
            auto* bad = new TiXmlElement("BodyArea");
            bad->SetAttribute("SliceNumber", text);
            empty.LinkEndChild(bad);
        }
        Area().GoToSlice(8);
        // Bad or absent data is not an error: the call still returns true, and the cursor leaves
        // slice 8 for the depth of slice number 0.
        ASSERT_TRUE(Area().SerializeState(false, &empty));
        EXPECT_DOUBLE_EQ(Area().CursorPoint.z, depthOf(0));
    }

    // Without slices the index is not valid: the middle slice number (here -1) is used.
    BodyArea bare;
    bare.thickness = 2.0;
    bare.SliceStart = 0;
    // The cursor is still placed, using slice -1: -1 * 2 + 2 / 2 = -1.
    EXPECT_EQ(bare.GetSliceIndexAtPoint(glm::dvec3(0.0), true), -1);
    EXPECT_DOUBLE_EQ(bare.CursorPoint.z, -1.0);
}

TEST_F(AtlasMouseTest, TheCursorHelpersPlaceThePointAndSwitchTheReferenceStructure) {
    LoadArea();
    Area().HoverText = "x";
    Area().SetCurrentPoint(1, 2, 3);
    // The arguments are offsets from the middle of the area, so half of each scale is added.
    EXPECT_EQ(Area().CursorPoint, glm::dvec3(Area().ScaleX / 2 + 1, Area().ScaleY / 2 + 2, Area().ScaleZ / 2 + 3));
    EXPECT_EQ(Area().HoverText, "");
    Element* reference = nullptr;
    // Counts the reserved outlines that have an element, over all slices. The element kept is that
    // of the last outline visited.
    size_t outlines = 0;
    for (const BodyAreaSlice* slice : Area().slices)
        for (const BezierObject* outline : slice->reservedObjects) {
            reference = outline->element;
            outlines += outline->element != nullptr ? 1 : 0;
        }
    ASSERT_NE(reference, nullptr);
    const int32_t visibility = VisibilityCounter.load();
    Area().ShowAllStructures(true, false);
    EXPECT_TRUE(reference->shownLeft);
    EXPECT_FALSE(reference->shownRight);
    // The counter goes up once per outline, not once for the structure, although the outlines may
    // share one element.
    EXPECT_EQ(size_t(VisibilityCounter.load() - visibility), outlines);
}

TEST_F(AtlasMouseTest, TheViewStateRoundTripsSliceSettingsAndVisibility) {
    LoadArea(10);
    Element* larynx = Structure(LarynxId);
    Element* skin = Structure(SkinId);
    larynx->shownLeft = true;
    larynx->color = ColorRGBA{1, 2, 3, 4};
    Settings().Zoom2D = 7.5f;
    TiXmlDocument document;
    auto* root = new TiXmlElement("State");
    document.LinkEndChild(root);
    ASSERT_TRUE(view_->SerializeState(true, 0, root));
    const TiXmlElement* list = root->FirstChildElement("Synk")->FirstChildElement("VisibilityList");
    ASSERT_NE(list, nullptr);
    int objects = 0;
    for (const TiXmlElement* o = list->FirstChildElement("Object"); o != nullptr; o = o->NextSiblingElement("Object"))
        ++objects;
    // Only the larynx is listed; structures with neither side shown, such as the skin here, are
    // not written.
    EXPECT_EQ(objects, 1);

    // Everything saved is changed before loading, and the skin gets a flag that is not in the
    // list, so both restored and untouched values can be told apart.
    Element::ResetAll();
    skin->shownRight = true;
    Settings().Zoom2D = 1.0f;
    Area().GoToSlice(16);
    const int32_t visibility = VisibilityCounter.load();
    ASSERT_TRUE(view_->SerializeState(false, 0, root));
    EXPECT_TRUE(larynx->shownLeft);
    EXPECT_FALSE(larynx->shownRight);
    EXPECT_EQ(larynx->color.red, 1);
    EXPECT_EQ(larynx->color.alpha, 4);
    EXPECT_TRUE(skin->shownRight) << "an unlisted structure keeps its flags";
    EXPECT_FLOAT_EQ(Settings().Zoom2D, 7.5f);
    EXPECT_EQ(Area().GetSliceAtDepth(Area().CursorPoint.z), 10);
    // Loading sets the flags without moving the visibility counter.
    EXPECT_EQ(VisibilityCounter.load(), visibility);

    // A "UID" that does not read is skipped; the others still apply.
    TiXmlElement edited("State");
    auto* synk = new TiXmlElement("Synk");
    edited.LinkEndChild(synk);
    auto* visibilityList = new TiXmlElement("VisibilityList");
    synk->LinkEndChild(visibilityList);
    // The unreadable entry comes first, so the skin, whose UID is 100, shows that the loop carries
    // on after it. This element holds nothing but the visibility list, and loading still succeeds.
    for (const char* uid : {"abc", "100"}) {
        auto* object = new TiXmlElement("Object");
        object->SetAttribute("UID", uid);
        object->SetAttribute("ShowLeft", "1");
        visibilityList->LinkEndChild(object);
    }
    // The count shows that a bad UID does not create a new element.
    const size_t elements = AllElements().size();
    ASSERT_TRUE(view_->SerializeState(false, 0, &edited));
    EXPECT_TRUE(skin->shownLeft);
    EXPECT_EQ(AllElements().size(), elements);

    // Without "Synk" or without "VisibilityList": false.
    TiXmlElement none("State");
    EXPECT_FALSE(view_->SerializeState(false, 0, &none));
    TiXmlElement noList("State");
    noList.LinkEndChild(new TiXmlElement("Synk"));
    EXPECT_FALSE(view_->SerializeState(false, 0, &noList));
    EXPECT_FALSE(view_->SerializeState(false, 0, nullptr));
}

TEST_F(AtlasMouseRootTest, TwoViewStereoDoublesXBeforeTheViewMapping) {
    LoadArea();
    TwoViewStereo = true;
    root_->Click(300, 200);
    // The switch is global, so it is turned off before the checks and cannot reach later tests.
    TwoViewStereo = false;
    EXPECT_DOUBLE_EQ(AtlasMouseEvent.x, 600.0);
    // The doubled x of 600 and the unchanged y of 200 go through the view matrix, and the cursor
    // must land on that mapped point.
    const glm::dvec4 mapped = view_->viewMatrix * glm::dvec4(600.0, 200.0, 0.0, 1.0);
    EXPECT_NEAR(Area().CursorPoint.x, mapped.x, 1e-9);
    EXPECT_NEAR(Area().CursorPoint.y, mapped.y, 1e-9);
}

TEST_F(AtlasMouseRootTest, WithoutABodyAreaNoHandlerRuns) {
    // No area is loaded, so one event can pass through all the handlers. It must come back
    // unhandled and with x still 300, meaning no handler mapped its coordinates.
    MouseEventArgs click = EventAt({300, 200});
    view_->OnLeftClick(click);
    view_->OnMouseMove(click);
    view_->OnRightClick(click);
    view_->OnLeftDrag(click);
    view_->OnRightDrag(click);
    view_->OnMouseWheel(click);
    EXPECT_FALSE(click.handled);
    EXPECT_EQ(click.x, 300.0);
    root_->Click(300, 200);
    EXPECT_EQ(view_->GetBodyArea(), nullptr);
}

TEST_F(AtlasMouseTest, ACutContextClickOpensTheMenuOnlyForAnOutlineThatCanBePicked) {
    TextFont = Font::FromMetrics(8, 16, 10, 8, 2);
    Menu menu(nullptr, "ElementContextMenu");
    SetElementContextMenu(&menu);
    LoadArea();
    Element* larynx = Structure(LarynxId);
    const auto outline = OutlinesOf(LarynxId, 11).front();
    BezierObject* drawn = nullptr;
    for (BezierObject* candidate : larynx->outlines)
        if (candidate->sliceNumber == 11)
            drawn = candidate;
    ASSERT_NE(drawn, nullptr);
    Area().coronalSpans.clear();
    auto entry = std::make_unique<SpanEntry>();
    entry->element = larynx;
    entry->spans.push_back(
        {float(outline.inside.x - 5), drawn->slabDepth, float(outline.inside.x + 5), drawn->slabDepth});
    Area().coronalSpans.push_back(std::move(entry));
    // A coronal click brings x and z, so the cursor supplies the missing y, here one inside the
    // outline.
    Area().CursorPoint.y = outline.inside.y;
    // The event is expected to be handled whether or not a menu opens, so the menu's state is what
    // separates the two calls below.
    const auto contextClick = [&] {
        MouseEventArgs event;
        event.x = outline.inside.x;
        event.z = drawn->slabDepth;
        Area().OnContextClickCoronal(event);
        EXPECT_TRUE(event.handled);
    };
    // Hidden, not highlighted, not in layer 0: the outline does not take the click.
    contextClick();
    EXPECT_EQ(menu.GetUserData(), nullptr);
    EXPECT_EQ(ModalCaptureControl.load(), nullptr);
    // One shown side is enough to make the outline pickable; nothing else changes between the two
    // clicks.
    larynx->shownRight = true;
    contextClick();
    EXPECT_EQ(menu.GetUserData(), larynx);
    EXPECT_EQ(ModalCaptureControl.load(), &menu);
    SetModalCaptureControl(nullptr);
    TextFont.reset();
}
