/*
 * Lets the user edit the window size and GUI scale as text, then checks and applies them. Save and
 * Apply share one path in EventOccured: all three boxes are parsed, the numbers are limited to
 * their ranges, and the window and GuiSize are set together. Save goes on to hide the form and
 * write the configuration. The upper size limit comes from the GL driver when a context is
 * current, otherwise from a fixed fallback.
 */
#include "app/ConfigForm.h"

#include <GL/glew.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "gui/Button.h"
#include "gui/CharacterFilters.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/Spacer.h"
#include "gui/TextBox.h"
#include "gui/WindowConfig.h"
#include "platform/MainWindow.h"

namespace {

// Every GL implementation must allow at least the largest texture side; Mesa and the usual
// drivers allow 16384.
constexpr int64_t FallbackViewportSide = 16384;

HorizontalLayout* Row(Label* label, TextBox* box) {
    auto* row = new HorizontalLayout();
    row->AddControls({label, DefaultSpacer(), box});
    return row;
}

} // namespace

bool ParseWholeInt64(const std::string& text, int64_t& value) {
    // strtoll would skip leading blanks, so " 12" has to be refused here. The cast is needed
    // because isdigit is undefined for negative char values.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '+'))
        return false;
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    // "-" passes the first test but holds no digits, and "12x" stops at the x; both are refused.
    // The caller's value is left untouched in that case.
    if (end == text.c_str() || *end != '\0')
        return false;
    // strtoll saturates at the limits and sets ERANGE: the nearer limit is the value meant.
    value = parsed;
    return true;
}

ConfigForm::ConfigForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                       int32_t height)
    : Form(parent, name, top, left, width, height, true) {
    widthLabel_ = new Label(this, "LabelWidth", 0, 0, 0, "Width: ", LabelAlignLeft);
    widthBox_ = new TextBox(this, "TextWidth", 0, 0, 80, false, false, 0);
    widthBox_->SetText(FormatString("%ld", static_cast<long>(ViewportSize.width)));
    widthBox_->SetCharacterFilter(IsDigitCharacter);
    heightLabel_ = new Label(this, "LabelHeight", 0, 0, 0, "Height: ", LabelAlignLeft);
    heightBox_ = new TextBox(this, "TextHeight", 0, 0, 80, false, false, 0);
    heightBox_->SetText(FormatString("%ld", static_cast<long>(ViewportSize.height)));
    heightBox_->SetCharacterFilter(IsDigitCharacter);
    scaleLabel_ = new Label(this, "LabelGUIScale", 0, 0, 0, "GUI Scale (%): ", LabelAlignLeft);
    scaleBox_ = new TextBox(this, "TextGUIScale", 0, 0, 80, false, false, 0);
    scaleBox_->SetText(FormatString("%ld", static_cast<long>(GuiScale)));
    scaleBox_->SetCharacterFilter(IsDigitCharacter);
    saveButton_ = new Button(this, "ButtonOK", 0, 0, "Save");
    applyButton_ = new Button(this, "ButtonApply", 0, 0, "Apply");

    auto* buttons = new HorizontalLayout();
    buttons->AddControls({saveButton_, DefaultSpacer(), applyButton_});
    auto* content = new VerticalLayout();
    content->AddLayout(Row(widthLabel_, widthBox_));
    content->AddControl(DefaultSpacer());
    content->AddLayout(Row(heightLabel_, heightBox_));
    content->AddControl(DefaultSpacer());
    content->AddLayout(Row(scaleLabel_, scaleBox_));
    content->AddControl(DefaultSpacer());
    content->AddLayout(new AlignLayout(AlignLayout::Right, buttons));
    contentLayout_ = content;
    contentLayout_->AttachItems();
    Arrange(10, 10);
    SetResizable(false, false, false, false);
}

// The controls go with the content layout in the Form part.
ConfigForm::~ConfigForm() = default;

int64_t ConfigForm::MaximumViewportSide() {
    // glGetIntegerv may only be called with a current context.
    if (!HasCurrentGLContext())
        return FallbackViewportSide;
    GLint dims[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    const int64_t side = std::min<int64_t>(dims[0], dims[1]);
    // If the query writes nothing, dims stay 0 and the fallback is used. The result is thus never
    // below MinimumSize, which std::clamp in EventOccured relies on: its lower bound must not
    // exceed its upper one.
    return side >= MinimumSize ? side : FallbackViewportSide;
}

void ConfigForm::EventOccured(Control* sender) {
    if (sender != saveButton_ && sender != applyButton_) {
        if (sender && sender == GetCloseBox())
            Hide();
        return;
    }
    if (!TextFont)
        return;
    int64_t width = 0;
    int64_t height = 0;
    int64_t scale = 0;
    // All three boxes must parse before anything changes, so one empty box leaves the window and
    // the configuration as they were, even on Apply, which does not use the scale.
    if (!ParseWholeInt64(widthBox_->GetText(), width) || !ParseWholeInt64(heightBox_->GetText(), height) ||
        !ParseWholeInt64(scaleBox_->GetText(), scale))
        return;
    // Clamped in 64 bits before narrowing: a long digit string never wraps into range.
    const int64_t largest = MaximumViewportSide();
    // A width of 100 becomes 512, and a scale of 900 becomes 500. The boxes keep the text as
    // typed.
    width = std::clamp(width, MinimumSize, largest);
    height = std::clamp(height, MinimumSize, largest);
    scale = std::clamp(scale, MinimumScale, MaximumScale);
    const auto w = static_cast<int32_t>(width);
    const auto h = static_cast<int32_t>(height);
    SetMainWindowSize(w, h);
    GuiSize = PixelSize{w, h};
    // The scale is used only here: Apply changes the size alone, while Save writes the scale to
    // the configuration as well. What is saved are the limited numbers, not the typed ones.
    if (sender == saveButton_) {
        Hide();
        SaveConfig(w, h, static_cast<int32_t>(scale));
        Log("Window configuration saved: " + FormatString("%d x %d, %d%%", w, h, static_cast<int32_t>(scale)));
    }
}
