// The orientation key controls on the sample atlas without GL: the handles' rotations and
// stretches, the align and pan drags, the plain mouse handling passed to the body area, the
// 3-D key's wheel, and areas that are degenerate or replaced between events.
#include <glm/gtc/matrix_transform.hpp>
#include <sys/stat.h>

#include <filesystem>

#include "KeyTestSupport.h"
#include "atlas_ui/KeyControl3D.h"
#include "atlas_ui/KeyControlAxial.h"
#include "atlas_ui/KeyControlCoronal.h"
#include "atlas_ui/KeyControlSagittal.h"
#include "foundation/Sha.h"
#include "gui/DragButton.h"
#include "render/SaveDirectory.h"

namespace {

// Sends mouse events straight to the three flat orientation keys and the 3-D key and reads the
// result from the body area, the volume set or the draw settings. A test loads the area first,
// then picks a key by its cut and passes it a drag, click, move or wheel event. What a drag does
// depends on the settings: align mode moves the template, pan mode moves the view, and otherwise
// the area gets the event as a click. Handles are driven separately, as the hover control, to
// stretch or rotate. HighlightCounter serves throughout as the sign that a handler ran to its end,
// even when it changed nothing.
class KeyControlsTest : public KeyTest {
  protected:
    void SetUp() override {
        KeyTest::SetUp();
        axial_ = std::make_unique<KeyControlAxial>(nullptr, "KeyAxial", 0, 0, 256, 256);
        sagittal_ = std::make_unique<KeyControlSagittal>(nullptr, "KeySagittal", 0, 0, 256, 256);
        coronal_ = std::make_unique<KeyControlCoronal>(nullptr, "KeyCoronal", 0, 0, 256, 256);
    }
    void TearDown() override {
        axial_.reset();
        sagittal_.reset();
        coronal_.reset();
        KeyTest::TearDown();
    }
    // The branches have three unrelated pointer types, so each is cast to the shared base to give
    // the conditional one type.
    KeyControlBase& Key(KeyCut cut) const {
        return cut == KeyCut::Axial      ? static_cast<KeyControlBase&>(*axial_)
               : cut == KeyCut::Sagittal ? static_cast<KeyControlBase&>(*sagittal_)
                                         : static_cast<KeyControlBase&>(*coronal_);
    }
    // A drag or click handed to a handle that is the hover control, as the root would.
    static void DragHandle(KeyControlBase& key, KeyHandle handle, double dx, double dy) {
        // The handle has to be the hover control before the event arrives, since the root would
        // have made it so before any drag.
        Control::SetHoverControl(key.GetHandle(handle));
        MouseEventArgs event = Drag(dx, dy);
        key.GetHandle(handle)->OnLeftDrag(event);
        EXPECT_TRUE(event.handled);
    }
    static void RightClickHandle(KeyControlBase& key, KeyHandle handle) {
        Control::SetHoverControl(key.GetHandle(handle));
        MouseEventArgs event;
        key.GetHandle(handle)->OnRightClick(event);
    }

