// LogicsListItem: one row of the "Intelligence" form's Elements tab: a check box that shows the
// structure on both sides or hides it, and the structure's name in its colour while shown.
// Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "gui/Panel.h"

class CheckBox;
class Label;
struct Element;

class LogicsListItem : public Panel {
  public:
    LogicsListItem(Control* view, const std::string& name, Element* structure);
    ~LogicsListItem() override;

    // The label in the structure's colour while shown, else white.
    void OnUpdate() override;
    // Sets both sides to shown and raises VisibilityCounter, then tells the parent.
    void EventOccured(Control* sender) override;
    // The row layout's.
    int32_t GetFixedWidth() override;

    Element* GetStructure() const { return structure_; }
    CheckBox* GetCheck() const { return check_; }
    Label* GetNameLabel() const { return name_; }

  private:
    Element* structure_ = nullptr;
    bool shown_ = false;
    CheckBox* check_ = nullptr;
    Label* name_ = nullptr;
};

// Whether the structure is shown on either side (under ElementLock).
bool IsStructureShown(const Element* structure);
// Both sides of the structure to shown (under ElementLock), then VisibilityCounter raised.
void ShowStructure(Element* structure, bool shown);
// The structure's name, "ERROR" without a name record.
std::string StructureNameOrError(const Element* structure);
