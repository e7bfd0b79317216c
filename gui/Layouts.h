// The six kinds of layout on AutoLayout: items side by side or one below the other (packed
// against the start or the end), cells of equal size, one item aligned or stretched inside
// the bounds, and four square quadrants for three views. Setting a layout's bounds arranges
// it; it then reports its size from its items.
#pragma once

#include "gui/AutoLayout.h"

// Items left to right from the left edge, or, aligned to the end, packed against the right
// edge with the last item rightmost. Items aligned to the bottom or centred vertically in the
// row (AlignLayout) are aligned in the row's own height, that of its tallest item.
class HorizontalLayout : public AutoLayout {
  public:
    // The sum of the item widths.
    int32_t GetWidth() override;
    int32_t GetFixedWidth() override;
    // The tallest item.
    int32_t GetHeight() override;
    int32_t GetFixedHeight() override;
    void SetBounds(int32_t top, int32_t left, int32_t width, int32_t height) override;
};

// Items top to bottom, or, aligned to the end, packed against the bottom.
class VerticalLayout : public AutoLayout {
  public:
    int32_t GetWidth() override;
    int32_t GetFixedWidth() override;
    int32_t GetHeight() override;
    int32_t GetFixedHeight() override;
    void SetBounds(int32_t top, int32_t left, int32_t width, int32_t height) override;
};

// All items the same size: the width split evenly (side by side) or the height (stacked).
class EqualSizedLayout : public AutoLayout {
  public:
    enum Flags : int32_t {
        Stacked = 1,
        SideBySide = 2,
    };
    // Its user sets exactly one of the flags right after construction.
    void SetFlags(int32_t flags) { flags_ = flags; }
    int32_t GetFlags() const { return flags_; }
    void SetBounds(int32_t top, int32_t left, int32_t width, int32_t height) override;

  private:
    int32_t flags_ = 0;
};

// One content item measured as it is and aligned inside the bounds. Without content it
// measures 0 and only stores its bounds.
class AlignLayout : public AutoLayout {
  public:
    enum Flags : int32_t {
        Top = 1,
        Bottom = 2,
        Left = 4,
        Right = 8,
        CentreHorizontally = 16,
        CentreVertically = 32,
    };
    AlignLayout(int32_t flags, AutoLayout* layout);
    int32_t GetFlags() const { return flags_; }

    // The content's.
    int32_t GetWidth() override;
    int32_t MeasureWidth(int32_t minimum) override;
    int32_t GetFixedWidth() override;
    int32_t GetHeight() override;
    int32_t MeasureHeight(int32_t minimum) override;
    int32_t GetFixedHeight() override;
    void SetBounds(int32_t top, int32_t left, int32_t width, int32_t height) override;
    // Replaces the content.
    void AddControl(Control* control) override;
    void AddLayout(AutoLayout* layout) override;

  protected:
    // The content, or null.
    Control* Content() const;

    int32_t flags_ = 0;
};

// One content item stretched to the full width and/or height. Without content it measures 0
// and only stores its bounds.
class StretchLayout : public AlignLayout {
  public:
    enum StretchFlags : int32_t {
        Vertically = 1,
        Horizontally = 2,
    };
    StretchLayout(int32_t flags, AutoLayout* layout);
    StretchLayout(int32_t flags, Control* control);

    void SetBounds(int32_t top, int32_t left, int32_t width, int32_t height) override;
    // Along a stretched axis: what is offered, whatever the content's size now (a layout packing
    // from its end places the item by this; the content's old size would shift it).
    int32_t MeasureWidth(int32_t minimum) override;
    int32_t MeasureHeight(int32_t minimum) override;
};

// Four square quadrants in the largest square of the bounds: three views and an empty
// top-left quadrant (the item list holds the same four, the first null).
class QuadLayout : public AutoLayout {
  public:
    QuadLayout(Control* topRight, Control* bottomLeft, Control* bottomRight);

    int32_t GetWidth() override;
    // The offered size.
    int32_t MeasureWidth(int32_t minimum) override;
    // 120.
    int32_t GetFixedWidth() override;
    int32_t GetHeight() override;
    int32_t MeasureHeight(int32_t minimum) override;
    int32_t GetFixedHeight() override;
    void SetBounds(int32_t top, int32_t left, int32_t width, int32_t height) override;

  private:
    static int32_t WidthOf(Control* control) { return control ? control->GetWidth() : 0; }
    static int32_t HeightOf(Control* control) { return control ? control->GetHeight() : 0; }

    Control* topLeft_ = nullptr;
    Control* topRight_ = nullptr;
    Control* bottomLeft_ = nullptr;
    Control* bottomRight_ = nullptr;
};