    std::unique_ptr<KeyControlAxial> axial_;
    std::unique_ptr<KeyControlSagittal> sagittal_;
    std::unique_ptr<KeyControlCoronal> coronal_;
};

TEST_F(KeyControlsTest, StretchHandlesChangeTheTableScaleAndRightClickResetsIt) {
    LoadArea();
    BodyArea& area = Area();
    struct Case {
        KeyCut cut;
        KeyHandle handle;
        double dx, dy;
        // A pointer to the member that should change, so one loop can check SX, SY and SZ.
        double BodyArea::*scale;
    };
    // Each drag pulls its handle 150 outwards, hence the minus signs for left and top, and takes
    // the scale from 1.0 to 2.0. The same handle means another axis on another key: right is SX on
    // the axial key but SY on the sagittal one.
    const Case cases[] = {
        {KeyCut::Axial, HandleRight, 150, 0, &BodyArea::SX},    {KeyCut::Axial, HandleLeft, -150, 0, &BodyArea::SX},
        {KeyCut::Axial, HandleTop, 0, -150, &BodyArea::SY},     {KeyCut::Axial, HandleBottom, 0, 150, &BodyArea::SY},
        {KeyCut::Sagittal, HandleRight, 150, 0, &BodyArea::SY}, {KeyCut::Sagittal, HandleBottom, 0, 150, &BodyArea::SZ},
        {KeyCut::Coronal, HandleLeft, -150, 0, &BodyArea::SX},  {KeyCut::Coronal, HandleTop, 0, -150, &BodyArea::SZ},
    };
    for (const Case& c : cases) {
        area.SX = area.SY = area.SZ = 1.0;
        const int32_t counter = HighlightCounter.load();
        DragHandle(Key(c.cut), c.handle, c.dx, c.dy);
        EXPECT_NEAR(area.*c.scale, 2.0, 1e-12) << int(c.cut) << " " << c.handle;
        EXPECT_NE(HighlightCounter.load(), counter);
        // Only the one axis moved.
        EXPECT_DOUBLE_EQ(area.SX + area.SY + area.SZ, 4.0);
        RightClickHandle(Key(c.cut), c.handle);
        EXPECT_EQ(area.*c.scale, 1.0);
    }
}

TEST_F(KeyControlsTest, RotateHandleTurnsTheVolumeSetAndRightClickUndoesIt) {
    LoadArea();
    const auto set = AddVolumeSet();
    // A tilted start instead of the identity, so that a turn multiplied on the wrong side, or a
    // reset to the identity, would show.
    const glm::dmat4 before = glm::rotate(glm::dmat4(1.0), 0.3, glm::dvec3(0, 1, 1));
    set->SetTransform(before);
    const struct {
        KeyCut cut;
        glm::dvec3 axis;
        // Degrees, from the sum of both motions: the drag of (10, 5) turns by 15. The sagittal key
        // turns the other way, so its total ends at +15 while the others end at -15.
        double angle;
    } cases[] = {{KeyCut::Axial, {0, 0, 1}, 15}, {KeyCut::Sagittal, {1, 0, 0}, -15}, {KeyCut::Coronal, {0, 1, 0}, 15}};
    for (const auto& c : cases) {
        KeyControlBase& key = Key(c.cut);
        DragHandle(key, HandleRotate, 10, 5);
        // The total counts the opposite way, so applying it undoes the turn.
        EXPECT_FLOAT_EQ(key.GetRotationTotal(), float(-c.angle));
        // The turn is multiplied from the left, which makes it a rotation about the fixed axis of
        // the key and not about the already tilted axis of the scan.
        const glm::dmat4 turned = glm::rotate(glm::dmat4(1.0), glm::radians(c.angle), c.axis) * before;
        const glm::dmat4 now = set->GetTransform();
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_NEAR(now[i][j], turned[i][j], 1e-9);
        // The right click applies the total and sets it to zero, which brings back the transform
        // from before the drag and not an untilted one.
        RightClickHandle(key, HandleRotate);
        EXPECT_EQ(key.GetRotationTotal(), 0.0f);
        const glm::dmat4 back = set->GetTransform();
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_NEAR(back[i][j], before[i][j], 1e-9) << int(c.cut);
    }
}

TEST_F(KeyControlsTest, RotateWithoutVolumeChangesNothingButStillSaves) {
    LoadArea();
    // A set without a scan in place of the scene's.
    view_->SetVolume(std::make_shared<VolumeTexture>(view_->GetCamera(), view_->GetDrawSettings()));
    view_->AdoptPendingVolume();
    const glm::dmat4 before = view_->GetVolume()->GetTransform();
    const int32_t counter = HighlightCounter.load();
    DragHandle(*axial_, HandleRotate, 10, 5);
    EXPECT_EQ(axial_->GetRotationTotal(), 0.0f);
    // An exact comparison is right here, because without a scan the transform must not be touched
    // at all.
    EXPECT_EQ(view_->GetVolume()->GetTransform(), before);
    EXPECT_NE(HighlightCounter.load(), counter);
}

// Every handler ends by saving the alignment; only what changes it writes the files. A write
// replaces a file through a part file, so it shows as a new inode.
TEST_F(KeyControlsTest, PointerMovesWriteTheAlignmentAtMostOnceWhileDragsAndLostFilesWriteIt) {
    testing_support::TempFolder saved;
    SetSaveDirectory(saved.Path());
    LoadArea();
    const auto set = AddVolumeSet();
    const auto volume = set->GetVolumes().front();
    volume->identity = "0123456789ABCDEF0123456789ABCDEF01234567";
    volume->name = "Series";
    // One alignment goes to two files, one named by the SHA-1 of the scan's identity and one by
    // the identity itself.
    const std::vector<std::string> files = {saved / ("Alignment." + GetSha1Hex(volume->identity) + ".xml"),
                                            saved / ("Alignment." + volume->identity + ".xml")};
    std::vector<ino_t> inodes(files.size(), 0);
    // Counts the files whose inode differs from the one seen at the last call, then remembers the
    // new ones. A file going from none (0) to inode 57 counts once, and a second call without a
    // write returns 0. A file that vanished would count as well.
    const auto writes = [&] {
        int written = 0;
        for (size_t i = 0; i < files.size(); ++i) {
            struct stat info {};
            const ino_t inode = ::stat(files[i].c_str(), &info) == 0 ? info.st_ino : 0;
            written += inode != inodes[i];
            inodes[i] = inode;
        }
        return written;
    };

    int hoverWrites = 0;
    // The hundred moves go to the three keys in turn, with x from 20 to 218, so all stay inside
    // the 256 wide controls. The sum over all of them may be 2 at the most.
    for (int i = 0; i < 100; ++i) {
        MouseEventArgs move = EventAt(20 + i * 2, 128);
        Key(KeyCut(i % 3)).OnMouseMove(move);
        hoverWrites += writes();
    }
    EXPECT_LE(hoverWrites, static_cast<int>(files.size())) << "the first move may write each file once";
    for (const std::string& file : files)
        ASSERT_TRUE(testing_support::PathExists(file)) << file;

    Settings().AlignMode = true;
    const std::string before = testing_support::ReadFileBytes(files[0]);
    MouseEventArgs drag = Drag(4, 6);
    axial_->OnLeftDrag(drag);
    EXPECT_EQ(writes(), 1) << "the drag moved the template: the atlas file only";
    EXPECT_NE(testing_support::ReadFileBytes(files[0]), before);
    Settings().AlignMode = false;

    std::filesystem::remove(files[1]);
    // The file system may give the new file the freed inode: gone counts as no inode.
    inodes[1] = 0;
    // This move changes nothing in the alignment; the missing file alone must be enough to cause a
    // write.
    MouseEventArgs move = EventAt(128, 128);
    sagittal_->OnMouseMove(move);
    EXPECT_EQ(writes(), 1) << "the deleted file is written again";
    EXPECT_TRUE(testing_support::PathExists(files[1]));
    // Set back before the temporary folder is removed at the end of the test.
    SetSaveDirectory("");
}

TEST_F(KeyControlsTest, AlignModeDragsMoveTheTemplateAndRightClickZeroesThePlane) {
    LoadArea();
    BodyArea& area = Area();
    Settings().AlignMode = true;
    const struct {
        // Half the motion is applied, so a drag of (4, 6) moves by 2 and 3. On the sagittal and
        // coronal keys the vertical motion goes to z with its sign turned: dragging down by 6
        // takes TZ from 10 to 7.
        KeyCut cut;
        glm::dvec3 moved;
    } cases[] = {{KeyCut::Axial, {2, 3, 0}}, {KeyCut::Sagittal, {0, 2, -3}}, {KeyCut::Coronal, {2, 0, -3}}};
    for (const auto& c : cases) {
        // Starts away from zero, so that the axis the right click must leave alone can be told
        // from the two it zeroes. For the axial key (12, 13, 10) becomes (0, 0, 10).
        area.TX = area.TY = area.TZ = 10.0;
        MouseEventArgs event = Drag(4, 6);
        Key(c.cut).OnLeftDrag(event);
        EXPECT_NEAR(area.TX, 10 + c.moved.x, 1e-12) << int(c.cut);
        EXPECT_NEAR(area.TY, 10 + c.moved.y, 1e-12) << int(c.cut);
        EXPECT_NEAR(area.TZ, 10 + c.moved.z, 1e-12) << int(c.cut);
        // The axial key runs its move handler, which takes the event.
        EXPECT_EQ(event.handled, c.cut == KeyCut::Axial);
        MouseEventArgs click = EventAt(128, 128);
        Key(c.cut).OnRightClick(click);
        const double untouched = c.cut == KeyCut::Axial ? area.TZ : c.cut == KeyCut::Sagittal ? area.TX : area.TY;
        EXPECT_EQ(area.TX + area.TY + area.TZ, untouched) << "only the plane's two axes are zeroed";
        EXPECT_NE(untouched, 0.0);
    }
}

TEST_F(KeyControlsTest, PanModeDragsMoveTheViewPanByHalfTheMotion) {
    LoadArea();
    BodyArea& area = Area();
    Settings().PanMode = true;
    area.TX = area.TY = area.TZ = 0.0;
    MouseEventArgs event = Drag(4, 6);
    sagittal_->OnLeftDrag(event);
    // Unlike the template in align mode, the pan takes the vertical motion with its sign
    // unchanged, so z becomes +3.
    EXPECT_EQ(area.KeyViewPan, glm::dvec3(0, 2, 3));
    event = Drag(-2, 8);
    axial_->OnLeftDrag(event);
    // The pan is shared by the keys and adds up: x is 0 - 1, y is 2 + 4, and z keeps the 3 from
    // the sagittal drag.
    EXPECT_EQ(area.KeyViewPan, glm::dvec3(-1, 6, 3));
    EXPECT_EQ(area.TX + area.TY + area.TZ, 0.0) << "the template stays";
    MouseEventArgs click = EventAt(128, 128);
    coronal_->OnRightClick(click);
    // The coronal plane holds x and z, so those two are zeroed and y keeps its 6.
    EXPECT_EQ(area.KeyViewPan, glm::dvec3(0, 6, 0));
    // Align mode wins over pan mode.
    Settings().AlignMode = true;
    event = Drag(4, 6);
    coronal_->OnLeftDrag(event);
    EXPECT_EQ(area.KeyViewPan, glm::dvec3(0, 6, 0));
}

TEST_F(KeyControlsTest, PlainDragsClickTheAreaAndTheWheelStepsSlices) {
    LoadArea();
    BodyArea& area = Area();
    MouseEventArgs drag = Drag(4, 6);
    drag.x = 64;
    drag.y = 192;
    // The same conversion the key uses gives the expected point in body coordinates for the
    // control position (64, 192).
    const auto body = axial_->ToBodyEvent(drag);
    ASSERT_TRUE(body);
    axial_->OnLeftDrag(drag);
    EXPECT_TRUE(drag.handled);
    // The cursor follows the mouse.
    EXPECT_NEAR(area.CursorPoint.x, body->x, 1e-9);
    EXPECT_NEAR(area.CursorPoint.y, body->y, 1e-9);

    const int32_t slice = area.GetSliceAtDepth(area.CursorPoint.z);
    MouseEventArgs wheel = EventAt(128, 128);
    wheel.wheel = 1;
    wheel.kind = MouseWheel;
    axial_->OnMouseWheel(wheel);
    EXPECT_TRUE(wheel.handled);
    EXPECT_NE(area.GetSliceAtDepth(area.CursorPoint.z), slice);
    // The event is used again, and a handled one would be ignored, so the flag is cleared before
    // each new turn.
    wheel.handled = false;
    wheel.wheel = -1;
    axial_->OnMouseWheel(wheel);
    // One turn forward and one back must end on the slice where it began.
    EXPECT_EQ(area.GetSliceAtDepth(area.CursorPoint.z), slice);

    const double cut = area.CursorPoint.x;
    wheel.handled = false;
    wheel.wheel = 1;
    sagittal_->OnMouseWheel(wheel);
    // Across the sagittal key the wheel moves the cursor along x, by 1.0 for a turn of 1.
    EXPECT_EQ(area.CursorPoint.x, cut + 1.0);
    // A handled event is left alone.
    sagittal_->OnMouseWheel(wheel);
    EXPECT_EQ(area.CursorPoint.x, cut + 1.0);
}

TEST_F(KeyControlsTest, MovesOffEveryStructureAreClaimedByTheAxialKeyAloneAndHandledOnesReachNoArea) {
    LoadArea();
    BodyArea& area = Area();
    const struct {
        KeyCut cut;
        bool claimed;
    } cases[] = {{KeyCut::Axial, true}, {KeyCut::Sagittal, false}, {KeyCut::Coronal, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.cut));
        // A corner point away from the structures: the axial key still marks the move as handled,
        // while the other two leave it open for others.
        MouseEventArgs corner = EventAt(1, 1);
        Key(c.cut).OnMouseMove(corner);
        EXPECT_EQ(corner.handled, c.claimed);

        const glm::dvec3 mouse = area.MousePoint;
        MouseEventArgs handled = EventAt(128, 128);
        handled.handled = true;
        Key(c.cut).OnMouseMove(handled);
        // An event that arrives already handled must not move the area's mouse point, although it
        // lies in the middle of the control.
        EXPECT_EQ(area.MousePoint, mouse);
    }
}

