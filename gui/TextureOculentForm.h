// A diagnostic window that shows any texture of the current GL context by its name: the user
// types the name and picks "GL_TEXTURE_2D" (shown through the picture control) or
// "GL_TEXTURE_RECTANGLE" (drawn by the form over the picture's place, row 0 at the bottom).
// Names are only ever bound after glIsTexture confirms them, so looking never creates a texture,
// and the form never releases a texture it only displayed.
#pragma once

#include <cstdint>

#include "gui/Form.h"

class DropDownBox;
class PictureControl;
class TextBox;

class TextureOculentForm : public Form {
  public:
    // Under the root control, with a close box.
    TextureOculentForm(const std::string& name, int32_t top, int32_t left);
    // Forgets the displayed name first, so deleting the picture leaves the texture alive.
    ~TextureOculentForm() override;

    // Takes a valid typed name (0 ... 2147483647) into the picture; hides the picture for
    // rectangle textures.
    void OnUpdate() override;
    // The form, then (2-D) the picture record's size from the texture, or (rectangle) the
    // texture drawn over the picture's place.
    void DrawContent() override;
    void EventOccured(Control* sender) override;

    // The name the text reads as, or -1 when it is none.
    static int64_t ParseTextureName(const std::string& text);
    bool IsRectangleKind();

    TextBox* GetNameBox() const { return nameBox_; }
    DropDownBox* GetKindList() const { return kindList_; }
    PictureControl* GetPicture() const { return picture_; }

  private:
    void ReadTexture2DSize();
    void DrawRectangleTexture(uint32_t name);

    TextBox* nameBox_ = nullptr;
    DropDownBox* kindList_ = nullptr;
    PictureControl* picture_ = nullptr;
};
