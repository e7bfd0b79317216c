// DrawMode: the strokes of one slice's free-hand drawing or of the area being drawn, as pieces
// of points in body units, with the colour new points take. Main thread.
#pragma once

#include <glm/vec2.hpp>

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "gui/GuiTheme.h"

class TiXmlElement;

struct DrawPoint {
    // 0..1; points added by AddPoint have alpha 1 whatever the colour's alpha byte.
    double r = 0.0, g = 0.0, b = 0.0, a = 1.0;
    float x = 0.0f, y = 0.0f;
    // The line width in force when the point was added.
    float size = 0.0f;
};

class DrawMode {
  public:
    // Gap points one jump may add: a huge jump (a damaged file) must not fill memory.
    static constexpr int64_t MaxGapPoints = 65535;

    DrawMode() = default;
    virtual ~DrawMode() = default;

    // Extends the current piece to (x, y), filling jumps of 9 units or more with points about 3
    // units apart; a non-finite coordinate adds nothing.
    void AddPoint(float x, float y);
    // Leaves an empty last piece as the current one (adds none when the last is empty already).
    void EndPiece();
    // Cuts every piece at the points within the eraser's radius; pieces left with fewer than
    // 2 points go.
    void EraseAt(float x, float y);
    // Line strips; with axialPreview and the eraser (or Shift in draw mode) the points and the
    // eraser circle at the body area's mouse point.
    void Draw(bool axialPreview) const;
    // Every piece goes; the colour stays.
    void Clear();
    // The current piece's points, a point equal to the one kept before it left out.
    std::vector<glm::vec2> GetCurrentPiecePoints() const;

    // --- The .draw file's parts (DrawFile.cpp) ---
    // Appends "Objects"; only while the atlas view has a body area.
    void WriteXml(TiXmlElement& parent) const;
    // The drawing from a "Slice" element's "Objects"; cleared first.
    void ReadXml(const TiXmlElement& slice);
    // One legacy slice record's points from the stream at its count. False (nothing added,
    // one log line) when the count does not fit the bytes left.
    bool ReadBinary(std::istream& stream, int64_t bytesLeft);

    std::vector<std::vector<DrawPoint>> pieces;
    // Index into pieces; -1 for none.
    int32_t currentPiece = -1;
    ColorRGBA color{255, 255, 0, 255};
};

// The line width and the 2-D zoom of the shared draw settings (3 and 1 without them).
float DrawLineWidth();
float DrawZoom2D();
