// A MinimalForm used as a pop-up list: a child of the root that stays in front while shown
// and hides itself when the user clicks anywhere outside it. Its creator sets the always-hit
// flag (so the pop-up sees every click while in front) and fills it with SetContent.
// Main thread.
#pragma once

#include <atomic>

#include "gui/MinimalForm.h"

class PopupForm : public MinimalForm {
  public:
    // The parent is RootControl::Instance().
    PopupForm(const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~PopupForm() override;

    // Brings it to the front and hides the restore box every frame (nothing of the minimal
    // form's update); clears just shown.
    void OnUpdate() override;
    // Outside the pop-up (always-hit aside) and not just shown: hides it. Unhandled.
    void OnLeftClick(MouseEventArgs& event) override;
    void OnRightClick(MouseEventArgs& event) override;
    // The end of a drag counts as a click.
    void OnLeftDrag(MouseEventArgs& event) override;
    // Clears hidden, raises it and sets just shown: a click that arrives before the next
    // update does not hide it.
    void Show() override;

    bool IsJustShown() const { return justShown_.load(); }

  private:
    std::atomic<bool> justShown_{false};
};
