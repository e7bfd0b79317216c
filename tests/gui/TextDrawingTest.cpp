// Text drawn with the loaded GUI font and read back from the frame buffer: white on black,
// one window of 320 x 160 in GUI units.
#include "GLTestWindow.h"
#include "gui/Font.h"

namespace {

constexpr int Width = 320;
constexpr int Height = 160;

// Snapshot that SetUp takes and TearDown compares, so each test also checks that drawing leaves GL
// as it found it. A new field has to be filled in ReadState and compared in operator== as well, or
// it checks nothing.
struct GLState {
    GLint matrixDepth = 0;
    GLint attribDepth = 0;
    GLboolean texture2D = GL_FALSE;
    // Copy of the program's own counter TextureEnableCount, not a GL value. It catches an
    // unbalanced count even when GL_TEXTURE_2D itself ends up in the right state.
    int32_t enableCount = 0;
    GLint boundTexture = 0;
    GLboolean vertexArray = GL_FALSE;
    GLboolean texCoordArray = GL_FALSE;
    GLint clientAttribDepth = 0;
    bool operator==(const GLState& other) const {
        return matrixDepth == other.matrixDepth && attribDepth == other.attribDepth && texture2D == other.texture2D &&
               enableCount == other.enableCount && boundTexture == other.boundTexture &&
               vertexArray == other.vertexArray && texCoordArray == other.texCoordArray &&
               clientAttribDepth == other.clientAttribDepth;
    }
};

GLState ReadState() {
    GLState state;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &state.matrixDepth);
    glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &state.attribDepth);
    state.texture2D = glIsEnabled(GL_TEXTURE_2D);
    state.enableCount = TextureEnableCount;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &state.boundTexture);
    state.vertexArray = glIsEnabled(GL_VERTEX_ARRAY);
    state.texCoordArray = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &state.clientAttribDepth);
    return state;
}

class TextDrawingTest : public GLWindowTest {
  protected:
    // The window opens first because the font holds GL objects, an atlas texture and display
    // lists, which need a current context. The snapshot comes last, so loading, clearing and
    // setting the colour do not count as changes made by the test.
    void SetUp() override {
        OpenWindow(Width, Height);
        font_ = std::make_shared<Font>();
        ASSERT_TRUE(font_->Load(10, "Arial", 8, 2));
        CaretVisible = false;
        Clear();
        glColor4ub(255, 255, 255, 255);
        before_ = ReadState();
    }
    void TearDown() override {
        // Compared before the font is released, so nothing the release does to GL can show up as a
        // change made by drawing.
        EXPECT_TRUE(ReadState() == before_) << "GL state changed";
        // CaretVisible is a global that outlives the fixture; resetting it keeps one test's caret
        // out of the next.
        CaretVisible = false;
        font_.reset();
        GLWindowTest::TearDown();
    }

