// The main loop draws only when a frame is due; a change it cannot see (a worker's locked
// setter, a value that moved without a window record) asks for one here. Any thread.
#pragma once

void RequestRedraw();
// True once after one or more requests (the main loop).
bool TakeRedrawRequest();
