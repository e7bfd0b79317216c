// A typeface rendered once by FreeType into one alpha texture (the glyph atlas) with one GL
// display list per character code. A run of text draws what those lists draw as one vertex
// array: a GL draw per glyph costs more than the glyph's pixels.
// Text is 8-bit: each byte is a code 0-255 indexing the tables. Positions are GUI units,
// x to the right, y downwards, text placed by the top of its line.
//
// Measuring (widths, caret indices, wrapping, eliding, tab stops) is plain code on the
// advances, line height, size, tab width and least gap, so it needs no GL and may run on any
// thread once the font no longer changes. Loading and drawing run on the main thread with
// the main context current.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Locks.h"
#include "gui/GuiTheme.h"
#include "gui/Texture.h"

class Font {
  public:
    // Logs "Make Font".
    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // A font of fixed advance for codes 32-126 and 128-255 (control codes and 127 take no
    // room, as in a loaded font), with no atlas and no lists: it measures, and draws nothing.
    static std::shared_ptr<Font> FromMetrics(int32_t advance, int32_t lineHeight, int32_t size, int32_t tabCount,
                                             int32_t gapCount);

    // Loads the first face of the '^'-separated list that is installed; tab stops every
    // tabCount space widths, a tab moving at least gapCount space widths. False (name
    // "ERROR") when no face loads. Main thread, main context current.
    bool Load(int32_t size, const std::string& faceList, int32_t tabCount, int32_t gapCount);

    // Finds and renders these faces (size, face list as Load takes them) on a worker thread,
    // so later loads of them only pack, upload and compile; a load of a face still being
    // rendered waits for it. Any thread; no GL.
    static void RenderAhead(std::vector<std::pair<int32_t, std::string>> sizesAndFaceLists);

    // Usable for drawing: loaded with lists and a line height.
    bool IsUsable() const { return listBase != 0 && lineHeight != 0; }

    // --- Measuring (no GL) ---
    int32_t Advance(unsigned char code) const;
    // The pen position after a tab met at pen position p.
    int32_t ExpandTab(int32_t pen) const;
    // Width with tabs expanded.
    int32_t GetTextWidth(const std::string& text) const;
    // Sum of the advances of the first min(count, length) bytes.
    int32_t GetPrefixWidth(const std::string& text, int32_t count) const;
    int32_t GetMaxLineWidth(const std::vector<std::string>& lines) const;
    // The caret index nearest to x (relative to the line's left end).
    int32_t GetCharIndexAt(double x, const std::string& line) const;
    // Index into the text the lines partition, for a point relative to the first line's top left.
    int32_t GetTextIndexAt(double x, double y, const std::vector<std::string>& lines) const;
    // Word wrap: the lines partition the text, each keeping its trailing newline or space.
    // A width of 0 or less splits at newlines only.
    void WrapText(std::vector<std::string>& lines, std::string text, int32_t maxWidth) const;
    // The text, or a shortened copy ending in "...".
    std::string ElideText(int32_t maxWidth, const std::string& text) const;

    // --- Drawing (main thread, current colour; GL state left as found) ---
    // One run without tabs; the caret (index clamped to the run) only while CaretVisible and
    // caret > -1. Needs the atlas bound (DrawText binds it).
    int32_t DrawRun(int32_t caret, double x, double y, const std::string& text) const;
    // Tabs expanded; returns the pen advance.
    int32_t DrawText(const std::string& text, double x, double y) const;
    // On the theme's text background, 2 units wider on each side.
    int32_t DrawTextOnBackground(const std::string& text, double x, double y) const;
    // The program's tool-tip lines (ToolTipLines), one line height apart; the widest line.
    int32_t DrawTooltipLines(double x, double y) const;
    // The first case-insensitive occurrence of the term in the colour.
    int32_t DrawTextWithMatch(const std::string& term, double x, double y, const ColorRGBA& color,
                              const std::string& text) const;

    // --- Caret, selection and multi-line text ---
    int32_t DrawTextWithCaret(const std::string& text, int32_t caret, bool showCaret, double x, double y) const;
    // Line i is drawn at y + i line heights; first 0 / last 0 mean all lines.
    int32_t DrawLinesWithCaret(int32_t caret, bool showCaret, int32_t firstLine, int32_t lastLine, double x, double y,
                               const std::vector<std::string>& lines) const;
    int32_t DrawTextWithSelection(const std::string& text, int32_t anchor, int32_t caret, const ColorRGBA& color,
                                  bool showCaret, double x, double y) const;
    int32_t DrawLinesWithSelection(const ColorRGBA& color, const std::vector<std::string>& lines, int32_t anchor,
                                   int32_t caret, bool showCaret, int32_t firstLine, int32_t lastLine, double x,
                                   double y) const;

    // Pixel advance by code: empty until the first load, 256 entries after it.
    std::vector<int32_t> advances;
    int32_t tabWidth = 50;
    int32_t leastTabGap = 25;
    SemaphoreHandle semaphore;
    // First of 256 consecutive display lists; 0 until loaded.
    uint32_t listBase = 0;
    // Per code, what its list draws: the glyph's quad (x, y, s, t at each corner), if it has
    // one, then the pen's advance. Empty until loaded.
    struct GlyphQuad {
        float corners[16] = {};
        bool drawn = false;
        float advance = 0.0f;
    };
    std::vector<GlyphQuad> glyphQuads;
    int32_t size = 0;
    int32_t lineHeight = 0;
    Texture atlas;
    // The face list of the last successful load, "ERROR" after a failed one.
    std::string name;

  private:
    void DeleteLists();
    // The run's glyph quads as one vertex array, the pen starting at (x, baseline).
    void DrawQuads(double x, double baseline, const std::string& text) const;
    int32_t DrawTabbedPieces(const std::string& text, int32_t caret, double x, double y) const;
};

// The program's three fonts: the GUI font (size 10), the small font (size 9) and the
// fixed-pitch font (size 9). Loaded by start-up on the main thread and kept.
extern std::shared_ptr<Font> TextFont;
extern std::shared_ptr<Font> BoldFont;
extern std::shared_ptr<Font> FixedFont;

// The caret blink flag, toggled by the caret timer; the caret is drawn only while it is set.
extern std::atomic<bool> CaretVisible;

// The wrapped lines of the tool tip being drawn (main thread).
extern std::vector<std::string> ToolTipLines;
