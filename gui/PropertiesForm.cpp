/*
 * Puts a grid and its two scroll bars into a resizable window and later sizes that window to the
 * rows. The constructor links the bars to the grid and nests the layouts that place all three;
 * rows are then handed straight to the grid. Fitting comes after the last row, since it measures
 * the rows present at that moment.
 */
#include "gui/PropertiesForm.h"

#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/Layouts.h"
#include "gui/PropertiesGrid.h"
#include "gui/RootControl.h"
#include "gui/Slider.h"

PropertiesForm::PropertiesForm(const std::string& name, int32_t top, int32_t left)
    : Form(RootControl::Instance(), name, top, left, 750, 400, true) {
    const std::shared_ptr<Font> font = TextFont;
    const int32_t lineHeight = font ? font->lineHeight : 16;
    grid_ = new PropertiesGrid(this, "PropertiesGrid", 0, 0, 700, 475);
    vertical_ = new Slider(this, "VerticalScrollbar", 0, 0, 16, 472, false);
    horizontal_ = new Slider(this, "HorizontalScrollbar", 0, 0, 700, lineHeight, true);
    AddChild(grid_);
    AddChild(vertical_);
    AddChild(horizontal_);
    grid_->LinkScrollBars(vertical_, horizontal_);
    vertical_->MoveTo(0.0f);
    horizontal_->MoveTo(0.0f);

    // The row sets the grid beside the vertical bar, and the column puts the horizontal bar under
    // both.
    auto* row = new HorizontalLayout();
    row->SetAlignToEnd(true);
    row->AddLayout(new StretchLayout(StretchLayout::Vertically | StretchLayout::Horizontally, grid_));
    row->AddLayout(new StretchLayout(StretchLayout::Vertically, vertical_));
    auto* column = new VerticalLayout();
    column->AddLayout(new StretchLayout(StretchLayout::Vertically | StretchLayout::Horizontally, row));
    column->AddLayout(new StretchLayout(StretchLayout::Horizontally, horizontal_));
    contentLayout_ = new VerticalLayout();
    contentLayout_->SetAlignToEnd(true);
    contentLayout_->AddLayout(column);
    SetResizable(true, true, true, true);
    Form::Arrange(10, 10);
}

PropertiesForm::~PropertiesForm() = default;

void PropertiesForm::AddRow(const std::string& name, const std::string& value) {
    grid_->AddRow(name, value);
}

void PropertiesForm::FitAndShow() {
    if (!grid_)
        return;
    // The content width read below is worked out in OnUpdate, so without this call it would not
    // include rows added since the last update.
    grid_->OnUpdate();
    Show();
    const std::shared_ptr<Font> font = TextFont;
    const int32_t lineHeight = font ? font->lineHeight : 0;
    // A content width of 300 asks for 375; a result that reaches the GUI's width leaves the form's
    // width as it is.
    const int32_t width = grid_->GetContentWidth() + 75;
    if (width < GuiSize.width)
        SetWidth(width);
    // One line more than there are rows: 20 rows of line height 16 give 16 * 21 + 75 = 411.
    const int32_t height = lineHeight * (static_cast<int32_t>(grid_->GetRows().size()) + 1) + 75;
    if (height < GuiSize.height)
        SetHeight(height);
    Form::Arrange(10, 10);
    BringToFront();
}
