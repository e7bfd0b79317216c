// The volume list's rows without the list: texts, the marks they recompute each frame, what
// each part does, the question and the picker they open, and rows whose item went away.
#include "VolumeListTestSupport.h"

#include "gui/ArrowButtons.h"
#include "gui/Button.h"
#include "gui/ColorExample.h"
#include "gui/Label.h"
#include "gui/PictureButton.h"
#include "gui/ToggleButton.h"
#include "tests/support/TestLog.h"
#include "volume_tools/VolumeRegistrationForm.h"

namespace {

using volume_set_testing::HeadlessVolume;

// Makes rows without a list or a worker, so nothing changes between two steps of a test unless the
// test does it.
class VolumeRowsTest : public VolumeListTest {
  protected:
    // Called after HandOver, because marks such as the border depend on the set the view holds.
    // The row is updated once here; marks that change later show only after another OnUpdate,
    // which the tests call in place of a frame.
    std::unique_ptr<ScanVolumeTextureInfo> Row(const std::shared_ptr<BasicVolumeTexture>& volume) {
        auto row = std::make_unique<ScanVolumeTextureInfo>(nullptr, "ScanVolumeTextureInfo", 0, 0, 0, 0, volume);
        row->OnUpdate();
        return row;
    }
    std::unique_ptr<ObjectVolumeTextureInfo> Row(const std::shared_ptr<VolumeTextureObject>& object) {
        auto row = std::make_unique<ObjectVolumeTextureInfo>(nullptr, "ObjectVolumeTextureInfo", 0, 0, 0, 0, object);
        row->OnUpdate();
        return row;
    }
    static std::vector<std::string> Names(VolumeTexture& set) {
        std::vector<std::string> names;
        for (const auto& volume : set.GetVolumes())
            names.push_back(volume->name);
        return names;
    }
    // Presses a button of the shared question as a user would. The assertion leaves only this
    // helper when no question is open, and the test itself goes on with a failure recorded.
    void Answer(int32_t button) {
        ASSERT_FALSE(messages_->IsHidden());
        messages_->EventOccured(messages_->GetButton(button));
    }
};

TEST_F(VolumeRowsTest, TextsFollowTheVolumeAndOnlyARegionVolumeShowsItsColour) {
    struct Case {
        int32_t kind;
        const char* type;
        bool preview;
    };
    // Only kind 1 shows the colour. Kind 7 has no text of its own: the type stays empty after its
    // tab, and the row is still built.
    const Case cases[] = {{0, "Scan", false}, {1, "ROI", true}, {2, "DTI", false}, {7, "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        auto volume = volume_set_testing::MakeHeadlessVolume({64, 64, 20}, {32, 32, 50});
        volume->name = "Chest CT";
        volume->SetKind(c.kind);
        volume->SetColor({200, 40, 10, 255});
        HandOver({volume});
        auto row = Row(volume);
        EXPECT_EQ(row->GetNameLabel()->GetText(), "Name: \tChest CT");
        // The size is that of the whole volume as it was given, with five decimals, and is not
        // divided by the dimensions: 32 becomes "32.00000 mm".
        EXPECT_EQ(row->GetSizeLabel()->GetText(), "Size: \t32.00000 mm x 32.00000 mm x 50.00000 mm");
        EXPECT_EQ(row->GetDimensionsLabel()->GetText(), "Dims: \t(64, 64, 20)");
        EXPECT_EQ(row->GetTypeLabel()->GetText(), std::string("Type: \t") + c.type);
        EXPECT_EQ(!row->GetColorPreview()->IsHidden(), c.preview);
        if (c.preview) {
            const ColorRGBA shown = row->GetColorPreview()->color;
            EXPECT_EQ(std::vector<int>({shown.red, shown.green, shown.blue}), std::vector<int>({200, 40, 10}));
        }
    }
    auto object = Object("Tumour");
    // An object has no kind to decide about the preview, so its row shows the colour. The 20
    // checked below is the green part of the colour Object gives each new object.
    HandOver({}, {object});
    auto row = Row(object);
    EXPECT_EQ(row->GetNameLabel()->GetText(), "Name: \tTumour");
    EXPECT_EQ(row->GetTypeLabel()->GetText(), "Type: \tRegion of Interest");
    EXPECT_FALSE(row->GetColorPreview()->IsHidden());
    EXPECT_EQ(row->GetColorPreview()->color.green, 20);
}

TEST_F(VolumeRowsTest, BorderMarksTheCurrentItemAndAlignIsHiddenOnTheFirstVolumeOnly) {
    auto a = Volume("A"), b = Volume("B"), c = Volume("C");
    auto o = Object("O"), p = Object("P");
    auto set = HandOver({a, b, c}, {o, p});
    // A volume and an object can be current at the same time: the rows of B and of P both have the
    // border below.
    set->SelectVolume(b);
    set->SelectObject(p);
    std::vector<std::unique_ptr<ScanVolumeTextureInfo>> rows;
    for (const auto& volume : {a, b, c})
        rows.push_back(Row(volume));
    EXPECT_EQ(std::vector<bool>({rows[0]->GetDrawBorder(), rows[1]->GetDrawBorder(), rows[2]->GetDrawBorder()}),
              std::vector<bool>({false, true, false}));
    EXPECT_EQ(std::vector<bool>({rows[0]->GetAlignButton()->IsHidden(), rows[1]->GetAlignButton()->IsHidden(),
                                 rows[2]->GetAlignButton()->IsHidden()}),
              std::vector<bool>({true, false, false}));
    EXPECT_EQ(rows[0]->GetBorderColor().blue, 255);
    EXPECT_FALSE(Row(o)->GetDrawBorder());
    EXPECT_TRUE(Row(p)->GetDrawBorder());

    // The current mark follows each frame.
    set->SelectVolume(c);
    // The rows are kept and only updated, which shows that the border is worked out anew in each
    // update and not fixed when a row is made.
    for (auto& row : rows)
        row->OnUpdate();
    EXPECT_FALSE(rows[1]->GetDrawBorder());
    EXPECT_TRUE(rows[2]->GetDrawBorder());

    // C moves to the front: the rows built afterwards hide "Align" on C alone.
    set->MoveVolumeUp(c);
    // Two steps are needed from the last place: A B C becomes A C B and then C A B.
    set->MoveVolumeUp(c);
    ASSERT_EQ(Names(*set), std::vector<std::string>({"C", "A", "B"}));
    rows.clear();
    for (const auto& volume : {a, b, c})
        rows.push_back(Row(volume));
    // The rows were built in the order A, B, C and not in the order of the set, so the hidden
    // "Align" of the new first volume is at index 2.
    EXPECT_EQ(std::vector<bool>({rows[0]->GetAlignButton()->IsHidden(), rows[1]->GetAlignButton()->IsHidden(),
                                 rows[2]->GetAlignButton()->IsHidden()}),
              std::vector<bool>({false, false, true}));
}

TEST_F(VolumeRowsTest, EachPartActsOnItsVolumeAndSelectsIt) {
    struct Case {
        const char* sender;
        std::vector<std::string> order;
        bool hidden;
        bool pickerShown;
        bool selects;
        bool aligning = false;
    };
    // B stands in the middle, so a move either way changes the order. Each part makes B current
    // except "ButtonAlign", which opens the registration form and leaves A current.
    const Case cases[] = {
        {"MoveUp", {"B", "A", "C"}, false, false, true},
        {"MoveDown", {"A", "C", "B"}, false, false, true},
        {"ButtonVisible", {"A", "B", "C"}, true, false, true},
        {"ColorPreview", {"A", "B", "C"}, false, true, true},
        {"background", {"A", "B", "C"}, false, false, true},
        {"ButtonAlign", {"A", "B", "C"}, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender);
        // B is of kind 1 because only such a volume shows the colour preview that one of the cases
        // clicks.
        auto a = Volume("A"), b = Volume("B", 1), v = Volume("C");
        auto set = HandOver({a, b, v});
        // The picker is shared by all cases, and the "ColorPreview" case leaves it open. Hidden
        // here, it can only be shown by the click of the case at hand.
        picker_->Hide();
        // Another volume is current before the click, so B being current afterwards is the work of
        // the part clicked.
        set->SelectVolume(a);
        auto row = Row(b);
        VolumeRegistrationForm registration(nullptr, "VolumeRegistrationForm", 0, 0, 600, 400);
        // The row reaches the registration form by this name. The form lives for one case only, so
        // the name is cleared again below before the form is destroyed.
        SetToolForm("VolumeRegistrationForm", &registration);
        const std::string sender = c.sender;
        // The parts have different types, and the conditional operator needs one common type,
        // hence the casts. A name that matches none, here "background", gives the row itself.
        Control* control = sender == "MoveUp"          ? static_cast<Control*>(row->GetMoveUpButton())
                           : sender == "MoveDown"      ? static_cast<Control*>(row->GetMoveDownButton())
                           : sender == "ButtonVisible" ? static_cast<Control*>(row->GetVisibleToggle())
                           : sender == "ColorPreview"  ? static_cast<Control*>(row->GetColorPreview())
                           : sender == "ButtonAlign"   ? static_cast<Control*>(row->GetAlignButton())
                                                       : static_cast<Control*>(row.get());
        EXPECT_TRUE(row->GetVisibleToggle()->IsChecked());
        control->PerformClick();
        // The border is recomputed only in an update, so without this call the check below would
        // see the state from before the click.
        row->OnUpdate();
        EXPECT_EQ(Names(*set), c.order);
        EXPECT_EQ(set->IsVolumeHidden(b), c.hidden);
        EXPECT_EQ(row->GetVisibleToggle()->IsChecked(), !c.hidden);
        EXPECT_EQ(!picker_->IsHidden(), c.pickerShown);
        EXPECT_EQ(set->GetCurrentVolume(), c.selects ? b : a);
        EXPECT_EQ(row->GetDrawBorder(), c.selects);
        EXPECT_EQ(!registration.IsHidden(), c.aligning);
        SetToolForm("VolumeRegistrationForm", nullptr);
        if (sender == "ButtonVisible") {
            // Pressed exactly while the flag is false, both ways.
            row->GetVisibleToggle()->PerformClick();
            EXPECT_FALSE(set->IsVolumeHidden(b));
            EXPECT_TRUE(row->GetVisibleToggle()->IsChecked());
            // This time the volume is hidden through the set and not through the row, so the
            // toggle learns of it only in the next update.
            set->HideVolume(b);
            row->OnUpdate();
            EXPECT_FALSE(row->GetVisibleToggle()->IsChecked());
        }
    }
}

// The same parts on an object's row. P starts in the middle, one step up gives P O Q, and two
// steps down from there give O P Q and then O Q P.
TEST_F(VolumeRowsTest, ObjectPartsMoveHideAndSelectTheirObject) {
    auto o = Object("O"), p = Object("P"), q = Object("Q");
    auto set = HandOver({}, {o, p, q});
    auto row = Row(p);
    auto names = [&] {
        std::vector<std::string> shown;
        for (const auto& object : set->GetObjects())
            shown.push_back(object->displayName);
        return shown;
    };
    row->GetMoveUpButton()->PerformClick();
    EXPECT_EQ(names(), std::vector<std::string>({"P", "O", "Q"}));
    EXPECT_EQ(set->GetCurrentObject(), p);
    row->GetMoveDownButton()->PerformClick();
    row->GetMoveDownButton()->PerformClick();
    EXPECT_EQ(names(), std::vector<std::string>({"O", "Q", "P"}));
    row->GetVisibleToggle()->PerformClick();
    // The flag is kept in the object itself, whereas a volume is asked for through its set. The
    // toggle follows within the click, with no update between.
    EXPECT_TRUE(p->hidden.load());
    EXPECT_FALSE(row->GetVisibleToggle()->IsChecked());
    // O is made current first, so that P can be current again only through the click on the row's
    // background.
    set->SelectObject(o);
    row->PerformClick();
    EXPECT_EQ(set->GetCurrentObject(), p);
}

TEST_F(VolumeRowsTest, DeleteAsksAndSelectsAtOnceAndOnlyYesRemoves) {
    struct Case {
        const char* name;
        int32_t answer; // -1: the question is replaced by another message, never answered
        bool removed;
    };
    const Case cases[] = {{"Yes", MessageBoxYes, true}, {"Cancel", MessageBoxCancel, false}, {"closed", -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = Volume("A"), b = Volume("B");
        auto set = HandOver({a, b});
        set->SelectVolume(a);
        auto row = Row(b);
        // Catches what is logged from here on, so it has to exist before the click that writes the
        // question's caption and text to the log.
        testing_support::TestLog log;
        row->GetDeleteButton()->PerformClick();
        EXPECT_NE(log.Text().find("CAPTION = Confirm Volume Removal"), std::string::npos);
        EXPECT_NE(log.Text().find("MESSAGE = Are you sure you would like to remove this volume from memory?  This "
                                  "will not permanently delete the data from your hard disk or drive.  You can "
                                  "reload it again if you would like."),
                  std::string::npos)
            << log.Text();
        // Checked before any answer: asking alone already makes B current, even if the user then
        // cancels.
        EXPECT_EQ(set->GetCurrentVolume(), b);
        if (c.answer >= 0) {
            Answer(c.answer);
        } else {
            // The shared form now carries another message, and its OK must not count as an answer
            // to the question it replaced, so B stays. The buttons are a bit mask, with the
            // button's number as the bit.
            ShowMessageBox(1 << MessageBoxOk, "Something else", nullptr, "Other");
            Answer(MessageBoxOk);
        }
        EXPECT_EQ(Names(*set), c.removed ? std::vector<std::string>({"A"}) : std::vector<std::string>({"A", "B"}));
        // The test's own pointer still keeps B alive, so null here means that the row has let go
        // of its volume and not merely that the volume was destroyed.
        EXPECT_EQ(row->GetVolume() == nullptr, c.removed);
    }

    // The object row asks about an object.
    auto o = Object("O");
    auto set = HandOver({}, {o});
    auto row = Row(o);
    testing_support::TestLog log;
    row->GetDeleteButton()->PerformClick();
    EXPECT_NE(log.Text().find("MESSAGE = Are you sure you would like to remove this object from memory?  This"),
              std::string::npos);
    // The set held this one object, so removing it leaves the list of objects empty.
    Answer(MessageBoxYes);
    EXPECT_TRUE(set->GetObjects().empty());
}

// The question outlives the row that asked it, so the answer has to find the volume without
// touching the destroyed row.
TEST_F(VolumeRowsTest, YesAfterTheRowWasRebuiltRemovesTheVolumeOnly) {
    auto a = Volume("A"), b = Volume("B");
    auto set = HandOver({a, b});
    auto row = Row(b);
    row->GetDeleteButton()->PerformClick();
    row.reset(); // the list rebuilt meanwhile
    // A second row is alive when the answer arrives, to show that the answer clears no row but the
    // one that asked: this one still holds A.
    auto other = Row(a);
    Answer(MessageBoxYes);
    EXPECT_EQ(Names(*set), std::vector<std::string>({"A"}));
    EXPECT_EQ(other->GetVolume(), a);
}

// Picking a swatch and saving are two steps. For a volume the colour goes in through its setter on
// Save, and its table is rebuilt exactly once.
TEST_F(VolumeRowsTest, APickedColourBecomesTheScansTransferColourAndRebuildsItsTable) {
    auto roi = Volume("ROI", 1);
    roi->SetColor({0, 0, 255, 255});
    auto set = HandOver({roi});
    // Bound elsewhere before (a structure's colour): the row's SetColor must not reach it.
    ColorRGBA structure{1, 2, 3, 255};
    // Opens the picker bound to a colour outside the volume and closes it again, so that a binding
    // left over from this use would show as a change of that colour.
    picker_->Open(&structure, nullptr, nullptr);
    picker_->EventOccured(picker_->GetCloseBox());

    auto row = Row(roi);
    row->GetColorPreview()->PerformClick();
    ASSERT_FALSE(picker_->IsHidden());
    // The row opens the picker with nothing bound, so the picker has no record to write to
    // directly. It still starts from the volume's own colour, the blue checked next.
    EXPECT_EQ(picker_->GetBoundColor(), nullptr);
    EXPECT_EQ(picker_->GetNewColor()->color.blue, 255);
    EXPECT_EQ(structure.red, 1);
    // Taken after the picker is open, so that only the rebuild caused by picking and saving is
    // counted.
    const int updates = roi->transferUpdates.load();
    picker_->EventOccured(picker_->GetSwatches()[0]); // red
    picker_->EventOccured(picker_->GetSaveButton());
    EXPECT_EQ(roi->GetColor(), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(roi->transferUpdates.load(), updates + 1);
    row->OnUpdate();
    EXPECT_EQ(row->GetColorPreview()->color.red, 255);
    EXPECT_EQ(structure.red, 1);
}

// For an object the picker writes into one shared record, and the colour reaches the object in a
// second step, either in the form's frame or on Save.
TEST_F(VolumeRowsTest, TheObjectPickerWritesASharedRecordThatTheFormCopiesIntoTheObject) {
    auto o = Object("O");
    auto set = HandOver({}, {o});
    auto row = Row(o);
    row->GetColorPreview()->PerformClick();
    ASSERT_FALSE(picker_->IsHidden());
    // Compares addresses: the picker is bound to the shared record and not to the object's colour,
    // so it keeps no pointer into an object that may be removed.
    EXPECT_EQ(picker_->GetBoundColor(), &ObjectVolumeTextureInfo::PickerRecord());
    picker_->EventOccured(picker_->GetSwatches()[5]); // green
    ObjectVolumeTextureInfo::FollowPicker();          // the volume form's frame
    EXPECT_EQ(o->color, (std::array<uint8_t, 4>{0, 255, 0, 255}));
    // FollowPicker isn't called between this pick and the Save, so Save itself has to bring the
    // last colour into the object. Otherwise it would stay green.
    picker_->EventOccured(picker_->GetSwatches()[0]); // red, then Save before a frame
    picker_->EventOccured(picker_->GetSaveButton());
    EXPECT_EQ(o->color, (std::array<uint8_t, 4>{255, 0, 0, 255}));
}

// A row outlives its item: the set dropped it (another row's Delete, a new scan clearing the
// set). Nothing the row does may reach the freed item (ASan).
TEST_F(VolumeRowsTest, ARowWhoseVolumeIsGoneUpdatesAndIgnoresEveryPart) {
    auto a = Volume("A"), b = Volume("B", 1);
    auto set = HandOver({a, b});
    auto row = Row(b);
    std::weak_ptr<BasicVolumeTexture> gone = b;
    set->RemoveVolume(b);
    b.reset();
    // Makes sure the volume is really destroyed, which also shows that the row holds no owning
    // reference. Without this the clicks below would prove nothing about a missing volume.
    ASSERT_TRUE(gone.expired());
    set->SelectVolume(a);
    row->OnUpdate();
    // Kept from before the clicks: with no volume to hide or show, a click must leave the toggle
    // as it was.
    const bool pressed = row->GetVisibleToggle()->IsChecked();
    for (Control* part :
         {static_cast<Control*>(row->GetMoveUpButton()), static_cast<Control*>(row->GetMoveDownButton()),
          static_cast<Control*>(row->GetVisibleToggle()), static_cast<Control*>(row->GetColorPreview()),
          static_cast<Control*>(row->GetAlignButton()), static_cast<Control*>(row.get())})
        part->PerformClick();
    EXPECT_EQ(row->GetVisibleToggle()->IsChecked(), pressed);
    // The click on the colour preview opened nothing. The checks after it show that the rest of
    // the set and its current volume weren't touched in place of the missing one.
    EXPECT_TRUE(picker_->IsHidden());
    EXPECT_EQ(Names(*set), std::vector<std::string>({"A"}));
    EXPECT_EQ(set->GetCurrentVolume(), a);
    // Delete still asks; Yes then does nothing.
    row->GetDeleteButton()->PerformClick();
    Answer(MessageBoxYes);
    EXPECT_EQ(Names(*set), std::vector<std::string>({"A"}));
    row->OnUpdate();
}

// The object goes while the picker is open on it, so the pick, the form's frame and the Save each
// run with no object to receive the colour.
TEST_F(VolumeRowsTest, AnObjectRemovedWhileThePickerIsOpenOnItIsLeftAloneBySave) {
    auto o = Object("O"), p = Object("P");
    auto set = HandOver({}, {o, p});
    auto row = Row(o);
    row->GetColorPreview()->PerformClick();
    std::weak_ptr<VolumeTextureObject> gone = o;
    set->RemoveObject(o);
    o.reset();
    ASSERT_TRUE(gone.expired());
    row->OnUpdate();
    picker_->EventOccured(picker_->GetSwatches()[0]);
    ObjectVolumeTextureInfo::FollowPicker();
    picker_->EventOccured(picker_->GetSaveButton());
    // P still has the colour it was made with, so the saved one didn't fall to the next object in
    // the set.
    EXPECT_EQ(p->color, (std::array<uint8_t, 4>{10, 20, 30, 255}));
    for (Control* part : {static_cast<Control*>(row->GetMoveUpButton()), static_cast<Control*>(row->GetVisibleToggle()),
                          static_cast<Control*>(row->GetColorPreview()), static_cast<Control*>(row.get())})
        part->PerformClick();
    // Save closed the picker, and the click on the preview of a row without an object didn't open
    // it again.
    EXPECT_TRUE(picker_->IsHidden());
    // P is the only object left, and the click on the other row's visibility toggle must not hide
    // it.
    EXPECT_FALSE(p->hidden.load());
}

} // namespace
