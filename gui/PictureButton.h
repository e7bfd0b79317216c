// A button drawn as one picture at rest and another while pressed, with an optional caption
// under the picture. The pictures are the button's own, loaded from the program's resources
// by number; one that cannot load stays empty and the button sizes itself from its caption.
#pragma once

#include "gui/Button.h"
#include "gui/Texture.h"

class PictureButton : public Button {
  public:
    // A width or height of 0 is taken from the rest picture (and the caption: its width and
    // paddings, a line height + 6 under the picture); a caption centres at the bottom.
    PictureButton(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height,
                  uint16_t restPicture, uint16_t pressedPicture, const std::string& text);
    ~PictureButton() override;

    // With a caption: face, caption, and the picture at its own size centred at the top
    // padding; without: the picture stretched over the button.
    void DrawContent() override;

    const Texture& GetRestPicture() const { return rest_; }
    const Texture& GetPressedPicture() const { return pressed_; }
    bool IsCaptioned() const { return captioned_; }

  protected:
    Texture rest_;
    Texture pressed_;
    bool captioned_ = false;
};