TEST_F(KeyControlsTest, DegenerateAreaReachesNoHandlerButStillCounts) {
    LoadArea();
    BodyArea& area = Area();
    // With a zero scale, control positions cannot be turned back into body positions. Moves and
    // clicks must then leave cursor and mouse point alone, yet still change the counter.
    area.ScaleY = 0.0;
    const glm::dvec3 cursor = area.CursorPoint;
    const glm::dvec3 mouse = area.MousePoint;
    for (KeyCut cut : {KeyCut::Axial, KeyCut::Sagittal, KeyCut::Coronal}) {
        const int32_t counter = HighlightCounter.load();
        MouseEventArgs move = EventAt(100, 100);
        Key(cut).OnMouseMove(move);
        MouseEventArgs click = EventAt(100, 100);
        Key(cut).OnLeftClick(click);
        EXPECT_NE(HighlightCounter.load(), counter);
        EXPECT_EQ(area.CursorPoint, cursor);
        EXPECT_EQ(area.MousePoint, mouse);
        Key(cut).OnUpdate();
        // The update must cope with the zero scale too: it leaves a zero in the transform where a
        // scale would stand.
        EXPECT_EQ(Key(cut).GetViewTransform()[0][0], 0.0);
    }
}

TEST_F(KeyControlsTest, AreaReplacedBetweenEventsIsTakenAnew) {
    LoadArea();
    MouseEventArgs move = EventAt(100, 120);
    // Makes a key see the first area, so that a pointer kept from here would be stale after the
    // scene is loaded again.
    sagittal_->OnUpdate();
    sagittal_->OnMouseMove(move);
    // A new selection frees the area the controls saw last.
    view_->LoadScene(1);
    for (KeyCut cut : {KeyCut::Axial, KeyCut::Sagittal, KeyCut::Coronal}) {
        MouseEventArgs next = EventAt(110, 130);
        Key(cut).OnMouseMove(next);
    }
    EXPECT_NE(Area().MousePoint, glm::dvec3(0.0));
    // Now there is no area at all. The move must get by with a null area and still change the
    // counter.
    DataSynk::SelectBodyArea(0);
    ASSERT_EQ(view_->GetBodyArea(), nullptr);
    MouseEventArgs none = EventAt(110, 130);
    const int32_t counter = HighlightCounter.load();
    coronal_->OnMouseMove(none);
    EXPECT_NE(HighlightCounter.load(), counter);
}

