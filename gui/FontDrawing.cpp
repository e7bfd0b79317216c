// The plain text drawing of Font: runs, tab stops, text on a background, tool-tip lines and
// search matches. Every operation draws with the current colour and restores what it changes.
#include <GL/glew.h>

#include <algorithm>

#include "foundation/StringHelpers.h"
#include "gui/AttribStack.h"
#include "gui/Font.h"
#include "gui/Projection.h"

// Turns strings into textured glyph quads and reports how far the pen moved. Text is cut at tabs,
// each piece is drawn as a run, and a run gathers its quads into one vertex array. Background,
// tool-tip and match drawing are built on that same path. The returned widths come from the
// integer advances, so a font with no display lists still gets them and issues no GL call. Runs
// rely on the atlas that the tab-splitting step binds around them.
std::vector<std::string> ToolTipLines;

namespace {

// Texturing through the nesting count and the atlas bound for the scope; the binding is put
// back afterwards. A font without lists (FromMetrics) makes no GL call at all, so its
// measuring callers run without a context.
class AtlasScope {
  public:
    explicit AtlasScope(const Font& font) : active_(font.listBase != 0) {
        if (!active_)
            return;
        GL::PushAttrib(GL_TEXTURE_BIT);
        EnableTexturing();
        glBindTexture(GL_TEXTURE_2D, font.atlas.name);
    }
    ~AtlasScope() {
        if (!active_)
            return;
        ReleaseTexturing();
        GL::PopAttrib();
    }
    // A copy would release texturing and pop the attributes a second time, unbalancing both.
    AtlasScope(const AtlasScope&) = delete;
    AtlasScope& operator=(const AtlasScope&) = delete;

  private:
    bool active_;
};

} // namespace

void Font::DrawQuads(double x, double baseline, const std::string& text) const {
    // The glyphs' lists as one array: each quad moved by the pen the lists' translations add up to.
    static thread_local std::vector<float> vertices;
    // Clearing keeps the capacity, so later runs on this thread seldom allocate.
    vertices.clear();
    float pen = 0.0f;
    for (const char byte : text) {
        // The cast keeps codes 128-255 from becoming negative indices where char is signed.
        const GlyphQuad& quad = glyphQuads[static_cast<unsigned char>(byte)];
        if (quad.drawn)
            for (int32_t corner = 0; corner < 4; ++corner) {
                const float* at = &quad.corners[corner * 4];
                vertices.insert(vertices.end(), {at[0] + pen, at[1], at[2], at[3]});
            }
        // Undrawn codes such as a space still move the pen: with advances 7 and 3, the B of "A B"
        // is shifted by 10.
        pen += quad.advance;
    }
    if (vertices.empty())
        return;
    glPushMatrix();
    glTranslated(x, baseline, 0.0);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    // With a buffer bound, the pointers below would be taken as offsets into it rather than as
    // client memory.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // An array left enabled elsewhere would be read by the draw from its own pointer, and a colour
    // array would override the current colour.
    for (const GLenum array : {GL_COLOR_ARRAY, GL_NORMAL_ARRAY, GL_SECONDARY_COLOR_ARRAY, GL_FOG_COORD_ARRAY,
                               GL_EDGE_FLAG_ARRAY, GL_INDEX_ARRAY})
        glDisableClientState(array);
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    constexpr GLsizei stride = 4 * sizeof(float);
    glVertexPointer(2, GL_FLOAT, stride, vertices.data());
    glTexCoordPointer(2, GL_FLOAT, stride, vertices.data() + 2);
    // Four floats make a vertex: two drawn glyphs give 32 floats, 8 vertices and 2 quads.
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(vertices.size() / 4));
    glPopClientAttrib();
    glPopMatrix();
}

