// The selection box: one line showing the selected item's text and an arrow; a click opens the
// list of every item below it and the next click picks the item under the pointer and closes
// it. An open box claims every point of the window and stays in front of its siblings, so that
// next click reaches it wherever it lands. A choice is reported through the parent's
// EventOccured; the state saved is the selected value.
//
// The items, selection and hovered row are guarded by the Screen lock (ListBox is filled from
// workers); the lock is never held while the parent, the focus or the tree is called.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/Control.h"

struct DropDownItem {
    DropDownItem() = default;
    DropDownItem(const std::string& text, const std::string& value) : text(text), value(value) {}

    // Shown, searched by the text look-ups and sorted by the text sort.
    std::string text;
    // Searched by the value look-ups, sorted by the value sort and saved as state.
    std::string value;
    // Shown near the pointer while it rests on the item in an open list.
    std::string toolTip;
    // The owner's number.
    int32_t data = 0;
};

class DropDownBox : public Control {
  public:
    // One line of the current GUI font high.
    DropDownBox(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width);
    ~DropDownBox() override;

    // Removes every item, closes the list, selects nothing.
    virtual void Clear();
    // Appends a copy; an item with an empty text is refused.
    virtual void AddItem(const DropDownItem& item);
    // As AddItem, but not when an item of the same text (case-sensitive) exists.
    virtual void AddUniqueItem(const DropDownItem& item);
    // The selected item's text or value; "" for no or an invalid selection.
    virtual std::string GetSelectedText();
    virtual std::string GetSelectedValue();
    // Every item (for a ListBox too, filtered or not).
    virtual int32_t GetCount();
    virtual void SelectFirst();
    // Nothing selected, then the first item of exactly that text (value).
    virtual void SelectByText(const std::string& text);
    virtual void SelectByValue(const std::string& value);
    // Width = the widest item text + 4.
    virtual void FitWidth();
    // The first item of that value; the selection stays when there is none.
    virtual void TrySelectByValue(const std::string& value);
    // Stable, by the lower-case text (value) in byte order. The selected index is not adjusted:
    // callers select again by text or value.
    virtual void SortByText();
    virtual void SortByValue();

    // False when disabled; every point while open.
    bool Contains(const MouseEventArgs& event) override;
    // An open list keeps the front place among its siblings.
    bool IsTopMost() override;
    void OnUpdate() override;
    void DrawContent() override;
    void OnMouseMove(MouseEventArgs& event) override;
    void OnLeftClick(MouseEventArgs& event) override;
    void OnLeftDrag(MouseEventArgs& event) override;
    // "SelectedValue" in an element named after the box.
    bool SerializeState(bool save, int32_t context, TiXmlNode* node) override;
    int32_t GetFixedWidth() override;
    // The line, and the list below it while open.
    int32_t GetHeight() override;
    int32_t MeasureHeight(int32_t minimum) override;
    int32_t GetFixedHeight() override;

    bool IsOpen();
    int32_t GetSelectedIndex();
    void SetSelectedIndex(int32_t index);
    int32_t GetHoveredRow();
    std::vector<DropDownItem> GetItems();
    // The open list's row under the point (parent's coordinates): row 0 lies directly under the
    // box's line; -1 outside the rows.
    int32_t RowAt(const MouseEventArgs& event);

  protected:
    // Appends under the lock; false when refused.
    bool AppendItem(const DropDownItem& item, bool unique);
    int32_t LineHeight() const;
    // The item at the index of the list, or null when out of range.
    static const DropDownItem* ItemAt(const std::vector<DropDownItem>& items, int32_t index);

    int32_t listHeight_ = 0;
    std::vector<DropDownItem> items_;
    int32_t selected_ = -1;
    int32_t hovered_ = -1;
    bool open_ = false;
};
