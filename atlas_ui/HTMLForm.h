// The content browser: the tool window in which knowledge pages of atlas structures are read,
// a page view under Back, Forward and Refresh buttons that move through the history of visited
// structures. One instance, made by the root document and kept for the run; it starts hidden.
// While it lives it fills the atlas hooks' showPageText slot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/Form.h"

class PictureButton;
class TextControl;

class HTMLForm : public Form {
  public:
    HTMLForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~HTMLForm() override;

    // Shows a handed-over page; the history is left alone.
    virtual void ShowText(const std::string& text);
    // Shows the page of a structure and records it in the history.
    virtual void Navigate(int32_t id);

    // The three buttons; the close box hides the form; others are ignored.
    void EventOccured(Control* sender) override;
    // The form's attributes in an element named after it, which the page view gets too.
    bool SerializeState(bool save, int32_t context, TiXmlNode* node) override;

    const std::vector<int32_t>& GetHistory() const { return history_; }
    int32_t GetHistoryIndex() const { return historyIndex_; }
    TextControl* GetTextControl() const { return textControl_; }
    PictureButton* GetBackButton() const { return back_; }
    PictureButton* GetForwardButton() const { return forward_; }
    PictureButton* GetRefreshButton() const { return refresh_; }

  private:
    // Owned by the content layout.
    PictureButton* back_ = nullptr;
    PictureButton* forward_ = nullptr;
    PictureButton* refresh_ = nullptr;
    TextControl* textControl_ = nullptr;
    int32_t historyIndex_ = -1;
    std::vector<int32_t> history_;
};
