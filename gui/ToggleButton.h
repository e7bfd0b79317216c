// A check box drawn as a push button that stays pressed while checked, with a green caption.
#pragma once

#include "gui/CheckBox.h"
#include "gui/Texture.h"

class ToggleButton : public CheckBox {
  public:
    // Bound to its own state; four line heights wide, one high.
    ToggleButton(Control* parent, const std::string& name, int32_t top, int32_t left, const std::string& text);

    virtual void DrawRaisedFace();
    virtual void DrawPressedFace();
    void DrawContent() override;

    // The caption colour for the current state (hover, disabled, checked).
    ColorRGBA CaptionColor();
    void SetPadding(int32_t top, int32_t left, int32_t right, int32_t bottom) {
        paddings_ = Paddings{top, left, right, bottom};
    }
    const Paddings& GetPaddings() const { return paddings_; }
    void SetAlignment(uint32_t alignment) { alignment_ = alignment; }
    uint32_t GetAlignment() const { return alignment_; }

  protected:
    Paddings paddings_;
    uint32_t alignment_ = CaptionCentre | CaptionMiddle;
};

// A toggle button drawn as one picture while unchecked and another while checked, with an
// optional caption under the picture. The pictures are the button's own.
class PictureToggleButton : public ToggleButton {
  public:
    // Sized as a PictureButton: a width or height of 0 from the rest picture and caption.
    PictureToggleButton(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                        int32_t height, uint16_t restPicture, uint16_t checkedPicture, const std::string& text);
    ~PictureToggleButton() override;

    void DrawContent() override;

    const Texture& GetRestPicture() const { return rest_; }
    const Texture& GetCheckedPicture() const { return checked_; }
    bool IsCaptioned() const { return captioned_; }

  protected:
    Texture rest_;
    Texture checked_;
    bool captioned_ = false;
};
