#include "gui/GuiTheme.h"

GuiThemeColors GuiTheme;
