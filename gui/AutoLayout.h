// The base of the layouts that place a form's controls. A layout is a Control but not the
// parent of what it places: it holds a list of items (controls, or nested layouts) and,
// when its bounds are set, moves them to positions in their parent's coordinates and
// reports its own size from them, so the owner can grow to fit. Gaps come only from the
// shared spacers. Main thread only.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "gui/Control.h"

class AutoLayout : public Control {
  public:
    enum ItemKind : int32_t {
        ControlItem = 1,
        LayoutItem = 2,
    };
    struct Item {
        Control* item = nullptr;
        int32_t kind = ControlItem;
    };

    // No parent, no name, zero geometry.
    AutoLayout();

    // The border in the GUI border colour (drawn only when the layout is made a child).
    void DrawContent() override;
    // Passed to every item, nested layouts too; the layout's own flags stay as they are.
    void Hide() override;
    void Show() override;
    void Disable() override;
    void Enable() override;
    // The larger of the offered size and the widest (tallest) item.
    int32_t MeasureWidth(int32_t minimum) override;
    int32_t MeasureHeight(int32_t minimum) override;
    // The smallest positive fixed size among the items (5,000,000 and more counting as
    // none), 0 when there is none.
    int32_t GetFixedWidth() override;
    int32_t GetFixedHeight() override;

    // Empties the list; nothing is deleted.
    virtual void Clear();
    // Appends a control or a nested layout; null and the layout itself are not added.
    virtual void AddControl(Control* control);
    virtual void AddLayout(AutoLayout* layout);
    virtual void AddControls(std::vector<Control*> controls);
    // Asks each control's parent to take it as a child (the owner set the parents first).
    virtual void AttachItems();
    virtual int32_t SumWidths();
    virtual int32_t SumHeights();
    // Arranges the items again within the current bounds.
    virtual void Relayout();
    virtual void SetAlignToEnd(bool alignToEnd);
    // Empties the list, nested layouts' lists too; with the flag set deletes every item
    // (controls and nested layouts) once, however often it is listed, but never the shared
    // spacers.
    virtual void ReleaseItems(bool deleteControls);

    const std::vector<Item>& GetItems() const { return items_; }
    bool GetAlignToEnd() const { return alignToEnd_; }

  protected:
    // SetTop, SetLeft, then ArrangeDefault, which lets a container arrange its own children.
    static void Place(Control* control, int32_t top, int32_t left);
    // Stores the bounds on the layout itself (the start of every SetBounds).
    void StoreBounds(int32_t top, int32_t left, int32_t width, int32_t height);
    void ReleaseItemsOnce(bool deleteControls, std::unordered_set<Control*>& deleted);

    std::vector<Item> items_;
    bool alignToEnd_ = false;
};
