// A push button: a bevelled face with a caption. It fires when the left button is released
// over it: it clears the keyboard focus, raises its click signal with itself, then calls its
// parent's EventOccured with itself as sender. Layouts never resize a button.
#pragma once

#include <boost/signals2/signal.hpp>

#include <memory>
#include <string>

#include "gui/Control.h"
#include "gui/ControlLook.h"

class Button : public Control {
  public:
    using ClickSignal = boost::signals2::signal<void(Control*)>;

    // Four line heights wide and one high, then widened to the caption (SetText).
    Button(Control* parent, const std::string& name, int32_t top, int32_t left, const std::string& text);
    ~Button() override;

    virtual void DrawRaisedFace();
    virtual void DrawPressedFace();
    // Stores the caption; a caption that leaves less than half a line height of room widens
    // the button to the caption width + one line height. Never shrinks it.
    void SetText(const std::string& text) override;
    virtual void SetPadding(int32_t top, int32_t left, int32_t right, int32_t bottom);

    void DrawContent() override;
    void OnLeftClick(MouseEventArgs& event) override;
    // Opens the context menu (also while disabled), the button as owner, no user value.
    void OnRightClick(MouseEventArgs& event) override;
    // A drag released over the button counts as a click.
    void OnLeftDrag(MouseEventArgs& event) override;
    void OnRightDrag(MouseEventArgs& event) override;
    // The button's own size, whatever is offered.
    int32_t MeasureWidth(int32_t minimum) override;
    int32_t GetFixedWidth() override;
    int32_t MeasureHeight(int32_t minimum) override;
    int32_t GetFixedHeight() override;

    // Its slots get the button and run before the parent is told.
    ClickSignal& OnClick() { return clicked_; }
    void SetTextColor(const ColorRGBA& color) { textColor_ = color; }
    const ColorRGBA& GetTextColor() const { return textColor_; }
    void SetAlignment(uint32_t alignment) { alignment_ = alignment; }
    uint32_t GetAlignment() const { return alignment_; }
    const Paddings& GetPaddings() const { return paddings_; }

  protected:
    ColorRGBA textColor_;
    Paddings paddings_;
    ClickSignal clicked_;
    uint32_t alignment_ = CaptionCentre | CaptionMiddle;
    // Cleared by the destructor: a slot may delete the button that raised it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
