/*
 * Loads fonts into a real GL context and checks the metrics, display lists, atlas texture and log
 * lines that a load leaves behind. Line heights are compared with values read directly through
 * FreeType, and drawing is compared with measuring. The last test loads a set of fonts, asks for
 * most of them to be rendered ahead on a worker, then loads the set again and expects identical
 * results. The fixture opens a window before each test, because a load without a current context
 * fails.
 */
#include <ft2build.h>
#include FT_FREETYPE_H

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "GLTestWindow.h"
#include "TextMeasureChecks.h"
#include "gui/Font.h"
#include "gui/Texture.h"
#include "platform/FontCatalog.h"

namespace {

class FontLoadTest : public GLWindowTest {
  protected:
    void SetUp() override { OpenWindow(128, 128); }
    // The texture override outlives a single test, so it is cleared here even when the test that
    // set it has failed.
    void TearDown() override {
        SetNonPowerOfTwoOverride(std::nullopt);
        GLWindowTest::TearDown();
    }

    // FreeType's own face height of the file fontconfig names for the face, >> 7.
    static int32_t OracleLineHeight(const std::string& face) {
        // Gives -1 when the file or the library cannot be opened, which makes the comparison in
        // the caller fail instead of passing by accident.
        std::string valueName, fileName;
        if (!FindFontFile(face, valueName, fileName))
            return -1;
        FT_Library library = nullptr;
        FT_Face ftFace = nullptr;
        if (FT_Init_FreeType(&library) != 0)
            return -1;
        int32_t height = -1;
        if (FT_New_Face(library, fileName.c_str(), 0, &ftFace) == 0) {
            // For a scalable face this height is in font units and does not depend on a point
            // size, so sizes 9 and 10 of one face expect the same line height. As an example, 2304
            // >> 7 is 18.
            height = static_cast<int32_t>(ftFace->height >> 7);
            // The face belongs to the library, so it is released first.
            FT_Done_Face(ftFace);
        }
        FT_Done_FreeType(library);
        return height;
    }
};

TEST_F(FontLoadTest, ArialLoadsFromLiberationSansAndLogsEachStep) {
    Font font;
    ASSERT_TRUE(font.Load(10, "Arial", 8, 2));
    EXPECT_EQ(font.name, "Arial");
    EXPECT_TRUE(font.IsUsable());
    EXPECT_EQ(font.size, 10);
    const std::string log = LogText();
    // Each position is that of the first match, so comparing them checks the order in which the
    // steps were logged.
    const size_t make = log.find("Make Font");
    const size_t fonts = log.find("Fonts: Arial, 10");
    const size_t attempt = log.find("Attempting to Load From Resources");
    const size_t usingFont = log.find("Using Font: Liberation Sans Regular");
    ASSERT_NE(make, std::string::npos);
    ASSERT_NE(fonts, std::string::npos);
    ASSERT_NE(attempt, std::string::npos);
    ASSERT_NE(usingFont, std::string::npos);
    EXPECT_LT(make, fonts);
    EXPECT_LT(fonts, attempt);
    EXPECT_LT(attempt, usingFont);
}

TEST_F(FontLoadTest, TheThreeProgramFontsLoadUsable) {
    struct FontCase {
        int32_t size;
        const char* faces;
        int32_t tabs, gap;
        const char* oracleFace;
    };
    // A caret separates alternative faces. The line height is expected to match the first face of
    // each list, which shows that the later ones were not used.
    const FontCase cases[] = {{10, "Arial", 8, 2, "Arial"},
                              {9, "Arial^Helvetica^Arial Bold", 8, 2, "Arial"},
                              {9, "Consolas^Courier New^Courier^Terminal^System", 4, 1, "Consolas"}};
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.faces);
        Font font;
        ASSERT_TRUE(font.Load(c.size, c.faces, c.tabs, c.gap));
        EXPECT_NE(font.listBase, 0u);
        EXPECT_NE(font.lineHeight, 0);
        EXPECT_EQ(font.lineHeight, OracleLineHeight(c.oracleFace));
        ASSERT_EQ(font.advances.size(), 256u);
        // Advances are indexed by character code. Control codes and 127 take no width, while every
        // code from 32 to 126 must have some.
        for (int code = 0; code < 32; ++code)
            EXPECT_EQ(font.advances[static_cast<size_t>(code)], 0) << code;
        EXPECT_EQ(font.advances[127], 0);
        for (int code = 32; code <= 126; ++code)
            EXPECT_GT(font.advances[static_cast<size_t>(code)], 0) << code;
        // Tab stops are counted in spaces: with a space 3 pixels wide, 8 tabs give 24 and a gap of
        // 2 gives 6.
        EXPECT_EQ(font.tabWidth, font.advances[' '] * c.tabs);
        EXPECT_EQ(font.leastTabGap, font.advances[' '] * c.gap);
        // One bin: packing stopped below the GL's limit.
        EXPECT_LT(font.atlas.width, GetMaxTextureSize());
        // The side is 64 plus a multiple of 8, so 136 is valid here although it is not a power of
        // two.
        EXPECT_EQ((font.atlas.width - 64) % 8, 0);
        EXPECT_TRUE(glIsTexture(font.atlas.name));
    }
    EXPECT_NE(LogText().find("Using Font: Liberation Mono Regular"), std::string::npos);
}

