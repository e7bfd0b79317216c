// The window geometry at start-up: config.cfg (width, height, GUI percent), the check of the
// configured size against the work area, the user's save folder and file time stamps.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "platform/MainWindow.h"

// Where CheckWindowSize asks about the screen and the session; tests replace them.
struct WindowSizeHooks {
    std::function<bool(WorkArea&)> workArea;  // GetWorkArea
    std::function<bool()> remoteSession;      // IsRemoteSession
    std::function<bool()> debuggerAttached;   // IsDebuggerAttached
};
// Empty members take the real ones.
void SetWindowSizeHooks(WindowSizeHooks hooks);

// Settles ConfiguredWidth, ConfiguredHeight and GuiScale before the window exists (may ask
// "Window Size Mismatch"); always true.
bool CheckWindowSize();
// Sizes given on the command line (0 = not given); they replace what CheckWindowSize takes
// from config.cfg or the work area, and with both given nothing is asked or written.
void SetRequestedWindowSize(int32_t width, int32_t height);
// Reads the program folder's config.cfg, else "Oculent/config.cfg" (then copied).
void LoadConfig();
// Writes config.cfg in the program folder (one value per line), replacing it whole.
void SaveConfig(int32_t width, int32_t height, int32_t percent);

// Creates "Oculent/Tess/SaveFiles" in the program folder and sets UserFolderName.
void CreateUserSaveDirectory();
// The file's last change as FormatFileTimeStamp (UTC), or path + " does not exist.".
std::string GetFileModifiedTime(const std::string& path);
// YYYYMMDD HHMMSS of the calendar fields.
std::string FormatFileTimeStamp(const std::tm& time);
