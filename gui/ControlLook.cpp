/*
 * Holds the behaviour the standard controls have in common: hit tests, caption placement and
 * colour, bevelled faces and the two ways of opening a context menu. Both right-click functions
 * ask IsHit before acting, and the toggle colour rule falls back on the button rule. The face
 * functions fill first and then draw the edges over the fill with immediate-mode GL, so they need
 * a current context and the control's own coordinates in place. HoverControl, CurrentMouseEvent
 * and GuiTheme are shared state, read at the time of the call.
 */
#include "gui/ControlLook.h"

#include <GL/glew.h>

#include "gui/Menu.h"

namespace {

constexpr ThemeColor FaceLight{153, 153, 153};
constexpr ThemeColor FaceDark{10, 10, 10};
constexpr ThemeColor RaisedFill{51, 51, 51};
constexpr ThemeColor PressedFill{86, 86, 86};
constexpr ColorRGBA CheckedCaption{0, 255, 0, 255};

void SetColor(const ThemeColor& color) {
    glColor4ub(color.red, color.green, color.blue, GuiTheme.guiAlpha);
}

void FillFace(int32_t width, int32_t height, const ThemeColor& fill, bool disabled) {
    SetColor(disabled ? GuiTheme.disabledBackground : fill);
    glBegin(GL_QUADS);
    glVertex2i(0, 0);
    glVertex2i(0, height);
    glVertex2i(width, height);
    glVertex2i(width, 0);
    glEnd();
    // The edges that Strip draws next rely on this width; GL accepts glLineWidth only outside
    // glBegin and glEnd.
    glLineWidth(1.0f);
}

void Strip(const ThemeColor& color, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    SetColor(color);
    glBegin(GL_LINE_STRIP);
    glVertex2i(x0, y0);
    glVertex2i(x1, y1);
    glVertex2i(x2, y2);
    glEnd();
}

} // namespace

bool IsHit(Control& control, const MouseEventArgs& event) {
    // The hover test comes first, so Contains, which a control may override, is asked only when
    // the control is not the hover control.
    return HoverControl.load() == &control || control.Contains(event);
}

bool LooksPressed(Control& control) {
    return CurrentMouseEvent.left && HoverControl.load() == &control;
}

TextPlacement PlaceCaption(uint32_t alignment, int32_t width, int32_t height, int32_t textWidth, int32_t lineHeight,
                           const Paddings& paddings) {
    TextPlacement placement;
    // Centring with width 100 and text width 31 gives 50 - 15 = 35, whereas halving the difference
    // would give 34.
    if (alignment & CaptionLeft)
        placement.x = paddings.left;
    else if (alignment & CaptionRight)
        placement.x = width - paddings.right - textWidth;
    else if (alignment & CaptionCentre)
        placement.x = width / 2 - textWidth / 2;
    if (alignment & CaptionTop)
        placement.y = paddings.top;
    else if (alignment & CaptionBottom)
        placement.y = height - lineHeight - paddings.bottom;
    else if (alignment & CaptionMiddle)
        placement.y = height / 2 - lineHeight / 2;
    return placement;
}

ColorRGBA ButtonCaptionColor(bool hovered, bool disabled, const ColorRGBA& highlight, const ColorRGBA& text) {
    if (hovered)
        return highlight;
    if (disabled)
        return ColorRGBA{GuiTheme.disabledText.red, GuiTheme.disabledText.green, GuiTheme.disabledText.blue, 255};
    return text;
}

ColorRGBA ToggleCaptionColor(bool hovered, bool disabled, bool checked, const ColorRGBA& highlight,
                             const ColorRGBA& text) {
    // Hovering and disabling both outrank the check mark's colour, so a disabled checked toggle is
    // grey.
    if (!hovered && !disabled && checked)
        return CheckedCaption;
    return ButtonCaptionColor(hovered, disabled, highlight, text);
}

void DrawRaisedButtonFace(int32_t width, int32_t height, bool disabled) {
    FillFace(width, height, RaisedFill, disabled);
    Strip(FaceLight, width, 0, 0, 0, 0, height);
    Strip(FaceDark, 0, height, width, height, width, 0);
    // A second dark line one unit further in makes the bottom and right shadow thicker.
    Strip(FaceDark, 1, height - 1, width - 1, height - 1, width - 1, 1);
}

void DrawPressedButtonFace(int32_t width, int32_t height, bool disabled) {
    FillFace(width, height, PressedFill, disabled);
    // Light and dark swap sides against the raised face, which makes the button look sunk.
    Strip(FaceLight, 0, height, width, height, width, 0);
    Strip(FaceDark, width, 0, 0, 0, 0, height);
    Strip(FaceDark, width - 1, 1, 1, 1, 1, height - 1);
}

void OpenContextMenuOnRightClick(Control& control, MouseEventArgs& event) {
    if (event.handled || !IsHit(control, event))
        return;
    if (Menu* menu = control.GetContextMenu())
        menu->OpenAt(&control, static_cast<int32_t>(CurrentMouseEvent.x), static_cast<int32_t>(CurrentMouseEvent.y),
                     nullptr);
    // Marked even when the control has no menu, so a handler that tests the flag later leaves this
    // click alone.
    event.handled = true;
}

void RaiseAndOpenContextMenu(Control& control, MouseEventArgs& event) {
    if (event.handled || !IsHit(control, event))
        return;
    control.BringToFront();
    if (Menu* menu = control.GetContextMenu())
        menu->OpenAtPointer(&control, CurrentMouseEvent, &control);
}
