/*
 * Builds the two capture windows and turns their events into calls on the current CaptureRGB. A
 * control's event reaches EventOccured, which looks the device up afresh and hands it to
 * ApplyToDevice; that picks the action by comparing the sender with the form's own controls and
 * then saves the overlay settings. The device may be null or not yet initialised, so each path
 * tests for both before using it. Both windows store their state through SerializeOwnElement, and
 * the capture mode bar only moves and asks the root document to leave the mode.
 */
#include "app/CaptureForms.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "app/GLDocument.h"
#include "app/Globals.h"
#include "foundation/StringHelpers.h"
#include "gui/Button.h"
#include "gui/CharacterFilters.h"
#include "gui/CheckBox.h"
#include "gui/DropDownBox.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/MouseEventArgs.h"
#include "gui/PictureButton.h"
#include "gui/Spacer.h"
#include "gui/TextBox.h"
#include "remote/CaptureRGB.h"

namespace {

// "%d": the leading number, 0 when there is none; limited to 32 bits.
int32_t ParseInt(const std::string& text) {
    // A half-typed "-" leaves end at the start of the text and gives 0, while "12-3" stops at the
    // minus and gives 12.
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str())
        return 0;
    return static_cast<int32_t>(
        std::clamp<long long>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

uint32_t AsRequestedSize(int32_t value) {
    // Cast directly, -1 would wrap to 4294967295; zero and negative numbers become 0 instead.
    return value > 0 ? static_cast<uint32_t>(value) : 0u;
}

TextBox* NumberBox(Control* parent, const char* name, TextBox::CharacterFilter filter) {
    auto* box = new TextBox(parent, name, 0, 0, 60, false, false, 0);
    box->SetCharacterFilter(filter);
    return box;
}

HorizontalLayout* Row(Control* label, Control* field) {
    auto* row = new HorizontalLayout();
    row->AddControls({label, DefaultSpacer(), field});
    return row;
}

} // namespace

// The cast gives null both for an empty CaptureDevice and for a device of another type, so callers
// need a single null test.
CaptureRGB* CurrentCaptureRGB() {
    return dynamic_cast<CaptureRGB*>(CaptureDevice.load());
}

bool SerializeOwnElement(Form& form, bool save, int32_t context, TiXmlNode* node) {
    if (!node)
        return false;
    if (save) {
        auto* own = new TiXmlElement(form.GetName());
        node->LinkEndChild(own);
        // The qualified call bypasses virtual dispatch. The forms' SerializeState overrides call
        // this function, so a virtual call here would recurse without end.
        return form.Form::SerializeState(true, context, own);
    }
    TiXmlElement* own = node->FirstChildElement(form.GetName());
    // A missing element is not an error: the form keeps its present state and loading goes on.
    if (!own)
        return true;
    return form.Form::SerializeState(false, context, own);
}

CaptureForm::CaptureForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                         int32_t height)
    : Form(parent, name, top, left, width, height, true) {
    labelInput_ = new Label(this, "LabelInput", 0, 0, 0, "Input: ", LabelAlignLeft);
    input_ = new DropDownBox(this, "Input", 0, 0, 100);
    labelWidth_ = new Label(this, "LabelWidth", 0, 0, 0, "Input Width: ", LabelAlignLeft);
    textWidth_ = NumberBox(this, "TextWidth", IsDigitCharacter);
    labelHeight_ = new Label(this, "LabelHeight", 0, 0, 0, "Input Height: ", LabelAlignLeft);
    textHeight_ = NumberBox(this, "TextHeight", IsDigitCharacter);
    reset_ = new Button(this, "ButtonReset", 0, 0, "Reset");
    pause_ = new Button(this, "ButtonPause", 0, 0, "Pause");
    resume_ = new Button(this, "ButtonResume", 0, 0, "Resume");
    // The form starts out as if the capture were running, so there is nothing to resume yet.
    // ApplyToDevice later keeps Pause and Resume in opposite states.
    resume_->Disable();
    shot_ = new Button(this, "ButtonSceenshot", 0, 0, "Shot");
    labelOutputLeft_ = new Label(this, "LabelOutputLeft", 0, 0, 0, "Output Left: ", LabelAlignLeft);
    outputLeft_ = NumberBox(this, "OutputLeft", IsDigitOrMinusCharacter);
    labelOutputTop_ = new Label(this, "LabelOutputTop", 0, 0, 0, "Output Top: ", LabelAlignLeft);
    outputTop_ = NumberBox(this, "OutputTop", IsDigitOrMinusCharacter);
    labelOutputWidth_ = new Label(this, "LabelOutputWidth", 0, 0, 0, "Output Width: ", LabelAlignLeft);
    outputWidth_ = NumberBox(this, "OutputWidth", IsDigitCharacter);
    labelOutputHeight_ = new Label(this, "LabelOutputHeight", 0, 0, 0, "Output Height: ", LabelAlignLeft);
    outputHeight_ = NumberBox(this, "OutputHeight", IsDigitCharacter);

    auto* buttons = new HorizontalLayout();
    buttons->AddControls({reset_, DefaultSpacer(), pause_, DefaultSpacer(), resume_, DefaultSpacer(), shot_});
    auto* content = new VerticalLayout();
    // A spacer follows every row, the last one included. The rows appear in the order listed here,
    // with the buttons between the input and output fields.
    for (AutoLayout* row : std::initializer_list<AutoLayout*>{
             Row(labelInput_, input_), Row(labelWidth_, textWidth_), Row(labelHeight_, textHeight_), buttons,
             Row(labelOutputLeft_, outputLeft_), Row(labelOutputTop_, outputTop_), Row(labelOutputWidth_, outputWidth_),
             Row(labelOutputHeight_, outputHeight_)}) {
        content->AddLayout(row);
        content->AddControl(DefaultSpacer());
    }
    contentLayout_ = content;
    contentLayout_->AttachItems();
    Arrange(10, 10);

    // The boxes are a snapshot taken while the form is built. Without an initialised device they
    // keep the text they were made with, and nothing else in this class refills them later.
    if (CaptureRGB* device = CurrentCaptureRGB(); device && device->Initialised.load()) {
        textWidth_->SetText(FormatString("%u", device->InputWidth));
        textHeight_->SetText(FormatString("%u", device->InputHeight));
        outputLeft_->SetText(FormatString("%d", device->Left));
        outputTop_->SetText(FormatString("%d", device->Top));
        outputWidth_->SetText(FormatString("%d", device->OutputWidth));
        outputHeight_->SetText(FormatString("%d", device->OutputHeight));
    }
}

