// The draw pass of Control: stencil clip, content, border, children from back to front and
// the hovered control's tool tip (over the whole pass inside a ToolTipOverlay), in GUI units
// with the matrix at the parent's origin.
#include <GL/glew.h>

#include <algorithm>

#include "gui/Control.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/GuiClock.h"
#include "gui/Projection.h"
#include "gui/Redraw.h"

namespace {

// Whole GuiClock seconds of hover before a tool tip shows.
constexpr int64_t ToolTipDelaySeconds = 2;

// The open ToolTipOverlays and the tip their pass found due (draw thread only).
int32_t overlayDepth = 0;
bool tipDue = false;
std::string dueTip;
int32_t dueTipX = 0, dueTipY = 0;

void DrawTipAt(const std::string& text, int32_t pointerX, int32_t pointerY);

// Undoes the stencil clip and the matrix push also when drawing a child throws.
class DrawScope {
  public:
    DrawScope() { glPushMatrix(); }
    ~DrawScope() {
        PopScissor(clipGuard);
        glPopMatrix();
    }
    DrawScope(const DrawScope&) = delete;
    DrawScope& operator=(const DrawScope&) = delete;

    uint8_t clipGuard = 0;
};

void SetColorWithGuiAlpha(const ThemeColor& color) {
    glColor4ub(color.red, color.green, color.blue, GuiTheme.guiAlpha);
}

} // namespace

void Control::Draw() {
    if (IsHidden())
        return;
    {
        DrawScope scope;
        if (clip_)
            PushStencilClip(scope.clipGuard, left_, top_, width_, height_);
        glTranslatef(static_cast<float>(left_), static_cast<float>(top_), 0.0f);
        DrawContent();
        if (drawBorder_)
            DrawBorder(borderColor_.Rgb());
        // Back to front, so index 0 ends on top; by index, as drawing may change the list.
        for (size_t i = children_.size(); i-- > 0;) {
            if (i < children_.size() && children_[i])
                children_[i]->Draw();
        }
    }
    if (ToolTipDue())
        DrawToolTip();
}

bool Control::ToolTipDue() {
    return !toolTip_.empty() && HoverDelayPassed();
}

bool Control::HoverDelayPassed() {
    if (HoverControl.load() != this || CurrentMouseEvent.left || CurrentMouseEvent.right)
        return false;
    // A clock that went backwards shows nothing.
    if (GuiClockSeconds() - HoverTime.load() >= ToolTipDelaySeconds)
        return true;
    // Frames come for input only a short while: ask for the one that ends the delay.
    RequestRedrawAt((HoverTime.load() + ToolTipDelaySeconds) * 1000);
    return false;
}

void Control::DrawToolTip() {
    const auto x = static_cast<int32_t>(CurrentMouseEvent.x);
    const auto y = static_cast<int32_t>(CurrentMouseEvent.y);
    if (overlayDepth == 0) {
        DrawTipAt(toolTip_, x, y);
        return;
    }
    tipDue = true;
    dueTip = toolTip_;
    dueTipX = x;
    dueTipY = y;
}

ToolTipOverlay::ToolTipOverlay() {
    if (overlayDepth++ == 0)
        tipDue = false;
}

ToolTipOverlay::~ToolTipOverlay() {
    if (--overlayDepth != 0 || !tipDue)
        return;
    tipDue = false;
    DrawTipAt(dueTip, dueTipX, dueTipY);
}

std::pair<int32_t, int32_t> ToolTipOrigin(int32_t pointerX, int32_t pointerY, int32_t width, int32_t height) {
    constexpr int32_t Offset = 20, Margin = 2;
    int32_t x = pointerX + Offset;
    int32_t y = pointerY + Offset;
    if (x + width + Margin > GuiSize.width)
        x = GuiSize.width - width - Margin;
    if (y + height > GuiSize.height)
        y = pointerY - Margin - height;
    return {std::max(x, Margin), std::max(y, 0)};
}

void Control::DrawBorder(const ThemeColor& color) {
    const ThemeColor outline = HoverControl.load() == this ? highlightColor_.Rgb() : color;
    SetColorWithGuiAlpha(outline);
    glLineWidth(GuiTheme.lineWidth);
    glBegin(GL_LINE_STRIP);
    glVertex2i(1, 0);
    glVertex2i(1, height_ - 1);
    glVertex2i(width_, height_ - 1);
    glVertex2i(width_, 0);
    glVertex2i(1, 0);
    glEnd();
}

void Control::DrawTexturedBackground(uint32_t texture) {
    EnableTexturing();
    SetColorWithGuiAlpha(GuiTheme.text);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Flipped vertically, so that image row 0 is at the top.
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2i(0, 0);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2i(0, height_);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2i(width_, height_);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2i(width_, 0);
    glEnd();
    ReleaseTexturing();
}

void Control::DrawBackground(const ThemeColor& color) {
    SetColorWithGuiAlpha(color);
    glBegin(GL_QUADS);
    glVertex2i(0, 0);
    glVertex2i(0, height_);
    glVertex2i(width_, height_);
    glVertex2i(width_, 0);
    glEnd();
}

namespace {

void DrawTipAt(const std::string& text, int32_t pointerX, int32_t pointerY) {
    const std::shared_ptr<Font> font = TextFont;
    if (!font)
        return;
    glPushMatrix();
    glLoadIdentity();
    SetColorWithGuiAlpha(GuiTheme.text);
    font->WrapText(ToolTipLines, text, 0);
    const auto lines = static_cast<int32_t>(ToolTipLines.size());
    const auto [x, y] = ToolTipOrigin(pointerX, pointerY, font->GetMaxLineWidth(ToolTipLines), lines * font->lineHeight);
    font->DrawTooltipLines(x, y);
    glPopMatrix();
}

} // namespace
