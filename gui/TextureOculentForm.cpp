/*
 * Shows a GL texture chosen by its number. Each update polls the name box and the kind list, puts
 * a valid name into the picture control's record and hides that control for rectangle textures.
 * Drawing runs the base form first, then either refreshes the record's size from the GL or paints
 * the rectangle texture over the hidden control's place. The record only borrows its name, so the
 * destructor clears it.
 */
#include "gui/TextureOculentForm.h"

#include <GL/glew.h>

#include <cstdlib>

#include "foundation/StringHelpers.h"
#include "gui/AttribStack.h"
#include "gui/DropDownBox.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/PictureControl.h"
#include "gui/RootControl.h"
#include "gui/Spacer.h"
#include "gui/TextBox.h"
#include "gui/Texture.h"

namespace {

// Serves as the item's text, its value and the string IsRectangleKind compares with, so the three
// cannot drift apart.
const char rectangleKind[] = "GL_TEXTURE_RECTANGLE";

// The GL may hold several error flags, so one glGetError call is not enough. The bound of 32 ends
// the loop even if the GL keeps reporting an error, as it can without a usable context.
void DiscardGLErrors() {
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

} // namespace

TextureOculentForm::TextureOculentForm(const std::string& name, int32_t top, int32_t left)
    : Form(RootControl::Instance(), name, top, left, 300, 400, true) {
    nameBox_ = new TextBox(this, "TextTextureID", 0, 0, 200, false, false, 0);
    kindList_ = new DropDownBox(this, "DropTextureType", 0, 0, 100);
    kindList_->AddItem(DropDownItem("GL_TEXTURE_2D", "GL_TEXTURE_2D"));
    kindList_->AddItem(DropDownItem(rectangleKind, rectangleKind));
    kindList_->SelectFirst();
    picture_ = new PictureControl(this, "PictureTexture", 0, 0, 256, 256);
    AddChild(nameBox_);
    AddChild(kindList_);
    AddChild(picture_);
    contentLayout_ = new VerticalLayout();
    contentLayout_->AddLayout(new StretchLayout(StretchLayout::Horizontally, nameBox_));
    contentLayout_->AddControl(DefaultSpacer());
    contentLayout_->AddLayout(new StretchLayout(StretchLayout::Horizontally, kindList_));
    contentLayout_->AddControl(DefaultSpacer());
    contentLayout_->AddLayout(new StretchLayout(StretchLayout::Horizontally | StretchLayout::Vertically, picture_));
    Form::Arrange(10, 10);
}

TextureOculentForm::~TextureOculentForm() {
    // The picture would release the name it shows: a texture someone else owns.
    picture_->GetPicture().name = 0;
}

int64_t TextureOculentForm::ParseTextureName(const std::string& text) {
    if (!IsInteger(text))
        return -1;
    // strtoll clamps text too long for 64 bits to its limits, so such input also fails the range
    // test: 2147483647 passes, 2147483648 gives -1.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return value >= 0 && value <= 2147483647LL ? value : -1;
}

bool TextureOculentForm::IsRectangleKind() {
    return kindList_->GetSelectedValue() == rectangleKind;
}

void TextureOculentForm::OnUpdate() {
    const int64_t name = ParseTextureName(nameBox_->GetText());
    // Text that is no valid name leaves the last good one in the picture; a typed 0 is valid and
    // empties it.
    if (name >= 0)
        picture_->GetPicture().name = static_cast<uint32_t>(name);
    if (IsRectangleKind())
        picture_->Hide();
    else
        picture_->Show();
}

void TextureOculentForm::ReadTexture2DSize() {
    Texture& record = picture_->GetPicture();
    GLint width = 0, height = 0;
    // A zero or unknown name skips the query, and the record's size becomes 0 by 0.
    if (record.name != 0 && glIsTexture(record.name)) {
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, record.name);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
        DiscardGLErrors(); // a name of another kind cannot bind as 2-D
    }
    record.width = record.allocatedWidth = width;
    record.height = record.allocatedHeight = height;
}

void TextureOculentForm::DrawRectangleTexture(uint32_t name) {
    if (name == 0 || !glIsTexture(name))
        return;
    GLint previous = 0, width = 0, height = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &previous);
    glBindTexture(GL_TEXTURE_RECTANGLE, name);
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_HEIGHT, &height);
    DiscardGLErrors();
    if (width != 0 && height != 0) {
        GL::PushAttrib(GL_ALL_ATTRIB_BITS);
        glEnable(GL_TEXTURE_RECTANGLE);
        glColor4ub(GuiTheme.text.red, GuiTheme.text.green, GuiTheme.text.blue, 255);
        // Rectangle textures take coordinates in texels rather than 0 to 1, so the texture's own
        // width and height are the far corners.
        DrawTexturedQuad(0, width, 0, height, picture_->GetLeft(), picture_->GetLeft() + picture_->GetWidth(),
                         picture_->GetTop(), picture_->GetTop() + picture_->GetHeight());
        GL::PopAttrib();
    }
    glBindTexture(GL_TEXTURE_RECTANGLE, static_cast<GLuint>(previous));
    DiscardGLErrors();
}

void TextureOculentForm::DrawContent() {
    Form::DrawContent();
    if (!IsRectangleKind()) {
        // Runs after the base has drawn, so Form::DrawContent sees the size stored by the previous
        // pass.
        ReadTexture2DSize();
        return;
    }
    const int64_t name = ParseTextureName(nameBox_->GetText());
    if (name > 0)
        DrawRectangleTexture(static_cast<uint32_t>(name));
}

// Only the close box's events reach the base; the name box and the list need none, as OnUpdate
// polls them.
void TextureOculentForm::EventOccured(Control* sender) {
    if (sender && sender == static_cast<Control*>(GetCloseBox()))
        Form::EventOccured(sender);
}
