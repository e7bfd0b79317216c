// LogicUIDForm: the Elements tab of the "Intelligence" form: one row per shown structure, in
// ascending structure id, rebuilt whenever VisibilityCounter moved since the tab last looked.
// Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/Panel.h"

class SubView;
struct Element;

class LogicUIDForm : public Panel {
  public:
    LogicUIDForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~LogicUIDForm() override;

    void OnUpdate() override;
    // Any sender other than the view goes to the parent.
    void EventOccured(Control* sender) override;

    SubView* GetView() const { return view_; }
    // How often the rows were rebuilt.
    int64_t GetRebuildCount() const { return rebuildCount_; }

  private:
    SubView* view_ = nullptr;
    int32_t lastSeenCounter_ = -1;
    int64_t rebuildCount_ = 0;
};

// The elements of the visible-element set (read under ElementLock), in ascending structure id.
std::vector<Element*> VisibleStructuresById();
