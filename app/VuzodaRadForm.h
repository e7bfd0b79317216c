// VuzodaRadForm: the "Network" window of the tool bar's "Status" button. Normal mode shows
// whether any remote service host is connected and how the update download stands; a
// Shift-click switches to a detail report for support (package times, address, servers,
// requests, live lock counts, the system report, and the capture card's frame counters).
// The form fits its size to its text every frame. Main thread only; the flags it reads are
// written by the network threads and read once per frame.
#pragma once

#include <cstdint>
#include <string>

#include "gui/Form.h"

class Label;

class VuzodaRadForm : public Form {
  public:
    VuzodaRadForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~VuzodaRadForm() override;

    // The close box hides the form; other senders are ignored.
    void EventOccured(Control* sender) override;
    void OnUpdate() override;
    // Shift switches the detail mode; the form neither rises nor takes the event.
    void OnLeftClick(MouseEventArgs& event) override;

    // The detail report's text (the status label's in detail mode).
    static std::string DetailText();

    Label* StatusLabel() const { return statusLabel_; }
    Label* RunnerLabel() const { return runnerLabel_; }
    Label* CaptureLabel() const { return captureLabel_; }
    bool IsDetail() const { return detail_; }

  private:
    Label* statusLabel_ = nullptr;
    Label* runnerLabel_ = nullptr;
    Label* captureLabel_ = nullptr;
    bool detail_ = false;
};
