// The segment form on the test's atlas view (sample area 1): creating, deleting, reordering,
// renaming, hiding and recolouring segments through its rows, with the rebuilds the manager's
// signals post run as the draw pass would run them.
#include "VolumeToolFormTestSupport.h"

#include "foundation/TaskQueue.h"
#include "gui/ArrowButtons.h"
#include "gui/Button.h"
#include "gui/ColorExample.h"
#include "gui/PictureButton.h"
#include "gui/SubView.h"
#include "gui/TextBox.h"
#include "gui/ToggleButton.h"
#include "render/Segment.h"
#include "render/SegmentManager.h"
#include "volume_tools/SegmentForm.h"
#include "volume_tools/SegmentInfo.h"

namespace {

constexpr int32_t Backspace = 8;

// Holds a segment form and the shared colour picker it works with. Tests drive the form by clicks
// and keys, and call Frame when the posted rebuilds should take effect.
class SegmentFormTest : public VolumeToolFormTest {
  protected:
    void SetUp() override {
        VolumeToolFormTest::SetUp();
        // Empties the queue before the form exists, because some tests compare its size with exact
        // numbers.
        MainTaskQueue().RunAll();
        picker_ = std::make_unique<ColorForm>(nullptr, "ColorForm", 0, 0);
        picker_->Hide();
        SetSharedColorForm(picker_.get());
        form_ = std::make_unique<SegmentForm>(nullptr, "SegmentForm", 100, 0, 400, 600);
    }
    // Takes things down in reverse: the form goes before the picker, and the shared pointer is
    // cleared before the picker it points to is freed. The last RunAll uses up tasks the form
    // posted, so none is left for the next test.
    void TearDown() override {
        form_.reset();
        SetSharedColorForm(nullptr);
        picker_.reset();
        MainTaskQueue().RunAll();
        VolumeToolFormTest::TearDown();
    }

    // The form's first update with the atlas view, then one frame: posted rebuilds, updates.
    void Start() {
        LoadArea();
        form_->Show();
        form_->Update();
        ASSERT_NE(form_->GetManager(), nullptr);
        Frame();
    }
    // Posted tasks run before the update, so the update already works on the rebuilt rows.
    void Frame() {
        MainTaskQueue().RunAll();
        form_->Update();
    }
    SegmentManager& Manager() { return *form_->GetManager(); }
    // An index past the end fails the test and gives null. The pointer is good only until the next
    // rebuild, so tests fetch the row again after each Frame.
    SegmentInfo* Row(size_t i) {
        const auto rows = form_->GetRows();
        EXPECT_LT(i, rows.size());
        return i < rows.size() ? rows[i] : nullptr;
    }
    std::vector<std::shared_ptr<Segment>> RowSegments() {
        std::vector<std::shared_ptr<Segment>> segments;
        for (SegmentInfo* row : form_->GetRows())
            segments.push_back(row->GetSegment());
        return segments;
    }
    // One entry per row in list order, true where the row draws the border that marks the selected
    // segment.
    std::vector<bool> Marks() {
        std::vector<bool> marks;
        for (SegmentInfo* row : form_->GetRows())
            marks.push_back(row->GetDrawBorder());
        return marks;
    }
    void Type(TextBox* box, const std::string& keys) {
        Control::SetFocus(box);
        // The unsigned loop variable keeps bytes above 127 from reaching OnKey as negative key
        // codes.
        for (unsigned char c : keys)
            box->OnKey(c);
    }