int32_t Font::DrawRun(int32_t caret, double x, double y, const std::string& text) const {
    // The halving is integer division: y 100, line height 16 and size 9 give 100 + 16 - 4 = 112.
    const double baseline = y + lineHeight - size / 2;
    if (!text.empty() && listBase != 0 && !glyphQuads.empty())
        DrawQuads(x, baseline, text);
    const int32_t width = GetPrefixWidth(text, static_cast<int32_t>(text.size()));
    if (CaretVisible.load(std::memory_order_relaxed) && caret > -1 && listBase != 0) {
        // An index past the end puts the caret after the last glyph.
        const int32_t index = std::clamp(caret, 0, static_cast<int32_t>(text.size()));
        const double caretX = x + GetPrefixWidth(text, index);
        GL::PushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_ENABLE_BIT);
        // Without blending, the fragment's alpha cannot thin the caret line.
        glDisable(GL_BLEND);
        glLineWidth(1.25f);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glBegin(GL_LINES);
        glVertex2d(caretX, y - 2.0);
        glVertex2d(caretX, baseline + 2.0);
        glEnd();
        GL::PopAttrib();
    }
    return width;
}

// The caret index is rebased for each piece by taking off the piece's length and its tab. For
// "ab\tcd" and caret 4, the first piece is too short and gets -1, then 4 - 3 = 1 puts the caret
// after "c". Caret 2 is drawn before the tab, and the index then turns negative, so no later piece
// draws it again.
int32_t Font::DrawTabbedPieces(const std::string& text, int32_t caret, double x, double y) const {
    AtlasScope scope(*this);
    int32_t pen = 0;
    int32_t g = caret;
    size_t from = 0;
    for (size_t tab = text.find('\t'); tab != std::string::npos; tab = text.find('\t', from)) {
        const std::string piece = text.substr(from, tab - from);
        const auto length = static_cast<int32_t>(piece.size());
        pen += DrawRun(g <= length ? g : -1, x + pen, y, piece);
        pen = ExpandTab(pen);
        g -= length + 1;
        from = tab + 1;
    }
    return pen + DrawRun(g, x + pen, y, text.substr(from));
}

int32_t Font::DrawText(const std::string& text, double x, double y) const {
    return DrawTabbedPieces(text, -1, x, y);
}

int32_t Font::DrawTextOnBackground(const std::string& text, double x, double y) const {
    if (text.empty())
        return 0;
    // Tabs are expanded here from the same zero pen as in the drawing, so the box fits the text;
    // the returned width leaves out the side margins.
    const int32_t width = GetTextWidth(text);
    if (listBase == 0)
        return width;
    GLfloat saved[4];
    glGetFloatv(GL_CURRENT_COLOR, saved);
    glColor4ub(GuiTheme.textBackground.red, GuiTheme.textBackground.green, GuiTheme.textBackground.blue, 255);
    glBegin(GL_TRIANGLE_FAN);
    glVertex2d(x - 2.0, y);
    glVertex2d(x - 2.0, y + lineHeight);
    glVertex2d(x + width + 2.0, y + lineHeight);
    glVertex2d(x + width + 2.0, y);
    glEnd();
    glColor4fv(saved);
    return DrawText(text, x, y);
}

int32_t Font::DrawTooltipLines(double x, double y) const {
    int32_t widest = 0;
    double lineY = y;
    for (const std::string& line : ToolTipLines) {
        widest = std::max(widest, DrawTextOnBackground(line, x, lineY));
        // An empty line draws no background but still takes up its height.
        lineY += lineHeight;
    }
    return widest;
}

int32_t Font::DrawTextWithMatch(const std::string& term, double x, double y, const ColorRGBA& color,
                                const std::string& text) const {
    // The offset found in the lowered copy is applied to the original text, which relies on
    // ToLower keeping the byte count.
    const size_t at = term.empty() ? std::string::npos : ToLower(text).find(ToLower(term));
    if (at == std::string::npos)
        return DrawText(text, x, y);
    int32_t pen = DrawText(text.substr(0, at), x, y);
    GLfloat saved[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (listBase != 0) {
        glGetFloatv(GL_CURRENT_COLOR, saved);
        glColor4ub(color.red, color.green, color.blue, color.alpha);
    }
    pen += DrawText(text.substr(at, term.size()), x + pen, y);
    if (listBase != 0)
        glColor4fv(saved);
    pen += DrawText(text.substr(at + term.size()), x + pen, y);
    return pen;
}
