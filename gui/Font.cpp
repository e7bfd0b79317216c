#include "gui/Font.h"

#include <GL/glew.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "gui/AttribStack.h"
#include "gui/GLWindow.h"
#include "gui/RectanglePacker.h"
#include "platform/FontCatalog.h"

std::shared_ptr<Font> TextFont;
std::shared_ptr<Font> BoldFont;
std::shared_ptr<Font> FixedFont;
std::atomic<bool> CaretVisible{false};

namespace {

constexpr int32_t CodeCount = 256;
// The atlas renders every glyph at twice the size it is drawn.
constexpr FT_UInt RenderDpi = 192;
constexpr int32_t FirstAtlasSide = 64;

struct Glyph {
    int32_t advance = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t top = 0;
    int32_t atlasX = 0;
    int32_t atlasY = 0;
    bool valid = false;
    bool rotated = false;
    std::vector<unsigned char> pixels;
};

bool IsSpace(unsigned char c) {
    return std::isspace(c) != 0;
}

// Renders every code of the face into the glyph records and advances (steps of the load
// between opening the face and freeing it). The advance rules are kept as the fonts were
// always measured: 16.16 advance >> 6, then >> 10 more when above 50. Each glyph renders in
// the face's own slot: a glyph copy (FT_Get_Glyph, FT_Glyph_To_Bitmap) would give the same
// bitmap and place at the cost of an outline copy and two allocations.
void RenderGlyphs(FT_Face face, std::vector<Glyph>& glyphs, std::vector<int32_t>& advances) {
    for (int32_t c = 0; c < CodeCount; ++c) {
        if (c < 128 && !std::isprint(c))
            continue;
        if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_DEFAULT) != 0)
            continue;
        FT_GlyphSlot slot = face->glyph;
        // A glyph copy's 16.16 advance is the slot's 26.6 one times 1024.
        int64_t advance = (static_cast<int64_t>(slot->advance.x) * 1024) >> 6;
        if (advance < 0)
            advance = 0;
        if (advance > 50)
            advance >>= 10;
        Glyph& glyph = glyphs[static_cast<size_t>(c)];
        glyph.advance = static_cast<int32_t>(advance);
        advances[static_cast<size_t>(c)] = glyph.advance;
        if (glyph.advance == 0 || FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
            continue;
        const FT_Bitmap& bitmap = slot->bitmap;
        const int32_t left = std::abs(slot->bitmap_left);
        const int32_t top = std::abs(slot->bitmap_top);
        const auto rows = static_cast<int32_t>(bitmap.rows);
        const auto columns = static_cast<int32_t>(bitmap.width);
        glyph.width = left + columns;
        glyph.height = rows;
        glyph.top = top;
        // A glyph that advances but shows nothing (a space, a no-break space) still moves the
        // pen when drawn, so measuring and drawing agree.
        if (glyph.width == 0 || glyph.height == 0) {
            glyph.width = glyph.height = 0;
            glyph.valid = true;
            advances[static_cast<size_t>(c)] = std::max<int32_t>(0, static_cast<int32_t>(slot->advance.x >> 6));
            continue;
        }
        advances[static_cast<size_t>(c)] = std::max(glyph.width, static_cast<int32_t>(slot->advance.x >> 6));
        glyph.pixels.assign(static_cast<size_t>(glyph.width) * static_cast<size_t>(rows), 0);
        for (int32_t row = 0; row < rows; ++row) {
            const unsigned char* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
            if (bitmap.pitch < 0)
                source = bitmap.buffer + static_cast<ptrdiff_t>(rows - 1 - row) * -bitmap.pitch;
            std::memcpy(&glyph.pixels[static_cast<size_t>(row * glyph.width + left)], source,
                        static_cast<size_t>(columns));
        }
        glyph.valid = true;
    }
}

