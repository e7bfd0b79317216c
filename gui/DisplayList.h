// Owners of one GL display list that know when it must be recorded again. The list is
// deleted where it is safe: at once on a thread with a context current (worker contexts share
// lists with the main one), otherwise by GLTaskQueue in the next draw pass; a name made under
// an earlier main context is only forgotten, since it may now name another list.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

class glDisplayListSimple {
  public:
    glDisplayListSimple() = default;
    virtual ~glDisplayListSimple();
    glDisplayListSimple(const glDisplayListSimple&) = delete;
    glDisplayListSimple& operator=(const glDisplayListSimple&) = delete;

    // Deletes the list; the name becomes 0.
    virtual void Reset();
    // True while there is no list (or only one of an earlier main context).
    virtual bool NeedsRebuild();

    // Deletes the old list, generates a new name and opens it for recording (GL_COMPILE);
    // false (nothing open) when no name can be made. Context current.
    bool BeginRecording();
    void EndRecording();
    // Calls the list when there is one.
    void Call() const;

    uint32_t GetName() const { return name_; }
    // Recordings begun so far (tests check that a list is not recorded every frame).
    int32_t GetRecordingCount() const { return recordings_.load(); }

  protected:
    // Hands the name to whoever may delete it (see the header note) and clears it.
    void ReleaseName();
    // Clears a name made under an earlier main context (that list is gone with it), so the
    // owner records again.
    void ForgetStaleName();

    uint32_t name_ = 0;
    // GL::ContextSerial when the name was made.
    uint32_t contextSerial_ = 0;
    std::atomic<int32_t> recordings_{0};
};

// A list recorded from values the owner watches (a form's width and height): it must be
// recorded again when one of them changed since the last check.
template <class T> class glDisplayList : public glDisplayListSimple {
  public:
    ~glDisplayList() override {
        cached_.clear();
        watched_.clear();
    }

    // Registers the value once; null and an address already watched add nothing.
    void Watch(const T* value) {
        if (!value || std::find(watched_.begin(), watched_.end(), value) != watched_.end())
            return;
        watched_.push_back(value);
        cached_.push_back(*value);
    }
    void Reset() override {
        cached_.clear();
        watched_.clear();
        glDisplayListSimple::Reset();
    }
    // True without a list; otherwise whether any watched value changed since the last check
    // (the cache takes every new value, so a change answers true once).
    bool NeedsRebuild() override {
        ForgetStaleName();
        bool changed = false;
        for (size_t i = 0; i < watched_.size(); ++i) {
            if (cached_[i] != *watched_[i]) {
                cached_[i] = *watched_[i];
                changed = true;
            }
        }
        return name_ == 0 || changed;
    }

    size_t WatchedCount() const { return watched_.size(); }

  private:
    std::vector<T> cached_;
    std::vector<const T*> watched_;
};
