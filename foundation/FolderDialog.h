// The folder browser: remembers the chosen folder and calls the owner's callback with it. Every
// field is per object. Like FileDialog, the callback runs on the showing thread with the lock
// held; IsBusy and IsChosen never wait.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "foundation/Locks.h"

class FolderDialog {
  public:
    using Callback = std::function<void(std::string)>;

    explicit FolderDialog(Callback callback = {});
    template <class Owner>
    FolderDialog(Owner* owner, void (Owner::*member)(std::string))
        : FolderDialog(owner && member
                           ? Callback([owner, member](std::string path) { (owner->*member)(std::move(path)); })
                           : Callback()) {}
    ~FolderDialog();
    FolderDialog(const FolderDialog&) = delete;
    FolderDialog& operator=(const FolderDialog&) = delete;

    void Show();
    // Show on a registered worker, without a GL context.
    static void ShowAsync(FolderDialog* dialog);
    std::string GetPath();

    bool IsBusy() const { return busy_.load(); }
    bool IsChosen() const { return chosen_.load(); }

  private:
    CriticalSection lock_;
    Callback callback_;
    std::string path_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> chosen_{false};
};
