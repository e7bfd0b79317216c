/*
 * Splits one logic result into two clause trees and decides which is seen at once and which waits
 * in a popup. The constructor builds the popup, then the side views, then picks shown and hidden;
 * afterwards a click on the row or an event from the shown view leads to OpenPopup. Either side
 * may be missing, so the view pointers are tested before use.
 */
#include "atlas_ui/LogicsResultListItem.h"

#include <algorithm>

#include "atlas_ui/LogicRoot.h"
#include "gui/AutoLayout.h"
#include "gui/ControlLifetime.h"
#include "gui/GuiState.h"
#include "gui/Layouts.h"
#include "gui/PopupForm.h"
#include "gui/SubView.h"

LogicsResultListItem::LogicsResultListItem(Control* view, const std::string& name, const LogicResult& result)
    : Panel(view, name, 0, 0, 0, 0), type_(result.type), leftHeld_(result.leftHeld), rightHeld_(result.rightHeld),
      statement_(result.statement) {
    SetDrawBorder(false);
    // A view re-arranges its rows with their own margins.
    SetMargins(0, 0);
    popup_ = new PopupForm("HiddenView", 0, 0, 100, 100);
    // Filling the popup raises it; out of the root's list meanwhile, it joins at the back, past
    // the root's update walk, which may be running (rows are built in a form's update).
    Control* rootControl = popup_->GetParent();
    if (rootControl)
        rootControl->RemoveChild(popup_);
    popup_->SetAutoHide(MinimalForm::EdgeNone, false);
    popup_->SetAlwaysHit(true);
    popup_->Hide();
    if (statement_ && statement_->GetLeft())
        statementView_ = MakeSideView("Statement", statement_->GetLeft());
    if (statement_ && statement_->GetRight())
        resolutionView_ = MakeSideView("Resolution", statement_->GetRight());
    // For EQUALS with the left side not held, the statement is shown and the resolution goes to
    // the popup; for EQUALS with the left held, or another type, it is the reverse.
    if (type_ == ectEquals && !leftHeld_) {
        shownView_ = statementView_;
        hiddenView_ = resolutionView_;
    } else {
        shownView_ = resolutionView_;
        hiddenView_ = statementView_;
    }
    auto* row = new HorizontalLayout();
    if (shownView_) {
        row->AddControl(shownView_);
        AddChild(shownView_);
    }
    SetLayout(row);
    if (hiddenView_)
        popup_->SetContent(hiddenView_);
    if (rootControl)
        rootControl->AddChild(popup_);
    SetHeight(std::max(shownView_ ? shownView_->GetHeight() : 0, 0));
    SetWidth(std::max(GetWidth(), 0));
    Arrange(0, 0);
}

LogicsResultListItem::~LogicsResultListItem() {
    delete shownView_;
    // The popup's content deletes the hidden view with it.
    DestroyControl(popup_);
}

SubView* LogicsResultListItem::MakeSideView(const std::string& name, const std::shared_ptr<Clause>& clause) {
    auto* view = new SubView(this, name, 0, 0, 0, 0, false, 0, 0);
    // Each side gets its own budget, so a long statement takes no lines from the resolution.
    int32_t linesLeft = MaxLines;
    LogicRoot::ListClause(view, clause, 0, &linesLeft);
    view->Rearrange();
    {
        ScopedLock lock(GuiTreeLock);
        // The first Rearrange gives the content layout its size, the view then takes that size,
        // and the second Rearrange places the lines in it.
        view->SetHeight(view->GetContentLayout()->GetHeight());
        view->SetWidth(view->GetContentLayout()->GetWidth());
    }
    view->Rearrange();
    return view;
}

void LogicsResultListItem::OnLeftClick(MouseEventArgs& event) {
    if (event.handled)
        return;
    OpenPopup();
}

void LogicsResultListItem::EventOccured(Control* sender) {
    if (sender && sender == shownView_) {
        OpenPopup();
        return;
    }
    if (Control* parent = GetParent())
        parent->EventOccured(sender);
}

void LogicsResultListItem::OpenPopup() {
    popup_->SetTop(static_cast<int32_t>(CurrentMouseEvent.y));
    popup_->SetLeft(static_cast<int32_t>(CurrentMouseEvent.x));
    popup_->Show();
    popup_->BringToFront();
}

// Counts the popup's side too, so the row is wider than what it shows: 120 and 80 give 200 even
// with one view visible.
int32_t LogicsResultListItem::GetWidth() {
    return (statementView_ ? statementView_->GetWidth() : 0) + (resolutionView_ ? resolutionView_->GetWidth() : 0);
}

int32_t LogicsResultListItem::GetFixedWidth() {
    return GetWidth();
}
