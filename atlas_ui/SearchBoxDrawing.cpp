// The search box's open list: a white box one line below the box, one row per shown match.
#include <GL/glew.h>

#include "atlas/Element.h"
#include "atlas/StructureNames.h"
#include "atlas_ui/SearchBox.h"
#include "gui/ClassPicture.h"
#include "gui/Font.h"
#include "gui/Form.h"
#include "gui/GuiState.h"
#include "gui/Projection.h"

namespace {

void SetColor(const ThemeColor& color) {
    // The theme's alpha replaces any own one, so the list fades together with the rest of the GUI.
    glColor4ub(color.red, color.green, color.blue, GuiTheme.guiAlpha);
}

const ThemeColor White{255, 255, 255};
const ThemeColor Grey{128, 128, 128};
const ThemeColor DarkGrey{96, 96, 96};

} // namespace

void DrawSearchListBox(int32_t width, int32_t height, const ThemeColor& outline) {
    // Must run before the frame picture is asked for its texture.
    LoadFormFramePictures();
    const Texture& texture = FormFramePicture(132).Get();
    // OpenGL reserves texture name 0 for no texture; the quad is then drawn in plain white.
    const bool textured = texture.name != 0;
    if (textured) {
        EnableTexturing();
        glBindTexture(GL_TEXTURE_2D, texture.name);
    }
    SetColor(White);
    glBegin(GL_QUADS);
    // The texture's vertical axis runs against the GUI's: t is 1 at y 0 and 0 at the lower edge.
    glTexCoord2f(0.0f, 1.0f);
    glVertex2i(0, 0);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2i(0, height);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2i(width, height);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2i(width, 0);
    glEnd();
    if (textured)
        ReleaseTexturing();
    SetColor(outline);
    glLineWidth(GuiTheme.lineWidth);
    glBegin(GL_LINE_LOOP);
    glVertex2i(1, 0);
    glVertex2i(1, height - 1);
    glVertex2i(width, height - 1);
    glVertex2i(width, 0);
    glEnd();
}

void SearchBoxBase::DrawList(bool markTerm, std::string (*moreText)(size_t)) {
    TextBox::DrawContent();
    if (!IsListOpen() || !TextFont)
        return;
    const Font& font = *TextFont;
    const int32_t lineHeight = font.lineHeight;
    const ThemeColor highlight = highlightColor_.Rgb();
    const std::string term = GetText();
    // Returns the drawn width, which the rows add to the pen so that the next piece of text starts
    // where this one ended.
    const auto drawName = [&](const std::string& name, double pen, double y) {
        return markTerm ? font.DrawTextWithMatch(term, pen, y, highlightColor_, name) : font.DrawText(name, pen, y);
    };
    glPushMatrix();
    // Moves the origin to the list's corner, one line below the box. RowAt subtracts one line for
    // the same reason, so the two must change together. The matrix is restored at the end, hence
    // no return may be added in between.
    glTranslatef(0.0f, static_cast<float>(lineHeight), 0.0f);
    DrawSearchListBox(listWidth_, listHeight_, HoverControl.load() == this ? highlight : DarkGrey);
    const int32_t limit = SearchLimit();
    const double x = leftPadding_;
    double y = topPadding_;
    for (int32_t i = 0; i < limit && static_cast<size_t>(i) < matches_.size(); ++i) {
        const SearchMatch& match = matches_[static_cast<size_t>(i)];
        const Element* element = match.record->element;
        // The selection wins over the structure's own colour, which marks a structure shown on at
        // least one side; other rows stay white.
        ThemeColor color = White;
        if (i == selected_)
            color = highlight;
        else if (element && (element->shownLeft || element->shownRight))
            color = element->color.Rgb();
        // The star in front of a name tells that the structure has an outline or a model to show.
        const bool drawn = element && (!element->outlines.empty() || !element->models.empty());
        SetColor(color);
        double pen = x + font.DrawText(drawn ? "   *\t" : "\t", x, y);
        pen += drawName(match.record->name, pen, y);
        // A match on the record's own name has index -1 and gets no second name.
        if (match.aliasIndex >= 0 && static_cast<size_t>(match.aliasIndex) < match.record->alternativeNames.size()) {
            SetColor(Grey);
            pen += font.DrawText(" aka ", pen, y);
            SetColor(color);
            drawName(match.record->alternativeNames[static_cast<size_t>(match.aliasIndex)], pen, y);
        }
        y += lineHeight;
    }
    // y now stands below the last row. With 43 matches and a limit of 25 the prompt reports 18;
    // FindSearchMatches has added one line to the height for it.
    if (matches_.size() > static_cast<size_t>(limit)) {
        SetColor(Grey);
        font.DrawText(moreText(matches_.size() - static_cast<size_t>(limit)), x, y);
    }
    glPopMatrix();
}

void SearchBox::DrawContent() {
    DrawList(true, MoreResultsText);
}
