// The unit box of the clip preview, coloured by position.
#pragma once

// The six faces of the box (0, 0, 0) to (sx, sy, sz) as quads, counter-clockwise seen from
// outside, each vertex coloured with its own coordinates; faces z = 0, z = sz, y = sy, y = 0,
// x = 0, x = sx. Context current.
void DrawColorBox(float sx, float sy, float sz);
