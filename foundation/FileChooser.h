// What the file and folder dialogs ask of the platform: a chooser that shows a dialog and
// answers with a path or none, and the GL context hooks of their worker threads. The platform
// layer installs its own at start-up; tests install ones that answer without a window.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class FileChooserKind { Open, Save, Folder };

struct FileChooserRequest {
    FileChooserKind kind = FileChooserKind::Open;
    std::string title; // empty: the chooser's own
    // (description, patterns) pairs, patterns separated by blanks ("*.xml *.txt"), "*" for all.
    std::vector<std::pair<std::string, std::string>> filters;
    std::string startPath; // a file or folder to start at; may be empty
};

// Asks a running chooser to give up (shutdown, tests). Choosers poll Stopped or wait on it.
class ChooserStop {
  public:
    void Stop();
    bool Stopped() const { return stopped_.load(); }
    // Waits up to the time-out (milliseconds) for Stop; true when stopped.
    bool WaitFor(int32_t timeoutMs);

  private:
    std::atomic<bool> stopped_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
};

class FileChooser {
  public:
    virtual ~FileChooser() = default;
    // Shows the dialog and waits for the answer: the chosen path (Latin-1) or none when the user
    // cancelled, the chooser failed or stop was asked.
    virtual std::optional<std::string> Choose(const FileChooserRequest& request, ChooserStop& stop) = 0;
};

// Sets a dialog's busy flag for a scope, cleared also when the chooser or callback throws.
class ScopedBusy {
  public:
    explicit ScopedBusy(std::atomic<bool>& flag) : flag_(flag) { flag_.store(true); }
    ~ScopedBusy() { flag_.store(false); }
    ScopedBusy(const ScopedBusy&) = delete;
    ScopedBusy& operator=(const ScopedBusy&) = delete;

  private:
    std::atomic<bool>& flag_;
};

// The chooser every dialog asks; none installed means every dialog answers "no path".
void InstallFileChooser(std::shared_ptr<FileChooser> chooser);
std::shared_ptr<FileChooser> InstalledFileChooser();

struct DialogGLHooks {
    std::function<bool()> hasCurrentContext;
    // A context current on the calling worker, sharing objects with the main one, or null. Dropping
    // it flushes, finishes and releases it on that worker.
    std::function<std::shared_ptr<void>()> makeWorkerContext;
};
void InstallDialogGLHooks(DialogGLHooks hooks);
DialogGLHooks InstalledDialogGLHooks();

// The system's filter text: description and pattern pairs, each ended by a zero character, the
// list by an empty element. Patterns' ';' become blanks and "*.*" becomes "*" (on Linux "*.*"
// misses names without a dot). A description without its pattern and anything after the list's
// end are dropped.
std::vector<std::pair<std::string, std::string>> ParseDialogFilter(const std::string& filter);