// The controls go with the content layout in the Form part.
CaptureForm::~CaptureForm() = default;

void CaptureForm::OnUpdate() {
    if (CaptureRGB* device = CurrentCaptureRGB(); device && !device->Initialised.load())
        Hide();
}

void CaptureForm::ApplyToDevice(CaptureRGB& device, Control* sender) {
    if (sender == reset_) {
        device.RestartCapture();
        device.QueryCaptureLimits();
    } else if (sender == pause_) {
        device.PauseCapture();
        // Reset restarts the capture too but leaves the button states alone, so it is switched off
        // while paused. Resume then restarts the capture and puts all three buttons back.
        reset_->Disable();
        pause_->Disable();
        resume_->Enable();
    } else if (sender == resume_) {
        device.RestartCapture();
        reset_->Enable();
        resume_->Disable();
        pause_->Enable();
    } else if (sender == shot_) {
        device.SaveFrameImage();
    } else if (sender == textWidth_) {
        // SetCaptureSize takes both sides at once, so the side that was not edited is passed back
        // as the device holds it. "640" sends a width of 640; an empty box sends 0.
        device.SetCaptureSize(AsRequestedSize(ParseInt(textWidth_->GetText())), device.InputHeight);
    } else if (sender == textHeight_) {
        device.SetCaptureSize(device.InputWidth, AsRequestedSize(ParseInt(textHeight_->GetText())));
    } else if (sender == outputLeft_) {
        device.Left = ParseInt(outputLeft_->GetText());
    } else if (sender == outputTop_) {
        device.Top = ParseInt(outputTop_->GetText());
    } else if (sender == outputWidth_) {
        device.OutputWidth = ParseInt(outputWidth_->GetText());
    } else if (sender == outputHeight_) {
        device.OutputHeight = ParseInt(outputHeight_->GetText());
    }
    // Reached for every sender, also those without a branch above, such as the input list or the
    // close box.
    device.SaveOverlaySettings();
}

void CaptureForm::EventOccured(Control* sender) {
    if (CaptureRGB* device = CurrentCaptureRGB()) {
        // An uninitialised device ends the event here, so the sender is neither applied nor saved.
        if (!device->Initialised.load()) {
            Hide();
            return;
        }
        ApplyToDevice(*device, sender);
    }
    // Tested outside the device block, so the close box works without a device as well. With one,
    // the settings have been saved before the form hides.
    if (sender && sender == GetCloseBox())
        Hide();
}

bool CaptureForm::SerializeState(bool save, int32_t context, TiXmlNode* node) {
    return SerializeOwnElement(*this, save, context, node);
}

CaptureModeForm::CaptureModeForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                                 int32_t height)
    : MinimalForm(parent, name, top, left, width, height) {
    revert_ = new Button(this, "RevertButton", 0, 0, "Revert");
    auto* content = new VerticalLayout();
    content->AddControl(revert_);
    contentLayout_ = content;
    contentLayout_->AttachItems();
    // The auto-hide box is also taken out of the child list, while the restore box is only hidden.
    // Both pointers come from the base form and may be null.
    if (autoHideBox_) {
        autoHideBox_->Hide();
        RemoveChild(autoHideBox_);
    }
    if (restoreBox_)
        restoreBox_->Hide();
    SetContextMenuEnabled(false);
    Arrange(10, 10);
}

// The button goes with the content layout, the detached auto-hide box with MinimalForm.
CaptureModeForm::~CaptureModeForm() = default;

void CaptureModeForm::EventOccured(Control* sender) {
    if (sender && sender == revert_) {
        if (RootDocument)
            RootDocument->LeaveCaptureMode();
        // The click ends here even without a root document; the base form never sees the Revert
        // button.
        return;
    }
    MinimalForm::EventOccured(sender);
}

void CaptureModeForm::OnUpdate() {}

void CaptureModeForm::OnLeftDrag(MouseEventArgs& event) {
    // The drag moves the bar relative to its present place: at left 100 and top 50, a drag of 5
    // and -3 puts it at 105 and 47.
    SetLeft(GetLeft() + static_cast<int32_t>(event.dx));
    SetTop(GetTop() + static_cast<int32_t>(event.dy));
    event.handled = true;
}

bool CaptureModeForm::SerializeState(bool save, int32_t context, TiXmlNode* node) {
    return SerializeOwnElement(*this, save, context, node);
}
