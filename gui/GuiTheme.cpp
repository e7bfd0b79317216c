/*
 * Holds the mutable theme and two constant default control colours.
 */
#include "gui/GuiTheme.h"

GuiThemeColors GuiTheme;

const ColorRGBA DefaultBorderColor{0, 0, 250, 255};
const ColorRGBA DefaultHighlightColor{128, 128, 255, 255};
