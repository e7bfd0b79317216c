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

    // Rebuilds the matches for the text (FindSearchMatches at SearchLimit).
    void UpdateMatches();
    // Shows the chosen structure on both sides and closes the list.
    void TakeSelection();

    void OnUpdate() override;
    void DrawContent() override;
    // The box; while the list is open every point.
    bool Contains(const MouseEventArgs& event) override;
    void OnMouseMove(MouseEventArgs& event) override;
    void OnLeftClick(MouseEventArgs& event) override;
    bool OnKey(int32_t code) override;

    // The point lies on the open list's box (parent's coordinates, ends included). A click
    // anywhere else closes the list.
    bool OnOpenList(const MouseEventArgs& event);
    // The list row under a point (parent's coordinates); the box itself is row -1.
    int32_t RowAt(const MouseEventArgs& event);
};

// The prompt under a list that holds more matches than it shows.
std::string LogicMoreResultsText(size_t hidden);
