// LogicUIDForm: the Elements tab of the "Intelligence" form: one row per shown structure, in
// ascending structure id, rebuilt whenever VisibilityCounter moved since the tab last looked.
// Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "atlas_ui/LogicListPage.h"

struct Element;

class LogicUIDForm : public LogicListPage {
  public:
    LogicUIDForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);

    void OnUpdate() override;
};

// The elements of the visible-element set (read under ElementLock), in ascending structure id.
std::vector<Element*> VisibleStructuresById();
