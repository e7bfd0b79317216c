/*
 * Lets the user mix a colour and writes it through a pointer while they do. The child controls
 * report to EventOccured, which turns the sender into a colour and passes it to SetColor, where
 * the new swatch, the labels and the bound variable are updated together. The wheel holds the
 * working hue, saturation, value and alpha; the sliders feed the last two. Open starts a session
 * for one variable, and Save, the close box or Release ends it by clearing bound_.
 */
#include "gui/ColorForm.h"

#include <algorithm>
#include <atomic>

#include "gui/Button.h"
#include "gui/ColorExample.h"
#include "gui/ColorKey.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/Slider.h"
#include "gui/Spacer.h"

// The constructor makes one swatch per entry and uses the name as its tooltip. The length is part
// of the type in the header, so a new colour needs both places changed.
const std::array<NamedColor, 18> NamedColors = {{
    {"Red", {255, 0, 0, 255}},
    {"Medium Red", {128, 0, 0, 255}},
    {"Pink", {255, 85, 85, 255}},
    {"Orange", {255, 128, 0, 255}},
    {"Yellow", {255, 255, 0, 255}},
    {"Green", {0, 255, 0, 255}},
    {"Light Green", {128, 255, 128, 255}},
    {"Off Green", {76, 127, 126, 255}},
    {"Dark Green", {0, 89, 0, 255}},
    {"Cyan", {0, 255, 255, 255}},
    {"Blue", {0, 0, 255, 255}},
    {"Light Blue", {128, 128, 255, 255}},
    {"Purple", {255, 0, 255, 255}},
    {"White", {255, 255, 255, 255}},
    {"Light Grey", {168, 168, 168, 255}},
    {"Grey", {128, 128, 128, 255}},
    {"Dark Grey", {24, 24, 24, 255}},
    {"Black", {0, 0, 0, 255}},
}};

namespace {

// Not an owner: the destructor resets it when the form it points to goes.
std::atomic<ColorForm*> sharedForm{nullptr};

// The local shared_ptr keeps the font alive while its height is read; 16 stands in until there is
// a font.
int32_t LineHeightNow() {
    const std::shared_ptr<Font> font = TextFont;
    return font ? font->lineHeight : 16;
}

HorizontalLayout* Row(std::initializer_list<Control*> controls) {
    auto* row = new HorizontalLayout();
    for (Control* control : controls)
        row->AddControl(control);
    return row;
}

// The slider's value: its bound variable when it has one, else its position.
float SliderValue(Slider* slider) {
    return slider->GetBoundValue() ? *slider->GetBoundValue() : slider->GetPosition();
}

} // namespace

ColorForm* SharedColorForm() {
    return sharedForm.load();
}
void SetSharedColorForm(ColorForm* form) {
    sharedForm.store(form);
}

// Three stages: create the controls, list them as children, then nest them in layouts. The left
// column holds the wheel, the sliders, the colour row and Save; the right one holds the named
// swatches.
ColorForm::ColorForm(Control* parent, const std::string& name, int32_t top, int32_t left)
    : Form(parent, name, top, left, 500, 500, true) {
    const int32_t lineHeight = LineHeightNow();
    wheel_ = new ColorKey(this, "Key", 0, 0, 315, 315);
    wheel_->SetToolTip("Selects a color.");
    previous_ = new ColorExample(this, "", 0, 0, 75, 75, ColorRGBA{}, "The previous color.");
    new_ = new ColorExample(this, "Example", 0, 0, 75, 75, ColorRGBA{}, "The newly selected color.");
    brightnessLabel_ = new Label(this, "ValueLabel", 0, 0, 0, "Brightness:", 0);
    brightness_ = new Slider(this, "Luminosity", 0, 0, 240, lineHeight, true);
    brightness_->SetToolTip("Changes the brightness of the current color selection.");
    opacityLabel_ = new Label(this, "OpacityLabel", 0, 0, 0, "Opacity", 0);
    opacity_ = new Slider(this, "Opacity", 0, 0, 240, lineHeight, true);
    opacity_->SetToolTip("Changes the opacity of the current color selection.");
    const char* componentNames[] = {"Red", "Green", "Blue"};
    const char* componentTips[] = {"Red value in current selection.", "Green value in current selection.",
                                   "Blue value in current selection."};
    for (size_t i = 0; i < 3; ++i) {
        components_[i] = new Label(this, componentNames[i], 0, 0, 0, "", 0);
        components_[i]->SetToolTip(componentTips[i]);
    }
    for (const NamedColor& named : NamedColors)
        swatches_.push_back(new ColorExample(this, "ColorExample", 0, 0, 15, 15, named.color, named.name));
    save_ = new Button(this, "Save", 0, 0, "Save");
    save_->SetToolTip("Saves the currently selected color.");
    // AddChild skips a control that is already listed, so no control can end up in the list twice.
    for (Control* control :
         std::initializer_list<Control*>{wheel_, previous_, new_, brightnessLabel_, brightness_, opacityLabel_,
                                         opacity_, components_[0], components_[1], components_[2], save_})
        AddChild(control);
    for (ColorExample* swatch : swatches_)
        AddChild(swatch);

    auto* column = new VerticalLayout();
    column->AddControl(wheel_);
    column->AddControl(DefaultSpacer());
    column->AddLayout(Row({brightnessLabel_, DefaultSpacer(), brightness_}));
    column->AddControl(DefaultSpacer());
    column->AddLayout(Row({opacityLabel_, DefaultSpacer(), opacity_}));
    column->AddControl(DefaultSpacer());
    auto* componentColumn = new VerticalLayout();
    for (Label* label : components_)
        componentColumn->AddControl(label);
    auto* colourRow = Row({previous_, DefaultSpacer(), new_, DefaultSpacer()});
    colourRow->AddLayout(componentColumn);
    column->AddLayout(colourRow);
    column->AddControl(DefaultSpacer());
    auto* saveRow = Row({save_});
    saveRow->SetAlignToEnd(true);
    column->AddLayout(new StretchLayout(StretchLayout::Horizontally, saveRow));
    auto* swatchColumn = new VerticalLayout();
    for (ColorExample* swatch : swatches_) {
        swatchColumn->AddControl(swatch);
        swatchColumn->AddControl(DefaultSpacer());
    }
    auto* sides = new HorizontalLayout();
    sides->AddLayout(column);
    sides->AddControl(DefaultSpacer());
    sides->AddLayout(swatchColumn);
    contentLayout_ = new VerticalLayout();
    contentLayout_->AddLayout(sides);
    // Matches the wheel's own starting value of 1.
    brightness_->MoveTo(1.0f);
    Form::Arrange(10, 10);
}

