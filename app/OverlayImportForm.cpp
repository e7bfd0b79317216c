/*
 * Lets the user pick a picture and lays it over the root document, with place and size set by
 * sliders or typed numbers. The dialog's worker loads the texture in OnFileChosen and parks it in
 * loadedPicture_ under lock_; loaded_ then tells OnUpdate to move it into the preview, whose
 * record the root document points to. A moved slider rewrites the boxes and an edited box moves
 * the sliders, and both paths write the rectangle through SetOverlay. The form starts with the
 * Open button alone and swaps to the full layout when the first picture arrives.
 */
#include "app/OverlayImportForm.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "app/GLDocument.h"
#include "app/Globals.h"
#include "foundation/FileDialog.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"
#include "gui/CharacterFilters.h"
#include "gui/DisplayState.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/PictureControl.h"
#include "gui/Slider.h"
#include "gui/Spacer.h"
#include "gui/TextBox.h"
#include "gui/ToggleButton.h"
#include "platform/MainWindow.h"

namespace {

constexpr uint16_t OpenPicture = 174;
constexpr uint16_t OverlayOffPicture = 194;
constexpr uint16_t OverlayOnPicture = 195;

// Digits and "." for the scale factor.
int IsDigitOrDotCharacter(int code) {
    return IsNumberCharacter(code) ? 1 : 0;
}

// 0 when p is not above 0 (NaN included), 1 when it is not below 1.
double LimitToUnit(double p) {
    if (!(p > 0.0))
        return 0.0;
    if (!(p < 1.0))
        return 1.0;
    return p;
}

// Converting a double outside the target's range is undefined in C++, so NaN becomes 0 and values
// too large or too small stop at the 32-bit limits before the cast.
int32_t TruncateToInt32(double value) {
    if (!(value == value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// "%d" of the box's leading number, limited to 32 bits; 0 when none.
int32_t LeadingInteger(const std::string& text) {
    // Parsing stops at the first character that does not fit, so "12-3" gives 12. A number too
    // long for 64 bits saturates in strtoll and is then cut to the 32-bit limit.
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str())
        return 0;
    return TruncateToInt32(static_cast<double>(value));
}

// "1.2.3" gives 1.2, and an empty box gives 0.
double LeadingReal(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // An overflow's infinity stays: the limits below settle it.
    return end == text.c_str() || std::isnan(value) ? 0.0 : value;
}

void CollectNestedLayouts(AutoLayout* layout, std::vector<AutoLayout*>& nested) {
    for (const AutoLayout::Item& item : layout->GetItems()) {
        // The kind decides whether the cast is valid: only items marked as layouts are AutoLayout
        // objects, and the controls are passed over.
        if (item.item && item.kind == AutoLayout::LayoutItem) {
            auto* inner = static_cast<AutoLayout*>(item.item);
            nested.push_back(inner);
            CollectNestedLayouts(inner, nested);
        }
    }
}

// Deletes the layout and the layouts nested in it; the controls it lists stay. The whole tree is
// collected first: releasing the outer layout empties the nested ones too.
void DeleteLayoutKeepingControls(AutoLayout* layout) {
    std::vector<AutoLayout*> nested;
    CollectNestedLayouts(layout, nested);
    layout->ReleaseItems(false);
    delete layout;
    for (AutoLayout* inner : nested)
        delete inner;
}

void Row(VerticalLayout* content, Label* label, TextBox* box, Slider* slider) {
    auto* row = new HorizontalLayout();
    row->AddControls({label, DefaultSpacer(), box, DefaultSpacer(), slider});
    content->AddLayout(row);
}

} // namespace

// Turns slider positions from 0 to 1 into a rectangle in window pixels. The scale slider covers
// the factors 0.5 to 1.5, so its middle shows the picture at its loaded size.
OverlayRectangle OverlayFromSliders(int32_t W, int32_t H, int32_t w, int32_t h, double pL, double pT, double pS) {
    auto edge = [](double size, double picture, double p) {
        // The position runs from just outside one edge to just outside the other, then stops 10
        // pixels short of either. For a window of 1000 and a picture of 200, p = 0.5 gives 400,
        // which is centred; p = 0 gives -200, raised to -190; p = 1 gives 1000, lowered to 990.
        // The negated tests send NaN to the lower limit.
        const double v = (size + picture) * p - picture;
        if (!(v > 10.0 - picture))
            return 10.0 - picture;
        if (!(v < size - 10.0))
            return size - 10.0;
        return v;
    };
    OverlayRectangle r;
    r.x = TruncateToInt32(edge(W, w, pL));
    r.y = TruncateToInt32(edge(H, h, pT));
    r.width = TruncateToInt32(static_cast<double>(w) * (pS + 0.5));
    r.height = TruncateToInt32(static_cast<double>(h) * (pS + 0.5));
    return r;
}

OverlayPositions OverlayPositionsFromBoxes(int32_t W, int32_t H, int32_t w, int32_t h, int32_t x, int32_t y,
                                           double factor) {
    // In double: W == w divides by zero into an infinity or NaN, which the limits settle.
    OverlayPositions p;
    // With W = 1000 and w = 200, x = 400 gives 0.5, and x = -50 gives a negative quotient that is
    // limited to 0.
    p.left = LimitToUnit(static_cast<double>(x) / (static_cast<double>(W) - static_cast<double>(w)));
    p.top = LimitToUnit(static_cast<double>(y) / (static_cast<double>(H) - static_cast<double>(h)));
    // A factor of 1.25 gives 0.75; factors up to 0.5 give 0 and factors from 1.5 give 1.
    p.scale = LimitToUnit(factor - 0.5);
    return p;
}

OverlayImportForm::OverlayImportForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                                     int32_t height)
    : Form(parent, name, top, left, width, height, true) {
    preview_ = new PictureControl(this, "Image", 0, 0, 200, 200);
    openButton_ = new PictureButton(this, "ButtonLoad", 0, 0, 0, 0, OpenPicture, OpenPicture, "Open");
    onOffButton_ =
        new PictureToggleButton(this, "ButtonImport", 0, 0, 0, 0, OverlayOffPicture, OverlayOnPicture, "On/Off");
    // The toggle works on overlayOn_ itself, which CentrePicture also sets and EventOccured reads.
    onOffButton_->BindValue(&overlayOn_, false);
    leftLabel_ = new Label(this, "LabelLeft", 0, 0, 0, "Left:", LabelAlignLeft);
    leftBox_ = new TextBox(this, "TextBoxLeft", 0, 0, 60, false, false, 0);
    leftBox_->SetCharacterFilter(IsDigitOrMinusCharacter);
    leftSlider_ = new Slider(this, "SliderLeft", 0, 0, 150, 16, true);
    topLabel_ = new Label(this, "LabelTop", 0, 0, 0, "Top:", LabelAlignLeft);
    topBox_ = new TextBox(this, "TextBoxTop", 0, 0, 60, false, false, 0);
    topBox_->SetCharacterFilter(IsDigitOrMinusCharacter);
    topSlider_ = new Slider(this, "SliderTop", 0, 0, 150, 16, true);
    scaleLabel_ = new Label(this, "LabelScale", 0, 0, 0, "Scale:", LabelAlignLeft);
    scaleBox_ = new TextBox(this, "TextBoxScale", 0, 0, 60, false, false, 0);
    scaleBox_->SetCharacterFilter(IsDigitOrDotCharacter);
    scaleSlider_ = new Slider(this, "SliderScale", 0, 0, 150, 16, true);
    for (Slider* slider : {leftSlider_, topSlider_, scaleSlider_})
        slider->SetPosition(0.5f);

    auto* startRow = new HorizontalLayout();
    startRow->AddControl(openButton_);
    auto* start = new VerticalLayout();
    start->AddLayout(new AlignLayout(AlignLayout::CentreHorizontally, startRow));

    // The Open button is listed in this layout as well as in the start layout, so the two must
    // never both delete their controls.
    auto* buttonRow = new HorizontalLayout();
    buttonRow->AddControls({openButton_, DefaultSpacer(), onOffButton_});
    auto* full = new VerticalLayout();
    full->AddLayout(new AlignLayout(AlignLayout::CentreHorizontally, buttonRow));
    Row(full, leftLabel_, leftBox_, leftSlider_);
    Row(full, topLabel_, topBox_, topSlider_);
    Row(full, scaleLabel_, scaleBox_, scaleSlider_);
    full->AddLayout(new StretchLayout(StretchLayout::Vertically | StretchLayout::Horizontally, preview_));
    full->AttachItems();
    // Hidden before the start layout is shown below, because the Open button belongs to both.
    full->Hide();
    spareLayout_ = full;

    contentLayout_ = start;
    contentLayout_->AttachItems();
    contentLayout_->Show();
    Arrange(10, 10);
    SetResizable(true, true, true, true);

    dialog_ = std::make_unique<FileDialog>(this, &OverlayImportForm::OnFileChosen);
}

OverlayImportForm::~OverlayImportForm() {
    // Ends the dialog's worker first: its callback uses this form.
    dialog_.reset();
    // The root document points into this form's preview, which goes away with the form. The test
    // leaves a texture set by someone else alone.
    if (RootDocument && RootDocument->OverlayImage.texture == &preview_->GetPicture())
        RootDocument->OverlayImage.texture = nullptr;
    // The full layout holds every control, so it is the one the Form part deletes them with.
    if (!fullShown_)
        std::swap(contentLayout_, spareLayout_);
    // The controls are kept here because the full layout, now in contentLayout_, still lists the
    // Open button.
    DeleteLayoutKeepingControls(spareLayout_);
    std::lock_guard<std::mutex> guard(lock_);
    // Frees a picture that was loaded but never moved to the preview.
    loadedPicture_.Release();
}

// Runs on the dialog's worker. The file is loaded into a local record without the lock, so
// OnUpdate does not wait for the load; the lock covers just the hand-over.
void OverlayImportForm::OnFileChosen(std::string path) {
    if (!FileExists(path))
        return;
    Texture picture;
    if (!picture.LoadFromFile(path)) {
        Log("Overlay picture not loaded: " + path);
        return;
    }
    // The main context draws it next: the upload must be complete before the hand-over.
    glFinish();
    std::lock_guard<std::mutex> guard(lock_);
    // An earlier picture that OnUpdate has not yet taken is freed first, or its texture would be
    // lost when the record is overwritten.
    loadedPicture_.Release();
    loadedPicture_ = picture;
    loaded_.store(true, std::memory_order_release);
}

void OverlayImportForm::OnUpdate() {
    // Open stays disabled while the dialog is busy and comes back at the first update after it
    // ends.
    if (dialog_)
        dialog_->IsBusy() ? openButton_->Disable() : openButton_->Enable();
    // The flag is tested without the lock, so an ordinary update costs little. A picture that
    // arrives before the root document is set stays parked until a later update.
    if (!loaded_.load(std::memory_order_acquire) || !RootDocument)
        return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        Texture& shown = preview_->GetPicture();
        // The overlay may point at the old record: it is the same record, refilled here.
        shown.Release();
        shown = loadedPicture_;
        // After the copy both records name the same texture. Emptying this one leaves the preview
        // as sole owner, so the next load's Release cannot free the picture on show.
        loadedPicture_ = Texture();
        // Cleared while the lock is held, so a picture delivered right afterwards sets the flag
        // again and is not missed.
        loaded_.store(false, std::memory_order_relaxed);
    }
    CentrePicture();
}

