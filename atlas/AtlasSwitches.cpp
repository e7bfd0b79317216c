/*
 * Defines the atlas drawing switches and their start values; both colours start opaque green.
 */
#include "atlas/AtlasSwitches.h"

bool VolumeRenderingEnabled = false;
bool DrawHiddenHighlighted = true;
ColorRGBA OutlineColor{0, 255, 0, 255};
ColorRGBA CrosshairColor{0, 255, 0, 255};
