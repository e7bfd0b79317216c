// MinimalForm's docked drawing: a plain panel of the body-fill picture with its tab.
#include <GL/glew.h>

#include "gui/ClassPicture.h"
#include "gui/Font.h"
#include "gui/MinimalForm.h"
#include "gui/Projection.h"

namespace {

const ThemeColor DarkGrey{96, 96, 96};

void SetColorWithGuiAlpha(const ThemeColor& color) {
    glColor4ub(color.red, color.green, color.blue, GuiTheme.guiAlpha);
}

} // namespace

// While floating, Form does all the drawing. When docked, the matrix is moved to the form's
// corner, so content, tab and children draw in the form's own coordinates; the pop must stay
// paired with the push on this path.
void MinimalForm::Draw() {
    if (floating_) {
        Form::Draw();
        return;
    }
    if (IsHidden())
        return;
    glPushMatrix();
    glTranslatef(static_cast<float>(GetLeft()), static_cast<float>(GetTop()), 0.0f);
    DrawContent();
    // Only the children depend on the slide state: both moving states still draw them, and a
    // retracted form still draws its content and tab.
    if (slideState_ != Retracted) {
        // Back to front, so the first child ends on top; by index, as drawing may change it.
        for (size_t i = children_.size(); i-- > 0;) {
            // The size is read again because drawing one child may have shortened the list since
            // the loop began.
            if (i < children_.size() && children_[i])
                children_[i]->Draw();
        }
    }
    glPopMatrix();
}

void MinimalForm::DrawContent() {
    if (floating_) {
        Form::DrawContent();
        return;
    }
    // Must come before the picture is looked up here and in DrawEdgeTab, which binds the same
    // picture without loading it.
    LoadFormFramePictures();
    DrawTexturedBackground(FormFramePicture(132).Get().name);
    DrawBorder(DarkGrey);
    if (dockingEdge_ == EdgeTop || dockingEdge_ == EdgeBottom)
        DrawHorizontalTab();
    else if (dockingEdge_ == EdgeLeft || dockingEdge_ == EdgeRight)
        DrawVerticalTab();
}

// Fills the rectangle with the panel picture, then outlines it; the outline takes the highlight
// colour while this form is the hovered control. Coordinates are relative to the matrix the caller
// has set.
void MinimalForm::DrawEdgeTab(int32_t x, int32_t y, int32_t width, int32_t height) {
    EnableTexturing();
    SetColorWithGuiAlpha(GuiTheme.text);
    glBindTexture(GL_TEXTURE_2D, FormFramePicture(132).Get().name);
    glBegin(GL_TRIANGLE_FAN);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2i(x, y);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2i(x, y + height);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2i(x + width, y + height);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2i(x + width, y);
    glEnd();
    ReleaseTexturing();

    SetColorWithGuiAlpha(HoverControl.load() == this ? GetHighlightColor().Rgb() : DarkGrey);
    glLineWidth(1.25f);
    glBegin(GL_LINE_STRIP);
    glVertex2i(x, y);
    glVertex2i(x, y + height);
    glVertex2i(x + width, y + height);
    glVertex2i(x + width, y);
    glVertex2i(x, y);
    glEnd();
}

void MinimalForm::DrawHorizontalTab() {
    const int32_t boxWidth = BoxWidth();
    const int32_t boxHeight = BoxHeight();
    glPushMatrix();
    // The tab lies outside the form's rectangle. With a box height of 16 the bottom-docked tab
    // starts at y = -20 and is 20 high, so it ends at the form's top edge.
    if (dockingEdge_ == EdgeTop)
        glTranslatef(0.0f, static_cast<float>(GetHeight()), 0.0f);
    else
        glTranslatef(0.0f, static_cast<float>(-(boxHeight + 4)), 0.0f);
    DrawEdgeTab(0, 0, tabLength_, boxHeight + 4);
    SetColorWithGuiAlpha(GuiTheme.text);
    // Centres the text in the part of the tab after the box: box 16, tab 100, text 40 gives 16 +
    // 42 - 20 = 38, leaving 22 free on both sides.
    if (const std::shared_ptr<Font> font = TextFont)
        font->DrawText(GetText(), boxWidth + (tabLength_ - boxWidth) / 2 - textWidth_ / 2, 0);
    glPopMatrix();
}

void MinimalForm::DrawVerticalTab() {
    const int32_t boxWidth = BoxWidth();
    glPushMatrix();
    if (dockingEdge_ == EdgeLeft)
        glTranslatef(static_cast<float>(GetWidth()), 0.0f, 0.0f);
    else
        glTranslatef(static_cast<float>(-(boxWidth + 4)), 0.0f, 0.0f);
    DrawEdgeTab(0, 0, boxWidth + 4, tabLength_);
    SetColorWithGuiAlpha(GuiTheme.text);
    const std::shared_ptr<Font> font = TextFont;
    if (font && dockingEdge_ == EdgeLeft) {
        // The turn maps (x, y) to (-y, x), so a text start of (38, -15) lands at (15, 38) and the
        // text runs towards larger y.
        glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
        font->DrawText(GetText(), boxWidth + (tabLength_ - boxWidth) / 2 - textWidth_ / 2, -15);
    } else if (font) {
        // The opposite turn maps (x, y) to (y, -x), so the start is negated and includes the
        // text's full width: -16 - 42 - 20 = -78 lands at y = 78 and the text runs back to 38, the
        // same span as on the left edge.
        glRotatef(-90.0f, 0.0f, 0.0f, 1.0f);
        font->DrawText(GetText(), -boxWidth - (tabLength_ - boxWidth) / 2 - textWidth_ / 2, 0);
    }
    glPopMatrix();
}