// Puts a new picture on show in the middle of the window at its own size, and brings boxes,
// sliders and toggle into line with that.
void OverlayImportForm::CentrePicture() {
    const Texture& picture = preview_->GetPicture();
    const int32_t w = picture.width;
    const int32_t h = picture.height;
    preview_->SetWidth(w);
    preview_->SetHeight(h);
    // A window 1920 wide and a picture 400 wide give x = 760, the same value the left slider's
    // middle gives: 2320 * 0.5 - 400. A picture larger than the window gets a negative origin.
    const OverlayRectangle centred{(GuiSize.width - w) / 2, (GuiSize.height - h) / 2, w, h};
    leftBox_->SetText(FormatString("%d", centred.x));
    topBox_->SetText(FormatString("%d", centred.y));
    scaleBox_->SetText("1.0");
    for (Slider* slider : {leftSlider_, topSlider_, scaleSlider_})
        slider->SetPosition(0.5f);
    overlayOn_ = true;
    if (RootDocument)
        RootDocument->OverlayImage.texture = &preview_->GetPicture();
    SetOverlay(centred);
    // The swap happens once; later pictures find the full layout already in place.
    if (!fullShown_) {
        std::swap(contentLayout_, spareLayout_);
        fullShown_ = true;
    }
    contentLayout_->Show();
    Arrange(10, 10);
}