TEST_F(KeyControlsTest, HandlesShowOnlyInAlignMode) {
    LoadArea();
    axial_->OnUpdate();
    for (int i = 0; i < HandleCount; ++i)
        EXPECT_TRUE(axial_->GetHandle(KeyHandle(i))->IsHidden());
    Settings().AlignMode = true;
    // Made wider than at construction, so the handles have to be placed by the current size, 300 x
    // 256, and not by the first one.
    axial_->SetWidth(300);
    axial_->OnUpdate();
    const auto places = KeyHandleRects(300, 256);
    for (int i = 0; i < HandleCount; ++i) {
        DragButton* handle = axial_->GetHandle(KeyHandle(i));
        EXPECT_FALSE(handle->IsHidden());
        EXPECT_EQ(handle->GetTop(), places[size_t(i)].top);
        EXPECT_EQ(handle->GetLeft(), places[size_t(i)].left);
    }
}

TEST(KeyControl3DTest, WheelStepsTheDistanceWithinItsLimits) {
    const struct {
        float start;
        double wheel;
        bool shift;
        float expected;
    } cases[] = {{1.0f, 0.25, true, 1.25f}, {1.0f, 0.25, false, 2.25f}, {1.0f, 1.0, false, 4.0f},
                 {1.0f, -1.0, true, 0.25f}, {3.5f, -0.5, false, 1.0f},  {0.5f, -0.2, true, 0.3f}};
    for (const auto& c : cases) {
        DrawSettings settings;
        settings.TranslateZ3D = c.start;
        StepKeyDistance(settings, c.wheel, c.shift);
        EXPECT_FLOAT_EQ(settings.TranslateZ3D, c.expected) << c.start << " " << c.wheel << " " << c.shift;
    }
}

