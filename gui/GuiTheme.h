// The GUI theme's colours that drawing reads: the frame's background, the text and tint
// colour, and the GUI alpha that replaces the alpha of every colour a control draws.
#pragma once

#include <cstdint>

struct ThemeColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

struct GuiThemeColors {
    // Every frame clears to it; black until the user picks another.
    ThemeColor background{0, 0, 0};
    // "White": text and picture tint.
    ThemeColor text{255, 255, 255};
    uint8_t guiAlpha = 255;
};

// Main thread.
extern GuiThemeColors GuiTheme;
