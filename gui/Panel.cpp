/*
 * A container that leaves the placing of its contents to one owned layout. Arrange fits the layout
 * into the panel and enlarges the panel where the layout needs more, while the fixed-size methods
 * report that need to whoever places the panel. Left clicks and the releases that end drags both
 * arrive at EventOccured.
 */
#include "gui/Panel.h"

#include <algorithm>

#include "gui/AutoLayout.h"
#include "gui/ControlLook.h"
#include "gui/DisplayState.h"

Panel::Panel(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height)
    : Control(parent, name, top, left, width, height) {
    SetDrawBorder(true);
    SetBorderColor(ColorRGBA{96, 96, 96, 255});
}

Panel::~Panel() {
    delete layout_;
}

bool Panel::Contains(const MouseEventArgs& event) {
    return Control::Contains(event) || ChildContains(event);
}

void Panel::Arrange(int32_t horizontalMargin, int32_t verticalMargin) {
    if (!layout_)
        return;
    const int32_t mx = horizontalMargin;
    const int32_t my = verticalMargin;
    auto placeLayout = [&] {
        // A panel smaller than its two margins gives the layout a size of 0, not a negative one.
        layout_->SetBounds(my, mx, std::max(GetWidth() - 2 * mx, 0), std::max(GetHeight() - 2 * my, 0));
    };
    placeLayout();
    // The panel grows but does not shrink to its layout; only the GUI size cuts it. With margins
    // of 3, a width of 100 and a fixed width of 120, it becomes 126.
    SetWidth(std::min(std::max(GetWidth(), layout_->GetFixedWidth() + 2 * mx), GuiSize.width));
    SetHeight(std::min(std::max(GetHeight(), layout_->GetFixedHeight() + 2 * my), GuiSize.height));
    // The first placing used the old size; in that example the layout's width goes from 94 to 120
    // only here.
    placeLayout();
}

void Panel::ArrangeDefault() {
    Arrange(horizontalMargin_, verticalMargin_);
}

void Panel::OnLeftClick(MouseEventArgs&) {
    EventOccured(this);
}

void Panel::OnRightClick(MouseEventArgs& event) {
    RaiseAndOpenContextMenu(*this, event);
}

void Panel::OnLeftDrag(MouseEventArgs& event) {
    // Samples with the button still held are ignored.
    if (!event.left && event.leftChanged)
        OnLeftClick(event);
}

int32_t Panel::GetFixedWidth() {
    return (layout_ ? layout_->GetFixedWidth() : 0) + 2 * horizontalMargin_ + 1;
}

int32_t Panel::GetFixedHeight() {
    return (layout_ ? layout_->GetFixedHeight() : 0) + 2 * verticalMargin_ + 1;
}

void Panel::SetLayout(AutoLayout* layout) {
    // Setting the current layout again must not delete it; passing null drops the layout.
    if (layout == layout_)
        return;
    delete layout_;
    layout_ = layout;
}

void Panel::SetMargins(int32_t horizontal, int32_t vertical) {
    horizontalMargin_ = horizontal;
    verticalMargin_ = vertical;
}