// Packs the drawn glyphs into one square bin, growing the side until they fit or the GL's
// limit is reached; returns the side.
int32_t PackAtlas(std::vector<Glyph>& glyphs) {
    std::vector<int32_t> sizes;
    std::vector<int32_t> codeOfPair;
    for (int32_t c = 0; c < CodeCount; ++c) {
        const Glyph& glyph = glyphs[static_cast<size_t>(c)];
        if (glyph.valid && glyph.width > 0 && glyph.height > 0) {
            sizes.push_back(glyph.width);
            sizes.push_back(glyph.height);
            codeOfPair.push_back(c);
        }
    }
    RectanglePacker packer;
    std::vector<std::vector<int32_t>> bins;
    int32_t side = FirstAtlasSide;
    // Sides below the least one cannot take every glyph: they are stepped over unpacked.
    const int32_t leastSide = RectanglePacker::LeastSide(sizes);
    bool allInOne = false;
    for (;;) {
        if (side >= GetMaxTextureSize() || allInOne)
            break;
        side = SupportsNonPowerOfTwoTextures() ? side + 8 : side * 2;
        if (side < leastSide && side < GetMaxTextureSize())
            continue;
        // Only the first bin is kept: a side whose glyphs need a second is not packed further.
        allInOne = packer.Pack(sizes, bins, side, 1);
    }
    if (!bins.empty()) {
        const std::vector<int32_t>& placed = bins[0];
        for (size_t k = 0; k + 3 < placed.size(); k += 4) {
            Glyph& glyph = glyphs[static_cast<size_t>(codeOfPair[static_cast<size_t>(placed[k])])];
            glyph.atlasX = placed[k + 1];
            glyph.atlasY = placed[k + 2];
            glyph.rotated = placed[k + 3] != 0;
        }
    }
    return side;
}

