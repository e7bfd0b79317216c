// The clip-plane tool window: the preview beside the panel of the six plane rows. It cannot
// stay open without shader support.
#pragma once

#include <cstdint>
#include <string>

#include "gui/Form.h"

class ClipPlaneSettings;
class ClipPreview;

class ClipPlaneForm : public Form {
  public:
    ClipPlaneForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~ClipPlaneForm() override;

    void OnUpdate() override;
    // Reports from the panel are ignored; the close box hides the form.
    void EventOccured(Control* sender) override;

    ClipPreview* GetPreview() const { return preview_; }
    ClipPlaneSettings* GetSettings() const { return settings_; }

  private:
    // Owned through the content layout.
    ClipPreview* preview_ = nullptr;
    ClipPlaneSettings* settings_ = nullptr;
};
