// The "Log" page of the navigation window: the newest lines of the session's log or of the
// scene's log, in the fixed-width font, chosen by two exclusive toggles. Polls every visible
// frame and rewrites the box only when the chosen log got a new line. Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "gui/Panel.h"

class TextBox;
class ToggleButton;

class IGTLLogForm : public Panel {
  public:
    IGTLLogForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~IGTLLogForm() override;

    void EventOccured(Control* sender) override;
    void OnUpdate() override;

    ToggleButton* SessionToggle() const { return sessionToggle_; }
    ToggleButton* SceneToggle() const { return sceneToggle_; }
    TextBox* LogText() const { return logText_; }

  private:
    ToggleButton* sceneToggle_ = nullptr;
    ToggleButton* sessionToggle_ = nullptr;
    TextBox* logText_ = nullptr;
};

// The line counts of the session and scene logs when they were last shown (process-wide).
void ResetShownLogCounts();
