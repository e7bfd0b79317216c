/*
 * Builds one row for a structure and ties its check box to the structure's visibility. The box
 * works directly on shown_, which EventOccured passes on to ShowStructure and OnUpdate reads to
 * choose the name's colour.
 */
#include "atlas_ui/LogicLeaf.h"

#include "atlas/Element.h"
#include "atlas_ui/LogicsListItem.h"
#include "gui/CheckBox.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/Spacer.h"

LogicLeaf::LogicLeaf(Control* view, const std::string& name, int64_t term, int32_t depth)
    : Panel(view, name, 0, 0, 0, 0), term_(term) {
    // Going through unsigned types drops the upper half: term 4294967301 (2^32 + 5) looks up id 5.
    structure_ = Element::Lookup(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(term))), true);
    // Has to be set before the check box is made, which gets the address of this field.
    shown_ = IsStructureShown(structure_);
    check_ = new CheckBox(this, "LeftCheck", 0, 0, &shown_, false, false);
    indent1_ = new Spacer(this, "Indent1", 0, 0, LogicIndent * depth, 1);
    indent2_ = new Spacer(this, "Indent2", 0, 0, LogicIndent, 1);
    name_ = new Label(this, "LabelElementName", 0, 0, 0, StructureNameOrError(structure_), LabelAlignLeft);
    auto* row = new HorizontalLayout();
    row->AddControls({indent1_, check_, indent2_, name_});
    SetLayout(row);
    for (Control* control : {static_cast<Control*>(indent1_), static_cast<Control*>(check_),
                             static_cast<Control*>(indent2_), static_cast<Control*>(name_)})
        AddChild(control);
    SetDrawBorder(false);
    // A view re-arranges its rows with their own margins.
    SetMargins(0, 0);
    Arrange(0, 0);
}

LogicLeaf::~LogicLeaf() {
    delete check_;
    delete indent1_;
    delete indent2_;
    delete name_;
}

void LogicLeaf::OnUpdate() {
    // White stands for a hidden structure as well as for a missing one.
    name_->SetTextColor(shown_ && structure_ ? structure_->color : ColorRGBA{255, 255, 255, 255});
}

void LogicLeaf::EventOccured(Control* sender) {
    if (sender == check_) {
        ShowStructure(structure_, shown_);
        return;
    }
    if (Control* parent = GetParent())
        parent->EventOccured(sender);
}
