// The GUI theme's colours that drawing reads: the frame's background, the text and tint
// colour, the highlight, greys and disabled colours, and the GUI alpha that replaces the
// alpha of every colour a control draws.
#pragma once

#include <cstdint>

struct ThemeColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// A colour with its own alpha (control border and highlight colours, selection colours).
struct ColorRGBA {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;

    ThemeColor Rgb() const { return ThemeColor{red, green, blue}; }
};

struct GuiThemeColors {
    // Every frame clears to it; black until the user picks another.
    ThemeColor background{0, 0, 0};
    // "White": text and picture tint.
    ThemeColor text{255, 255, 255};
    // "Light Blue": hover outlines, links.
    ThemeColor highlight{128, 128, 255};
    ThemeColor watermark{128, 128, 128};
    ThemeColor grey{96, 96, 96};
    // "Grey" and "Dark Grey".
    ThemeColor disabledText{128, 128, 128};
    ThemeColor disabledBackground{24, 24, 24};
    // Behind tool tips and other texts on a background.
    ThemeColor textBackground{0, 0, 0};
    float lineWidth = 1.0f;
    // 255 at start; the shell sets it from the initial opacity.
    uint8_t guiAlpha = 255;
};

// Main thread.
extern GuiThemeColors GuiTheme;

// Copied into every control at construction; never changed after load.
extern const ColorRGBA DefaultBorderColor;
extern const ColorRGBA DefaultHighlightColor;
