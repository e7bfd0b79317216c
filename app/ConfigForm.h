// ConfigForm: the window's client size and the GUI scale of config.cfg. "Apply" resizes the
// window at once; "Save" does the same, hides the form and writes config.cfg, which start-up
// reads. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "gui/Form.h"

class Button;
class Label;
class TextBox;

class ConfigForm : public Form {
  public:
    static constexpr int64_t MinimumSize = 512;
    static constexpr int64_t MinimumScale = 20;
    static constexpr int64_t MaximumScale = 500;

    ConfigForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~ConfigForm() override;

    void EventOccured(Control* sender) override;

    // The largest width and height a viewport may have: GL_MAX_VIEWPORT_DIMS with a current
    // context, else a bound every driver here allows.
    static int64_t MaximumViewportSide();

    TextBox* WidthBox() const { return widthBox_; }
    TextBox* HeightBox() const { return heightBox_; }
    TextBox* ScaleBox() const { return scaleBox_; }
    Button* SaveButton() const { return saveButton_; }
    Button* ApplyButton() const { return applyButton_; }

  private:
    Label* widthLabel_ = nullptr;
    TextBox* widthBox_ = nullptr;
    Label* heightLabel_ = nullptr;
    TextBox* heightBox_ = nullptr;
    Label* scaleLabel_ = nullptr;
    TextBox* scaleBox_ = nullptr;
    Button* saveButton_ = nullptr;
    Button* applyButton_ = nullptr;
};

// The whole text as a 64-bit integer ("%lld" read to the end, no blanks); a number beyond the
// 64-bit range gives its nearer limit instead of overflowing. False for anything else.
bool ParseWholeInt64(const std::string& text, int64_t& value);
