// LogicSearchBox: the "Intelligence" form's structure search. It matches as the tool bar's box
// does (the shared SearchBoxBase members and helpers), but a chosen structure is switched on on
// both sides instead of opening its page, and its open list takes every click while open.
// Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "atlas_ui/SearchBox.h"

class LogicSearchBox : public SearchBoxBase {
  public:
    LogicSearchBox(Control* parent, const std::string& name);

    // Shows the chosen structure on both sides and closes the list.
    void TakeSelection();

    // A disabled box also gives up the focus.
    void OnUpdate() override;
    void DrawContent() override;
    void OnMouseMove(MouseEventArgs& event) override;
    void OnLeftClick(MouseEventArgs& event) override;

    // The point lies on the open list's box (parent's coordinates, ends included). A click
    // anywhere else closes the list.
    bool OnOpenList(const MouseEventArgs& event);

  protected:
    // Switches the chosen structure on (TakeSelection).
    void SubmitChoice() override;
};

// The prompt under a list that holds more matches than it shows.
std::string LogicMoreResultsText(size_t hidden);
