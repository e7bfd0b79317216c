#include "atlas_ui/LogicResultForm.h"

#include "atlas/Element.h"
#include "atlas_ui/LogicEngine.h"
#include "atlas_ui/LogicsResultListItem.h"
#include "gui/AutoLayout.h"
#include "gui/Spacer.h"
#include "gui/SubView.h"

std::vector<int64_t> VisibleStructureFacts() {
    std::vector<int64_t> facts;
    ScopedLock lock(ElementLock());
    facts.reserve(VisibleElements().size());
    for (const Element* element : VisibleElements())
        facts.push_back(static_cast<int64_t>(element->id));
    return facts;
}

LogicResultForm::LogicResultForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                                 int32_t height)
    : LogicListPage(parent, name, top, left, width, height) {}

void LogicResultForm::OnUpdate() {
    if (!LogicStatementsLoaded() || !VisibilityMoved())
        return;
    const std::vector<LogicResult> results = Intelligence::GetInstance()->Evaluate(VisibleStructureFacts());
    // No row handler is on the stack here: the old rows (and their popups) go at once.
    view_->DeleteChildren();
    for (const LogicResult& result : results) {
        view_->AddControl(new LogicsResultListItem(view_, "LogicsResultListItem", result));
        // The shared gap stays out of the child list: it has no parent and is never deleted.
        ScopedLock lock(GuiTreeLock);
        view_->GetContentLayout()->AddControl(DefaultSpacer());
    }
    view_->Rearrange();
}
