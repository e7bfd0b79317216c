/*
 * Keeps a panel of segment rows in step with the atlas view's segment manager. The update looks
 * for the manager until it exists and connects one handler to three of its signals. From then on a
 * button changes the manager, the manager signals, and a task on the main queue rebuilds the rows.
 * Colour editing runs beside this: the picker writes into a record of the form, which is copied
 * into the segment it was opened for.
 */
#include "volume_tools/SegmentForm.h"

#include "atlas/DataSynk.h"
#include "foundation/TaskQueue.h"
#include "gui/ColorForm.h"
#include "gui/GuiState.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/Spacer.h"
#include "gui/SubView.h"
#include "gui/ToggleButton.h"
#include "render/Segment.h"
#include "render/SegmentManager.h"
#include "volume_tools/SegmentInfo.h"

namespace {

constexpr uint16_t ActivePicture = 195;
constexpr uint16_t ActiveHoverPicture = 194;
constexpr uint16_t CreatePicture = 281;
constexpr uint16_t DeletePicture = 172;

} // namespace

SegmentForm::SegmentForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                         int32_t height)
    : MinimalForm(parent, name, top, left, width, height) {
    active_ = new PictureToggleButton(this, "ButtonActive", 0, 0, 0, 0, ActivePicture, ActiveHoverPicture, "On/Off");
    active_->SetToolTip("Enables drawing in segmentation mode.");
    create_ = new PictureButton(this, "ButtonCreate", 0, 0, 0, 0, CreatePicture, CreatePicture, "Create");
    delete_ = new PictureButton(this, "ButtonDelete", 0, 0, 0, 0, DeletePicture, DeletePicture, "Delete");
    // The width leaves room for the margin of 10 on both sides that Arrange gets below: a form 300
    // wide starts with a list of 280.
    list_ = new SubView(this, "SegmentList", 0, 0, width - 20, 200, false, 0, 0);

    auto* buttons = new HorizontalLayout();
    buttons->AddControls({active_, QuadSpacer(), QuadSpacer(), create_, DefaultSpacer(), delete_});
    auto* content = new VerticalLayout();
    content->AddLayout(buttons);
    content->AddControl(DefaultSpacer());
    content->AddLayout(new StretchLayout(StretchLayout::Vertically | StretchLayout::Horizontally, list_));
    contentLayout_ = content;
    contentLayout_->AttachItems();

    SetText("Contouring");
    SetAutoHide(EdgeLeft, true);
    SetResizable(false, true, false, false);
    Arrange(10, 10);
}

SegmentForm::~SegmentForm() {
    // The token expires first, so a queued refill or a picker callback finds it gone and leaves
    // the form alone. The picker holds the address of pickerColor_ and has to let go of it before
    // the member dies.
    alive_.reset();
    added_.disconnect();
    moved_.disconnect();
    removed_.disconnect();
    if (ColorForm* picker = SharedColorForm())
        picker->Release(&pickerColor_);
}

void SegmentForm::OnUpdate() {
    // Skipped once a manager is held, so each signal is connected once and a change posts one
    // refill.
    if (manager_ == nullptr && AtlasView != nullptr) {
        manager_ = AtlasView->GetSegmentManager();
        if (manager_ != nullptr) {
            const auto post = [this](const std::shared_ptr<Segment>& segment) { PostRefill(segment); };
            added_ = manager_->SegmentAdded.connect(post);
            moved_ = manager_->SegmentMoved.connect(post);
            removed_ = manager_->SegmentRemoved.connect(post);
            // Segments made before the form first looked get their rows too.
            if (!manager_->GetSegments().empty())
                PostRefill(manager_->GetSelected());
        }
    }
    if (manager_ != nullptr)
        active_->BindValue(&manager_->Contouring, false);
    // The address test matters because the picker is shared: while it edits another colour,
    // copying would put this form's old record over the segment's present colour.
    if (ColorForm* picker = SharedColorForm();
        picker != nullptr && !picker->IsHidden() && picker->GetBoundColor() == &pickerColor_)
        CopyPickedColor();
    MinimalForm::OnUpdate();
}

void SegmentForm::EventOccured(Control* sender) {
    if (sender == create_) {
        if (manager_ != nullptr)
            manager_->AddSegment(std::make_shared<Segment>());
        return;
    }
    if (sender == delete_) {
        if (manager_ != nullptr)
            manager_->RemoveSegment(manager_->GetSelected());
        return;
    }
    MinimalForm::EventOccured(sender);
}

// The task shares ownership of the segment, so one just removed still exists when RefillList hands
// it to Select. The form is a bare pointer in the task and is touched only after the token test.
void SegmentForm::PostRefill(const std::shared_ptr<Segment>& segment) {
    std::weak_ptr<int> alive = alive_;
    MainTaskQueue().Post([this, alive, segment] {
        if (alive.lock() != nullptr)
            RefillList(segment);
    });
}

void SegmentForm::RefillList(const std::shared_ptr<Segment>& segment) {
    const auto manager = manager_;
    if (manager == nullptr)
        return;
    ScopedLock rows(rowLock_);
    // The old rows go first, outside the tree lock: their destructors take the focus lock,
    // which comes before it.
    list_->DeleteChildren();
    {
        ScopedLock tree(GuiTreeLock);
        for (const auto& each : manager->GetSegments()) {
            list_->AddControl(new SegmentInfo(this, "SegmentInfo", each));
            // The shared spacer goes into the layout only: it belongs to no parent.
            list_->GetContentLayout()->AddControl(DefaultSpacer());
        }
        list_->Rearrange();
    }
    manager->Select(segment);
}

// The returned pointers stay good only until the next refill, which deletes the rows. The cast
// skips children of other types.
std::vector<SegmentInfo*> SegmentForm::GetRows() {
    std::vector<SegmentInfo*> rows;
    ScopedLock tree(GuiTreeLock);
    for (Control* child : list_->GetChildren())
        if (auto* row = dynamic_cast<SegmentInfo*>(child))
            rows.push_back(row);
    return rows;
}

void SegmentForm::OpenColorPicker(const std::shared_ptr<Segment>& segment) {
    ColorForm* picker = SharedColorForm();
    if (picker == nullptr || segment == nullptr)
        return;
    // Segment and colour are replaced together before Open, so a later copy cannot put one
    // segment's colour into another. Reopening for a second segment leaves the first with the
    // colour copied last.
    pickerSegment_ = segment;
    pickerColor_ = ColorRGBA{segment->color[0], segment->color[1], segment->color[2], segment->color[3]};
    std::weak_ptr<int> alive = alive_;
    picker->Open(&pickerColor_, this, [this, alive](Control*, ColorRGBA*) {
        if (alive.lock() != nullptr)
            CopyPickedColor();
    });
}

void SegmentForm::CopyPickedColor() {
    if (const auto segment = pickerSegment_.lock())
        segment->color = {pickerColor_.red, pickerColor_.green, pickerColor_.blue, pickerColor_.alpha};
}
