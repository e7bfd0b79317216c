// A read-only two-column table of names and values in the GUI font, with separator lines, a
// vertical and a horizontal scroll bar (linked, not owned) and wheel scrolling. The image
// views list a picture's DICOM attributes in it, one row per attribute.
#pragma once

#include <string>
#include <vector>

#include "gui/Control.h"

class Slider;

struct PropertyRow {
    std::string name;
    std::vector<std::string> lines; // the value, one entry as added
    int32_t nameWidth = 0;
    int32_t valueWidth = 0;
};

class PropertiesGrid : public Control {
  public:
    PropertiesGrid(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~PropertiesGrid() override;

    // Appends a row (a name already present gets a second row).
    void AddRow(const std::string& name, const std::string& value);
    void LinkScrollBars(Slider* vertical, Slider* horizontal);

    // Column widths, line counts and the scroll bars' visibility (every frame).
    void OnUpdate() override;
    void DrawContent() override;
    void OnMouseMove(MouseEventArgs& event) override;
    void OnLeftClick(MouseEventArgs& event) override;
    void OnRightClick(MouseEventArgs& event) override;
    // 5 lines a notch (1 with Shift), within 0 ... 1; no move when every row fits.
    void OnMouseWheel(MouseEventArgs& event) override;

    // A column ends on a multiple of 25 with at least 15 units to spare.
    static int32_t ColumnWidth(int32_t widest);
    int32_t HorizontalOffset();
    int32_t VerticalOffset();

    const std::vector<PropertyRow>& GetRows() const { return rows_; }
    int32_t GetNameColumnWidth() const { return nameColumnWidth_; }
    int32_t GetValueColumnWidth() const { return valueColumnWidth_; }
    int32_t GetVisibleLines() const { return visibleLines_; }
    int32_t GetTotalLines() const { return totalLines_; }
    int32_t GetContentWidth() const { return contentWidth_; }
    // The rows DrawContent draws at the current offset: those not wholly outside the grid.
    std::pair<size_t, size_t> RowsInView(int32_t lineHeight);

  private:
    Slider* vertical_ = nullptr;
    Slider* horizontal_ = nullptr;
    int32_t visibleLines_ = 0;
    int32_t totalLines_ = 0;
    int32_t contentWidth_ = 0;
    std::vector<PropertyRow> rows_;
    int32_t widestName_ = 0;
    int32_t nameColumnWidth_ = 0;
    int32_t widestValue_ = 0;
    int32_t valueColumnWidth_ = 0;
};
