// The GL attribute stack as every drawing scope uses it. Debian 12's Mesa (22.3) forgets, when an
// inner level is popped, what changed while that level was pushed, so an outer pop leaves those
// changes in force: lighting switched on for one key view stayed on in the next frame, and a
// viewport or scissor set inside nested scopes outlived them. These calls push and pop as
// glPushAttrib and glPopAttrib do and also keep the state the views depend on (enables, viewport,
// scissor box, blending, depth and stencil tests, colour, line width, matrix mode, texture unit),
// which they put back by hand after the pop.
#pragma once

#include <cstdint>

namespace GL {

void PushAttrib(uint32_t mask);
void PopAttrib();

} // namespace GL
