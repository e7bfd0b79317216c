// LogicListPage: what the "Intelligence" form's two list tabs (Elements and Results) share: a
// clipped scrolling view that fills the tab, whose rows the tab rebuilds whenever
// VisibilityCounter moved since it last looked. Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "gui/Panel.h"

class SubView;

class LogicListPage : public Panel {
  public:
    LogicListPage(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~LogicListPage() override;

    // Any sender other than the view goes to the parent.
    void EventOccured(Control* sender) override;

    SubView* GetView() const { return view_; }
    // How often the rows were rebuilt.
    int64_t GetRebuildCount() const { return rebuildCount_; }

  protected:
    // True, and counted as a rebuild, once for each move of VisibilityCounter; the caller then
    // rebuilds the rows.
    bool VisibilityMoved();

    SubView* view_ = nullptr;

  private:
    int32_t lastSeenCounter_ = -1;
    int64_t rebuildCount_ = 0;
};