void UploadAtlas(Texture& atlas, const std::vector<Glyph>& glyphs, int32_t side) {
    atlas.Release();
    GLuint name = 0;
    glGenTextures(1, &name);
    atlas.name = name;
    atlas.width = atlas.allocatedWidth = side;
    atlas.height = atlas.allocatedHeight = side;
    atlas.depth = 1;
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The glyphs are laid into the atlas here and uploaded in one call: one sub-image call per
    // glyph costs more than the copies. A glyph outside the atlas is left out, as GL would
    // refuse its sub-image; a later glyph over an earlier one wins, as it would there.
    const auto stride = static_cast<size_t>(side);
    std::vector<unsigned char> pixels(stride * stride, 0);
    for (const Glyph& glyph : glyphs) {
        if (!glyph.valid || glyph.width <= 0 || glyph.height <= 0 || glyph.atlasX < 0 || glyph.atlasY < 0 ||
            glyph.atlasX + glyph.width > side || glyph.atlasY + glyph.height > side)
            continue;
        const auto width = static_cast<size_t>(glyph.width);
        for (int32_t row = 0; row < glyph.height; ++row)
            std::memcpy(&pixels[static_cast<size_t>(glyph.atlasY + row) * stride + static_cast<size_t>(glyph.atlasX)],
                        &glyph.pixels[static_cast<size_t>(row) * width], width);
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, side, side, 0, GL_ALPHA, GL_UNSIGNED_BYTE, pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// One list per code: the glyph's quad at half the rendered size, then the pen's advance. The
// quads are kept as well, for the runs' vertex arrays.
void CompileLists(uint32_t listBase, std::vector<Glyph>& glyphs, std::vector<int32_t>& advances, int32_t side,
                  std::vector<Font::GlyphQuad>& quads) {
    const auto fside = static_cast<float>(side);
    quads.assign(CodeCount, Font::GlyphQuad{});
    for (int32_t c = 0; c < CodeCount; ++c) {
        Glyph& glyph = glyphs[static_cast<size_t>(c)];
        if (!glyph.valid)
            continue;
        float s0 = 1.0f, t0 = 1.0f, s1 = 1.0f, t1 = 1.0f;
        if (glyph.width != 0 && glyph.height != 0) {
            s0 = static_cast<float>(glyph.atlasX) / fside;
            t0 = static_cast<float>(glyph.atlasY) / fside;
            s1 = s0 + static_cast<float>(glyph.width) / fside;
            t1 = t0 + static_cast<float>(glyph.height) / fside;
        }
        glyph.width /= 2;
        glyph.height /= 2;
        glyph.top /= 2;
        advances[static_cast<size_t>(c)] /= 2;
        Font::GlyphQuad& quad = quads[static_cast<size_t>(c)];
        quad.advance = static_cast<float>(advances[static_cast<size_t>(c)]);
        glNewList(listBase + static_cast<uint32_t>(c), GL_COMPILE);
        if (glyph.width != 0 && glyph.height != 0) {
            const float x0 = 0.0f, x1 = static_cast<float>(glyph.width);
            const auto y0 = static_cast<float>(-glyph.top), y1 = static_cast<float>(glyph.height - glyph.top);
            const float corners[16] = {x0, y0, s0, t0, x0, y1, s0, t1, x1, y1, s1, t1, x1, y0, s1, t0};
            std::copy(std::begin(corners), std::end(corners), quad.corners);
            quad.drawn = true;
            glBegin(GL_QUADS);
            for (int32_t corner = 0; corner < 4; ++corner) {
                glTexCoord2f(corners[corner * 4 + 2], corners[corner * 4 + 3]);
                glVertex2f(corners[corner * 4], corners[corner * 4 + 1]);
            }
            glEnd();
        }
        glTranslatef(quad.advance, 0.0f, 0.0f);
        glEndList();
    }
}

// A face rendered by FreeType alone (no GL): what a load keeps before packing and uploading.
struct RenderedFace {
    std::vector<Glyph> glyphs;
    std::vector<int32_t> advances;
    int32_t lineHeight = 0;
};

// Opens and renders the face; false when FreeType cannot open it.
bool RenderFace(const std::string& fileName, int32_t size, RenderedFace& rendered) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    FT_Face face = nullptr;
    if (fileName.empty() || FT_New_Face(library, fileName.c_str(), 0, &face) != 0) {
        FT_Done_FreeType(library);
        return false;
    }
    // Codes 128-255 are Latin-1, which Unicode's first 256 code points are.
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    rendered.lineHeight = static_cast<int32_t>(face->height >> 7);
    const FT_F26Dot6 charSize = std::max<FT_F26Dot6>(static_cast<FT_F26Dot6>(size) * 64, 64);
    FT_Set_Char_Size(face, charSize, charSize, RenderDpi, RenderDpi);
    rendered.advances.assign(CodeCount, 0);
    rendered.glyphs.assign(CodeCount, Glyph{});
    RenderGlyphs(face, rendered.glyphs, rendered.advances);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return true;
}

// Faces rendered ahead of their load by one worker thread, by file and size. A load takes its
// face from here (waiting while the worker still runs) or renders it itself.
class RenderedFaces {
  public:
    ~RenderedFaces() { Join(); }

    void Start(std::vector<std::pair<int32_t, std::string>> requests) {
        Join();
        std::lock_guard hold(lock_);
        running_ = true;
        worker_ = std::thread([this, requests = std::move(requests)] {
            for (const auto& [size, faceList] : requests) {
                std::string valueName, fileName;
                for (const std::string& face : SplitString(faceList, '^')) {
                    if (FindFontFile(face, valueName, fileName))
                        break;
                }
                RenderedFace rendered;
                if (!fileName.empty() && RenderFace(fileName, size, rendered)) {
                    std::lock_guard hold(lock_);
                    faces_.emplace(std::make_pair(fileName, size), std::move(rendered));
                }
                ready_.notify_all();
            }
            std::lock_guard hold(lock_);
            running_ = false;
            ready_.notify_all();
        });
    }

    bool Take(const std::string& fileName, int32_t size, RenderedFace& rendered) {
        const auto key = std::make_pair(fileName, size);
        std::unique_lock hold(lock_);
        ready_.wait(hold, [&] { return !running_ || faces_.count(key) != 0; });
        const auto found = faces_.find(key);
        if (found == faces_.end())
            return false;
        rendered = std::move(found->second);
        faces_.erase(found);
        return true;
    }

  private:
    void Join() {
        if (worker_.joinable())
            worker_.join();
    }

    std::mutex lock_;
    std::condition_variable ready_;
    bool running_ = false;
    std::map<std::pair<std::string, int32_t>, RenderedFace> faces_;
    std::thread worker_;
};

RenderedFaces& FacesRenderedAhead() {
    static RenderedFaces faces;
    return faces;
}

// Renders the face (or takes it rendered ahead), packs and uploads the atlas and compiles the lists.
bool LoadFace(Font& font, const std::string& fileName, int32_t size) {
    RenderedFace rendered;
    if (!FacesRenderedAhead().Take(fileName, size, rendered) && !RenderFace(fileName, size, rendered))
        return false;
    font.size = size;
    font.lineHeight = rendered.lineHeight;
    font.advances = std::move(rendered.advances);
    font.listBase = glGenLists(CodeCount);
    const int32_t side = PackAtlas(rendered.glyphs);
    UploadAtlas(font.atlas, rendered.glyphs, side);
    CompileLists(font.listBase, rendered.glyphs, font.advances, side, font.glyphQuads);
    return font.listBase != 0;
}

} // namespace

