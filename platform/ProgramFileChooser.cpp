/*
 * Asks the user for a path by running zenity or, when that is not on PATH, kdialog. Choose builds
 * the argument vector, runs it as a ChildProcess and takes the first output line as the answer;
 * texts go out as UTF-8 and the path comes back as Latin-1. Waiting is done in slices of pollMs,
 * so a stop request is noticed between slices. InstallPlatformDialogs puts this chooser in place
 * and gives the dialog workers their GL hooks.
 */
#include "platform/ProgramFileChooser.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Log.h"
#include "platform/MainWindow.h"
#include "platform/Process.h"
#include "platform/TextEncoding.h"
#include "platform/WorkerGLContext.h"

namespace {

constexpr size_t maxAnswerLine = 64 * 1024;
constexpr int32_t pollMs = 100; // how often a waiting chooser looks at its stop

bool IsHeadless() {
    const char* value = std::getenv("OCULENT_HEADLESS");
    return value && std::strcmp(value, "1") == 0;
}

// Looks in the PATH folders for a regular file that may be executed. "/usr/bin::/bin" yields
// "/usr/bin", an empty entry and "/bin"; an empty entry means the current folder.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string folders = path;
    size_t start = 0;
    // With a trailing colon, start ends up equal to the size, and "<=" lets that last empty entry
    // be tried too.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(start, end - start);
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

// U+00E9 becomes the byte 0xE9, while U+20AC fails the whole text: a replacement character would
// turn a path into the name of another file. On failure latin1 holds what was converted so far.
bool Utf8ToLatin1(const std::string& text, std::string& latin1) {
    latin1.clear();
    for (uint32_t point : Utf8CodePoints(text)) {
        if (point > 0xFF)
            return false; // also U+FFFD, which stands for malformed bytes
        latin1.push_back(static_cast<char>(point));
    }
    return true;
}

std::vector<std::string> ZenityArguments(const FileChooserRequest& request) {
    std::vector<std::string> arguments{"zenity", "--file-selection"};
    if (!request.title.empty())
        arguments.push_back("--title=" + Latin1ToUtf8(request.title));
    if (!request.startPath.empty())
        arguments.push_back("--filename=" + Latin1ToUtf8(request.startPath));
    // The description "Images" with the patterns "*.png *.jpg" gives "--file-filter=Images | *.png
    // *.jpg".
    for (const auto& [description, patterns] : request.filters)
        arguments.push_back("--file-filter=" + Latin1ToUtf8(description) + " | " + Latin1ToUtf8(patterns));
    if (request.kind == FileChooserKind::Save) {
        arguments.push_back("--save");
        arguments.push_back("--confirm-overwrite");
    } else if (request.kind == FileChooserKind::Folder) {
        arguments.push_back("--directory");
    }
    return arguments;
}

std::vector<std::string> KdialogArguments(const FileChooserRequest& request) {
    std::vector<std::string> arguments{"kdialog"};
    if (!request.title.empty()) {
        arguments.push_back("--title");
        arguments.push_back(Latin1ToUtf8(request.title));
    }
    switch (request.kind) {
    case FileChooserKind::Open:
        arguments.push_back("--getopenfilename");
        break;
    case FileChooserKind::Save:
        arguments.push_back("--getsavefilename");
        break;
    case FileChooserKind::Folder:
        arguments.push_back("--getexistingdirectory");
        break;
    }
    // kdialog takes the start path and the filter by position, so a start path must be present for
    // the filter to land in its own place; "." fills in for an empty one.
    arguments.push_back(Latin1ToUtf8(request.startPath.empty() ? "." : request.startPath));
    if (request.kind != FileChooserKind::Folder && !request.filters.empty()) {
        std::string filter;
        // Here the patterns come before the description, as in "*.png|Images", and all filters
        // share one argument, separated by line feeds.
        for (const auto& [description, patterns] : request.filters) {
            if (!filter.empty())
                filter += '\n';
            filter += Latin1ToUtf8(patterns) + "|" + Latin1ToUtf8(description);
        }
        arguments.push_back(filter);
    }
    return arguments;
}

std::optional<std::string> ProgramFileChooser::Choose(const FileChooserRequest& request, ChooserStop& stop) {
    if (honourHeadless_ && IsHeadless()) {
        Log("File chooser skipped: headless");
        return std::nullopt;
    }
    std::vector<std::string> arguments;
    if (OnPath("zenity")) {
        arguments = ZenityArguments(request);
    } else if (OnPath("kdialog")) {
        arguments = KdialogArguments(request);
    } else {
        // The exchange lets one caller per process log this, even when several threads ask at
        // once.
        static std::atomic<bool> logged{false};
        if (!logged.exchange(true))
            Log("No file chooser program (zenity or kdialog)");
        return std::nullopt;
    }

    ChildProcess child;
    child.SetErrorsToNull(true);
    child.SetLineCap(maxAnswerLine);
    if (!child.Start(arguments, true)) {
        Log("File chooser failed to start: " + arguments[0]);
        return std::nullopt;
    }
    std::string line;
    bool answered = false;
    // A false from ReadOutputLine may just mean that pollMs passed, so OutputEnded decides whether
    // asking again makes sense.
    while (!stop.Stopped()) {
        if (child.ReadOutputLine(line, pollMs)) {
            answered = true;
            break;
        }
        if (child.OutputEnded())
            break;
    }
    int status = -1;
    while (!stop.Stopped() && !child.Wait(pollMs, status)) {
    }
    if (stop.Stopped()) {
        child.Kill();
        return std::nullopt;
    }
    // A path counts only with exit status 0 and a non-empty line. A dropped line means that the
    // output held one above maxAnswerLine, so the line that was read may not be the real answer.
    if (status != 0 || !answered || line.empty() || child.DroppedLines() > 0)
        return std::nullopt;
    std::string path;
    if (!Utf8ToLatin1(line, path)) {
        Log("File chooser answer has no Latin-1 form");
        return std::nullopt;
    }
    return path;
}

void InstallPlatformDialogs() {
    InstallFileChooser(std::make_shared<ProgramFileChooser>());
    DialogGLHooks hooks;
    hooks.hasCurrentContext = [] { return HasCurrentGLContext(); };
    // The shared_ptr<void> still destroys the object as a WorkerGLContext, so the context lives as
    // long as the returned pointer or a copy of it is held.
    hooks.makeWorkerContext = []() -> std::shared_ptr<void> {
        auto context = std::make_shared<WorkerGLContext>();
        if (!context->IsCurrent()) {
            Log("Dialog worker runs without a GL context: " + context->Error());
            return nullptr;
        }
        return context;
    };
    InstallDialogGLHooks(std::move(hooks));
}
