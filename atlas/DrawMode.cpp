/*
 * Builds, erases and draws free-hand strokes held as pieces of points. AddPoint extends the piece
 * that currentPiece names, stamping each point with the current colour and line width, and
 * EndPiece leaves an empty piece so that the next point starts a new stroke. EraseAt shortens,
 * splits and drops pieces and then ends the same way, which is why the drawing code has to skip
 * empty pieces.
 */
#include "atlas/DrawMode.h"

#include <GL/glew.h>

#include <cmath>

#include "atlas/AtlasViewState.h"
#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "platform/KeyState.h"
#include "render/DrawSettings.h"
#include "render/GLHelpers.h"

float DrawLineWidth() {
    const DrawSettings* settings = SharedDrawSettings.get();
    return settings != nullptr ? settings->DrawModeLineWidth : 3.0f;
}

float DrawZoom2D() {
    const DrawSettings* settings = SharedDrawSettings.get();
    return settings != nullptr ? settings->Zoom2D : 1.0f;
}

namespace {

// In body units, so the eraser shrinks as the zoom grows: width 3 gives 18 at zoom 1 and 9 at zoom
// 2.
float EraserRadius() {
    return DrawLineWidth() * 6.0f / DrawZoom2D();
}

} // namespace

void DrawMode::AddPoint(float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    if (pieces.empty()) {
        pieces.emplace_back();
        currentPiece = 0;
    }
    // An index that no longer names a piece falls back to the last one.
    if (currentPiece < 0 || size_t(currentPiece) >= pieces.size())
        currentPiece = int32_t(pieces.size()) - 1;
    std::vector<DrawPoint>& piece = pieces[size_t(currentPiece)];
    DrawPoint point;
    point.r = color.red / 255.0;
    point.g = color.green / 255.0;
    point.b = color.blue / 255.0;
    point.a = 1.0;
    point.size = DrawLineWidth();
    if (!piece.empty()) {
        const DrawPoint last = piece.back();
        const float dx = x - last.x;
        const float dy = y - last.y;
        // In double: a huge jump must not overflow the count.
        const double length = std::trunc(std::sqrt(double(dx) * dx + double(dy) * dy));
        // A jump from x 0 to x 30 gives n = 10 and a step of 30 / 9, so 8 points are filled in
        // from 3.33 to 26.67 before the end point itself. A length of 8 gives n = 2 and no fill.
        const int64_t n = std::isfinite(length) && length < 1e15 ? int64_t(length) / 3 : INT64_MAX;
        // A jump across the whole float range has no finite step.
        if (n > 2 && std::isfinite(dx) && std::isfinite(dy)) {
            const float stepX = float(double(dx) / double(n - 1));
            const float stepY = float(double(dy) / double(n - 1));
            // When the cap applies, the step is still that of the full count, so the fill covers
            // only the start of the jump and one long segment remains.
            const int64_t gap = std::min<int64_t>(n - 2, MaxGapPoints);
            for (int64_t k = 1; k <= gap; ++k) {
                DrawPoint fill = point;
                fill.x = last.x + float(k) * stepX;
                fill.y = last.y + float(k) * stepY;
                piece.push_back(fill);
            }
        }
    }
    point.x = x;
    point.y = y;
    piece.push_back(point);
}

void DrawMode::EndPiece() {
    if (pieces.empty())
        pieces.emplace_back();
    if (!pieces.back().empty())
        pieces.emplace_back();
    currentPiece = int32_t(pieces.size()) - 1;
}

void DrawMode::EraseAt(float x, float y) {
    const float radius = EraserRadius();
    // Pieces split off are appended and visited in turn.
    for (size_t p = 0; p < pieces.size();) {
        for (size_t i = 0; i < pieces[p].size();) {
            const DrawPoint& point = pieces[p][i];
            const float dx = point.x - x;
            const float dy = point.y - y;
            if (!(std::sqrt(dx * dx + dy * dy) < radius)) {
                ++i;
                continue;
            }
            std::vector<DrawPoint>& piece = pieces[p];
            // An inner point splits the piece: losing index 2 of 5 leaves points 0 and 1 here and
            // moves 3 and 4 to a new piece. At either end a plain erase is enough, and i stays put
            // because the next point moves into its place.
            if (i != 0 && i + 1 != piece.size()) {
                std::vector<DrawPoint> tail(piece.begin() + std::ptrdiff_t(i) + 1, piece.end());
                piece.resize(i);
                // This can reallocate pieces, so the references piece and point must not be used
                // after it; the loops index pieces afresh.
                pieces.push_back(std::move(tail));
            } else {
                piece.erase(piece.begin() + std::ptrdiff_t(i));
            }
        }
        if (pieces[p].size() < 2)
            pieces.erase(pieces.begin() + std::ptrdiff_t(p));
        else
            ++p;
    }
    currentPiece = -1;
    EndPiece();
}

void DrawMode::Draw(bool axialPreview) const {
    if (pieces.empty())
        return;
    GL::ScopedAttrib lines(GL_LINE_BIT | GL_POINT_BIT | GL_CURRENT_BIT);
    GL::ScopedMatrix matrix;
    for (const auto& piece : pieces) {
        if (piece.empty())
            continue;
        const DrawPoint& first = piece.front();
        // OpenGL does not allow the line width to change inside glBegin and glEnd, so the first
        // point's width serves for the whole strip, as does its colour.
        glLineWidth(first.size);
        glColor4d(first.r, first.g, first.b, first.a);
        glBegin(GL_LINE_STRIP);
        for (const DrawPoint& point : piece)
            glVertex2f(point.x, point.y);
        glEnd();
    }
    const DrawSettings* settings = SharedDrawSettings.get();
    if (!axialPreview || settings == nullptr)
        return;
    const bool shift = KeyState != nullptr && (KeyState[16] & 0x80) != 0;
    if (!settings->DrawModeErase && !(settings->DrawModeEnabled && shift))
        return;
    glColor4ub(0, 0, 0, 128);
    for (const auto& piece : pieces) {
        if (piece.empty())
            continue;
        glLineWidth(piece.front().size);
        glPointSize(piece.front().size);
        glBegin(GL_POINTS);
        for (const DrawPoint& point : piece)
            glVertex2f(point.x, point.y);
        glEnd();
    }
    glm::dvec3 mouse(0.0);
    if (AtlasView != nullptr)
        if (const auto area = AtlasView->GetBodyArea())
            mouse = area->MousePoint;
    // The circle's corners are computed around the origin; this moves them to the mouse point.
    glTranslated(mouse.x, mouse.y, 0.0);
    const double radius = EraserRadius();
    glColor4ub(0, 0, 0, 255);
    glLineWidth(1.0f);
    glBegin(GL_LINE_LOOP);
    for (int degrees = 0; degrees < 360; degrees += 10) {
        const double angle = degrees * M_PI / 180.0;
        glVertex2d(std::cos(angle) * radius, std::sin(angle) * radius);
    }
    glEnd();
}

void DrawMode::Clear() {
    pieces.clear();
    currentPiece = -1;
}

std::vector<glm::vec2> DrawMode::GetCurrentPiecePoints() const {
    std::vector<glm::vec2> points;
    if (currentPiece < 0 || size_t(currentPiece) >= pieces.size())
        return points;
    for (const DrawPoint& point : pieces[size_t(currentPiece)]) {
        const glm::vec2 p(point.x, point.y);
        // Only neighbours are compared, so a stroke that returns to its start keeps both points.
        if (points.empty() || points.back() != p)
            points.push_back(p);
    }
    return points;
}
