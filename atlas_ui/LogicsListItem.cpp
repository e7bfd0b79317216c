/*
 * Ties one structure's two side flags to a single check box. The row reads the flags once when
 * built, keeps its own copy in shown_, and writes that copy to both sides through ShowStructure
 * when an event arrives; the raised VisibilityCounter tells others to look again.
 */
#include "atlas_ui/LogicsListItem.h"

#include "atlas/Element.h"
#include "atlas/StructureNames.h"
#include "gui/CheckBox.h"
#include "gui/Label.h"
#include "gui/Layouts.h"

bool IsStructureShown(const Element* structure) {
    if (!structure)
        return false;
    ScopedLock lock(ElementLock());
    return structure->shownLeft || structure->shownRight;
}

void ShowStructure(Element* structure, bool shown) {
    if (structure) {
        ScopedLock lock(ElementLock());
        structure->shownLeft = shown;
        structure->shownRight = shown;
    }
    ++VisibilityCounter;
}

std::string StructureNameOrError(const Element* structure) {
    if (!structure || !structure->nameRecord)
        return "ERROR";
    return structure->nameRecord->name;
}

LogicsListItem::LogicsListItem(Control* view, const std::string& name, Element* structure)
    : Panel(view, name, 0, 0, 0, 0), structure_(structure) {
    shown_ = IsStructureShown(structure_);
    // The box works on shown_ by address, so EventOccured can pass shown_ on without asking the
    // box.
    check_ = new CheckBox(this, "LeftCheck", 0, 0, &shown_, false, false);
    name_ = new Label(this, "ElementName", 0, 0, 0, StructureNameOrError(structure_), LabelAlignLeft);
    auto* row = new HorizontalLayout();
    row->AddControl(check_);
    row->AddControl(name_);
    SetLayout(row);
    AddChild(check_);
    AddChild(name_);
    ArrangeDefault();
}

LogicsListItem::~LogicsListItem() {
    delete check_;
    delete name_;
}

void LogicsListItem::OnUpdate() {
    // This follows the row's own shown_, not the element's flags, so a change made elsewhere
    // appears once the row is rebuilt.
    name_->SetTextColor(shown_ && structure_ ? structure_->color : ColorRGBA{255, 255, 255, 255});
}

void LogicsListItem::EventOccured(Control* sender) {
    ShowStructure(structure_, shown_);
    if (Control* parent = GetParent())
        parent->EventOccured(sender);
}

int32_t LogicsListItem::GetFixedWidth() {
    return layout_ ? layout_->GetFixedWidth() : 0;
}
