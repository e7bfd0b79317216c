/*
 * Shows the agreement text with a scroll bar and reports the chosen button to a GLDocument member
 * function. ShowAgreementForm passes the request to the form recorded in agreementForm, which must
 * have been constructed by then; ShowWith stores the owner and callback and has the text split
 * into one label per line. The scroll position lives only in the slider: the wheel writes it, and
 * drawing turns it into a pixel offset. Form size flows downwards, from the form to the text
 * control and on to the line layout, so long text scrolls instead of enlarging the window.
 */
#include "app/EULAForm.h"

#include <GL/glew.h>

#include <algorithm>

#include "app/GLDocument.h"
#include "gui/Font.h"
#include "gui/GuiTheme.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/Projection.h"
#include "gui/Slider.h"
#include "platform/KeyState.h"

namespace {

// Set by the constructor and cleared by the destructor; it does not own the form.
EULAForm* agreementForm = nullptr;

constexpr const char* AgreementTitle = "End User License Agreement";

} // namespace

EULAControl::EULAControl(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                         int32_t height)
    : Control(parent, name, top, left, width, height), lineLayout_(new VerticalLayout()) {
    Control::SetText(AgreementTitle);
}

EULAControl::~EULAControl() {
    // The layout belongs to this control, and its items are released before the layout itself
    // goes.
    lineLayout_->ReleaseItems(true);
    delete lineLayout_;
}

void EULAControl::SetAgreementText(const std::string& text) {
    {
        // The GUI's lock order: the tree before a control's own lock.
        ScopedLock tree(GuiTreeLock);
        ScopedLock lock(Screen);
        children_.clear();
    }
    // Done after the child list is emptied, so that list no longer names the old labels when the
    // layout lets them go.
    lineLayout_->ReleaseItems(true);
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        // For "a\nb" the break is at 1, so the first label gets "a\n" and the next search starts
        // at 2, which leaves "b". Text ending in a break gets an empty last label, and empty text
        // gets a single empty one.
        const std::string line = end == std::string::npos ? text.substr(start) : text.substr(start, end - start + 1);
        auto* label = new Label(this, "Label", 0, 0, GetWidth(), line, LabelAlignLeft);
        AddChild(label);
        lineLayout_->AddLayout(new StretchLayout(StretchLayout::Horizontally, label));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    Arrange(10, 10);
    contentHeight_ = lineLayout_->GetHeight();
    contentWidth_ = lineLayout_->GetWidth();
}

Control* EULAControl::FindControlAt(const MouseEventArgs& event) {
    return Contains(event) ? this : nullptr;
}

void EULAControl::Draw() {
    if (IsHidden())
        return;
    DrawContent();
}

void EULAControl::DispatchMouse(MouseEventArgs& event) {
    if (Control* parent = GetParent())
        parent->BringToFront();
    Control::DispatchMouse(event);
}

void EULAControl::Arrange(int32_t, int32_t) {
    // The margins are ignored; the lines start at the control's corner. The sizes are read back
    // afterwards because ScrollOffset needs the height of the text, not that of the control.
    lineLayout_->SetBounds(0, 0, GetWidth(), GetHeight());
    contentHeight_ = lineLayout_->GetHeight();
    contentWidth_ = lineLayout_->GetWidth();
}

float EULAControl::ScrollPosition() {
    return scrollBar_ ? std::clamp(scrollBar_->GetPosition(), 0.0f, 1.0f) : 0.0f;
}

int32_t EULAControl::ScrollOffset() {
    // Content 1000 high in a control 400 high at position 0.5 moves up by 300. Text shorter than
    // the control gives a negative product, which becomes 0.
    const int32_t offset = static_cast<int32_t>(static_cast<float>(contentHeight_ - GetHeight()) * ScrollPosition());
    return std::max(offset, 0);
}

void EULAControl::DrawContent() {
    glPushMatrix();
    glTranslatef(static_cast<float>(GetLeft()), static_cast<float>(GetTop()), 0.0f);
    DrawBorder(GetBorderColor().Rgb());
    uint8_t guard = 0;
    // The clip is set before the scroll translation, so the visible window stays put while the
    // text moves beneath it. The guard filled here must go to the matching PopScissor.
    PushStencilClip(guard, 0, 0, GetWidth(), GetHeight());
    const int32_t offset = ScrollOffset();
    const int32_t height = GetHeight();
    glPushMatrix();
    glTranslatef(0.0f, static_cast<float>(-offset), 0.0f);
    const std::vector<Control*> lines = GetChildren();
    // Runs from the last child to the first; testing before the decrement keeps the unsigned index
    // valid for an empty list.
    for (size_t i = lines.size(); i-- > 0;) {
        Control* line = lines[i];
        if (!line)
            continue;
        // A line wholly outside the clip would only be clipped away; a line's height of slack on
        // each side keeps any glyph that reaches past its label.
        const int32_t top = line->GetTop() - offset;
        const int32_t slack = line->GetHeight();
        if (top + 2 * slack < 0 || top - slack > height)
            continue;
        line->Draw();
    }
    glPopMatrix();
    PopScissor(guard);
    glPopMatrix();
}

void EULAControl::TakeFront(MouseEventArgs& event) {
    if (Control* parent = GetParent())
        parent->BringToFront();
    event.handled = true;
}

void EULAControl::OnMouseMove(MouseEventArgs& event) {
    TakeFront(event);
}

void EULAControl::OnLeftClick(MouseEventArgs& event) {
    TakeFront(event);
}

void EULAControl::OnRightClick(MouseEventArgs& event) {
    TakeFront(event);
}

