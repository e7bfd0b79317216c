// Program-wide switches and colours of the atlas drawing.
#pragma once

#include "gui/GuiTheme.h"

// The 3-D view ray-casts the scan behind the peeled structures (off by default).
extern bool VolumeRenderingEnabled;
// The axial view draws structures hidden on both sides when highlighted or, with wireframes,
// in layer 0; the area-of-interest preview turns it off while it draws.
extern bool DrawHiddenHighlighted;
// The reserved (reference) outlines and the cursor crosshair.
extern ColorRGBA OutlineColor;
extern ColorRGBA CrosshairColor;