void Font::RenderAhead(std::vector<std::pair<int32_t, std::string>> sizesAndFaceLists) {
    FacesRenderedAhead().Start(std::move(sizesAndFaceLists));
}

Font::Font() {
    semaphore.Create();
    semaphore.Signal();
    Log("Make Font");
}

Font::~Font() {
    DeleteLists();
    atlas.Release();
    semaphore.Close();
}

void Font::DeleteLists() {
    if (listBase != 0 && GL::HasCurrentContext())
        glDeleteLists(listBase, CodeCount);
    listBase = 0;
    glyphQuads.clear();
}

std::shared_ptr<Font> Font::FromMetrics(int32_t advance, int32_t lineHeight, int32_t size, int32_t tabCount,
                                        int32_t gapCount) {
    auto font = std::make_shared<Font>();
    font->advances.assign(CodeCount, 0);
    for (int32_t c = 0; c < CodeCount; ++c) {
        if (c >= 128 || std::isprint(c))
            font->advances[static_cast<size_t>(c)] = advance;
    }
    font->lineHeight = lineHeight;
    font->size = size;
    font->tabWidth = advance * tabCount;
    font->leastTabGap = advance * gapCount;
    font->name = "Metrics";
    return font;
}

bool Font::Load(int32_t loadSize, const std::string& faceList, int32_t tabCount, int32_t gapCount) {
    const bool context = GL::HasCurrentContext();
    if (context)
        GL::PushAttrib(GL_TEXTURE_BIT);
    DeleteLists();
    Log("Fonts: " + faceList + ", " + FormatString("%ld", static_cast<long>(loadSize)));
    Log("Attempting to Load From Resources");
    bool loaded = false;
    const std::vector<std::string> faces = SplitString(faceList, '^');
    if (!faces.empty()) {
        std::string fileName = faceList;
        for (const std::string& face : faces) {
            std::string valueName;
            if (FindFontFile(face, valueName, fileName)) {
                Log("Using Font: " + valueName);
                break;
            }
        }
        // Lists and the atlas live in the current context; without one nothing can load.
        loaded = context && LoadFace(*this, fileName, loadSize);
    }
    if (loaded)
        name = faceList;
    else
        name = "ERROR";
    // Before any load has filled the advances there is no space width: keep the defaults.
    if (advances.size() == CodeCount) {
        tabWidth = advances[' '] * tabCount;
        leastTabGap = advances[' '] * gapCount;
    }
    if (context)
        GL::PopAttrib();
    return loaded;
}

int32_t Font::Advance(unsigned char code) const {
    return code < advances.size() ? advances[code] : 0;
}

int32_t Font::ExpandTab(int32_t pen) const {
    // A font without a space width has no tab stops; the tab then moves by the least gap.
    if (tabWidth <= 0)
        return pen + std::max(leastTabGap, 0);
    int32_t next = tabWidth * (pen / tabWidth + 1);
    if (next - pen < leastTabGap)
        next += tabWidth;
    return next;
}

