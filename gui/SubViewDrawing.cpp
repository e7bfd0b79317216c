// SubView's drawing: bars, border, rows shifted by the scroll offsets and clipped to the view,
// tool tip and the dimming of a disabled view.
#include <GL/glew.h>

#include <algorithm>

#include "gui/Projection.h"
#include "gui/Slider.h"
#include "gui/SubView.h"

void SubView::Draw() {
    if (IsHidden())
        return;
    glPushMatrix();
    glTranslatef(static_cast<float>(GetLeft()), static_cast<float>(GetTop()), 0.0f);
    verticalBar_->Draw();
    horizontalBar_->Draw();
    if (GetDrawBorder())
        DrawBorder(GetBorderColor().Rgb());
    DrawContent();
    const auto horizontalOffset = static_cast<int32_t>(HorizontalOffset());
    const auto verticalOffset = static_cast<int32_t>(VerticalOffset());
    glTranslatef(static_cast<float>(-horizontalOffset), static_cast<float>(-verticalOffset), 0.0f);
    DrawRows(horizontalOffset, verticalOffset);
    // "More than 1 whole second" of hovering: the control tree's own delay (2 whole seconds).
    if (ToolTipDue())
        DrawToolTip();
    if (IsDisabled()) {
        glEnable(GL_BLEND);
        const uint8_t alpha = GuiTheme.guiAlpha;
        GuiTheme.guiAlpha = static_cast<uint8_t>(alpha / 3);
        glTranslatef(static_cast<float>(horizontalOffset), static_cast<float>(verticalOffset), 0.0f);
        DrawBackground(GuiTheme.disabledBackground);
        GuiTheme.guiAlpha = alpha;
    }
    glPopMatrix();
}

void SubView::DrawRows(int32_t horizontalOffset, int32_t verticalOffset) {
    const int32_t width = GetWidth();
    const int32_t height = GetHeight();
    // Back to front, so the first row ends on top; by index, as drawing may change the list.
    for (size_t i = children_.size(); i-- > 0;) {
        Control* child = i < children_.size() ? children_[i] : nullptr;
        if (!child)
            continue;
        if (!GetClip()) {
            child->Draw();
            continue;
        }
        // The row's rectangle in the view's own coordinates, cut to the view.
        const int32_t x0 = std::max(child->GetLeft() - horizontalOffset, 0);
        const int32_t y0 = std::max(child->GetTop() - verticalOffset, 0);
        const int32_t x1 = std::min(child->GetLeft() + child->GetWidth() - horizontalOffset, width);
        const int32_t y1 = std::min(child->GetTop() + child->GetHeight() - verticalOffset, height);
        if (x1 <= x0 || y1 <= y0)
            continue;
        uint8_t guard = 0;
        PushStencilClip(guard, x0 + horizontalOffset, y0 + verticalOffset, x1 - x0, y1 - y0);
        child->Draw();
        PopScissor(guard);
    }
}