TEST_F(FontLoadTest, WithoutNonPowerOfTwoTexturesTheAtlasDoubles) {
    SetNonPowerOfTwoOverride(false);
    Font font;
    ASSERT_TRUE(font.Load(10, "Arial", 8, 2));
    // A power of two shares no bits with the number below it: 128 & 127 is 0, whereas 136 & 135 is
    // 128.
    EXPECT_EQ(font.atlas.width & (font.atlas.width - 1), 0);
    EXPECT_GE(font.atlas.width, 128);
}

TEST_F(FontLoadTest, UnknownFacesFailWithNameError) {
    for (const char* faces : {"Terminal^System", "NoSuchFace", ""}) {
        Font font;
        EXPECT_FALSE(font.Load(9, faces, 4, 1)) << faces;
        EXPECT_EQ(font.name, "ERROR");
        EXPECT_EQ(font.listBase, 0u);
        EXPECT_FALSE(font.IsUsable());
        // With no space advance to derive them from, a failed load leaves these fixed tab values.
        EXPECT_EQ(font.tabWidth, 50);
        EXPECT_EQ(font.leastTabGap, 25);
    }
}

TEST_F(FontLoadTest, ReloadingDeletesTheOldListsAndMakesANewAtlas) {
    Font font;
    ASSERT_TRUE(font.Load(10, "Arial", 8, 2));
    // Kept aside because the next load changes listBase. The list of a character is the base plus
    // its code.
    const GLuint oldBase = font.listBase;
    EXPECT_TRUE(glIsList(oldBase + 'A'));
    // A failed load does not keep the earlier font: its lists are gone and the name is "ERROR".
    // The same object can still load another face afterwards.
    EXPECT_FALSE(font.Load(10, "NoSuchFace", 8, 2));
    EXPECT_FALSE(glIsList(oldBase + 'A'));
    EXPECT_EQ(font.name, "ERROR");
    ASSERT_TRUE(font.Load(12, "Consolas", 4, 1));
    EXPECT_TRUE(glIsList(font.listBase + 'A'));
    EXPECT_TRUE(glIsTexture(font.atlas.name));
    EXPECT_EQ(font.name, "Consolas");
    EXPECT_EQ(font.size, 12);
}

TEST_F(FontLoadTest, WithoutAContextNothingLoads) {
    GL::DeleteMainContext();
    Font font;
    EXPECT_FALSE(font.Load(10, "Arial", 8, 2));
    EXPECT_EQ(font.name, "ERROR");
}

TEST_F(FontLoadTest, MeasuringFollowsTheLoadedAdvances) {
    Font font;
    ASSERT_TRUE(font.Load(10, "Arial", 8, 2));
    text_checks::CheckAll(font);
    // DrawText returns the width it advanced, which must equal the measured width or text placed
    // after it would shift.
    for (const std::string& text : text_checks::Corpus())
        ASSERT_EQ(font.DrawText(text, 0, 0), font.GetTextWidth(text)) << text;
}

// What a load leaves: metrics, the atlas's texels and the log lines it writes.
struct LoadedFont {
    bool loaded = false;
    std::string name;
    int32_t lineHeight = 0, tabWidth = 0, leastTabGap = 0, atlasSide = 0;
    std::vector<int32_t> advances;
    std::vector<unsigned char> atlas;
    std::string logLines;
};

