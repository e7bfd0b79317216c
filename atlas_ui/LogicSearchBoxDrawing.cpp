// The logic search box's open list: the tool bar list's white box, plain names, its own prompt.
#include <GL/glew.h>

#include "atlas/Element.h"
#include "atlas/StructureNames.h"
#include "atlas_ui/LogicSearchBox.h"
#include "gui/Font.h"
#include "gui/GuiState.h"

namespace {

void SetColor(const ThemeColor& color) {
    glColor4ub(color.red, color.green, color.blue, GuiTheme.guiAlpha);
}

const ThemeColor White{255, 255, 255};
const ThemeColor Grey{128, 128, 128};
const ThemeColor DarkGrey{96, 96, 96};

} // namespace

void LogicSearchBox::DrawContent() {
    TextBox::DrawContent();
    if (!IsListOpen() || !TextFont)
        return;
    const Font& font = *TextFont;
    const int32_t lineHeight = font.lineHeight;
    const ThemeColor highlight = highlightColor_.Rgb();
    glPushMatrix();
    glTranslatef(0.0f, static_cast<float>(lineHeight), 0.0f);
    DrawSearchListBox(listWidth_, listHeight_, HoverControl.load() == this ? highlight : DarkGrey);
    const int32_t limit = SearchLimit();
    const double x = leftPadding_;
    double y = topPadding_;
    for (int32_t i = 0; i < limit && static_cast<size_t>(i) < matches_.size(); ++i) {
        const SearchMatch& match = matches_[static_cast<size_t>(i)];
        const Element* element = match.record->element;
        ThemeColor color = White;
        if (i == selected_)
            color = highlight;
        else if (element && (element->shownLeft || element->shownRight))
            color = element->color.Rgb();
        const bool drawn = element && (!element->outlines.empty() || !element->models.empty());
        SetColor(color);
        double pen = x + font.DrawText(drawn ? "   *\t" : "\t", x, y);
        pen += font.DrawText(match.record->name, pen, y);
        if (match.aliasIndex >= 0 && static_cast<size_t>(match.aliasIndex) < match.record->alternativeNames.size()) {
            SetColor(Grey);
            pen += font.DrawText(" aka ", pen, y);
            SetColor(color);
            font.DrawText(match.record->alternativeNames[static_cast<size_t>(match.aliasIndex)], pen, y);
        }
        y += lineHeight;
    }
    if (matches_.size() > static_cast<size_t>(limit)) {
        SetColor(Grey);
        font.DrawText(LogicMoreResultsText(matches_.size() - static_cast<size_t>(limit)), x, y);
    }
    glPopMatrix();
}
