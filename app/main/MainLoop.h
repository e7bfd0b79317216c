// The main thread's loop: a few window records, then a frame when one is due, until
// RunningFlag is cleared; the frame RenderFrame; and the window procedure WindowProc, which
// turns records into mouse and key input, hot keys, sizing, timers and the end of the program.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/WindowMessages.h"

class Form;

// Records handled per pass before a frame, whatever their kinds.
constexpr int32_t RecordsPerPass = 5;
// A frame is drawn for this long after the last input (tool tips, hover, fades).
constexpr int64_t InputAnimationMs = 4000;
// InputAnimationMs, unless OCULENT_INPUT_ANIMATION_MS gives a shorter span (end-to-end runs: what
// they check after their last input is then drawn only when the program asks for a frame).
int64_t InputAnimationSpanMs();
// The idle wait's slice. Other threads' changes end the wait at once (gui/Redraw.h); the slice
// bounds how late what asks for no frame is seen (continuous drawing switched on).
constexpr int32_t IdleSliceMs = 50;

constexpr uint32_t KeepAliveTimer = 2361;
constexpr uint32_t CaretTimer = 2362;
constexpr uint32_t UpdateCheckTimer = 2363;

// Work that can wait until a frame is on screen (start-up's slower steps): runs once, on the
// main thread, right after the next frame is presented, in the order given.
void RunAfterNextFrame(std::function<void()> step);
// Handles one record. True when what is shown may have changed (a frame is due).
bool WindowProc(const WindowMessage& message);
// Draws and presents one frame through the root (nothing without a root). Returns 1.
int32_t RenderFrame();
// One pass: the quit question, the wait-mode wait, up to RecordsPerPass records, then a frame
// when one is due, else one idle slice.
void MainLoopPass();
// Passes while RunningFlag is set.
void RunMainLoop();
// True when a frame is due without a new record: queued tasks, a RequestRedraw, recent input,
// continuous drawing.
bool IsFrameDueWhileIdle();
// The window's minimum width: 910 until the areas-of-interest form and its layout exist, then
// its layout's fixed width + 40, at least 912.
int32_t MinimumWindowWidth(Form* areasForm);
// Callback of the quit question: 1 Yes ends the loop, 2 No.
void OnQuitAnswer(int32_t button);

// Tests: the clock the input age is measured with (monotonic ms), whether the window is in
// front, and the frame count so far.
void SetMainLoopClock(std::function<int64_t()> clock);
void SetForegroundQuery(std::function<bool()> query);
int64_t RenderedFrameCount();
// Forgets the last input time and the Print Screen press (tests).
void ResetMainLoopState();
