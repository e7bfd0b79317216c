// The always-open, scrollable list with a text filter. Workers fill and clear it (the
// navigation receive thread adds rows) while the main thread filters, selects and draws: one
// lock, the Screen lock, guards both lists, the filter, the selected index and the hovered row,
// and is released before the parent is told anything. Selected index and hovered row index the
// visible list; the count, width fitting, value look-up, sorts and state work on all items.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/DropDownBox.h"

class Slider;

class ListBox : public DropDownBox {
  public:
    ListBox(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~ListBox() override;

    // Also sets the scroll slider back to its start and empties the visible list.
    void Clear() override;
    // While the filter is empty the item is visible at once; a filter leaves new items hidden.
    void AddItem(const DropDownItem& item) override;
    void AddUniqueItem(const DropDownItem& item) override;
    std::string GetSelectedText() override;
    std::string GetSelectedValue() override;
    // Selects row 0, also in an empty list.
    void SelectFirst() override;
    void SelectByText(const std::string& text) override;
    void SelectByValue(const std::string& value) override;
    void SortByText() override;
    void SortByValue() override;

    // Shows the items whose lower-case text contains the lower-case filter, in item order; the
    // empty filter shows every item. Selection and hovered row are left as they are.
    void SetFilter(const std::string& filter);
    std::string GetFilter();
    std::vector<DropDownItem> GetVisibleItems();
    void SetScrollSlider(Slider* slider) { slider_ = slider; }
    float GetScrollOffset();
    int32_t GetVisibleRows() const { return visibleRows_; }
    // The visible rows that meet the rectangle (one above and below included), as drawn.
    std::vector<int32_t> RowsToDraw();
    // The visible row under the point (parent's coordinates), with the scroll offset read from
    // the slider now; -1 outside the rows.
    int32_t ListRowAt(const MouseEventArgs& event);

    void OnUpdate() override;
    void DrawContent() override;
    void OnMouseMove(MouseEventArgs& event) override;
    void OnLeftClick(MouseEventArgs& event) override;
    // Selects the row, then gives the event, moved into the parent's parent's coordinates, to
    // the parent, so that the owner's context menu opens for the chosen row.
    void OnRightClick(MouseEventArgs& event) override;
    void OnLeftDrag(MouseEventArgs& event) override;
    void OnRightDrag(MouseEventArgs& event) override;
    // Five rows' worth of the visible items per turn (one with Shift); nothing moves in an
    // empty list.
    void OnMouseWheel(MouseEventArgs& event) override;

  private:
    // Under the lock: the visible list made a copy of all items.
    void ShowAllItems();
    float RefreshScrollOffset();

    float scrollOffset_ = 0.0f;
    int32_t visibleRows_ = 0;
    Slider* slider_ = nullptr;
    std::string filter_;
    std::vector<DropDownItem> visible_;
    // The visible list is a copy of all items in their order (appends may extend it in place).
    bool visibleIsCopy_ = true;
};
