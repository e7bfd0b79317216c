/*
 * Builds the key window's label, buttons and two key pictures, nests them in layouts and keeps
 * them current. Highlighted text takes two steps: the atlas hook stores it under textLock_, and
 * OnUpdate later copies it to the label. Clicks arrive in EventOccured, which steps the slice or
 * opens and closes the alignment form. The recentre toggle has no branch there, because OnUpdate
 * binds it straight to the draw settings.
 */
#include "atlas_ui/KeyForm.h"

#include "atlas/AtlasHooks.h"
#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "atlas/Selection.h"
#include "atlas_ui/KeyControlCoronal.h"
#include "atlas_ui/KeyControlSagittal.h"
#include "gui/Font.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/Spacer.h"
#include "gui/ToggleButton.h"
#include "gui/ToolWindows.h"
#include "render/DrawSettings.h"

namespace {

constexpr int32_t StretchHorizontally = 2;
constexpr int32_t StretchBothWays = 3;
constexpr int32_t KeySide = 256;

int32_t LineHeight() {
    // Until there is a text font 16 stands in, which makes the buttons 64 by 48.
    return TextFont ? TextFont->lineHeight : 16;
}

} // namespace

KeyForm::KeyForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height)
    : MinimalForm(parent, name, top, left, width, height) {
    label_ = new Label(this, "LabelText", 0, 0, width - 20, "", LabelAlignLeft);
    label_->SetSingleLine(true);
    label_->SetToolTip("The name of the currently highlighted structure.");
    const int32_t buttonWidth = 4 * LineHeight();
    const int32_t buttonHeight = 3 * LineHeight();
    upButton_ = new PictureButton(this, "UpSlice", 0, 0, buttonWidth, buttonHeight, 155, 155, "Up");
    upButton_->SetToolTip("Move up the body one slice.");
    downButton_ = new PictureButton(this, "DownSlice", 0, 0, buttonWidth, buttonHeight, 156, 156, "Down");
    downButton_->SetToolTip("Move down the body one slice.");
    alignToggle_ =
        new PictureToggleButton(this, "EnableAlignButton", 0, 0, buttonWidth, buttonHeight, 162, 162, "QuadView");
    alignToggle_->SetToolTip("Open the alignment tool.");
    recenterToggle_ =
        new PictureToggleButton(this, "ButtonPanMode", 0, 0, buttonWidth, buttonHeight, 164, 164, "Recenter");
    recenterToggle_->SetToolTip("Toggles re-centering the view whenever a new coordinate is chosen.");
    sagittalKey_ = new KeyControlSagittal(this, "KeySagittal", 0, 0, KeySide, KeySide);
    coronalKey_ = new KeyControlCoronal(this, "KeyCoronal", 0, 0, KeySide, KeySide);

    Spacer* spacer = DefaultSpacer();
    auto* buttons = new VerticalLayout();
    buttons->AddControls(
        {upButton_, spacer, downButton_, spacer, spacer, alignToggle_, spacer, spacer, recenterToggle_});
    auto* keys = new EqualSizedLayout();
    keys->SetFlags(EqualSizedLayout::SideBySide);
    keys->AddControls({sagittalKey_, coronalKey_});
    auto* row = new HorizontalLayout();
    row->AddLayout(buttons);
    row->AddControl(spacer);
    row->AddLayout(new StretchLayout(StretchBothWays, keys));
    auto* content = new VerticalLayout();
    content->AddLayout(new StretchLayout(StretchHorizontally, label_));
    content->AddControl(spacer);
    content->AddLayout(new StretchLayout(StretchBothWays, row));
    contentLayout_ = content;
    contentLayout_->AttachItems();

    SetText("Key");
    // ResetDocking repeats these docking steps, so change both together.
    SetAutoHide(EdgeLeft, true);
    Arrange(10, 10);

    // The lambda captures this and only stores the text, so a caller on another thread touches no
    // control.
    GetAtlasHooks().keyFormText = [this](const std::string& text) { SetHighlightedText(text); };
}

KeyForm::~KeyForm() {
    // A call through the old hook after this point would reach a destroyed form.
    GetAtlasHooks().keyFormText = nullptr;
}

void KeyForm::SetHighlightedText(const std::string& text) {
    std::lock_guard<std::mutex> lock(textLock_);
    highlightedText_ = text;
}

std::string KeyForm::GetHighlightedText() {
    std::lock_guard<std::mutex> lock(textLock_);
    // The copy is made while the lock is held, so the caller never shares the string with a
    // writer.
    return highlightedText_;
}

void KeyForm::ResetDocking() {
    // A floating form first gets its own restore box as the sender, as if the box had been
    // clicked.
    if (IsFloating() && GetRestoreBox() != nullptr)
        MinimalForm::EventOccured(GetRestoreBox());
    SetAutoHide(EdgeLeft, true);
    slideState_ = Extended;
    SetLeft(0);
    Arrange(10, 10);
}

void KeyForm::EventOccured(Control* sender) {
    const auto area = AtlasView != nullptr ? AtlasView->GetBodyArea() : nullptr;
    if (sender == upButton_) {
        // Without a body area the click is used up here and does not reach the base handler.
        if (area)
            area->SliceUp();
    } else if (sender == downButton_) {
        if (area)
            area->SliceDown();
    } else if (sender == alignToggle_ && FindToolForm("KeyAlignForm") != nullptr) {
        // The click flipped the bound hidden flag already; Show and Hide add their own steps.
        Form* align = FindToolForm("KeyAlignForm");
        if (alignToggle_->IsChecked())
            align->Show();
        else
            align->Hide();
    } else {
        MinimalForm::EventOccured(sender);
    }
}

void KeyForm::OnUpdate() {
    const auto area = AtlasView != nullptr ? AtlasView->GetBodyArea() : nullptr;
    std::string title = "Key";
    // The slice number appears only while SelectionActive is set, as in "Key - 12", and is -1 when
    // there is no area.
    if (SelectionActive)
        title += " - " + std::to_string(area ? area->GetSliceAtDepth(area->CursorPoint.z) : -1);
    if (title != GetText())
        SetText(title);
    const std::string text = GetHighlightedText();
    // shownText_ is used by this method alone, so it needs no lock, and the label is set only on a
    // change.
    if (text != shownText_) {
        shownText_ = text;
        label_->SetText(text);
    }
    const auto settings = AtlasView != nullptr ? AtlasView->GetDrawSettings() : nullptr;
    // The toggle gets a raw pointer into the settings, so bound_ has to share the record while
    // that pointer is in use.
    bound_ = settings;
    recenterToggle_->BindValue(settings ? &settings->Recenter : nullptr, false);
    // A checked toggle means shown but the flag means hidden, hence true here and false for the
    // recentre toggle.
    if (Form* align = FindToolForm("KeyAlignForm"))
        alignToggle_->BindValue(align->HiddenFlag(), true);
    MinimalForm::OnUpdate();
}
