// Pieces the form and container tests share: a control of fixed size for layouts to measure,
// a row that counts its destructions, and a fake GUI clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "gui/Control.h"
#include "gui/ControlLifetime.h"
#include "gui/GuiClock.h"

// A control whose fixed size is its size, as labels and buttons report theirs.
class FixedControl : public Control {
  public:
    using Control::Control;
    int32_t GetFixedWidth() override { return GetWidth(); }
    int32_t GetFixedHeight() override { return GetHeight(); }
};

// Counts its destructions, and those that ran off the main thread.
class CountedRow : public Control {
  public:
    CountedRow(const std::string& name, int32_t width, int32_t height) : Control(nullptr, name, 0, 0, width, height) {}
    ~CountedRow() override {
        ++destroyed;
        if (!IsMainThread())
            ++destroyedOffMain;
    }
    static inline std::atomic<int> destroyed{0};
    static inline std::atomic<int> destroyedOffMain{0};
};

// The GUI clock the tests move by hand.
struct FakeGuiClock {
    FakeGuiClock() {
        now = 100000;
        SetGuiClock(&Read);
    }
    ~FakeGuiClock() { SetGuiClock(nullptr); }
    FakeGuiClock(const FakeGuiClock&) = delete;
    FakeGuiClock& operator=(const FakeGuiClock&) = delete;
    void Advance(int64_t milliseconds) { now += milliseconds; }
    static int64_t Read() { return now; }
    static inline std::atomic<int64_t> now{0};
};
