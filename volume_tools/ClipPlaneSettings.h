// The clip-plane form's panel: six rows, one per program-wide clip plane, stacked in index
// order. Checking a row's box switches every other plane off, so at most one plane cuts.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/Control.h"

class ClipPlaneSetting;
class ClipPreview;

class ClipPlaneSettings : public Control {
  public:
    static constexpr int32_t PanelWidth = 150;

    ClipPlaneSettings(Control* parent, int32_t top, int32_t left);
    ~ClipPlaneSettings() override;

    // Makes the six rows (once), the panel as tall as their sum.
    void Populate(ClipPreview* preview);
    void EventOccured(Control* sender) override;
    // The rows follow the panel's width.
    void OnUpdate() override { Arrange(0, 0); }
    void Arrange(int32_t horizontalMargin, int32_t verticalMargin) override;
    void DrawContent() override;
    int32_t GetFixedWidth() override { return PanelWidth; }
    int32_t GetFixedHeight() override { return GetHeight(); }

    const std::vector<ClipPlaneSetting*>& GetRows() const { return rows_; }
    ClipPreview* GetPreview() const { return preview_; }

  private:
    ClipPreview* preview_ = nullptr;
    std::vector<ClipPlaneSetting*> rows_;
};
