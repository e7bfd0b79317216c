/*
 * Holds the installed chooser and GL hooks behind one mutex, carries stop requests to waiting
 * choosers, and turns the system's filter text into pairs. The getters return copies, so a caller
 * can go on using what it got while another thread installs a replacement.
 */
#include "foundation/FileChooser.h"

#include <chrono>

#include "foundation/StringHelpers.h"

namespace {

std::mutex installedMutex;
std::shared_ptr<FileChooser> installedChooser;
DialogGLHooks installedHooks;

} // namespace

void ChooserStop::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex although it is atomic; otherwise a waiter that had just tested the
        // flag could sleep through the notification.
        stopped_.store(true);
    }
    changed_.notify_all();
}

// The flag is not cleared again, so once stopped, later waits return true at once.
bool ChooserStop::WaitFor(int32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return stopped_.load(); });
}

void InstallFileChooser(std::shared_ptr<FileChooser> chooser) {
    std::lock_guard<std::mutex> lock(installedMutex);
    installedChooser = std::move(chooser);
}

std::shared_ptr<FileChooser> InstalledFileChooser() {
    std::lock_guard<std::mutex> lock(installedMutex);
    return installedChooser;
}

void InstallDialogGLHooks(DialogGLHooks hooks) {
    std::lock_guard<std::mutex> lock(installedMutex);
    installedHooks = std::move(hooks);
}

DialogGLHooks InstalledDialogGLHooks() {
    std::lock_guard<std::mutex> lock(installedMutex);
    return installedHooks;
}

// The text holds embedded zeros, so it must be built with an explicit length.
// "Text\0*.txt;*.log\0All\0*.*\0\0" gives ("Text", "*.txt *.log") and ("All", "*").
std::vector<std::pair<std::string, std::string>> ParseDialogFilter(const std::string& filter) {
    std::vector<std::string> elements;
    size_t start = 0;
    while (start < filter.size()) {
        size_t end = filter.find('\0', start);
        if (end == std::string::npos)
            end = filter.size(); // the string's end supplies a missing final zero
        if (end == start)
            break; // the empty element ends the list
        elements.push_back(filter.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    // Requiring i + 1 to exist drops a last description that has no pattern.
    for (size_t i = 0; i + 1 < elements.size(); i += 2) {
        std::string joined;
        for (const std::string& pattern : SplitString(elements[i + 1], ';')) {
            if (pattern.empty())
                continue;
            if (!joined.empty())
                joined += ' ';
            joined += pattern == "*.*" ? "*" : pattern;
        }
        if (!joined.empty())
            pairs.emplace_back(elements[i], joined);
    }
    return pairs;
}
