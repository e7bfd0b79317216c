// The scrolling container: rows placed by a content layout that may be larger than the view.
// When they do not fit, a vertical and/or horizontal scroll bar (Sliders "VerticalScrollbar"
// and "HorizontalScrollbar", drawn, updated and hit-tested by the view itself, not children)
// is shown, the content is drawn shifted by the scroll position and each row is clipped to
// the view. Lists of rows (navigation objects, studies, volumes, structures) are sub views.
//
// Threads: rows may be added, cleared and deleted from workers. Every operation that reads or
// changes the layouts, bars or child list holds GuiTreeLock; under it a row's Screen lock may
// be taken, never HoverLock or FocusLock. Deleted rows leave the layout and the child list in
// one hold of the lock and are destroyed after it, on the main thread. The view's own lock guards only the row
// ordering.
#pragma once

#include <functional>
#include <vector>

#include "foundation/Locks.h"
#include "gui/Control.h"

class AutoLayout;
class Slider;

class SubView : public Control {
  public:
    using RowOrder = std::function<bool(Control*, Control*)>;

    // Rows one below the other, or side by side when horizontal. Clips its rows.
    SubView(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height,
            bool horizontal, int32_t verticalMargin, int32_t horizontalMargin);
    // Deletes its rows, layouts and bars.
    ~SubView() override;

    // Releases the rows from the content layout and the child list without deleting them;
    // clears the hover first when it is this view.
    void ClearChildren() override;
    // Releases the rows and deletes each once (on the main thread); they leave the child list
    // at once.
    void DeleteChildren() override;
    // Bars first, then the rows at the scrolled position (only inside the view while it clips
    // them, as they are drawn only there); a disabled view answers itself.
    Control* FindControlAt(const MouseEventArgs& event) override;
    void Draw() override;
    // Own rectangle; without clipping also any row's at its scrolled position.
    bool Contains(const MouseEventArgs& event) override;
    // The scroll offsets for a row; the bars do not scroll.
    ScrollShift ChildScrollOffset(Control* child) override;
    // Tells the parent twice: with the sender, then with the view.
    void EventOccured(Control* sender) override;
    // Chooses the outer layout by what fits, shows the needed bars (a bar hidden now goes
    // back to 0), equalises rows when asked, places everything. The arguments are not used.
    void Arrange(int32_t horizontalMargin, int32_t verticalMargin) override;
    void ArrangeDefault() override;
    // Raises the view and tells the parent; the event stays unhandled.
    void OnLeftClick(MouseEventArgs& event) override;
    void OnRightClick(MouseEventArgs& event) override;

    // When shown: its own update, the bars', then every row's.
    virtual void UpdateScrolled();
    virtual void Rearrange();
    // Swaps the row with its neighbour in the child list (drawing and hit order); the layout
    // order, and so the positions, stay. Re-arranges in every case.
    virtual void MoveItemUp(Control* control);
    virtual void MoveItemDown(Control* control);

    // Adds a row: to the content layout, to the children, then re-arranges. Any thread.
    void AddControl(Control* control);
    // Sets the row ordering to a comparison by name (no operation of the view applies it).
    void SetNameOrder();
    RowOrder GetRowOrder();
    void SetEqualRowSize(bool equal) { equalRowSize_ = equal; }
    bool HasEqualRowSize() const { return equalRowSize_; }
    bool IsHorizontal() const { return horizontal_; }

    // The scroll offsets in GUI units (0 while the bar is hidden).
    float HorizontalOffset();
    float VerticalOffset();
    Slider* GetVerticalScrollbar() const { return verticalBar_; }
    Slider* GetHorizontalScrollbar() const { return horizontalBar_; }
    AutoLayout* GetContentLayout() const { return content_; }
    AutoLayout* GetCurrentOuterLayout() const { return currentOuter_; }

  private:
    // Makes a layout the view owns (deleted with it).
    template <class T, class... Args> T* Own(Args&&... args);
    void BuildLayouts();
    // The bar's position 0..1, from its bound value.
    static float Fraction(const Slider& bar, float value);
    void ResetBar(Slider& bar, float& value);
    void DrawRows(int32_t horizontalOffset, int32_t verticalOffset);

    AutoLayout* currentOuter_ = nullptr;
    AutoLayout* content_ = nullptr;
    AutoLayout* plainOuter_ = nullptr;
    AutoLayout* verticalBarOuter_ = nullptr;
    AutoLayout* horizontalBarOuter_ = nullptr;
    AutoLayout* bothBarsOuter_ = nullptr;
    Slider* verticalBar_ = nullptr;
    Slider* horizontalBar_ = nullptr;
    // The values the bars are bound to (0..1).
    float verticalValue_ = 0.0f;
    float horizontalValue_ = 0.0f;
    int32_t horizontalMargin_ = 0;
    int32_t verticalMargin_ = 0;
    bool horizontal_ = false;
    bool equalRowSize_ = false;
    CriticalSection ownLock_;
    RowOrder rowOrder_;
    std::vector<AutoLayout*> ownedLayouts_;
};
