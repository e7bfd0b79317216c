// LogicLeaf: one line of a logic result's clause tree for a structure: indent, a check box
// that shows or hides the structure, and its name. Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "gui/Panel.h"

class CheckBox;
class Label;
class Spacer;
struct Element;

// Indent of one clause level, in GUI units.
inline constexpr int32_t LogicIndent = 15;

class LogicLeaf : public Panel {
  public:
    // The structure is the element of the term's low 32 bits, made when missing.
    LogicLeaf(Control* view, const std::string& name, int64_t term, int32_t depth);
    ~LogicLeaf() override;

    void OnUpdate() override;
    // From the check box: both sides to shown, VisibilityCounter raised; others to the parent.
    void EventOccured(Control* sender) override;

    int64_t GetTerm() const { return term_; }
    Element* GetStructure() const { return structure_; }
    CheckBox* GetCheck() const { return check_; }
    Label* GetNameLabel() const { return name_; }

  private:
    int64_t term_ = 0;
    Element* structure_ = nullptr;
    bool shown_ = false;
    CheckBox* check_ = nullptr;
    Spacer* indent1_ = nullptr;
    Spacer* indent2_ = nullptr;
    Label* name_ = nullptr;
};
