/*
 * Fills, centres and shows a modal message form, then reports the pressed button to a callback.
 * ShowMessageBox writes the log lines, picks the given or the shared form, and runs Present
 * directly on the main thread or posts it there. Present sets the texts and button visibility,
 * rebuilds the nested layouts, and only then centres the form, because its final size comes from
 * the layout. The answer arrives later in EventOccured, which hides the form before it calls back.
 */
#include "gui/MessageBoxForm.h"

#include <algorithm>
#include <atomic>

#include "foundation/Log.h"
#include "foundation/MainThread.h"
#include "foundation/StringHelpers.h"
#include "foundation/TaskQueue.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/GLWindow.h"
#include "gui/GuiState.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/PictureControl.h"
#include "gui/Spacer.h"

namespace {

struct ButtonLook {
    const char* name;
    const char* text;
    uint16_t picture;
};

// Entry i builds buttons_[i], is shown by mask bit i and is reported to callbacks as i. The order
// must therefore match MessageBoxButton; moving an entry changes what existing masks and callbacks
// mean.
constexpr std::array<ButtonLook, 6> ButtonLooks = {{
    {"Button_OK", "OK", 177},
    {"Button_YES", "Yes", 177},
    {"Button_NO", "No", 178},
    {"Button_CANCEL", "Cancel", 178},
    {"Button_ACCEPT", "Accept", 177},
    {"Button_DECLINE", "Decline", 178},
}};

// Atomic because ShowMessageBox reads it on whichever thread calls it. Storing a form here does
// not take ownership of it.
std::atomic<MessageBoxForm*> sharedForm{nullptr};

// The local shared_ptr keeps the font alive while its height is read. Without a font the result is
// 0, so FitButtons falls back on the picture and padding sizes.
int32_t GuiLineHeightNow() {
    const std::shared_ptr<Font> font = TextFont;
    return font ? font->lineHeight : 0;
}

} // namespace

MessageBoxForm* SharedMessageForm() {
    return sharedForm.load();
}

void SetSharedMessageForm(MessageBoxForm* form) {
    sharedForm.store(form);
}

MessageBoxForm::MessageBoxForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                               int32_t height)
    : Form(parent, name, top, left, width, height, false) {
    icon_ = new PictureControl(this, "MessageIcon", 0, 0, 32, 32);
    if (GL::HasCurrentContext())
        icon_->GetPicture().LoadFromResource(179);
    // A form narrower than its two margins gives the label width 0 instead of a negative one.
    label_ = new Label(this, "MessageLabel", 0, 0, std::max(width - 2 * horizontalMargin_, 0), "", LabelAlignLeft);
    for (size_t i = 0; i < ButtonLooks.size(); ++i) {
        const ButtonLook& look = ButtonLooks[i];
        buttons_[i] = new PictureButton(this, look.name, 0, 0, 0, 0, look.picture, look.picture, look.text);
        if (i != MessageBoxOk)
            buttons_[i]->Hide();
    }
    FitButtons();
    AddChild(icon_);
    AddChild(label_);
    for (PictureButton* button : buttons_)
        AddChild(button);
    SetModal(true);
}

// The icon, label and buttons are deleted with the content layout by the Form part; before the
// first layout they are only children.
MessageBoxForm::~MessageBoxForm() {
    if (!contentLayout_) {
        delete icon_;
        delete label_;
        for (PictureButton* button : buttons_)
            delete button;
    }
}

void MessageBoxForm::FitButtons() {
    const int32_t lineHeight = GuiLineHeightNow();
    // Measures all six captions, hidden buttons included, so the common button width does not
    // depend on the mask.
    const int32_t captionWidth = [&] {
        const std::shared_ptr<Font> font = TextFont;
        int32_t widest = 0;
        for (const ButtonLook& look : ButtonLooks)
            widest = std::max(widest, font ? font->GetTextWidth(look.text) : 0);
        return widest;
    }();
    for (PictureButton* button : buttons_) {
        const Paddings& paddings = button->GetPaddings();
        const Texture& picture = button->GetRestPicture();
        // The caption sits below the whole picture: a button only as tall as its picture hides it.
        const int32_t width = std::max({4 * lineHeight, picture.width, captionWidth + paddings.left + paddings.right});
        // With line height 16, a 32 x 32 picture, a widest caption of 50 and side paddings of 4
        // each, the width is max(64, 32, 58) = 64 and the height max(48, 32 + 16 + 6) = 54.
        const int32_t height = std::max(3 * lineHeight, picture.height + lineHeight + 6);
        button->SetWidth(width);
        button->SetHeight(height);
    }
}

PictureButton* MessageBoxForm::GetButton(int32_t number) const {
    return number >= 0 && number < static_cast<int32_t>(buttons_.size()) ? buttons_[static_cast<size_t>(number)]
                                                                         : nullptr;
}