class KeyControl3DViewTest : public KeyTest {};

TEST_F(KeyControl3DViewTest, WheelReadsShiftAndIsAlwaysHandled) {
    LoadArea();
    KeyControl3D key(nullptr, "Key3D", 0, 0, 256, 256);
    // The limits are set here so that the steps below, 1.0 to 1.5 to 1.6, stay clear of both.
    Settings().MinTranslateZ3D = 0.25f;
    Settings().MaxTranslateZ3D = 4.0f;
    Settings().TranslateZ3D = 1.0f;
    MouseEventArgs wheel = EventAt(100, 100);
    wheel.wheel = 0.1;
    key.OnMouseWheel(wheel);
    EXPECT_TRUE(wheel.handled);
    EXPECT_FLOAT_EQ(Settings().TranslateZ3D, 1.5f);
    // Index 16 is the shift key and the high bit means that it is down, so the same turn of 0.1
    // now adds 0.1 where it added 0.5.
    KeyState[16] = 0x80;
    wheel = EventAt(100, 100);
    wheel.wheel = 0.1;
    key.OnMouseWheel(wheel);
    EXPECT_FLOAT_EQ(Settings().TranslateZ3D, 1.6f);
    // Outside the control nothing changes, but the turn is still taken.
    wheel = EventAt(400, 100);
    wheel.wheel = 0.1;
    key.OnMouseWheel(wheel);
    EXPECT_TRUE(wheel.handled);
    EXPECT_FLOAT_EQ(Settings().TranslateZ3D, 1.6f);

    // Switched on first, so that the check can see the key's Update switch it off.
    VolumeRenderingEnabled = true;
    key.Update();
    EXPECT_FALSE(VolumeRenderingEnabled);
}

} // namespace
