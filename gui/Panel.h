// The plain container: a bordered Control that owns one layout, places it inside small
// margins and grows to what the layout needs. Pages inside tool windows and composite
// widgets derive from it; a click on it reaches its own EventOccured.
#pragma once

#include "gui/Control.h"

class AutoLayout;

class Panel : public Control {
  public:
    // Border on, dark grey (96, 96, 96).
    Panel(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    // Deletes the layout (not the controls it places: their owner deletes them).
    ~Panel() override;

    // Own rectangle or any child's.
    bool Contains(const MouseEventArgs& event) override;
    // Places the layout inside the given margins and grows to its fixed size plus them, at
    // most the GUI size. The margins are not stored.
    void Arrange(int32_t horizontalMargin, int32_t verticalMargin) override;
    // Arrange with the panel's own margins.
    void ArrangeDefault() override;
    // Tells the panel's own EventOccured, with itself; the event stays unhandled.
    void OnLeftClick(MouseEventArgs& event) override;
    // Raises the panel and opens its context menu with itself as user value; unhandled.
    void OnRightClick(MouseEventArgs& event) override;
    // The release that ends a drag counts as a left click.
    void OnLeftDrag(MouseEventArgs& event) override;
    // The layout's fixed size + 2 margins + 1: one unit more than Arrange grows to, so the
    // border line at x = width stays clear of the next item of an enclosing layout.
    int32_t GetFixedWidth() override;
    int32_t GetFixedHeight() override;

    // Takes ownership (deleting an earlier layout); subclasses set it before measuring.
    void SetLayout(AutoLayout* layout);
    AutoLayout* GetLayout() const { return layout_; }
    void SetMargins(int32_t horizontal, int32_t vertical);
    int32_t GetHorizontalMargin() const { return horizontalMargin_; }
    int32_t GetVerticalMargin() const { return verticalMargin_; }

  protected:
    AutoLayout* layout_ = nullptr;
    int32_t horizontalMargin_ = 3;
    int32_t verticalMargin_ = 3;
};
