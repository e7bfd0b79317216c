/*
 * Stacks one row for each record in the shared ClipPlanes array and passes their events upward. A
 * row updates its own record first, then this panel rewrites the enabled flags of all rows'
 * records and notifies its parent. No rows exist until Populate has run.
 */
#include "volume_tools/ClipPlaneSettings.h"

#include <GL/glew.h>

#include "gui/CheckBox.h"
#include "render/ClipPlanes.h"
#include "volume_tools/ClipPlaneSetting.h"

ClipPlaneSettings::ClipPlaneSettings(Control* parent, int32_t top, int32_t left)
    : Control(parent, "ClipPlaneSettings", top, left, PanelWidth, 0) {}

ClipPlaneSettings::~ClipPlaneSettings() {
    for (ClipPlaneSetting* row : rows_) {
        RemoveChild(row);
        delete row;
    }
    rows_.clear();
}

void ClipPlaneSettings::Populate(ClipPreview* preview) {
    preview_ = preview;
    // A repeated call changes only the preview pointer; otherwise two rows would drive the same
    // record.
    if (!rows_.empty())
        return;
    int32_t height = 0;
    for (int32_t index = 0; index < ClipPlaneCount; ++index) {
        // Planes come in pairs per axis: index 3 gives axis 1 (y), side 1 and GL_CLIP_PLANE0 + 3.
        auto* row =
            new ClipPlaneSetting(this, "Setting", height, 0, GetWidth(), &ClipPlanes[static_cast<size_t>(index)],
                                 GL_CLIP_PLANE0 + index, index / 2, index % 2);
        AddChild(row);
        rows_.push_back(row);
        height += row->GetHeight();
    }
    SetHeight(height);
}

void ClipPlaneSettings::EventOccured(Control* sender) {
    for (ClipPlaneSetting* row : rows_) {
        if (ClipPlaneRecord* record = row->GetRecord())
            record->enabled = row == sender && row->GetEnabledBox()->IsChecked();
    }
    NotifyParent();
}

void ClipPlaneSettings::Arrange(int32_t, int32_t) {
    for (ClipPlaneSetting* row : rows_) {
        row->SetWidth(GetWidth());
        row->Arrange(0, 0);
    }
}

void ClipPlaneSettings::DrawContent() {
    DrawBorder(borderColor_.Rgb());
}
