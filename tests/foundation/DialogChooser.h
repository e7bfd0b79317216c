// A chooser that answers from a script without a window, records what it was asked and can
// hang until its stop, for the dialog tests.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "foundation/FileChooser.h"

class ScriptedChooser : public FileChooser {
  public:
    std::optional<std::string> Choose(const FileChooserRequest& request, ChooserStop& stop) override {
        std::function<void()> during;
        bool hang = false;
        std::optional<std::string> answer;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
            during = during_;
            hang = hang_;
            if (!answers_.empty()) {
                answer = answers_.front();
                answers_.pop_front();
            }
        }
        if (during)
            during();
        if (hang) {
            while (!stop.WaitFor(1000)) {
            }
            return std::nullopt;
        }
        return answer;
    }

    void Answer(std::optional<std::string> answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_.push_back(std::move(answer));
    }
    void WhileShown(std::function<void()> during) {
        std::lock_guard<std::mutex> lock(mutex_);
        during_ = std::move(during);
    }
    // Never answers; only a stop ends it (with a chosen path kept ready, to show it is not used).
    void Hang() {
        std::lock_guard<std::mutex> lock(mutex_);
        hang_ = true;
    }
    std::vector<FileChooserRequest> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

  private:
    std::mutex mutex_;
    std::vector<FileChooserRequest> requests_;
    std::deque<std::optional<std::string>> answers_;
    std::function<void()> during_;
    bool hang_ = false;
};

// Installs the chooser (and no GL hooks) for a test's scope.
class ScopedChooser {
  public:
    explicit ScopedChooser(std::shared_ptr<FileChooser> chooser, DialogGLHooks hooks = {}) {
        InstallFileChooser(std::move(chooser));
        InstallDialogGLHooks(std::move(hooks));
    }
    ~ScopedChooser() {
        InstallFileChooser(nullptr);
        InstallDialogGLHooks({});
    }
};