int32_t Font::GetTextWidth(const std::string& text) const {
    int32_t pen = 0;
    for (unsigned char c : text) {
        if (c == '\t')
            pen = ExpandTab(pen);
        else
            pen += Advance(c);
    }
    return pen;
}

int32_t Font::GetPrefixWidth(const std::string& text, int32_t count) const {
    int32_t width = 0;
    const size_t end = std::min(text.size(), static_cast<size_t>(std::max(count, 0)));
    for (size_t i = 0; i < end; ++i)
        width += Advance(static_cast<unsigned char>(text[i]));
    return width;
}

int32_t Font::GetMaxLineWidth(const std::vector<std::string>& lines) const {
    int32_t widest = 0;
    for (const std::string& line : lines)
        widest = std::max(widest, GetTextWidth(line));
    return widest;
}

int32_t Font::GetCharIndexAt(double x, const std::string& line) const {
    if (line.empty())
        return 0;
    int32_t sum = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const int32_t advance = Advance(static_cast<unsigned char>(line[i]));
        if (static_cast<double>(sum + advance / 2) > x)
            return static_cast<int32_t>(i);
        sum += advance;
        if (static_cast<double>(sum) > x)
            return static_cast<int32_t>(i + 1);
    }
    if (sum == 0)
        return 0;
    auto length = static_cast<int32_t>(line.size());
    if (line.size() > 1 && line.back() == '\n')
        --length;
    return length;
}

int32_t Font::GetTextIndexAt(double x, double y, const std::vector<std::string>& lines) const {
    if (lines.empty())
        return 0;
    const int32_t count = static_cast<int32_t>(lines.size());
    int32_t line = lineHeight > 0 ? static_cast<int32_t>(y) / lineHeight : 0;
    line = std::clamp(line, 0, count - 1);
    int32_t index = 0;
    for (int32_t i = 0; i < line; ++i)
        index += static_cast<int32_t>(lines[static_cast<size_t>(i)].size());
    return index + GetCharIndexAt(x, lines[static_cast<size_t>(line)]);
}

void Font::WrapText(std::vector<std::string>& lines, std::string text, int32_t maxWidth) const {
    lines.clear();
    if (maxWidth <= 0) {
        lines = SplitString(text, '\n');
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            lines[i] += '\n';
        return;
    }
    // After a cut the walk resumes at the rest's second byte without measuring the first, so
    // a line may come out one glyph wider than the width; kept as the labels were laid out.
    size_t i = 0;
    int32_t width = 0;
    size_t breakAt = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\t')
            width = ExpandTab(width);
        else
            width += Advance(c);
        if (IsSpace(c) && width <= maxWidth)
            breakAt = i;
        if ((c == '\n' && text.size() > 1) || width >= maxWidth) {
            if (breakAt == 0)
                breakAt = i;
            const size_t cut = breakAt + (IsSpace(static_cast<unsigned char>(text[breakAt])) ? 1 : 0);
            lines.push_back(text.substr(0, cut));
            text.erase(0, cut);
            width = 0;
            breakAt = 0;
            i = 1;
            continue;
        }
        ++i;
    }
    if (!text.empty())
        lines.push_back(text);
}

std::string Font::ElideText(int32_t maxWidth, const std::string& text) const {
    if (GetTextWidth(text) < maxWidth)
        return text;
    // The sum below ignores tab stops, and a width with no room for a prefix returns the
    // text unchanged; kept as the labels were laid out.
    const int32_t available = maxWidth - (GetTextWidth("...") + 1);
    int32_t sum = 0;
    for (size_t n = 0; n <= text.size(); ++n) {
        if (sum >= available) {
            if (n <= 1)
                return text;
            return text.substr(0, n - 1) + "...";
        }
        if (n < text.size())
            sum += Advance(static_cast<unsigned char>(text[n]));
    }
    return text;
}
