// The progress screen of blocking loads on the main thread: each step redraws a bar with a
// message straight into the window, swaps, and lets up to 25 window records through to the
// shell's dispatcher with mouse input switched off. Calls from other threads do nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/WindowMessages.h"

class MouseInput;

class LoadingScreen {
  public:
    // Window records a step takes at most.
    static constexpr int32_t MaximumPumpedRecords = 25;
    static constexpr int32_t BarHeight = 20;

    // Made on the first call, never destroyed.
    static LoadingScreen& Get();

    // Starts a phase of total steps (0 counts as 1): logs the text, marks the screen active
    // and draws it. The detail is appended only while SetShowDetail(true) ("--debug").
    void SetMessage(int32_t total, const std::string& text, const std::string& detail);
    // One step: redraw, then (unless already inside the pump) pass pending records on.
    void Step();
    void Hide() { active_ = false; }
    bool IsActive() const { return active_; }
    void SetShowDetail(bool show) { showDetail_ = show; }
    // The input whose target is cleared while records are pumped (the root's); null: none.
    void SetMouseInput(MouseInput* input) { mouseInput_ = input; }

    // Hides the screen when the load's scope ends, however it ends.
    class ActiveScope {
      public:
        ActiveScope() = default;
        ~ActiveScope() { LoadingScreen::Get().Hide(); }
        ActiveScope(const ActiveScope&) = delete;
        ActiveScope& operator=(const ActiveScope&) = delete;
    };

    int32_t step = 0;
    int32_t total = 0;
    int32_t barLeft = 0;
    int32_t barTop = 0;
    int32_t barWidth = 0;
    int32_t barHeight = BarHeight;
    int32_t messageWidth = 0;
    std::string message;

    // The fill's width for the current step (step clamped to total).
    int32_t FillWidth() const;
    // Recomputes the bar from the window size and the GUI font.
    void LayOut();

  private:
    LoadingScreen();
    void Redraw();
    void DrawBar();
    void Pump();

    bool active_ = false;
    bool showDetail_ = false;
    bool pumping_ = false;
    MouseInput* mouseInput_ = nullptr;
};

// The shell's handler of the records the loading screen takes (the window procedure); without
// one nothing is pumped.
using LoadingScreenDispatcher = std::function<void(const WindowMessage&)>;
void SetLoadingScreenDispatcher(LoadingScreenDispatcher dispatcher);
