/*
 * Settles the window's size and GUI scale at start-up and provides helpers for the save folder and
 * file times. CheckWindowSize drives the first part: it takes the size from the work area in a
 * remote session, otherwise from LoadConfig, lays any requested size over it, and may ask the user
 * and write the result back through SaveConfig. The hooks and the requested size are file-wide
 * state, so both must be set before CheckWindowSize runs.
 */
#include "gui/WindowConfig.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <locale>
#include <mutex>
#include <sstream>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"
#include "foundation/ProgramSwitches.h"
#include "gui/DisplayState.h"
#include "platform/Session.h"
#include "platform/SystemMessageBox.h"

namespace {

WindowSizeHooks hooks;
int32_t requestedWidth = 0;
int32_t requestedHeight = 0;

std::string ProgramPath(const std::string& relative) {
    if (WorkingDirectory.empty())
        return relative;
    // Avoids a doubled slash when the program folder is the root itself.
    if (WorkingDirectory == "/")
        return "/" + relative;
    return WorkingDirectory + "/" + relative;
}

bool ReadWorkArea(int32_t& width, int32_t& height) {
    WorkArea area;
    const bool found = hooks.workArea ? hooks.workArea(area) : GetWorkArea(area);
    // The width is rounded down to a multiple of 4, so 1366 becomes 1364, and CheckWindowSize
    // compares the configured width with that rounded value. When the work area cannot be read,
    // both sizes are 0.
    width = found ? area.width / 4 * 4 : 0;
    height = found ? area.height : 0;
    return found;
}

bool RemoteSession() { return hooks.remoteSession ? hooks.remoteSession() : IsRemoteSession(); }

bool DebuggerAttached() { return hooks.debuggerAttached ? hooks.debuggerAttached() : IsDebuggerAttached(); }

// Reads up to three integers as a text stream would: white space of any kind separates, and
// the first value that cannot be read ends the reading.
void ParseConfig(const std::string& text, int32_t& width, int32_t& height, int32_t& percent) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    // A failed read stores 0 or a limit in its target, so each number goes through this local and
    // the caller's value survives. "1920,1080" sets the width to 1920, stops at the comma and
    // leaves the height and percent as they were.
    int32_t value = 0;
    if (in >> value)
        width = value;
    else
        return;
    if (in >> value)
        height = value;
    else
        return;
    if (in >> value)
        percent = value;
}

void ApplyRequestedSize() {
    if (requestedWidth > 0)
        ConfiguredWidth.store(requestedWidth, std::memory_order_relaxed);
    if (requestedHeight > 0)
        ConfiguredHeight.store(requestedHeight, std::memory_order_relaxed);
}

} // namespace

void SetWindowSizeHooks(WindowSizeHooks newHooks) { hooks = std::move(newHooks); }

void SetRequestedWindowSize(int32_t width, int32_t height) {
    requestedWidth = width > 0 ? width : 0;
    requestedHeight = height > 0 ? height : 0;
}

void LoadConfig() {
    // Clearing first means that a missing or unreadable configuration leaves 0, which
    // CheckWindowSize takes as not configured.
    ConfiguredWidth.store(0, std::memory_order_relaxed);
    ConfiguredHeight.store(0, std::memory_order_relaxed);
    std::string path = ProgramPath("config.cfg");
    bool fallback = false;
    std::ifstream in(path, std::ios::binary);
    // An empty file counts as missing, so it does not hide the fallback.
    if (!in || GetFileLength(path) < 1) {
        in.close();
        path = ProgramPath("Oculent/config.cfg");
        in.clear();
        in.open(path, std::ios::binary);
        fallback = true;
    }
    if (!in)
        return;
    std::ostringstream content;
    content << in.rdbuf();
    // The percent starts from the current scale, so a file with only two numbers leaves GuiScale
    // unchanged.
    int32_t width = 0, height = 0, percent = GuiScale;
    ParseConfig(content.str(), width, height, percent);
    ConfiguredWidth.store(width, std::memory_order_relaxed);
    ConfiguredHeight.store(height, std::memory_order_relaxed);
    GuiScale = percent;
    // Writes the parsed values, not the original text, to the program folder, where the next start
    // finds them first.
    if (fallback)
        SaveConfig(width, height, percent);
}

void SaveConfig(int32_t width, int32_t height, int32_t percent) {
    const std::string path = ProgramPath("config.cfg");
    // The temporary file lies beside the real one because rename replaces a file in one step only
    // within a file system.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return;
        out << width << "\n" << height << "\n" << percent << "\n";
        // Flushing brings a write error, such as a full disk, into the stream's state before the
        // old file is replaced. Leaving the block closes the file ahead of the rename.
        out.flush();
        if (!out) {
            out.close();
            std::remove(temporary.c_str());
            return;
        }
    }
    // A crash while writing never leaves a half-written configuration behind.
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        std::remove(temporary.c_str());
}

