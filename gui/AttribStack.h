// The GL attribute stack as every drawing scope uses it. Debian 12's Mesa (22.3) forgets, when an
// inner level is popped, what changed while that level was pushed, so an outer pop leaves those
// changes in force: lighting switched on for one key view stayed on in the next frame, and a
// viewport or scissor set inside nested scopes outlived them. These calls push and pop as
// glPushAttrib and glPopAttrib do, and after each pop also put back by hand what the level kept of
// this state (each item only when the level's mask holds its group):
// - the enables of blending, depth, stencil and scissor tests, face culling, lighting, light 0,
//   colour material, normalising, depth clamping, clip planes 0-5, and the 2-D, 3-D and rectangle
//   textures of the unit that was active at the push;
// - the viewport, the scissor box and the matrix mode;
// - blending's source and destination factors and equations, colour and alpha apart, and the
//   colour write mask;
// - the depth function and write mask;
// - the stencil function, reference, masks and operations of both faces;
// - the face culled, the shade model, the current colour and the line width.
// Other state of a pushed group (clear values, clip-plane equations, texture bindings, ...) is the
// driver's alone. While a display list is being recorded both calls only record the GL call: the
// list then restores nothing of the level around the recording when it is called.
#pragma once

#include <cstdint>

namespace GL {

void PushAttrib(uint32_t mask);
void PopAttrib();

} // namespace GL
