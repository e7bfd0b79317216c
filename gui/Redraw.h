// The main loop draws only when a frame is due. Whatever changes what is shown without a window
// record asks for a frame here, and the loop's idle wait ends at once (WakeWindowMessageWait).
//
// Changes made off the main thread reach this one place by construction, not by a call at each
// site: releasing GuiTreeLock (child lists) or a control's Screen lock (texts, rows, values,
// progress); showing, hiding, enabling, moving or sizing a control; a GL worker's job ending and
// an image view publishing its texture; posting to MainTaskQueue or GLTaskQueue (forms shown,
// layouts redone, deferred deletions); and, while the browser lives, the live record counts its
// title shows (SetRecordCountHook).
#pragma once

#include <cstdint>

// Any thread.
void RequestRedraw();
// RequestRedraw when called off the main thread. The main thread's own changes are drawn by the
// frame it is drawing, or by the one its input or task is about to cause, so they ask nothing
// (a frame's update asking for the next frame would draw for ever).
void RequestRedrawFromWorker();
// A frame once the GUI clock (gui/GuiClock.h) reaches the moment, for what changes by time alone
// (an auto-hide delay, a tool tip's hover delay). The earliest pending moment is kept; the loop's
// idle slice bounds how late it is seen. Animations under way ask with RequestRedraw each frame,
// until they end.
void RequestRedrawAt(int64_t guiClockMs);
// True once after one or more requests, or once a requested moment has come (the main loop).
bool TakeRedrawRequest();
// Whether a moment asked for with RequestRedrawAt is still to come.
bool RedrawMomentPending();