ColorForm::~ColorForm() {
    // Another picker being destroyed must not clear the pointer to the shared one.
    if (sharedForm.load() == this)
        sharedForm.store(nullptr);
}

// A session still open for someone else is replaced without its callback being called, and its
// variable keeps the last colour written to it. With a null variable the new colour stays what it
// was and becomes the wheel's starting point.
void ColorForm::Open(ColorRGBA* color, Control* requester, Callback callback) {
    bound_ = color;
    if (color) {
        new_->color = *color;
        previous_->color = *color;
    } else {
        previous_->color = ColorRGBA{0, 0, 0, 255};
    }
    // The wheel comes first, because the sliders take their positions from the value and alpha it
    // works out.
    wheel_->SetFromRGBA(new_->color);
    brightness_->MoveTo(std::clamp(wheel_->value, 0.0f, 1.0f));
    opacity_->MoveTo(std::clamp(wheel_->alpha, 0.0f, 1.0f));
    requester_ = requester;
    callback_ = std::move(callback);
    const int32_t guiWidth = GuiSize.width, guiHeight = GuiSize.height;
    // The far edges are corrected first and the zero limit comes last, so a form larger than the
    // GUI keeps its top left corner in view. With a form 500 high at top 50 in a GUI 400 high, top
    // becomes -100 and then 0.
    if (GetTop() + GetHeight() > guiHeight)
        SetTop(guiHeight - GetHeight());
    if (GetLeft() + GetWidth() > guiWidth)
        SetLeft(guiWidth - GetWidth());
    SetTop(std::max(0, GetTop()));
    SetLeft(std::max(0, GetLeft()));
    Show();
    BringToFront();
}

void ColorForm::Release(const ColorRGBA* color) {
    // The null test is needed because an idle form has a null bound_ too: without it a null
    // argument would match and hide the form.
    if (!color || bound_ != color)
        return;
    bound_ = nullptr;
    requester_ = nullptr;
    callback_ = nullptr;
    Hide();
}

// Works without a bound variable as well, changing just the form's own display. The variable must
// stay alive as long as it is bound, so its owner calls Release before it goes.
void ColorForm::SetColor(const ColorRGBA& color) {
    new_->color = color;
    components_[0]->SetText(std::to_string(color.red));
    components_[1]->SetText(std::to_string(color.green));
    components_[2]->SetText(std::to_string(color.blue));
    if (bound_)
        *bound_ = color;
}

void ColorForm::Draw() {
    struct RestoreAlpha {
        uint8_t alpha;
        ~RestoreAlpha() { GuiTheme.guiAlpha = alpha; }
    } restore{GuiTheme.guiAlpha};
    GuiTheme.guiAlpha = 255;
    Form::Draw();
}

void ColorForm::EventOccured(Control* sender) {
    // wheel_ is null until the constructor body has made it, so an event arriving before that is
    // dropped.
    if (!wheel_ || !sender)
        return;
    if (sender == brightness_) {
        wheel_->value = SliderValue(brightness_);
        SetColor(wheel_->GetRGBA());
    } else if (sender == opacity_) {
        wheel_->alpha = SliderValue(opacity_);
        SetColor(wheel_->GetRGBA());
    } else if (sender == wheel_) {
        SetColor(wheel_->GetRGBA());
    } else if (sender == save_) {
        SetColor(new_->color);
        // Callback and requester are moved out before the call, so a callback that opens the
        // picker for another variable does not have its new ones wiped afterwards.
        Callback callback = std::move(callback_);
        Control* requester = requester_;
        callback_ = nullptr;
        requester_ = nullptr;
        // The callback still sees the picker bound (rows ask whether it picks for them).
        ColorRGBA* const saved = bound_;
        // The pointer handed over is to the form's own swatch colour, which a later SetColor
        // changes; a receiver that wants to keep the colour must copy it.
        if (callback)
            callback(requester, &new_->color);
        // A later SetColor (the next requester's, before its Open) must not reach this variable;
        // a callback that bound another keeps it.
        if (bound_ == saved)
            bound_ = nullptr;
        Hide();
    } else if (sender == static_cast<Control*>(GetCloseBox())) {
        // Closing cancels, so the callback is dropped uncalled. The previous colour has to be
        // written while bound_ is still set, or the variable would keep the last colour tried.
        callback_ = nullptr;
        requester_ = nullptr;
        SetColor(previous_->color);
        bound_ = nullptr;
        // Finding the sender in swatches_ is what makes the cast to ColorExample valid.
        Hide();
    } else if (std::find(swatches_.begin(), swatches_.end(), sender) != swatches_.end()) {
        SetColor(static_cast<ColorExample*>(sender)->color);
    }
}
