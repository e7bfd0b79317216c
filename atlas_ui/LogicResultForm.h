// LogicResultForm: the Results tab of the "Intelligence" form: once the statements are loaded,
// the rules that apply to the shown structures, evaluated again whenever VisibilityCounter
// moved since the tab last looked. Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "atlas_ui/LogicListPage.h"

class LogicResultForm : public LogicListPage {
  public:
    LogicResultForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);

    void OnUpdate() override;
};

// The structure ids of the visible-element set (read under ElementLock), widened.
std::vector<int64_t> VisibleStructureFacts();