bool CheckWindowSize() {
    // A remote or emulated thin-client session neither reads nor writes config.cfg: the scale is
    // fixed at 100 and the window takes the work area.
    if (RemoteSession() || ThinClientEmulation) {
        GuiScale = 100;
        int32_t width = 0, height = 0;
        ReadWorkArea(width, height);
        ConfiguredWidth.store(width, std::memory_order_relaxed);
        ConfiguredHeight.store(height, std::memory_order_relaxed);
        ApplyRequestedSize();
    } else {
        LoadConfig();
        if (GuiScale < 1)
            GuiScale = 100;
        // Must follow LoadConfig, which overwrites both sizes. From here on the comparison sees
        // the requested values.
        ApplyRequestedSize();
        const bool bothRequested = requestedWidth > 0 && requestedHeight > 0;
        int32_t usableWidth = 0, usableHeight = 0;
        ReadWorkArea(usableWidth, usableHeight);
        const int32_t width = ConfiguredWidth.load(std::memory_order_relaxed);
        const int32_t height = ConfiguredHeight.load(std::memory_order_relaxed);
        const bool mismatch = width != usableWidth || height != usableHeight || width == 0 || height == 0;
        // The question comes only for a full-screen, non-stereo start without a debugger, and not
        // when both sizes were requested.
        if (!bothRequested && FullScreen && StereoMode == 0 && mismatch && !DebuggerAttached()) {
            const MessageBoxAnswer answer = SystemMessageBox(
                "Window Size Mismatch",
                "The window size indicated in the configuration file does not equal the maximum screen size "
                "available for the application, would you like to fix this?",
                MessageBoxButtons::YesNo);
            if (answer == MessageBoxAnswer::Yes) {
                ConfiguredWidth.store(usableWidth, std::memory_order_relaxed);
                ConfiguredHeight.store(usableHeight, std::memory_order_relaxed);
                SaveConfig(usableWidth, usableHeight, GuiScale);
                // Applied again after saving, so a requested size affects this run but not the
                // file. With only a width of 800 requested on a 1920 by 1080 work area, the file
                // gets 1920 and 1080 while the window uses 800 by 1080.
                ApplyRequestedSize();
            }
        }
    }
    if (ConfiguredWidth.load(std::memory_order_relaxed) <= 0 || ConfiguredHeight.load(std::memory_order_relaxed) <= 0) {
        // No configuration and no answer: a window of no size cannot be drawn into.
        int32_t usableWidth = 0, usableHeight = 0;
        ReadWorkArea(usableWidth, usableHeight);
        // Each side is filled in separately, so a valid width is kept when only the height is
        // missing or negative.
        if (ConfiguredWidth.load(std::memory_order_relaxed) <= 0)
            ConfiguredWidth.store(usableWidth, std::memory_order_relaxed);
        if (ConfiguredHeight.load(std::memory_order_relaxed) <= 0)
            ConfiguredHeight.store(usableHeight, std::memory_order_relaxed);
        Log("Window size not configured; using the work area");
    }
    Log(FormatString("Program Start (Width=%d, Height=%d, Scale=%d)", ConfiguredWidth.load(std::memory_order_relaxed),
                     ConfiguredHeight.load(std::memory_order_relaxed), GuiScale));
    return true;
}

void CreateUserSaveDirectory() {
    Log("Current User: " + QueryUserName());
    UserFolderName = "SaveFiles";
    Log("Save Directory: " + UserFolderName);
    Log("Creating User Directory");
    std::string folder;
    // mkdir makes one level at a time, so the path grows from "Oculent" to "Oculent/Tess" and on,
    // parents first. On later starts the calls fail because the folders exist, and that result is
    // ignored.
    for (const char* part : {"Oculent", "Tess", "SaveFiles"}) {
        folder += folder.empty() ? part : std::string("/") + part;
        ::mkdir(ProgramPath(folder).c_str(), 0755);
    }
    Log("Created User Directory");
}

std::string FormatFileTimeStamp(const std::tm& time) {
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets. Zero padding keeps the fields
    // at fixed widths, so stamps with four-digit years sort as text in time order.
    return FormatString("%02d%02d%02d %02d%02d%02d", time.tm_year + 1900, time.tm_mon + 1, time.tm_mday,
                        time.tm_hour, time.tm_min, time.tm_sec);
}

std::string GetFileModifiedTime(const std::string& path) {
    struct stat status {};
    // Anything but a regular file, a directory included, gets the same answer as a missing path.
    // The failure is reported in the returned text alone.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return path + " does not exist.";
    std::tm utc{};
    const time_t seconds = status.st_mtime;
    if (!gmtime_r(&seconds, &utc))
        return path + " does not exist.";
    return FormatFileTimeStamp(utc);
}
