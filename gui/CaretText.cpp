// The Font operations that draw editable and multi-line text: a caret, lists of lines and
// selections in another colour. Indices run over the text (or the lines' concatenation); the
// caret is drawn by Font::DrawRun, only while CaretVisible is set. Matrix, attributes,
// texturing and the texture-enable count are left as found.
#include <GL/glew.h>

#include <algorithm>

#include "gui/Font.h"

namespace {

// The current colour replaced for a scope; a font without lists draws nothing and touches no GL.
class ColorScope {
  public:
    ColorScope(const Font& font, const ColorRGBA& color) : active_(font.listBase != 0) {
        if (!active_)
            return;
        glGetFloatv(GL_CURRENT_COLOR, saved_);
        glColor4ub(color.red, color.green, color.blue, color.alpha);
    }
    ~ColorScope() {
        if (active_)
            glColor4fv(saved_);
    }
    ColorScope(const ColorScope&) = delete;
    ColorScope& operator=(const ColorScope&) = delete;

  private:
    bool active_;
    GLfloat saved_[4] = {};
};

class MatrixScope {
  public:
    explicit MatrixScope(const Font& font) : active_(font.listBase != 0) {
        if (active_)
            glPushMatrix();
    }
    ~MatrixScope() {
        if (active_)
            glPopMatrix();
    }
    void MoveDown(int32_t lineHeight) const {
        if (active_)
            glTranslated(0.0, lineHeight, 0.0);
    }
    MatrixScope(const MatrixScope&) = delete;
    MatrixScope& operator=(const MatrixScope&) = delete;

  private:
    bool active_;
};

struct LineRange {
    int32_t first = 0;
    int32_t last = 0;
};

// First 0 means the first line, last 0 means all lines.
LineRange DrawnLines(int32_t firstLine, int32_t lastLine, int32_t count) {
    LineRange range;
    range.first = firstLine == 0 ? 0 : std::clamp(firstLine, 0, count - 1);
    range.last = lastLine == 0 ? count : std::clamp(lastLine, 0, count);
    return range;
}

std::string Slice(const std::string& text, int32_t from, int32_t to) {
    return text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
}

} // namespace

int32_t Font::DrawTextWithCaret(const std::string& text, int32_t caret, bool showCaret, double x, double y) const {
    return DrawTabbedPieces(text, showCaret ? caret : -1, x, y);
}

int32_t Font::DrawLinesWithCaret(int32_t caret, bool showCaret, int32_t firstLine, int32_t lastLine, double x, double y,
                                 const std::vector<std::string>& lines) const {
    if (lines.empty())
        return 0;
    const auto count = static_cast<int32_t>(lines.size());
    const LineRange range = DrawnLines(firstLine, lastLine, count);
    MatrixScope matrix(*this);
    int32_t widest = 0;
    int32_t h = showCaret ? caret : -1;
    for (int32_t i = 0; i < count; ++i) {
        const std::string& line = lines[static_cast<size_t>(i)];
        const auto length = static_cast<int32_t>(line.size());
        if (i >= range.first && i <= range.last) {
            // A caret at a non-last line's end belongs to the start of the next line.
            const int32_t lineCaret = (h < 0 || (h >= length && i != count - 1)) ? -1 : h;
            widest = std::max(widest, DrawTextWithCaret(line, lineCaret, true, x, y));
        }
        matrix.MoveDown(lineHeight);
        if (h >= 0)
            h -= length;
    }
    return widest;
}

int32_t Font::DrawTextWithSelection(const std::string& text, int32_t anchor, int32_t caret, const ColorRGBA& color,
                                    bool showCaret, double x, double y) const {
    const int32_t lo = std::max(std::min(anchor, caret), 0);
    const int32_t hi = std::max(std::max(anchor, caret), 0);
    const auto length = static_cast<int32_t>(text.size());
    if (length < lo || length < hi)
        return DrawTextWithCaret(text, lo, showCaret, x, y);
    int32_t pen = DrawTextWithCaret(Slice(text, 0, lo), -1, false, x, y);
    {
        ColorScope selected(*this, color);
        pen += DrawTextWithCaret(Slice(text, lo, hi), caret < anchor ? 0 : -1, showCaret, x + pen, y);
    }
    pen += DrawTextWithCaret(Slice(text, hi, length), caret >= anchor ? 0 : -1, showCaret, x + pen, y);
    return pen;
}

int32_t Font::DrawLinesWithSelection(const ColorRGBA& color, const std::vector<std::string>& lines, int32_t anchor,
                                     int32_t caret, bool showCaret, int32_t firstLine, int32_t lastLine, double x,
                                     double y) const {
    if (lines.empty())
        return 0;
    const auto count = static_cast<int32_t>(lines.size());
    const LineRange range = DrawnLines(firstLine, lastLine, count);
    const int32_t lo = std::min(anchor, caret);
    const int32_t hi = std::max(anchor, caret);
    MatrixScope matrix(*this);
    int32_t widest = 0;
    int32_t offset = 0;
    for (int32_t i = 0; i < count; ++i) {
        const std::string& line = lines[static_cast<size_t>(i)];
        const auto length = static_cast<int32_t>(line.size());
        if (i >= range.first && i <= range.last) {
            const int32_t selectedFrom = std::clamp(lo - offset, 0, length);
            const int32_t selectedTo = std::clamp(hi - offset, 0, length);
            // The caret belongs to this line when it falls inside it, or past its end on the last line.
            int32_t lineCaret = -1;
            const int32_t caretInLine = caret - offset;
            if (showCaret && caretInLine >= 0 && (caretInLine < length || i == count - 1))
                lineCaret = std::min(caretInLine, length);
            // The caret sits at the start of the selected part when it precedes the anchor,
            // else at its end (the start of the part after it).
            int32_t beforeCaret = -1, selectedCaret = -1, afterCaret = -1;
            if (lineCaret >= 0) {
                if (lineCaret < selectedFrom)
                    beforeCaret = lineCaret;
                else if (caret < anchor ? lineCaret <= selectedTo : lineCaret < selectedTo)
                    selectedCaret = lineCaret - selectedFrom;
                else
                    afterCaret = lineCaret - selectedTo;
            }
            int32_t pen = DrawTextWithCaret(Slice(line, 0, selectedFrom), beforeCaret, true, x, y);
            {
                ColorScope selected(*this, color);
                pen += DrawTextWithCaret(Slice(line, selectedFrom, selectedTo), selectedCaret, true, x + pen, y);
            }
            pen += DrawTextWithCaret(Slice(line, selectedTo, length), afterCaret, true, x + pen, y);
            widest = std::max(widest, pen);
        }
        matrix.MoveDown(lineHeight);
        offset += length;
    }
    return widest;
}