// The log's texts from a position on, without their time stamps.
std::string LogTextsFrom(const std::string& log, size_t from) {
    std::string texts;
    std::istringstream lines(log.substr(from));
    for (std::string line; std::getline(lines, line);) {
        // The text starts after the first double space; a line without one is kept whole. The
        // stamps must go because two loads never share their times reliably.
        const size_t text = line.find("  ");
        texts += (text == std::string::npos ? line : line.substr(text + 2)) + "\n";
    }
    return texts;
}

// Loads one font and copies out all that two loads are compared by. The log arrives as a function
// because it has to be read both before and after the load.
LoadedFont LoadAndRead(int32_t size, const std::string& faces, int32_t tabs, int32_t gap,
                       const std::function<std::string()>& logText) {
    // The log's length before the load marks where this load's own lines begin.
    const size_t logFrom = logText().size();
    Font font;
    LoadedFont result;
    result.loaded = font.Load(size, faces, tabs, gap);
    result.name = font.name;
    result.lineHeight = font.lineHeight;
    result.tabWidth = font.tabWidth;
    result.leastTabGap = font.leastTabGap;
    result.advances = font.advances;
    result.atlasSide = font.atlas.width;
    // A failed load leaves the texel vector empty, so two failures compare equal on it.
    if (result.loaded) {
        result.atlas.resize(static_cast<size_t>(font.atlas.width) * static_cast<size_t>(font.atlas.height));
        glBindTexture(GL_TEXTURE_2D, font.atlas.name);
        // Rows are written without padding, so the image fills exactly width * height bytes, one
        // per texel. It is read here because the font is local and ends with this function.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, result.atlas.data());
    }
    result.logLines = LogTextsFrom(logText(), logFrom);
    return result;
}

// Faces rendered ahead on the worker load exactly as faces rendered by the load itself, also
// while the worker still runs, for faces it was not asked for and for faces that do not exist.
TEST_F(FontLoadTest, FacesRenderedAheadLoadAsTheLoadWouldRenderThem) {
    struct FontCase {
        int32_t size;
        const char* faces;
        int32_t tabs, gap;
    };
    const FontCase cases[] = {{10, "Arial", 8, 2},
                              {9, "Arial^Helvetica^Arial Bold", 8, 2},
                              {9, "Consolas^Courier New^Courier^Terminal^System", 4, 1},
                              {12, "Arial", 8, 2},
                              {9, "NoSuchFace", 4, 1}};
    const auto logText = [this] { return LogText(); };
    std::vector<LoadedFont> rendered;
    // The reference loads come before RenderAhead; afterwards they might pick up the worker's
    // results and compare them with themselves.
    for (const FontCase& c : cases)
        rendered.push_back(LoadAndRead(c.size, c.faces, c.tabs, c.gap, logText));
    // Asked ahead: the three program fonts and a face that does not exist; size 12 is not.
    Font::RenderAhead({{10, "Arial"},
                       {9, "Arial^Helvetica^Arial Bold"},
                       {9, "Consolas^Courier New^Courier^Terminal^System"},
                       {9, "NoSuchFace"}});
    // Nothing waits for the worker, so these loads may start while it is still rendering.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const FontCase& c = cases[i];
        SCOPED_TRACE(std::to_string(c.size) + " " + c.faces);
        const LoadedFont ahead = LoadAndRead(c.size, c.faces, c.tabs, c.gap, logText);
        EXPECT_EQ(ahead.loaded, rendered[i].loaded);
        EXPECT_EQ(ahead.name, rendered[i].name);
        EXPECT_EQ(ahead.lineHeight, rendered[i].lineHeight);
        EXPECT_EQ(ahead.tabWidth, rendered[i].tabWidth);
        EXPECT_EQ(ahead.leastTabGap, rendered[i].leastTabGap);
        EXPECT_EQ(ahead.advances, rendered[i].advances);
        EXPECT_EQ(ahead.atlasSide, rendered[i].atlasSide);
        // Compared as a plain condition, so a mismatch does not print texel bytes.
        EXPECT_TRUE(ahead.atlas == rendered[i].atlas);
        EXPECT_EQ(ahead.logLines, rendered[i].logLines);
    }
}

} // namespace
