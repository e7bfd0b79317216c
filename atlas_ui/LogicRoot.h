// LogicRoot: one line of a logic result's clause tree for an operator ("All of:", "Any of:",
// "Not:"). Building it lists the whole clause in the view, one line per control, in pre-order.
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/Panel.h"

class Clause;
class Label;
class Spacer;
class SubView;

class LogicRoot : public Panel {
  public:
    // Adds its own line to the view unless the clause is ectNone, then its terms' leaves and its
    // subclauses' lines at depth + 1. With linesLeft, listing stops once that many lines were
    // added (a definition shared along many paths would list each path).
    LogicRoot(SubView* view, const std::string& name, std::shared_ptr<Clause> clause, int32_t depth,
              int32_t* linesLeft = nullptr);
    ~LogicRoot() override;

    // Lists the clause in the view; the ectNone level's own root, which holds no line, is
    // deleted again.
    static void ListClause(SubView* view, const std::shared_ptr<Clause>& clause, int32_t depth,
                           int32_t* linesLeft = nullptr);

    // Every event goes to the parent.
    void EventOccured(Control* sender) override;

    const std::shared_ptr<Clause>& GetClause() const { return clause_; }
    Label* GetTypeLabel() const { return type_; }
    bool IsListed() const { return listed_; }

  private:
    std::shared_ptr<Clause> clause_;
    Spacer* front_ = nullptr;
    Label* type_ = nullptr;
    bool listed_ = false;
};

// "All of:", "Any of:", "Not:", else "ERROR".
std::string LogicTypeText(int32_t type);
