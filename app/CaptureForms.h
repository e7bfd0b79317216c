// The capture card's two tool windows. CaptureForm sets the card's capture size and the
// rectangle the captured picture is drawn in, and restarts, pauses, resumes or saves the
// capture; every event is applied to the device at once and written to its overlay settings.
// CaptureModeForm is the frameless "Revert" bar, the only window left in capture mode.
// Both run on the main thread.
#pragma once

#include <cstdint>
#include <string>

#include "gui/Form.h"
#include "gui/MinimalForm.h"

class Button;
class CaptureRGB;
class DropDownBox;
class Label;
class TextBox;

// The capture device as these forms use it: a CaptureRGB, or null.
CaptureRGB* CurrentCaptureRGB();

// The form's state in an element of its own name under the node: saving appends one, loading
// reads the first. False for a null node or when the Form part fails.
bool SerializeOwnElement(Form& form, bool save, int32_t context, TiXmlNode* node);

class CaptureForm : public Form {
  public:
    CaptureForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~CaptureForm() override;

    void EventOccured(Control* sender) override;
    // Hides the form while the device exists but is not initialised.
    void OnUpdate() override;
    bool SerializeState(bool save, int32_t context, TiXmlNode* node) override;

    TextBox* InputWidthBox() const { return textWidth_; }
    TextBox* InputHeightBox() const { return textHeight_; }
    TextBox* OutputLeftBox() const { return outputLeft_; }
    TextBox* OutputTopBox() const { return outputTop_; }
    TextBox* OutputWidthBox() const { return outputWidth_; }
    TextBox* OutputHeightBox() const { return outputHeight_; }
    Button* ResetButton() const { return reset_; }
    Button* PauseButton() const { return pause_; }
    Button* ResumeButton() const { return resume_; }
    Button* ShotButton() const { return shot_; }

  private:
    void ApplyToDevice(CaptureRGB& device, Control* sender);

    Label* labelInput_ = nullptr;
    DropDownBox* input_ = nullptr;
    Label* labelWidth_ = nullptr;
    TextBox* textWidth_ = nullptr;
    Label* labelHeight_ = nullptr;
    TextBox* textHeight_ = nullptr;
    Button* reset_ = nullptr;
    Button* pause_ = nullptr;
    Button* resume_ = nullptr;
    Button* shot_ = nullptr;
    Label* labelOutputLeft_ = nullptr;
    TextBox* outputLeft_ = nullptr;
    Label* labelOutputTop_ = nullptr;
    TextBox* outputTop_ = nullptr;
    Label* labelOutputWidth_ = nullptr;
    TextBox* outputWidth_ = nullptr;
    Label* labelOutputHeight_ = nullptr;
    TextBox* outputHeight_ = nullptr;
};

class CaptureModeForm : public MinimalForm {
  public:
    CaptureModeForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~CaptureModeForm() override;

    // "Revert" ends capture mode; other senders go to MinimalForm.
    void EventOccured(Control* sender) override;
    // No auto-hide sliding.
    void OnUpdate() override;
    // Moves the bar by the drag wherever it is grabbed.
    void OnLeftDrag(MouseEventArgs& event) override;
    bool SerializeState(bool save, int32_t context, TiXmlNode* node) override;

    Button* RevertButton() const { return revert_; }

  private:
    Button* revert_ = nullptr;
};
