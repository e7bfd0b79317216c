// LogicResultForm: the Results tab of the "Intelligence" form: once the statements are loaded,
// the rules that apply to the shown structures, evaluated again whenever VisibilityCounter
// moved since the tab last looked. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/Panel.h"

class SubView;

class LogicResultForm : public Panel {
  public:
    LogicResultForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~LogicResultForm() override;

    void OnUpdate() override;
    // Any sender other than the view goes to the parent.
    void EventOccured(Control* sender) override;

    SubView* GetView() const { return view_; }
    int64_t GetRebuildCount() const { return rebuildCount_; }

  private:
    SubView* view_ = nullptr;
    int32_t lastSeenCounter_ = -1;
    int64_t rebuildCount_ = 0;
};

// The structure ids of the visible-element set (read under ElementLock), widened.
std::vector<int64_t> VisibleStructureFacts();
