// Screenshots: the back buffer saved as a numbered JPEG file. Main thread, with the main
// GL context current.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// Raised by every shot, written or not; the watermark reads it.
extern std::atomic<int32_t> ScreenshotCounter;

// Reads width (rounded up to a multiple of 4) x height pixels of the back buffer from its
// bottom-left corner and writes folder + "/Screen YYYYMMDD HHMMSS nnnnn.jpg" (UTC time, the
// counter's value before the shot); a null folder means WorkingDirectory. Returns the
// counter after the shot; `written` (when given) tells whether the file was written.
int32_t SaveScreenshot(const char* folder, int32_t width, int32_t height, bool* written = nullptr);
// "Screen " + time + " " + 5-digit counter, the name without folder and extension.
std::string ScreenshotFileStem(int64_t utcSeconds, int32_t counter);