void MessageBoxForm::RebuildLayout() {
    // The content layout is kept and emptied before the row layouts it refers to are deleted. The
    // icon, label and buttons survive, since the new rows below take them up again.
    if (contentLayout_)
        contentLayout_->ReleaseItems(false);
    else
        contentLayout_ = new VerticalLayout();
    for (AutoLayout* layout : rowLayouts_)
        delete layout;
    rowLayouts_.clear();
    // Starts again from the bare margins, so the height of an earlier, longer message does not
    // carry over into the new arrangement.
    SetHeight(2 * verticalMargin_);

    auto* textRow = new HorizontalLayout();
    textRow->AddControl(icon_);
    textRow->AddControl(QuadSpacer());
    auto* labelStretch = new StretchLayout(3, label_);
    textRow->AddLayout(labelStretch);
    auto* textStretch = new StretchLayout(3, textRow);
    contentLayout_->AddLayout(textStretch);
    contentLayout_->AddControl(DefaultSpacer());

    auto* buttonRow = new HorizontalLayout();
    buttonRow->AddControl(DefaultSpacer());
    for (PictureButton* button : buttons_)
        buttonRow->AddControl(button);
    auto* buttonAlign = new AlignLayout(AlignLayout::CentreHorizontally, buttonRow);
    contentLayout_->AddLayout(buttonAlign);
    // A layout added to the nesting above must be listed here too: the next rebuild deletes only
    // what this list holds.
    rowLayouts_ = {textRow, labelStretch, textStretch, buttonRow, buttonAlign};
    Form::Arrange(10, 10);
}

void MessageBoxForm::Present(int32_t mask, const std::string& text, const std::string& caption, Callback callback) {
    // The rebuilt layout deletes the old rows, and a control going takes the focus lock: it comes
    // first, in the GUI's lock order.
    ScopedLock focus(FocusLock);
    ScopedLock tree(GuiTreeLock);
    // One copy serves both wrapping and centring, so the two agree even if GuiSize changes in
    // between.
    const PixelSize gui = GuiSize;
    SetWidth(gui.width / 4);
    SetHeight(100);
    SetText(caption);
    std::vector<std::string> lines;
    int32_t blockWidth = 0;
    if (const std::shared_ptr<Font> font = TextFont) {
        // In a GUI 1600 wide the form starts at 400 but its text may run to 800 before it wraps.
        // blockWidth is then the widest resulting line, which can be much shorter.
        font->WrapText(lines, text, gui.width / 2);
        blockWidth = font->GetMaxLineWidth(lines);
    }
    // The label wraps inside its side margins: it is given them on top of the block, so that it
    // shows the block's lines rather than breaking them again.
    label_->SetWidth(blockWidth + 8);
    label_->SetText(text);
    FitButtons();
    for (size_t i = 0; i < buttons_.size(); ++i) {
        // Mask 6 (binary 110) shows Yes and No and hides the rest. Bits above 5 are not looked at.
        if ((mask >> i) & 1)
            buttons_[i]->Show();
        else
            buttons_[i]->Hide();
    }
    RebuildLayout();
    BringToFront();
    // Must follow RebuildLayout, which settles the height and width used here: in a GUI 900 high,
    // a form of height 200 gets top 350.
    SetTop((gui.height - GetHeight()) / 2);
    SetLeft((gui.width - GetWidth()) / 2);
    Show();
    callback_ = std::move(callback);
}

bool MessageBoxForm::Contains(const MouseEventArgs&) {
    return !IsHidden();
}

bool MessageBoxForm::IsTopMost() {
    return !IsHidden();
}

void MessageBoxForm::EventOccured(Control* sender) {
    const auto found = std::find(buttons_.begin(), buttons_.end(), sender);
    if (!sender || found == buttons_.end())
        return;
    // Hiding comes before the callback, because the callback may present the next message on this
    // same form; hiding afterwards would take that one away.
    Hide();
    // Stored before the callback runs, so GetLastReturn already gives this answer inside it.
    lastReturn_ = static_cast<int32_t>(found - buttons_.begin());
    // A copy: the callback may show the next message, which replaces the stored one.
    const Callback callback = callback_;
    if (callback)
        callback(lastReturn_);
    Log(FormatString("EventOccured (LastReturn=%d)", lastReturn_));
}

void MessageBoxForm::OnMouseMove(MouseEventArgs& event) {
    Form::OnMouseMove(event);
    BringToFront();
    event.handled = true;
}

void MessageBoxForm::OnLeftClick(MouseEventArgs& event) {
    BringToFront();
    event.handled = true;
}

bool MessageBoxForm::SerializeState(bool, int32_t, TiXmlNode*) {
    return true;
}

void ShowMessageBox(int32_t mask, const std::string& text, MessageBoxForm* form, const std::string& caption,
                    MessageBoxForm::Callback callback) {
    Log("CAPTION = " + caption);
    Log("MESSAGE = " + text);
    Log(FormatString("MBTYPE = %d", mask));
    MessageBoxForm* target = form ? form : SharedMessageForm();
    // With no form at all the callback is dropped uncalled, so a caller cannot count on an answer.
    if (!target)
        return;
    if (IsMainThread()) {
        target->Present(mask, text, caption, std::move(callback));
        return;
    }
    // The main thread draws the form: it makes the change, in call order, and the worker goes on.
    MainTaskQueue().Post([target, mask, text, caption, callback = std::move(callback)]() mutable {
        // The texts were captured by copy because the caller's strings may be gone when the task
        // runs. The form is held by plain pointer and must still exist then.
        target->Present(mask, text, caption, std::move(callback));
    });
}

void ShowMessage(const std::string& text, const std::string& caption) {
    ShowMessageBox(1, text, nullptr, caption);
}
