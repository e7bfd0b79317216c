// The open and save dialogs: each remembers the chosen path and, when made with a callback,
// calls it with the path once the user confirmed a choice. The dialog itself is the installed
// FileChooser (foundation/FileChooser.h).
//
// The lock is held while a dialog is shown, so the setters and GetPath wait for an open dialog;
// IsBusy and IsChosen read atomics and never wait (the forms poll IsBusy every frame).
// The callback runs on the thread that showed the dialog (the worker for the Async calls) with
// the lock held; owners post every control or atlas change to MainTaskQueue().
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "foundation/FileChooser.h"
#include "foundation/Locks.h"

class FileDialog {
  public:
    using Callback = std::function<void(std::string)>;

    explicit FileDialog(Callback callback = {});
    // A member function of the owner; stored only when both are given.
    template <class Owner>
    FileDialog(Owner* owner, void (Owner::*member)(std::string))
        : FileDialog(owner && member
                         ? Callback([owner, member](std::string path) { (owner->*member)(std::move(path)); })
                         : Callback()) {}
    // Ends this dialog's running worker (its callback is skipped) and joins it.
    ~FileDialog();
    FileDialog(const FileDialog&) = delete;
    FileDialog& operator=(const FileDialog&) = delete;

    void SetTitle(const std::string& title);
    // Pairs of description and pattern, each ended by a zero character (the string's length
    // covers the embedded zeros).
    void SetFilter(const std::string& filter);
    void SetInitialDirectory(const std::string& folder);
    std::string GetPath();

    int ShowOpen();
    int ShowSave();
    // The dialog on a registered worker. When the calling thread has a current GL context the
    // worker runs dialog and callback with a context of its own that shares objects with it.
    // The owner window is accepted for the callers' sake and unused.
    static void ShowOpenAsync(FileDialog* dialog, void* ownerWindow = nullptr);
    static void ShowSaveAsync(FileDialog* dialog, void* ownerWindow = nullptr);

    bool IsBusy() const { return busy_.load(); }
    bool IsChosen() const { return chosen_.load(); }

  private:
    int Show(FileChooserKind kind);
    static void ShowAsync(FileDialog* dialog, FileChooserKind kind);
    std::string StartPath() const;

    CriticalSection lock_;
    std::string nameBuffer_; // the previous choice; the next dialog starts from it
    std::string title_;
    std::string filter_;
    std::string initialFolder_ = "c:\\";
    std::string path_;
    Callback callback_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> chosen_{false};
};

// Asks the installed chooser with the stop of the current dialog worker (a fresh one elsewhere).
std::optional<std::string> AskFileChooser(const FileChooserRequest& request);
