// A picture shared by every control of a class (a menu's background, a slider's caps, a check
// box's marks), loaded from the program's resources by number at the first construction that
// has a current GL context and kept until the program ends. A construction without a context
// leaves it empty and unloaded, so a later one with a context still loads it; a new main
// context (the GL objects of the old one are gone) loads it again.
#pragma once

#include <cstdint>
#include <mutex>

#include "gui/Texture.h"

class ClassPicture {
  public:
    explicit ClassPicture(uint16_t resource) : resource_(resource) {}
    ClassPicture(const ClassPicture&) = delete;
    ClassPicture& operator=(const ClassPicture&) = delete;

    // Called by constructors, on any thread with its context current; a picture that does not
    // load stays empty (size 0).
    void LoadIfNeeded();
    // Drawing reads it on the main thread.
    const Texture& Get() const { return texture_; }
    int32_t Width() const { return texture_.width; }
    int32_t Height() const { return texture_.height; }

  private:
    uint16_t resource_;
    std::mutex mutex_;
    Texture texture_;
    bool loaded_ = false;
    uint32_t contextSerial_ = 0;
};
