// The agreement step: EULAForm shows the agreement text in the scrolling text control
// EULAControl, with "Accept" (4) and "Decline" (5) reported to its owner's callback. While
// shown it takes every mouse event; only its two buttons answer it.
#pragma once

#include <cstdint>
#include <string>

#include "gui/Form.h"

class GLDocument;
class PictureButton;
class Slider;
class VerticalLayout;

class EULAControl : public Control {
  public:
    EULAControl(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~EULAControl() override;

    // One label per line ("\n" kept on every line but the last); then re-laid.
    void SetAgreementText(const std::string& text);
    // The scroll bar the position lives in; may be null.
    void SetScrollBar(Slider* scrollBar) { scrollBar_ = scrollBar; }

    // Itself when the point is inside, else nothing: the lines never take events.
    Control* FindControlAt(const MouseEventArgs& event) override;
    void Draw() override;
    void DispatchMouse(MouseEventArgs& event) override;
    void Arrange(int32_t horizontalMargin, int32_t verticalMargin) override;
    void DrawContent() override;
    void OnMouseMove(MouseEventArgs& event) override;
    void OnLeftClick(MouseEventArgs& event) override;
    void OnRightClick(MouseEventArgs& event) override;
    // 5 lines a notch (1 with Shift), up for a positive delta; the position stays in 0..1.
    void OnMouseWheel(MouseEventArgs& event) override;
    int32_t MeasureWidth(int32_t minimum) override;
    int32_t GetFixedWidth() override;
    int32_t MeasureHeight(int32_t minimum) override;
    int32_t GetFixedHeight() override;

    // The scroll position 0..1 (0 without a scroll bar).
    float ScrollPosition();
    // How far the text is moved up: (content height - height) x position, at least 0.
    int32_t ScrollOffset();
    int32_t GetContentHeight() const { return contentHeight_; }
    int32_t GetContentWidth() const { return contentWidth_; }
    VerticalLayout* GetLineLayout() const { return lineLayout_; }

  private:
    void TakeFront(MouseEventArgs& event);

    VerticalLayout* lineLayout_ = nullptr;
    int32_t contentHeight_ = 0;
    int32_t contentWidth_ = 0;
    Slider* scrollBar_ = nullptr;
};

class EULAForm : public Form {
  public:
    using Callback = void (GLDocument::*)(int32_t);

    EULAForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~EULAForm() override;

    // Stores owner and callback, shows the form and gives the text to the text control.
    void ShowWith(GLDocument* owner, Callback callback, const std::string& text);

    // Every point while visible: the form is modal.
    bool Contains(const MouseEventArgs& event) override;
    // "Accept" 4, "Decline" 5, only with an owner and a callback; anything else nothing.
    void EventOccured(Control* sender) override;
    void Arrange(int32_t horizontalMargin, int32_t verticalMargin) override;
    bool SerializeState(bool save, int32_t context, TiXmlNode* node) override;

    EULAControl* GetTextControl() const { return text_; }
    Slider* GetScrollBar() const { return scrollBar_; }
    PictureButton* GetAcceptButton() const { return accept_; }
    PictureButton* GetDeclineButton() const { return decline_; }

  private:
    EULAControl* text_ = nullptr;
    Slider* scrollBar_ = nullptr;
    PictureButton* accept_ = nullptr;
    PictureButton* decline_ = nullptr;
    GLDocument* owner_ = nullptr;
    Callback callback_ = nullptr;
};

// The one agreement form, once made (null before).
EULAForm* TheAgreementForm();
void ShowAgreementForm(GLDocument* owner, EULAForm::Callback callback, const std::string& text);
