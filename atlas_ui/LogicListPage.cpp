/*
 * Holds a clipped view that fills the panel and tells derived pages when its rows are out of date.
 * They call VisibilityMoved and rebuild only when it returns true.
 */
#include "atlas_ui/LogicListPage.h"

#include "atlas/Element.h"
#include "gui/Layouts.h"
#include "gui/SubView.h"

namespace {

constexpr int32_t StretchBoth = StretchLayout::Vertically | StretchLayout::Horizontally;

} // namespace

LogicListPage::LogicListPage(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                             int32_t height)
    : Panel(parent, name, top, left, width, height) {
    view_ = new SubView(this, "CurrentResults", 0, 0, width, height, false, 0, 0);
    view_->SetClip(true);
    SetLayout(new StretchLayout(StretchBoth, view_));
    AddChild(view_);
}

LogicListPage::~LogicListPage() {
    delete view_;
}

bool LogicListPage::VisibilityMoved() {
    const int32_t counter = VisibilityCounter.load();
    // Several moves between two calls count as one. The counter is loaded once, so a move after
    // that load is noticed next time.
    if (counter == lastSeenCounter_)
        return false;
    lastSeenCounter_ = counter;
    ++rebuildCount_;
    return true;
}

void LogicListPage::EventOccured(Control* sender) {
    if (sender == view_)
        return;
    if (Control* parent = GetParent())
        parent->EventOccured(sender);
}