    std::unique_ptr<ColorForm> picker_;
    std::unique_ptr<SegmentForm> form_;
};

TEST_F(SegmentFormTest, TheFormIsALeftDockedAutoHidingContouringStrip) {
    EXPECT_EQ(form_->GetText(), "Contouring");
    EXPECT_EQ(form_->GetDockingEdge(), MinimalForm::EdgeLeft);
    EXPECT_TRUE(form_->IsAutoHide());
    EXPECT_TRUE(form_->IsMovableVertically());
    EXPECT_FALSE(form_->IsMovableHorizontally());
    EXPECT_TRUE(form_->IsResizableRight());
    EXPECT_FALSE(form_->IsResizableLeft() || form_->IsResizableTop() || form_->IsResizableBottom());
    EXPECT_EQ(form_->GetActiveButton()->GetText(), "On/Off");
    EXPECT_EQ(form_->GetActiveButton()->GetToolTip(), "Enables drawing in segmentation mode.");
    EXPECT_EQ(form_->GetCreateButton()->GetText(), "Create");
    EXPECT_EQ(form_->GetDeleteButton()->GetText(), "Delete");
    EXPECT_EQ(form_->GetSegmentList()->GetName(), "SegmentList");
}

// Clicks Create in two states: before any update, and after an update that found no atlas view.
// Restoring AtlasView alone is not enough for the second click, since the form looks for the list
// in Update and none follows.
TEST_F(SegmentFormTest, CreateBeforeTheFormFoundTheListDoesNothing) {
    form_->Show();
    form_->GetCreateButton()->PerformClick();
    AtlasView = nullptr;
    form_->Update();
    AtlasView = view_;
    form_->GetCreateButton()->PerformClick();
    MainTaskQueue().RunAll();
    EXPECT_EQ(form_->GetManager(), nullptr);
    EXPECT_EQ(view_->ExistingSegmentManager(), nullptr);
    EXPECT_TRUE(form_->GetRows().empty());
}

TEST_F(SegmentFormTest, CreateTwiceThenDeleteLeavesOneRowAndNoMark) {
    Start();
    form_->GetDeleteButton()->PerformClick();
    EXPECT_EQ(MainTaskQueue().Size(), 0u) << "Delete with nothing selected does nothing";

    form_->GetCreateButton()->PerformClick();
    form_->GetCreateButton()->PerformClick();
    EXPECT_TRUE(form_->GetRows().empty()) << "the rows are rebuilt by the posted task, not inside the click";
    Frame();
    const auto segments = Manager().GetSegments();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(RowSegments(), segments);
    // The segment created last is the selected one, so the mark sits on the second row.
    EXPECT_EQ(Marks(), (std::vector<bool>{false, true}));
    EXPECT_TRUE(Row(0)->GetVisibleButton()->IsChecked()) << "a new segment's row shows Visible checked";
    EXPECT_EQ(Row(1)->GetNameBox()->GetText(), segments[1]->GetName());

    form_->GetDeleteButton()->PerformClick();
    Frame();
    EXPECT_EQ(RowSegments(), (std::vector<std::shared_ptr<Segment>>{segments[0]}));
    EXPECT_EQ(Marks(), (std::vector<bool>{false}));
    // Deleting the selected segment clears the selection; it does not pass to the segment that
    // remains.
    EXPECT_EQ(Manager().GetSelected(), nullptr);
}

TEST_F(SegmentFormTest, MoveDownReturnsBeforeTheRowsAreRebuiltThenMarksTheMovedSegment) {
    Start();
    form_->GetCreateButton()->PerformClick();
    form_->GetCreateButton()->PerformClick();
    Frame();
    const auto before = RowSegments();
    SegmentInfo* second = Row(1);
    ASSERT_NE(second, nullptr);
    DownButton* down = second->GetDownButton();
    // The click's own handler runs inside the row's button: both must outlive it.
    down->PerformClick();
    EXPECT_EQ(form_->GetRows()[1], second);
    EXPECT_EQ(second->GetDownButton(), down);
    EXPECT_EQ(Manager().GetSegments(), (std::vector<std::shared_ptr<Segment>>{before[1], before[0]}));
    Frame();
    EXPECT_EQ(RowSegments(), (std::vector<std::shared_ptr<Segment>>{before[1], before[0]}));
    EXPECT_EQ(Marks(), (std::vector<bool>{true, false}));

    // MoveUp on the last row: nothing moves, the row is still marked after the rebuild.
    Row(1)->GetUpButton()->PerformClick();
    Frame();
    EXPECT_EQ(RowSegments(), (std::vector<std::shared_ptr<Segment>>{before[1], before[0]}));
    EXPECT_EQ(Marks(), (std::vector<bool>{false, true}));
}

TEST_F(SegmentFormTest, TheRowRenamesAtEveryKeyHidesAndFollowsTheContouringSwitch) {
    Start();
    form_->GetCreateButton()->PerformClick();
    form_->GetCreateButton()->PerformClick();
    Frame();
    const auto segments = Manager().GetSegments();
    // This pointer is used for all the typing below, which works because no posted task runs in
    // between and so no rebuild can replace the row.
    TextBox* name = Row(0)->GetNameBox();
    name->SetText("");
    std::string typed;
    for (char c : std::string("Liver")) {
        // One key at a time, so the segment's name is compared at each prefix: "L", "Li", "Liv"
        // and so on.
        Type(name, std::string(1, c));
        typed += c;
        EXPECT_EQ(segments[0]->GetName(), typed);
    }
    Type(name, std::string(1, char(Backspace)));
    EXPECT_EQ(segments[0]->GetName(), "Live");
    EXPECT_EQ(Manager().GetSelected(), segments[0]) << "using a row selects its segment";

    Row(1)->GetVisibleButton()->PerformClick();
    EXPECT_TRUE(segments[1]->hidden.load());
    EXPECT_FALSE(Row(1)->GetVisibleButton()->IsChecked());
    // Changes the flag behind the form's back; the row's button catches up at the next Update.
    segments[1]->hidden = false;
    form_->Update();
    EXPECT_TRUE(Row(1)->GetVisibleButton()->IsChecked());

    EXPECT_FALSE(form_->GetActiveButton()->IsChecked());
    // No Update is needed here: the button shows the manager's flag at once, and its click writes
    // the flag back.
    Manager().Contouring = true;
    EXPECT_TRUE(form_->GetActiveButton()->IsChecked());
    form_->GetActiveButton()->PerformClick();
    EXPECT_FALSE(Manager().Contouring.load());
}

TEST_F(SegmentFormTest, APickerOpenOnADeletedSegmentWritesNothingAndOthersKeepTheirColours) {
    Start();
    form_->GetCreateButton()->PerformClick();
    form_->GetCreateButton()->PerformClick();
    Frame();
    auto segments = Manager().GetSegments();
    // A copy taken before the picker opens, to compare with after the second segment is gone.
    const auto firstColour = segments[0]->color;

    // Open on the second: the picker edits the form's record, which follows into the segment.
    Row(1)->GetColorPreview()->PerformClick();
    ASSERT_FALSE(picker_->IsHidden());
    EXPECT_EQ(Manager().GetSelected(), segments[1]);
    picker_->SetColor(ColorRGBA{1, 2, 3, 255});
    form_->Update();
    EXPECT_EQ(segments[1]->color, (std::array<uint8_t, 4>{1, 2, 3, 255}));
    EXPECT_EQ(Row(1)->GetColorPreview()->color.blue, 3);

    // Delete it while the picker is open, let the rebuild free it, then pick and save.
    std::weak_ptr<Segment> deleted = segments[1];
    // Drops the test's own reference, because segments is a copy of the list; with it still held,
    // expired() below could not become true.
    segments.pop_back();
    form_->GetDeleteButton()->PerformClick();
    Frame();
    EXPECT_TRUE(deleted.expired());
    picker_->SetColor(ColorRGBA{200, 100, 50, 255});
    form_->Update();
    // Both ways a colour can reach a segment are tried after the deletion: the form's Update and
    // the picker's Save.
    picker_->GetSaveButton()->PerformClick();
    EXPECT_EQ(segments[0]->color, firstColour);
    EXPECT_EQ(Manager().GetSegments().size(), 1u);
}

TEST_F(SegmentFormTest, SavingThePickerColoursItsSegment) {
    Start();
    form_->GetCreateButton()->PerformClick();
    Frame();
    const auto segment = Manager().GetSegments()[0];
    Row(0)->GetColorPreview()->PerformClick();
    picker_->SetColor(ColorRGBA{9, 8, 7, 255});
    // No Update comes between picking and saving, so the colour must reach the segment through
    // Save itself.
    picker_->GetSaveButton()->PerformClick();
    EXPECT_TRUE(picker_->IsHidden());
    EXPECT_EQ(segment->color, (std::array<uint8_t, 4>{9, 8, 7, 255}));
}

// Strokes now become contours at their release (a drag used to change nothing at all): before it
// the list, the rows and the segment stay as they were.
TEST_F(SegmentFormTest, ARightDragWithContouringOnChangesNothingBeforeItsRelease) {
    Start();
    form_->GetCreateButton()->PerformClick();
    Frame();
    form_->GetActiveButton()->PerformClick();
    ASSERT_TRUE(Manager().Contouring.load());
    const auto segments = Manager().GetSegments();
    const std::string name = segments[0]->GetName();
    const auto colour = segments[0]->color;
    // Keeps the row pointers themselves: comparing them at the end shows that the same row objects
    // are still there, not merely equal ones.
    const auto rows = form_->GetRows();
    MouseEventArgs drag;
    drag.x = 300;
    drag.y = 200;
    drag.right = true;
    view_->OnRightDrag(drag);
    EXPECT_EQ(Manager().ContourDrags(), 1);
    // An empty queue means the drag has posted no rebuild.
    EXPECT_EQ(MainTaskQueue().Size(), 0u);
    EXPECT_EQ(Manager().GetSegments(), segments);
    EXPECT_EQ(Manager().GetSelected(), segments[0]);
    EXPECT_EQ(segments[0]->GetName(), name);
    EXPECT_EQ(segments[0]->color, colour);
    EXPECT_FALSE(segments[0]->HasGeometry());
    EXPECT_EQ(form_->GetRows(), rows);
}

TEST_F(SegmentFormTest, RebuildsPostedForAGoneFormDoNothing) {
    Start();
    form_->GetCreateButton()->PerformClick();
    // Fetched while the form still exists, since the test needs the manager after the form is
    // gone.
    const auto manager = form_->GetManager();
    form_.reset();
    // The click's rebuild is still waiting when its form is destroyed, so RunAll runs a task whose
    // form no longer exists.
    EXPECT_EQ(MainTaskQueue().Size(), 1u);
    MainTaskQueue().RunAll();
    // The second half of the check: a change to the list made after the form is gone must not post
    // a new rebuild.
    manager->AddSegment(std::make_shared<Segment>());
    EXPECT_EQ(MainTaskQueue().Size(), 0u) << "the form's connections went with it";
}

} // namespace
