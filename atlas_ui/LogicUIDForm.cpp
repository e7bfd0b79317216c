/*
 * Rebuilds the rows of shown structures when the visibility count has moved, and otherwise leaves
 * them alone. VisibleStructuresById supplies the elements, so row order does not depend on the
 * set's own order.
 */
#include "atlas_ui/LogicUIDForm.h"

#include <algorithm>

#include "atlas/Element.h"
#include "atlas_ui/LogicsListItem.h"
#include "gui/SubView.h"

std::vector<Element*> VisibleStructuresById() {
    std::vector<Element*> structures;
    {
        // The lock covers just the copy of the set; sorting works on the local vector.
        ScopedLock lock(ElementLock());
        structures.assign(VisibleElements().begin(), VisibleElements().end());
    }
    std::sort(structures.begin(), structures.end(), [](const Element* a, const Element* b) { return a->id < b->id; });
    return structures;
}

LogicUIDForm::LogicUIDForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                           int32_t height)
    : LogicListPage(parent, name, top, left, width, height) {}

void LogicUIDForm::OnUpdate() {
    if (!VisibilityMoved())
        return;
    view_->DeleteChildren();
    for (Element* structure : VisibleStructuresById())
        view_->AddControl(new LogicsListItem(view_, "LogicsListItem", structure));
    view_->Rearrange();
}