    // On the default black, any non-zero pixel was drawn by the test. A grey clear is for tests
    // that look for black boxes, which would not show on black.
    static void Clear(float grey = 0.0f) {
        glClearColor(grey, grey, grey, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    // One frame read back from GL, four bytes a pixel with the bottom row first. The accessors
    // take GUI coordinates with y going down from the top, and rely on one GUI unit being one
    // pixel.
    struct Frame {
        std::vector<unsigned char> rgba;
        std::array<int, 3> At(int x, int y) const {
            // Flips y to GL's bottom-up rows: At(40, 30) reads row 129, so i = (129 * 320 + 40) *
            // 4 = 165280. Nothing is range checked here; x and y must lie inside the window.
            const size_t i = (static_cast<size_t>(Height - 1 - y) * Width + static_cast<size_t>(x)) * 4;
            return {rgba[i], rgba[i + 1], rgba[i + 2]};
        }
        // Only meaningful on a black clear, since every pixel of a grey background passes too.
        bool Lit(int x, int y) const {
            const auto p = At(x, y);
            return p[0] > 0 || p[1] > 0 || p[2] > 0;
        }
        // Accepts any brightness, so the dim, smoothed edge pixels of red glyphs count as well as
        // full red.
        bool Red(int x, int y) const {
            const auto p = At(x, y);
            return p[0] > 0 && p[1] == 0 && p[2] == 0;
        }
        // Any neutral shade above black passes, including the grey of Clear(0.5f). On such a
        // background the test only says something inside a box painted black.
        bool White(int x, int y) const {
            const auto p = At(x, y);
            return p[0] > 0 && p[0] == p[1] && p[1] == p[2];
        }
        // Columns holding a pixel that passes the test, within rows [y0, y1).
        std::vector<int> Columns(int y0, int y1, bool (Frame::*test)(int, int) const) const {
            // Filled from left to right with each column at most once, because of the break, so
            // front() and back() are the leftmost and rightmost hits.
            std::vector<int> columns;
            for (int x = 0; x < Width; ++x) {
                for (int y = std::max(y0, 0); y < std::min(y1, Height); ++y) {
                    if ((this->*test)(x, y)) {
                        columns.push_back(x);
                        break;
                    }
                }
            }
            return columns;
        }
        // Both ranges are half-open and clamped to the window, so callers may pass edges outside
        // it. An empty range gives false, which would satisfy an EXPECT_FALSE without looking at a
        // pixel.
        bool AnyIn(int x0, int x1, int y0, int y1, bool (Frame::*test)(int, int) const) const {
            for (int y = std::max(y0, 0); y < std::min(y1, Height); ++y)
                for (int x = std::max(x0, 0); x < std::min(x1, Width); ++x)
                    if ((this->*test)(x, y))
                        return true;
            return false;
        }
    };

    static Frame Read() {
        Frame frame;
        frame.rgba.resize(static_cast<size_t>(Width) * Height * 4);
        // Reads the back buffer, where the drawing went, so no swap is needed. Rows of 320 * 4 =
        // 1280 bytes are a multiple of GL's default pack alignment of 4, so no padding upsets the
        // indexing in At.
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
        return frame;
    }

    int Lh() const { return font_->lineHeight; }

    std::shared_ptr<Font> font_;
    GLState before_;
};

TEST_F(TextDrawingTest, TextLightsPixelsOnlyInsideItsBox) {
    const int x = 40, y = 30;
    const int32_t width = font_->DrawText("Hg", x, y);
    EXPECT_EQ(width, font_->GetTextWidth("Hg"));
    const Frame frame = Read();
    // Without this a blank frame would pass the loop below, which only looks at lit pixels.
    ASSERT_TRUE(frame.AnyIn(x, x + width, y, y + Lh(), &Frame::Lit));
    for (int py = 0; py < Height; ++py)
        for (int px = 0; px < Width; ++px)
            if (frame.Lit(px, py)) {
                // One unit of slack on each side allows for smoothed glyph edges. ASSERT stops at
                // the first stray pixel instead of reporting each one.
                ASSERT_GE(px, x - 1);
                ASSERT_LE(px, x + width + 1);
                ASSERT_GE(py, y - 1);
                ASSERT_LE(py, y + Lh() + 1);
            }
}

// A run goes to GL as one vertex array; the glyphs' display lists, called one by one, are what
// it must draw pixel for pixel: every code, fractional positions, a moved and scaled matrix,
// and a colour array left enabled by the caller (which the run must not read).
TEST_F(TextDrawingTest, ARunDrawsExactlyWhatItsGlyphListsDraw) {
    // Index i holds code i + 1, with the tab replaced by a space. So substr(0, 85) is codes 1 to
    // 85 and substr(127) is codes 128 to 255.
    std::string everyCode;
    for (int code = 1; code < 256; ++code)
        everyCode += static_cast<char>(code == '\t' ? ' ' : code);
    // Opaque red for every vertex a run could have: text read through it would not be white.
    std::vector<unsigned char> red;
    for (int vertex = 0; vertex < 1024; ++vertex)
        red.insert(red.end(), {255, 0, 0, 255});
    struct Case {
        const char* name;
        std::string text;
        double x, y;
        float scale;
        bool colourArray;
    };
    const Case cases[] = {
        {"plain", "Hg Wy,.;'|", 3, 5, 1.0f, false},
        {"fractional", "Quick brown fox", 10.25, 40.5, 1.0f, false},
        {"every code", everyCode.substr(0, 85), 0, 70, 1.0f, false},
        {"every code, high half", everyCode.substr(127), -300, 100, 1.0f, false},
        {"scaled", "Scaled 123", 2, 2, 1.37f, false},
        {"colour array left on", "Colour", 20, 130, 1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Draws one case from a fresh frame, through the glyph lists or through DrawText.
        // Everything around the branch is shared, so a difference between the two frames can only
        // come from the way the text was drawn.
        const auto draw = [&](bool lists) {
            Clear();
            // Set again for each pass, because drawing with a colour array enabled can leave the
            // current colour undefined.
            glColor4ub(255, 255, 255, 255);
            glPushMatrix();
            glTranslatef(7.0f, 3.0f, 0.0f);
            glScalef(c.scale, c.scale, 1.0f);
            // Restores the colour array's pointer and enable flag at the end of the pass. GLState
            // does not track them, so a leak into the next case would go unnoticed by TearDown.
            glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
            if (c.colourArray) {
                // GL keeps only the address, so red has to stay alive and unresized until the draw
                // is done.
                glColorPointer(4, GL_UNSIGNED_BYTE, 0, red.data());
                glEnableClientState(GL_COLOR_ARRAY);
            }
            if (lists) {
                // Saves the texture binding and enable as well as the list base. The plain
                // glEnable below bypasses TextureEnableCount, so the pop is what undoes it.
                glPushAttrib(GL_TEXTURE_BIT | GL_LIST_BIT);
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, font_->atlas.name);
                // GL adds the base to each byte, so code 65 calls list listBase + 65. Reading the
                // text as GL_UNSIGNED_BYTE keeps codes from 128 up positive.
                glListBase(font_->listBase);
                // Each glyph list moves the matrix on to the next glyph; the pop discards the
                // summed movement.
                glPushMatrix();
                // The lists start from the pen position, while DrawText takes the top of the line.
                // This offset has to agree with the one DrawText uses, or the unscaled cases stop
                // matching.
                glTranslated(c.x, c.y + font_->lineHeight - font_->size / 2, 0.0);
                glCallLists(static_cast<GLsizei>(c.text.size()), GL_UNSIGNED_BYTE, c.text.data());
                glPopMatrix();
                glPopAttrib();
            } else {
                font_->DrawText(c.text, c.x, c.y);
            }
            glPopClientAttrib();
            glPopMatrix();
            return Read();
        };
        const Frame reference = draw(true);
        const Frame run = draw(false);
        // Two blank frames would compare as equal, so the reference must show something.
        ASSERT_TRUE(reference.AnyIn(0, Width, 0, Height, &Frame::Lit));
        size_t differing = 0;
        int largest = 0;
        for (size_t i = 0; i < run.rgba.size(); ++i) {
            // Counts bytes, not pixels: one grey pixel that is a shade off adds three, for red,
            // green and blue.
            differing += run.rgba[i] != reference.rgba[i] ? 1 : 0;
            largest = std::max(largest, std::abs(run.rgba[i] - reference.rgba[i]));
        }
        if (c.scale == 1.0f) {
            EXPECT_EQ(differing, 0u);
        } else {
            // A scaled matrix rounds the lists' summed translations differently from the run's
            // summed pens: the same glyphs, a few edge pixels a shade apart.
            EXPECT_LE(largest, 8) << differing;
            EXPECT_LE(differing, 64u);
        }
    }
}

TEST_F(TextDrawingTest, TextOnBackgroundPaintsItsBoxBlack) {
    // A grey background makes the black box visible; its edges are probed below.
    Clear(0.5f);
    const int x = 40, y = 30;
    const int32_t width = font_->DrawTextOnBackground("Hello", x, y);
    EXPECT_EQ(width, font_->GetTextWidth("Hello"));
    // Empty text must return 0 and paint no box, not even the margins; the probe at y + 45 checks
    // that the grey is still there.
    EXPECT_EQ(font_->DrawTextOnBackground("", x, y + 40), 0);
    const Frame frame = Read();
    const int mid = y + Lh() / 2;
    // The box reaches past the text: black at 2 to the left and 1 to the right, grey again at 3 on
    // both sides.
    EXPECT_EQ(frame.At(x - 2, y + 1), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(frame.At(x + width + 1, y + Lh() - 1), (std::array<int, 3>{0, 0, 0}));
    EXPECT_NE(frame.At(x - 3, mid), (std::array<int, 3>{0, 0, 0}));
    EXPECT_NE(frame.At(x + width + 3, mid), (std::array<int, 3>{0, 0, 0}));
    EXPECT_NE(frame.At(x, y + 45), (std::array<int, 3>{0, 0, 0}));
    EXPECT_TRUE(frame.AnyIn(x, x + width, y, y + Lh(), &Frame::White));
}

TEST_F(TextDrawingTest, TheCaretIsDrawnOnlyWhileVisible) {
    struct CaretCase {
        const char* text;
        int caret;
    };
    // Covers a caret in empty text, after the last character and between two characters.
    for (const CaretCase& c : {CaretCase{"", 0}, CaretCase{"abc", 3}, CaretCase{"abc", 1}}) {
        SCOPED_TRACE(c.text + std::string(" ") + std::to_string(c.caret));
        const int x = 100, y = 50;
        const int caretX = x + font_->GetPrefixWidth(c.text, c.caret);
        for (bool visible : {false, true}) {
            Clear();
            CaretVisible = visible;
            font_->DrawTextWithCaret(c.text, c.caret, true, x, y);
            const Frame frame = Read();
            // The caret column runs from 2 above the line to below the baseline.
            EXPECT_EQ(frame.Lit(caretX, y - 1) || frame.Lit(caretX - 1, y - 1), visible);
        }
        Clear();
        // CaretVisible is still true from the last pass of the loop, so only the false argument
        // can be hiding the caret here.
        font_->DrawTextWithCaret(c.text, c.caret, false, x, y);
        EXPECT_FALSE(Read().Lit(caretX, y - 1));
    }
}

TEST_F(TextDrawingTest, ASelectionIsColouredOverExactlyItsColumns) {
    const std::string text = "nnnnnnnnnnnn";
    const int x = 20, y = 40;
    const ColorRGBA red{255, 0, 0, 255};
    // The same range selected forwards and backwards has to give the same picture.
    for (auto [anchor, caret] : {std::pair{3, 7}, std::pair{7, 3}}) {
        SCOPED_TRACE(anchor);
        Clear();
        const int32_t width = font_->DrawTextWithSelection(text, anchor, caret, red, false, x, y);
        EXPECT_EQ(width, font_->GetTextWidth(text));
        const Frame frame = Read();
        // Hides the colour of the same name from here to the end of the loop body; the draw call
        // above still uses the colour.
        const std::vector<int> red = frame.Columns(y, y + Lh(), &Frame::Red);
        ASSERT_FALSE(red.empty());
        // The selection is [3, 7), so the first red column must fall within character 3 and the
        // last within character 6.
        EXPECT_GE(red.front(), x + font_->GetPrefixWidth(text, 3) - 1);
        EXPECT_LE(red.front(), x + font_->GetPrefixWidth(text, 4));
        EXPECT_LE(red.back(), x + font_->GetPrefixWidth(text, 7));
        EXPECT_GE(red.back(), x + font_->GetPrefixWidth(text, 6));
        const std::vector<int> white = frame.Columns(y, y + Lh(), &Frame::White);
        for (int column : white)
            EXPECT_TRUE(column < x + font_->GetPrefixWidth(text, 3) || column >= x + font_->GetPrefixWidth(text, 7))
                << column;
    }
}

TEST_F(TextDrawingTest, LinesAreDrawnAtTheirOwnPlaces) {
    const std::vector<std::string> lines = {"AAAA\n", "BBBB\n", "CCCC\n", "DDDD"};
    const int x = 20, y = 10;
    const int32_t widest = font_->DrawLinesWithCaret(-1, false, 2, 0, x, y, lines);
    EXPECT_EQ(widest, font_->GetTextWidth("DDDD"));
    const Frame frame = Read();
    EXPECT_FALSE(frame.AnyIn(0, Width, 0, y + 2 * Lh(), &Frame::Lit));
    EXPECT_TRUE(frame.AnyIn(x, x + widest, y + 2 * Lh(), y + 3 * Lh(), &Frame::Lit));
    EXPECT_TRUE(frame.AnyIn(x, x + widest, y + 3 * Lh(), y + 4 * Lh(), &Frame::Lit));
}

TEST_F(TextDrawingTest, ACaretAtALineEndIsDrawnAtTheNextLinesStart) {
    CaretVisible = true;
    // The first line has no newline, so offset 3 is both its end and the start of "cd". The caret
    // has to choose the second.
    const std::vector<std::string> lines = {"ab ", "cd"};
    const int x = 60, y = 20;
    font_->DrawLinesWithCaret(3, true, 0, 0, x, y, lines);
    const Frame frame = Read();
    // Above line 2 (in line 1's bottom margin) at x, not above line 1 at its end.
    EXPECT_TRUE(frame.Lit(x, y + Lh() - 1) || frame.Lit(x - 1, y + Lh() - 1));
    const int endOfFirst = x + font_->GetTextWidth("ab ");
    EXPECT_FALSE(frame.Lit(endOfFirst, y - 1) || frame.Lit(endOfFirst - 1, y - 1));
}

TEST_F(TextDrawingTest, ASelectionOverThreeLinesColoursTheirJoinedRange) {
    // Offsets run through the joined lines and count each newline, so a line takes 7. The third
    // starts at 14, and caret 16 is its index 2.
    const std::vector<std::string> lines = {"nnnnnn\n", "nnnnnn\n", "nnnnnn"};
    const int x = 20, y = 10;
    const ColorRGBA red{255, 0, 0, 255};
    // From index 3 of the first line to index 2 of the third.
    const int anchor = 3, caret = 7 + 7 + 2;
    font_->DrawLinesWithSelection(red, lines, anchor, caret, false, 0, 0, x, y);
    const Frame frame = Read();
    const int split1 = x + font_->GetPrefixWidth(lines[0], 3);
    const int split3 = x + font_->GetPrefixWidth(lines[2], 2);
    const int lineEnd = x + font_->GetTextWidth("nnnnnn");
    auto inLine = [&](int line) { return std::pair{y + line * Lh(), y + (line + 1) * Lh()}; };
    const auto [top0, bottom0] = inLine(0);
    const auto [top1, bottom1] = inLine(1);
    const auto [top2, bottom2] = inLine(2);
    // The outer lines are split at the selection's ends, with a unit of slack for smoothed edges.
    // The middle line is wholly selected, so no white may appear anywhere across the window.
    EXPECT_FALSE(frame.AnyIn(0, split1 - 1, top0, bottom0, &Frame::Red));
    EXPECT_TRUE(frame.AnyIn(split1, lineEnd, top0, bottom0, &Frame::Red));
    EXPECT_TRUE(frame.AnyIn(x, split1 - 1, top0, bottom0, &Frame::White));
    EXPECT_FALSE(frame.AnyIn(0, Width, top1, bottom1, &Frame::White));
    EXPECT_TRUE(frame.AnyIn(x, lineEnd, top1, bottom1, &Frame::Red));
    EXPECT_TRUE(frame.AnyIn(x, split3, top2, bottom2, &Frame::Red));
    EXPECT_FALSE(frame.AnyIn(split3 + 1, Width, top2, bottom2, &Frame::Red));
    EXPECT_TRUE(frame.AnyIn(split3 + 1, lineEnd, top2, bottom2, &Frame::White));
}

TEST_F(TextDrawingTest, MatchesAreDrawnInTheirColour) {
    const ColorRGBA red{255, 0, 0, 255};
    const int x = 10, y = 20;
    // "NN" has to find the "nn" in "aannbb", so matching ignores case. The coloured part runs from
    // the width of "aa" to the width of "aann".
    const int32_t width = font_->DrawTextWithMatch("NN", x, y, red, "aannbb");
    EXPECT_EQ(width, font_->GetTextWidth("aannbb"));
    const Frame frame = Read();
    const int from = x + font_->GetTextWidth("aa");
    const int to = x + font_->GetTextWidth("aann");
    EXPECT_TRUE(frame.AnyIn(from, to, y, y + Lh(), &Frame::Red));
    EXPECT_FALSE(frame.AnyIn(0, from - 1, y, y + Lh(), &Frame::Red));
    EXPECT_FALSE(frame.AnyIn(to + 1, Width, y, y + Lh(), &Frame::Red));
}

TEST_F(TextDrawingTest, ToolTipLinesAreStackedOnTheirBackgrounds) {
    Clear(0.5f);
    ToolTipLines = {"first\n", "second"};
    const int32_t widest = font_->DrawTooltipLines(30, 30);
    // Cleared before any check, since the list is a global that later tests would otherwise
    // inherit.
    ToolTipLines.clear();
    EXPECT_EQ(widest, font_->GetTextWidth("second"));
    const Frame frame = Read();
    // Column 29 lies just left of the text, in the box's margin. It is black beside the second
    // line and grey below it, so there are two stacked boxes and no third.
    EXPECT_EQ(frame.At(29, 30 + Lh() + 1), (std::array<int, 3>{0, 0, 0}));
    EXPECT_NE(frame.At(29, 30 + 2 * Lh() + 1), (std::array<int, 3>{0, 0, 0}));
}

} // namespace
