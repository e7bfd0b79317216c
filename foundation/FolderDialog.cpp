/*
 * Shows the folder chooser, directly or on a worker, and passes a confirmed folder to the callback
 * while lock_ is held.
 */
#include "foundation/FolderDialog.h"

#include "foundation/DialogWorkers.h"
#include "foundation/FileChooser.h"
#include "foundation/FileDialog.h"

FolderDialog::FolderDialog(Callback callback) : callback_(std::move(callback)) {}

// The worker uses the bare dialog pointer, so it has to be finished before the members are
// destroyed.
FolderDialog::~FolderDialog() {
    StopDialogWorkers(-1, this);
}

void FolderDialog::Show() {
    ScopedBusy busy(busy_);
    {
        ScopedLock lock(lock_);
        FileChooserRequest request;
        request.kind = FileChooserKind::Folder;
        std::optional<std::string> chosen = AskFileChooser(request);
        ChooserStop* stop = CurrentDialogStop();
        // A cancelled or stopped dialog skips the callback and keeps the previous path_.
        if (chosen && !(stop && stop->Stopped())) {
            path_ = *chosen;
            chosen_.store(true);
            if (callback_)
                callback_(path_);
        }
    }
}

void FolderDialog::ShowAsync(FolderDialog* dialog) {
    if (!dialog)
        return;
    // Set before the worker starts, so a caller polling IsBusy right away sees true.
    dialog->busy_.store(true);
    StartDialogWorker(dialog, [dialog] {
        ScopedBusy busy(dialog->busy_);
        dialog->Show();
    });
}

std::string FolderDialog::GetPath() {
    ScopedLock lock(lock_);
    return path_;
}
