#include "atlas_ui/LogicUIDForm.h"

#include <algorithm>

#include "atlas/Element.h"
#include "atlas_ui/LogicsListItem.h"
#include "gui/Layouts.h"
#include "gui/SubView.h"

namespace {

constexpr int32_t StretchBoth = StretchLayout::Vertically | StretchLayout::Horizontally;

} // namespace

std::vector<Element*> VisibleStructuresById() {
    std::vector<Element*> structures;
    {
        ScopedLock lock(ElementLock());
        structures.assign(VisibleElements().begin(), VisibleElements().end());
    }
    std::sort(structures.begin(), structures.end(), [](const Element* a, const Element* b) { return a->id < b->id; });
    return structures;
}

LogicUIDForm::LogicUIDForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                           int32_t height)
    : Panel(parent, name, top, left, width, height) {
    view_ = new SubView(this, "CurrentResults", 0, 0, width, height, false, 0, 0);
    view_->SetClip(true);
    SetLayout(new StretchLayout(StretchBoth, view_));
    AddChild(view_);
}

LogicUIDForm::~LogicUIDForm() {
    delete view_;
}

void LogicUIDForm::OnUpdate() {
    const int32_t counter = VisibilityCounter.load();
    if (counter == lastSeenCounter_)
        return;
    lastSeenCounter_ = counter;
    ++rebuildCount_;
    view_->DeleteChildren();
    for (Element* structure : VisibleStructuresById())
        view_->AddControl(new LogicsListItem(view_, "LogicsListItem", structure));
    view_->Rearrange();
}

void LogicUIDForm::EventOccured(Control* sender) {
    if (sender == view_)
        return;
    if (Control* parent = GetParent())
        parent->EventOccured(sender);
}
