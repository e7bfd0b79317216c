/*
 * Makes check boxes behave as radio buttons. A clicked box toggles its own flag first and then
 * notifies the group, whose EventOccured overwrites the flags of the whole set, so clicking the
 * checked box again leaves it checked.
 */
#include "gui/CheckBoxGroup.h"

#include <limits>

#include "gui/CheckBox.h"

// The base constructor only stores the parent; AddChild is what puts the group in the parent's
// child list.
CheckBoxGroup::CheckBoxGroup(Control* parent, const std::string& name)
    : Control(parent, name, 0, 0, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()) {
    if (parent)
        parent->AddChild(this);
}

void CheckBoxGroup::Select(Control* member) {
    for (Control* child : GetChildren()) {
        if (auto* box = dynamic_cast<CheckBox*>(child))
            *box->GetFlag() = box == member;
    }
}

CheckBox* CheckBoxGroup::GetSelected() {
    for (Control* child : GetChildren()) {
        auto* box = dynamic_cast<CheckBox*>(child);
        if (box && box->IsChecked())
            return box;
    }
    return nullptr;
}

void CheckBoxGroup::EventOccured(Control* sender) {
    if (sender)
        Select(sender);
    if (parent_)
        parent_->EventOccured(sender);
}

void CheckBoxGroup::Update() {
    if (IsHidden())
        return;
    for (size_t i = 0; i < children_.size(); ++i) {
        if (Control* child = children_[i])
            child->Update();
    }
}

void CheckBoxGroup::Draw() {
    if (IsHidden())
        return;
    // Back to front: index 0 is the front-most child and has to be painted last.
    for (size_t i = children_.size(); i-- > 0;) {
        if (Control* child = children_[i])
            child->Draw();
    }
}

bool CheckBoxGroup::Contains(const MouseEventArgs& event) {
    if (IsHidden() || event.handled)
        return false;
    return ChildContains(event);
}