void EULAControl::OnMouseWheel(MouseEventArgs& event) {
    if (event.handled)
        return;
    // The high bit of a key's state byte means that the key is down.
    const int32_t lines = (KeyState && (KeyState[VK_SHIFT] & 0x80)) ? 1 : 5;
    const float direction = event.wheel > 0 ? -1.0f : 1.0f;
    float position = ScrollPosition();
    // Before any text there is no height to scroll through.
    if (contentHeight_ > 0 && TextFont) {
        position += static_cast<float>(TextFont->lineHeight) / static_cast<float>(contentHeight_) * direction *
                    static_cast<float>(lines);
        position = std::clamp(position, 0.0f, 1.0f);
    }
    if (scrollBar_)
        scrollBar_->SetPosition(position);
    event.handled = true;
}

// This and the three size queries below answer with the current size, so the bounds set by
// EULAForm::Arrange stand whatever the length of the text.
int32_t EULAControl::MeasureWidth(int32_t) {
    return GetWidth();
}

int32_t EULAControl::GetFixedWidth() {
    return GetWidth();
}

int32_t EULAControl::MeasureHeight(int32_t) {
    return GetHeight();
}

int32_t EULAControl::GetFixedHeight() {
    return GetHeight();
}

EULAForm::EULAForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height)
    : Form(parent, name, top, left, width, height, false) {
    agreementForm = this;
    text_ = new EULAControl(this, "EULAText", 0, 0, 40, 40);
    scrollBar_ = new Slider(this, "Scrollbar", 0, 0, 20, 40, false);
    scrollBar_->SetPosition(0.0f);
    text_->SetScrollBar(scrollBar_);
    accept_ = new PictureButton(this, "Accept", 0, 0, 0, 0, 177, 177, "Accept");
    decline_ = new PictureButton(this, "Decline", 0, 0, 0, 0, 178, 178, "Decline");
    for (Control* control : std::initializer_list<Control*>{text_, scrollBar_, accept_, decline_})
        AddChild(control);

    Control::SetText(AgreementTitle);
    SetResizable(true, true, true, true);
    SetMovable(false, false);
    Arrange(10, 10);
}

EULAForm::~EULAForm() {
    // If a newer form has registered itself meanwhile, its pointer must survive the end of this
    // one.
    if (agreementForm == this)
        agreementForm = nullptr;
    // Placed by Arrange, not held by a content layout: the form deletes them itself.
    delete text_;
    delete scrollBar_;
    delete accept_;
    delete decline_;
}

void EULAForm::ShowWith(GLDocument* owner, Callback callback, const std::string& text) {
    // The owner and callback are stored before the form is shown, because EventOccured ignores the
    // buttons while either is null.
    owner_ = owner;
    callback_ = callback;
    Show();
    text_->SetAgreementText(text);
}

bool EULAForm::Contains(const MouseEventArgs&) {
    return !IsHidden();
}

void EULAForm::EventOccured(Control* sender) {
    if (!sender || !owner_ || !callback_)
        return;
    int32_t button = 0;
    if (sender == accept_)
        button = 4;
    else if (sender == decline_)
        button = 5;
    else
        return;
    // Hidden before the callback runs, so a callback that shows the form again is not undone on
    // return.
    Hide();
    (owner_->*callback_)(button);
}

void EULAForm::Arrange(int32_t horizontalMargin, int32_t verticalMargin) {
    // The base form arranges first; the bounds set below then replace whatever it gave these four
    // controls.
    Form::Arrange(horizontalMargin, verticalMargin);
    // The text and its scroll bar fill what the form's size leaves above the buttons, so
    // arranging again (a new text, a resize) never grows the form.
    const int32_t buttonHeight = std::max(accept_->GetHeight(), decline_->GetHeight());
    const int32_t textTop = TitleBandHeight + verticalMargin;
    // With a form 400 high, margins of 10, buttons 30 high and, say, a title band of 20, the text
    // starts at 30 and is 326 high. The buttons then start at 360 and end 10 above the bottom
    // edge. The minimum of 20 keeps a very small form from giving a negative size.
    const int32_t textHeight = std::max(GetHeight() - textTop - verticalMargin - buttonHeight - 4, 20);
    const int32_t textWidth = std::max(GetWidth() - 2 * horizontalMargin - scrollBar_->GetWidth() - 1, 20);
    text_->SetBounds(textTop, horizontalMargin, textWidth, textHeight);
    scrollBar_->SetBounds(textTop, horizontalMargin + textWidth + 1, scrollBar_->GetWidth(), textHeight);
    text_->Arrange(10, 10);
    const int32_t buttonTop = text_->GetTop() + text_->GetHeight() + 4;
    // Decline is placed first because Accept is measured from its left edge. In a form 500 wide
    // with a margin of 10 and buttons 80 wide, Decline lands at 410 and Accept at 326.
    decline_->SetBounds(buttonTop, GetWidth() - horizontalMargin - decline_->GetWidth(), decline_->GetWidth(),
                        decline_->GetHeight());
    accept_->SetBounds(buttonTop, decline_->GetLeft() - 4 - accept_->GetWidth(), accept_->GetWidth(),
                       accept_->GetHeight());
}

// Nothing is stored or read for this form, and that counts as success.
bool EULAForm::SerializeState(bool, int32_t, TiXmlNode*) {
    return true;
}

EULAForm* TheAgreementForm() {
    return agreementForm;
}

void ShowAgreementForm(GLDocument* owner, EULAForm::Callback callback, const std::string& text) {
    // Without a form the request is dropped, and the callback is not called.
    if (agreementForm)
        agreementForm->ShowWith(owner, callback, text);
}
