// An invisible container that makes the check boxes inside it mutually exclusive (radio
// buttons): a click on a member checks it and unchecks the others. It covers its whole
// parent but takes only the points over one of its members, so the parent's other children
// keep their clicks.
#pragma once

#include "gui/Control.h"

class CheckBox;

class CheckBoxGroup : public Control {
  public:
    // At (0, 0) of the parent, as large as can be, and added to the parent's children at once.
    CheckBoxGroup(Control* parent, const std::string& name);

    // Sets every member's raw flag: true for the given one, false for the others.
    void Select(Control* member);
    // The first member that is checked, or null.
    CheckBox* GetSelected();

    // Selects the sender, then tells the group's parent with the same sender.
    void EventOccured(Control* sender) override;
    // The members only: no per-frame work, translation, clip, content or border of its own.
    void Update() override;
    void Draw() override;
    // True only over one of the members.
    bool Contains(const MouseEventArgs& event) override;
};
