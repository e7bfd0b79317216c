/*
 * Connects a check box and a slider to one clip plane record. The box is bound to the record's own
 * enabled flag, while the fraction lives in the row and reaches the record only as the computed
 * cap. EventOccured does that computation and then notifies the parent; OnUpdate brings the
 * controls back in line with the record.
 */
#include "volume_tools/ClipPlaneSetting.h"

#include <algorithm>

#include "gui/CheckBox.h"
#include "gui/Slider.h"
#include "gui/Spacer.h"
#include "render/ClipPlanes.h"

namespace {

const char* const AxisNames[] = {"x", "y", "z"};

} // namespace

ClipPlaneSetting::ClipPlaneSetting(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                                   ClipPlaneRecord* record, int32_t glPlane, int32_t axis, int32_t side)
    : Control(parent, name, top, left, width, RowHeight), record_(record), glPlane_(glPlane), axis_(axis), side_(side) {
    enabled_ = new CheckBox(this, "Enabled", 2, 2, record_ != nullptr ? &record_->enabled : nullptr, false, false);
    if (axis >= 0 && axis < 3)
        enabled_->SetToolTip(std::string("Keeps the part at or ") + (side == 0 ? "above" : "below") +
                             " the fraction along " + AxisNames[axis] + ".");
    slider_ = new Slider(this, "Fraction", 2, 0, 100, SliderHeight, true);
    slider_->BindValue(&fraction_, 0.5f, 0.0f, 1.0f);
    slider_->Hide();
    AddChild(enabled_);
    AddChild(slider_);
    Arrange(0, 0);
}

// The children leave the child list before they are deleted, so the base destructor finds no
// dangling pointers there.
ClipPlaneSetting::~ClipPlaneSetting() {
    RemoveChild(slider_);
    RemoveChild(enabled_);
    delete slider_;
    delete enabled_;
}

void ClipPlaneSetting::Arrange(int32_t, int32_t) {
    const int32_t left = enabled_->GetLeft() + enabled_->GetWidth() + DefaultSpacer()->GetWidth();
    slider_->SetBounds(std::max((RowHeight - SliderHeight) / 2, 0), left, std::max(GetWidth() - left, 0), SliderHeight);
}

void ClipPlaneSetting::OnUpdate() {
    Arrange(0, 0);
    // The flag can change without this box being touched: the panel clears it when another row
    // reports an event.
    enabled_->BindValue(record_ != nullptr ? &record_->enabled : nullptr, false);
    if (enabled_->IsChecked())
        slider_->Show();
    else
        slider_->Hide();
}

void ClipPlaneSetting::EventOccured(Control* sender) {
    if (sender != enabled_ && sender != slider_)
        return;
    // Runs for the box as well as the slider, so a plane just switched on gets its corners from
    // the current fraction, before the parent hears of it.
    if (record_ != nullptr) {
        record_->glPlane = glPlane_;
        SetupClipPlaneCap(ClipPlaneCorners(axis_, side_, fraction_), *record_);
    }
    if (enabled_->IsChecked())
        slider_->Show();
    else
        slider_->Hide();
    NotifyParent();
}
