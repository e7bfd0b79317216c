/*
 * Shows pages in a text view and keeps a browser-like history of the element ids visited. Links
 * and buttons lead to Navigate, which updates the history, pulls the window back into view and has
 * the text control build the page. Back and Forward move historyIndex_ first and then call
 * Navigate, which recognises the current id and records nothing. Ready-made text arrives through
 * the showPageText hook and bypasses the history.
 */
#include "atlas_ui/HTMLForm.h"

#include <tinyxml.h>

#include "atlas/AtlasHooks.h"
#include "atlas_ui/TextControl.h"
#include "foundation/Log.h"
#include "gui/DisplayState.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/Spacer.h"

namespace {

// The name serves both as the control's name and as the button's caption, and one picture is used
// for both states.
PictureButton* MakeButton(Control* parent, const char* name, uint16_t picture, const char* toolTip) {
    auto* button = new PictureButton(parent, name, 0, 0, 0, 0, picture, picture, name);
    button->SetToolTip(toolTip);
    return button;
}

} // namespace

HTMLForm::HTMLForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height)
    : Form(parent, name, top, left, width, height, true) {
    back_ = MakeButton(this, "Back", 157, "Back to the previous page.");
    forward_ = MakeButton(this, "Forward", 158, "Forward to the next page (if you have previously gone back).");
    refresh_ = MakeButton(this, "Refresh", 159, "Refresh the current page.");
    textControl_ = new TextControl(this, "TextControl", 0, 0, width - 20, height - 20);

    auto* buttons = new HorizontalLayout();
    buttons->AddControls({back_, DefaultSpacer(), forward_, DefaultSpacer(), refresh_});
    contentLayout_ = new VerticalLayout();
    contentLayout_->AddLayout(buttons);
    contentLayout_->AddControl(DefaultSpacer());
    contentLayout_->AddLayout(new StretchLayout(StretchLayout::Vertically | StretchLayout::Horizontally,
                                                static_cast<Control*>(textControl_)));
    contentLayout_->AttachItems();
    Arrange(10, 10);
    SetResizable(true, true, true, true);

    // The hook captures this form, so it must not outlive it; the destructor empties the slot
    // again.
    GetAtlasHooks().showPageText = [this](const std::string& title, const std::string& text) {
        SetText(title);
        ShowText(text);
    };
}

HTMLForm::~HTMLForm() {
    GetAtlasHooks().showPageText = nullptr;
}

void HTMLForm::ShowText(const std::string& text) {
    Show();
    textControl_->SetContent(text);
}

// Going somewhere new from the middle of the history drops the entries ahead. With 5, 8, 3 and
// index 1, Navigate(9) leaves 5, 8, 9 and index 2, while Navigate(8) changes nothing. The index is
// -1 only before the first visit.
void HTMLForm::Navigate(int32_t id) {
    Log("Navigate To URL (UID=" + std::to_string(id) + ")");
    hidden_ = false;
    if (historyIndex_ < 0) {
        history_.push_back(id);
        historyIndex_ = static_cast<int32_t>(history_.size()) - 1;
    } else if (history_[static_cast<size_t>(historyIndex_)] != id) {
        history_.resize(static_cast<size_t>(historyIndex_) + 1);
        history_.push_back(id);
        historyIndex_ = static_cast<int32_t>(history_.size()) - 1;
    }
    // A window dragged out of reach would open unseen. The top edge must lie inside the display
    // with more than 10 units to spare below it, and the horizontal centre must be inside too;
    // otherwise that coordinate goes back to 100.
    if (GetTop() < 0 || GetTop() + 10 >= GuiSize.height)
        SetTop(100);
    const int32_t centre = GetLeft() + GetWidth() / 2;
    if (centre < 0 || centre > GuiSize.width)
        SetLeft(100);
    Show();
    BringToFront();
    textControl_->ShowElementPage(id);
}

void HTMLForm::EventOccured(Control* sender) {
    if (sender == back_) {
        if (historyIndex_ >= 1) {
            // The index must move before the call: Navigate then finds the id already current and
            // keeps the entries ahead, which Forward needs.
            --historyIndex_;
            Navigate(history_[static_cast<size_t>(historyIndex_)]);
        }
    } else if (sender == forward_) {
        if (historyIndex_ + 1 < static_cast<int32_t>(history_.size())) {
            ++historyIndex_;
            Navigate(history_[static_cast<size_t>(historyIndex_)]);
        }
    } else if (sender == refresh_) {
        // A handed-over page has no id to fetch: it is built again as it was.
        if (textControl_->GetCurrentElement() < 0)
            textControl_->SetContent(textControl_->GetHandedOverText());
        else
            Navigate(textControl_->GetCurrentElement());
    } else if (sender != nullptr && sender == GetCloseBox()) {
        Form::EventOccured(sender);
    }
}

// On loading, a missing element named after the form means nothing was saved, and both the form
// and the page view keep their state. The returned value is the form's alone; the page view's
// result is not passed on.
bool HTMLForm::SerializeState(bool save, int32_t context, TiXmlNode* node) {
    Log("HTMLForm Save Load");
    if (node == nullptr)
        return false;
    TiXmlNode* own = nullptr;
    if (save) {
        own = new TiXmlElement(GetName());
        node->LinkEndChild(own);
    } else {
        own = node->FirstChildElement(GetName());
        if (own == nullptr)
            return false;
    }
    const bool formDone = Form::SerializeState(save, context, own);
    textControl_->SerializeState(save, context, own);
    return formDone;
}
