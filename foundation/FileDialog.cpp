/*
 * Runs the open and save dialogs through the installed chooser and hands a confirmed path to the
 * owner. The blocking and the worker entries both end in Show, which under lock_ builds the
 * request from the stored title, filter and start folder, asks the chooser, and stores the answer
 * before calling back. A worker captures the bare dialog pointer, so the destructor stops the
 * dialog's workers before any member goes away.
 */
#include "foundation/FileDialog.h"

#include <cstdlib>

#include "foundation/DialogWorkers.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"

namespace {

const char defaultFilter[] = "All Files (*.*)\0*.*\0";

} // namespace

std::optional<std::string> AskFileChooser(const FileChooserRequest& request) {
    std::shared_ptr<FileChooser> chooser = InstalledFileChooser();
    if (!chooser) {
        Log("No file chooser installed");
        return std::nullopt;
    }
    ChooserStop* stop = CurrentDialogStop();
    ChooserStop local;
    return chooser->Choose(request, stop ? *stop : local);
}

// The length is given because the text holds zeros: 15 + 1 + 3 + 1 = 20 characters, where
// conversion from a bare char pointer would stop after the first 15.
FileDialog::FileDialog(Callback callback)
    : filter_(defaultFilter, sizeof defaultFilter - 1), callback_(std::move(callback)) {}

FileDialog::~FileDialog() {
    StopDialogWorkers(-1, this);
}

void FileDialog::SetTitle(const std::string& title) {
    ScopedLock lock(lock_);
    title_ = title;
}

void FileDialog::SetFilter(const std::string& filter) {
    ScopedLock lock(lock_);
    filter_ = filter;
}

void FileDialog::SetInitialDirectory(const std::string& folder) {
    ScopedLock lock(lock_);
    initialFolder_ = folder;
}

std::string FileDialog::GetPath() {
    ScopedLock lock(lock_);
    return path_;
}

int FileDialog::ShowOpen() {
    return Show(FileChooserKind::Open);
}
int FileDialog::ShowSave() {
    return Show(FileChooserKind::Save);
}

// The previous choice when it is a full path, else the initial folder with it; the system's
// default folder "c:\" is the user's home here.
std::string FileDialog::StartPath() const {
    if (!nameBuffer_.empty() && nameBuffer_[0] == '/')
        return nameBuffer_;
    std::string folder = initialFolder_;
    if (folder.empty() || folder == "c:\\" || folder == "C:\\") {
        const char* home = std::getenv("HOME");
        folder = home ? home : "";
    } else {
        folder = NativePath(folder);
    }
    // Keeps the join to one slash: HOME as "/home/user/" gives "/home/user/" plus the name, while
    // "/" or an unset HOME gives "/" plus the name.
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return folder + "/" + nameBuffer_;
}

int FileDialog::Show(FileChooserKind kind) {
    ScopedBusy busy(busy_);
    {
        ScopedLock lock(lock_);
        FileChooserRequest request;
        request.kind = kind;
        request.title = title_;
        request.filters = ParseDialogFilter(filter_);
        request.startPath = StartPath();
        std::optional<std::string> chosen = AskFileChooser(request);
        // Looked at after the chooser returns, so a choice made while the destructor is stopping
        // the worker is dropped. A cancel leaves the earlier path_ and chosen_ as they were.
        ChooserStop* stop = CurrentDialogStop();
        if (chosen && !(stop && stop->Stopped())) {
            nameBuffer_ = *chosen;
            path_ = *chosen;
            chosen_.store(true);
            // GetPath takes lock_ a second time on this thread, so the section has to be
            // re-entrant.
            if (callback_)
                callback_(GetPath());
        }
    }
    return 0;
}

void FileDialog::ShowOpenAsync(FileDialog* dialog, void*) {
    ShowAsync(dialog, FileChooserKind::Open);
}
void FileDialog::ShowSaveAsync(FileDialog* dialog, void*) {
    ShowAsync(dialog, FileChooserKind::Save);
}

void FileDialog::ShowAsync(FileDialog* dialog, FileChooserKind kind) {
    if (!dialog)
        return;
    DialogGLHooks hooks = InstalledDialogGLHooks();
    // Asked before the worker starts, because a GL context is current per thread.
    const bool shareContext = hooks.hasCurrentContext && hooks.hasCurrentContext();
    dialog->busy_.store(true); // busy from the call on, not only once the worker runs
    StartDialogWorker(dialog, [dialog, kind, shareContext, makeContext = hooks.makeWorkerContext] {
        // Without a context (none current at the call, or making one failed) the dialog runs
        // all the same.
        ScopedBusy busy(dialog->busy_);
        std::shared_ptr<void> context;
        if (shareContext && makeContext)
            context = makeContext();
        dialog->Show(kind);
    });
}