void OverlayImportForm::SetOverlay(const OverlayRectangle& r) {
    if (!RootDocument)
        return;
    RootDocument->OverlayImage.x = r.x;
    RootDocument->OverlayImage.y = r.y;
    RootDocument->OverlayImage.width = r.width;
    RootDocument->OverlayImage.height = r.height;
}

void OverlayImportForm::FromSliders() {
    const Texture& picture = preview_->GetPicture();
    const OverlayRectangle r =
        OverlayFromSliders(GuiSize.width, GuiSize.height, picture.width, picture.height, leftSlider_->GetPosition(),
                           topSlider_->GetPosition(), scaleSlider_->GetPosition());
    SetOverlay(r);
    leftBox_->SetText(FormatString("%d", r.x));
    topBox_->SetText(FormatString("%d", r.y));
    // The text is cut after four characters, not rounded: position 0.75 gives "1.25000" and shows
    // "1.25".
    scaleBox_->SetText(FormatString("%1.5f", scaleSlider_->GetPosition() + 0.5).substr(0, 4));
}

// The rectangle comes straight from the typed numbers, not from the sliders, whose range is
// narrower. A factor of 2 doubles a picture 400 wide to 800, while the scale slider stops at 1.
void OverlayImportForm::FromBoxes() {
    const Texture& picture = preview_->GetPicture();
    const int32_t x = LeadingInteger(leftBox_->GetText());
    const int32_t y = LeadingInteger(topBox_->GetText());
    const double factor = LeadingReal(scaleBox_->GetText());
    SetOverlay(
        OverlayRectangle{x, y, TruncateToInt32(factor * picture.width), TruncateToInt32(factor * picture.height)});
    const OverlayPositions p =
        OverlayPositionsFromBoxes(GuiSize.width, GuiSize.height, picture.width, picture.height, x, y, factor);
    leftSlider_->SetPosition(static_cast<float>(p.left));
    topSlider_->SetPosition(static_cast<float>(p.top));
    scaleSlider_->SetPosition(static_cast<float>(p.scale));
}

void OverlayImportForm::EventOccured(Control* sender) {
    if (!sender)
        return;
    if (sender == openButton_) {
        // Withdraws a picture that is loaded but not yet shown. Its texture stays in
        // loadedPicture_ until the next load or the destructor frees it.
        loaded_.store(false, std::memory_order_release);
        if (dialog_ && !dialog_->IsBusy())
            FileDialog::ShowOpenAsync(dialog_.get(), nullptr);
        openButton_->Disable();
    } else if (sender == onOffButton_) {
        // Only the texture pointer changes; the rectangle stays, so switching the overlay on again
        // shows it in the same place.
        if (RootDocument)
            RootDocument->OverlayImage.texture = overlayOn_ ? &preview_->GetPicture() : nullptr;
    } else if (sender == leftSlider_ || sender == topSlider_ || sender == scaleSlider_) {
        FromSliders();
    } else if (sender == leftBox_ || sender == topBox_ || sender == scaleBox_) {
        FromBoxes();
    } else {
        Form::EventOccured(sender);
    }
}
