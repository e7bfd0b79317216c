// Loading the program's three fonts (glyphs, atlas and display lists) beside FreeType alone
// rendering the same glyphs of the same faces into memory, in the same run.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchSummary.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/GLWindow.h"
#include "platform/FontCatalog.h"

namespace {

// `faces` goes to Font::Load as a list of alternatives, while `face` finds the file for FreeType.
// Both must lead to the same face, or the two times would cover different glyphs.
struct ProgramFont {
    int32_t size;
    const char* faces;
    const char* face; // the alternative that is installed
    int32_t tabs, gap;
};

constexpr ProgramFont Fonts[] = {{10, "Arial", "Arial", 8, 2},
                                 {9, "Arial^Helvetica^Arial Bold", "Arial", 8, 2},
                                 {9, "Consolas^Courier New^Courier^Terminal^System", "Consolas", 4, 1}};
constexpr int Rounds = 20;

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The same glyphs at the same size and resolution, rendered and copied into memory.
size_t RenderWithFreeType(const std::string& file, int32_t size) {
    // Returns the number of coverage bytes rendered, or 0 when the library does not start or the
    // file does not open. A character that fails to load is skipped.
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return 0;
    size_t bytes = 0;
    if (FT_New_Face(library, file.c_str(), 0, &face) == 0) {
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        // FreeType takes sizes in 1/64 point: size 9 is passed as 576, and at 192 dpi it gives 9 *
        // 192 / 72 = 24 pixels per em.
        FT_Set_Char_Size(face, size * 64, size * 64, 192, 192);
        std::vector<unsigned char> pixels;
        for (int c = 0; c < 256; ++c) {
            // Control characters below 128 are left out, while all codes from 128 to 255 are
            // tried. In the C locale that makes 95 + 128 = 223 characters.
            if (c < 128 && !std::isprint(c))
                continue;
            FT_Glyph glyph = nullptr;
            if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_DEFAULT) != 0 ||
                FT_Get_Glyph(face->glyph, &glyph) != 0)
                continue;
            // The final 1 frees the outline glyph once its bitmap has replaced it. On failure
            // `glyph` still holds the outline, so the one FT_Done_Glyph below is right in both
            // cases.
            if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
                const FT_Bitmap& bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph)->bitmap;
                // One byte per pixel, as the normal render mode gives 8-bit coverage. A blank such
                // as the space has no rows and adds 0.
                const size_t size = static_cast<size_t>(bitmap.rows) * bitmap.width;
                pixels.assign(bitmap.buffer, bitmap.buffer + size);
                bytes += pixels.size();
            }
            FT_Done_Glyph(glyph);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return bytes;
}

} // namespace

int main() {
    FullScreen = false;
    // Display lists need a current GL context, so the window has to exist before the first
    // Font::Load.
    if (!GL::CreateGLWindow("Font Load", 320, 240, 32)) {
        std::fprintf(stderr, "no GL window\n");
        return 1;
    }
    // The files are looked up before the timing, so the FreeType side does not pay for the search.
    std::vector<std::string> files;
    for (const ProgramFont& font : Fonts) {
        std::string valueName, file;
        if (!FindFontFile(font.face, valueName, file)) {
            std::fprintf(stderr, "font %s not installed\n", font.face);
            return 1;
        }
        files.push_back(file);
    }
    std::vector<double> loads, renders;
    size_t checksum = 0;
    for (int round = 0; round < Rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        std::vector<std::unique_ptr<Font>> fonts;
        for (const ProgramFont& font : Fonts) {
            fonts.push_back(std::make_unique<Font>());
            if (!fonts.back()->Load(font.size, font.faces, font.tabs, font.gap))
                return 1;
        }
        loads.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
        // The fonts are released between the two timed spans, so their release counts for neither
        // side.
        fonts.clear();
        start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < files.size(); ++i)
            checksum += RenderWithFreeType(files[i], Fonts[i].size);
        renders.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
    }
    // After sorting, index 20 / 2 = 10 is the 11th smallest time, the upper of the two middle
    // ones. A few slow rounds, such as the first with cold caches, do not move it much.
    std::sort(loads.begin(), loads.end());
    std::sort(renders.begin(), renders.end());
    std::printf("font_load (median of %d, three program fonts):\n", Rounds);
    std::printf("  Font::Load (glyphs, atlas, display lists): %8.2f ms\n", loads[loads.size() / 2]);
    std::printf("  FreeType alone rendering the same glyphs:  %8.2f ms  (%zu coverage bytes)\n",
                renders[renders.size() / 2], checksum / Rounds);
    const double load = loads[loads.size() / 2], render = renders[renders.size() / 2];
    // Here a lower ratio is better: 30 ms against 20 ms gives 1.50 and just passes.
    PrintSummaryRow("three program fonts", SummaryText("%.1f ms", load), SummaryText("FreeType alone %.1f ms", render),
                    load / render, "<= 1.50", load <= 1.5 * render);
    // The fonts of each round are gone by now, so none is left to use the context when it is
    // deleted.
    GL::DeleteMainContext();
    GL::KillGLWindow();
    return 0;
}
