/*
 * Lists a clause tree as indented rows in a view. Each LogicRoot adds its own heading, then a
 * LogicLeaf for each term, then recurses through ListClause, all drawing on one shared line
 * budget.
 */
#include "atlas_ui/LogicRoot.h"

#include "atlas_ui/LogicClause.h"
#include "atlas_ui/LogicLeaf.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/Spacer.h"
#include "gui/SubView.h"

std::string LogicTypeText(int32_t type) {
    switch (type) {
    case ectAnd:
        return "All of:";
    case ectOr:
        return "Any of:";
    case ectNot:
        return "Not:";
    default:
        return "ERROR";
    }
}

LogicRoot::LogicRoot(SubView* view, const std::string& name, std::shared_ptr<Clause> clause, int32_t depth,
                     int32_t* linesLeft)
    : Panel(view, name, 0, 0, 0, 0), clause_(std::move(clause)) {
    front_ = new Spacer(this, "Front", 0, 0, LogicIndent * depth, 1);
    type_ = new Label(this, "LabelType", 0, 0, 0, LogicTypeText(clause_ ? clause_->GetType() : -1), LabelAlignLeft);
    auto* row = new HorizontalLayout();
    row->AddControls({front_, type_});
    SetLayout(row);
    AddChild(front_);
    AddChild(type_);
    SetDrawBorder(false);
    // A view re-arranges its rows with their own margins.
    SetMargins(0, 0);
    Arrange(0, 0);
    // A null budget means no limit. With 3 lines, a clause of four terms gets its heading and two
    // leaves.
    const auto take = [linesLeft] { return !linesLeft || (*linesLeft)-- > 0; };
    if (!clause_)
        return;
    // An ectNone clause has no heading: its terms are listed but the root itself is not.
    if (clause_->GetType() != ectNone) {
        if (!take())
            return;
        view->AddControl(this);
        listed_ = true;
    }
    for (int64_t term : clause_->GetTerms()) {
        if (!take())
            return;
        view->AddControl(new LogicLeaf(view, "LogicLeaf", term, depth + 1));
    }
    for (const auto& sub : clause_->GetSubclauses())
        ListClause(view, sub, depth + 1, linesLeft);
}

LogicRoot::~LogicRoot() {
    delete front_;
    delete type_;
}

void LogicRoot::ListClause(SubView* view, const std::shared_ptr<Clause>& clause, int32_t depth, int32_t* linesLeft) {
    if (linesLeft && *linesLeft <= 0)
        return;
    auto* root = new LogicRoot(view, "LogicRoot", clause, depth, linesLeft);
    // An unlisted root was never handed to the view, so it is deleted here; the leaves it added
    // stay.
    if (!root->IsListed())
        delete root;
}

void LogicRoot::EventOccured(Control* sender) {
    if (Control* parent = GetParent())
        parent->EventOccured(sender);
}
