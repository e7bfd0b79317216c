/*
 * Shows one segment and passes the user's actions on to the manager or the form. Selection and
 * colour are polled: each update reads them back, so changes made elsewhere appear without a
 * signal to the row. The name goes the other way, from the box into the segment, and is read from
 * the segment just once, when the row is built.
 */
#include "volume_tools/SegmentInfo.h"

#include "atlas/DataSynk.h"
#include "gui/ArrowButtons.h"
#include "gui/ColorExample.h"
#include "gui/Layouts.h"
#include "gui/Spacer.h"
#include "gui/TextBox.h"
#include "gui/ToggleButton.h"
#include "render/Segment.h"
#include "render/SegmentManager.h"
#include "volume_tools/SegmentForm.h"

namespace {

constexpr ColorRGBA SelectedBorder{0, 0, 255, 255};
constexpr int32_t SwatchSide = 16;
constexpr int32_t NameWidth = 200;

ColorRGBA ToColor(const std::array<uint8_t, 4>& rgba) {
    return ColorRGBA{rgba[0], rgba[1], rgba[2], rgba[3]};
}

} // namespace

// The row shares ownership of the segment, which keeps the bound address of its hidden flag good
// for as long as the row exists.
SegmentInfo::SegmentInfo(SegmentForm* form, const std::string& name, std::shared_ptr<Segment> segment)
    : Panel(form, name, 0, 0, 10, 10), form_(form), segment_(std::move(segment)) {
    SetBorderColor(SelectedBorder);
    SetDrawBorder(false);
    up_ = new UpButton(this, "MoveUp", 0, 0, 0, 0);
    down_ = new DownButton(this, "MoveDown", 0, 0, 0, 0);
    visible_ = new ToggleButton(this, "ButtonVisible", 0, 0, "Visible");
    visible_->BindValue(&segment_->hidden, true);
    colour_ = new ColorExample(this, "ColorPreview", 0, 0, SwatchSide, SwatchSide, ToColor(segment_->color), "");
    name_ = new TextBox(this, "TextName", 0, 0, NameWidth, false, false, 0);
    name_->SetText(segment_->GetName());
    name_->SetNotifyOnEdit(true);

    auto* arrows = new VerticalLayout();
    arrows->AddControls({up_, DefaultSpacer(), down_});
    auto* toggle = new VerticalLayout();
    toggle->AddControl(visible_);
    auto* row = new HorizontalLayout();
    row->AddLayout(arrows);
    row->AddControl(DoubleSpacer());
    row->AddLayout(toggle);
    row->AddControl(DoubleSpacer());
    row->AddControl(colour_);
    row->AddControl(DoubleSpacer());
    row->AddControl(name_);
    SetLayout(row);
    row->AttachItems();
    ArrangeDefault();
}

SegmentInfo::~SegmentInfo() {
    if (layout_)
        layout_->ReleaseItems(true);
}

void SegmentInfo::OnUpdate() {
    Panel::OnUpdate();
    visible_->BindValue(&segment_->hidden, true);
    if (AtlasView != nullptr) {
        // A missing manager clears the border, while a missing atlas view leaves it as it was.
        const auto manager = AtlasView->GetSegmentManager();
        SetDrawBorder(manager != nullptr && manager->GetSelected() == segment_);
    }
    colour_->color = ToColor(segment_->color);
}

void SegmentInfo::EventOccured(Control* sender) {
    const auto manager = form_->GetManager();
    if (manager == nullptr)
        return;
    // The moves need no Select here: the form's posted refill selects the moved segment once the
    // rows are rebuilt, after this handler has returned.
    if (sender == up_) {
        manager->MoveUp(segment_);
    } else if (sender == down_) {
        manager->MoveDown(segment_);
    } else if (sender == colour_) {
        form_->OpenColorPicker(segment_);
        manager->Select(segment_);
    } else if (sender == name_) {
        // Selecting is not among the changes the form rebuilds its rows for, so the box being
        // typed in survives.
        segment_->SetName(name_->GetText());
        manager->Select(segment_);
    }
}
