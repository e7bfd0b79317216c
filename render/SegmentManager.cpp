/*
 * Keeps the ordered list of segments and the selection, draws the segments, and turns mouse drags
 * into contours. OnContourDrag gathers points into a stroke for the selected segment on the slice
 * from SetContourSlice; the slice-view DrawAll shows that stroke, and the release hands it to
 * Segment::AddContour. List, selection and stroke share one lock, which is let go before drawing
 * and meshing. The selection is an index, so moving or removing entries can change which segment
 * it names.
 */
#include "render/SegmentManager.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

#include "render/GLHelpers.h"
#include "render/Segment.h"

SegmentManager::SegmentManager() = default;

SegmentManager::~SegmentManager() = default;

std::vector<std::shared_ptr<Segment>> SegmentManager::GetSegments() {
    ScopedLock lock(listLock_);
    // The copy shares ownership, so a segment removed during a draw pass lives until that pass is
    // over.
    return segments_;
}

void SegmentManager::AddSegment(const std::shared_ptr<Segment>& segment) {
    if (!segment)
        return;
    {
        ScopedLock lock(listLock_);
        segments_.push_back(segment);
    }
    SegmentAdded(segment);
}

void SegmentManager::RemoveSegment(const std::shared_ptr<Segment>& segment) {
    if (!segment)
        return;
    {
        ScopedLock lock(listLock_);
        const auto found = std::find(segments_.begin(), segments_.end(), segment);
        if (found != segments_.end())
            segments_.erase(found);
    }
    SegmentRemoved(segment);
}

void SegmentManager::Select(const std::shared_ptr<Segment>& segment) {
    ScopedLock lock(listLock_);
    const auto found = std::find(segments_.begin(), segments_.end(), segment);
    selected_ = found != segments_.end() && segment ? int32_t(found - segments_.begin()) : -1;
}

std::shared_ptr<Segment> SegmentManager::GetSelected() {
    ScopedLock lock(listLock_);
    // The index can outlast its entry: with 2 selected, removing one of three segments leaves a
    // size of 2 and gives null here.
    if (selected_ < 0 || size_t(selected_) >= segments_.size())
        return nullptr;
    return segments_[size_t(selected_)];
}

int32_t SegmentManager::GetSelectedIndex() {
    ScopedLock lock(listLock_);
    return selected_;
}

void SegmentManager::MoveUp(const std::shared_ptr<Segment>& segment) {
    Move(segment, +1);
}

void SegmentManager::MoveDown(const std::shared_ptr<Segment>& segment) {
    Move(segment, -1);
}

void SegmentManager::Move(const std::shared_ptr<Segment>& segment, int32_t step) {
    ScopedLock lock(listLock_);
    const auto count = int32_t(segments_.size());
    if (count < 2)
        return;
    // Towards the end: indices 0 .. count - 2; towards the start: 1 .. count - 1.
    const int32_t first = step > 0 ? 0 : 1;
    // The end without a neighbour is left out, so i + step stays in the list: of three entries, 0
    // and 1 can move up, 1 and 2 down.
    const int32_t last = step > 0 ? count - 2 : count - 1;
    for (int32_t i = first; i <= last; ++i) {
        if (segments_[size_t(i)] == segment) {
            std::swap(segments_[size_t(i)], segments_[size_t(i + step)]);
            // Without the break an upward move would meet the segment again at i + 1 and carry it
            // to the end.
            break;
        }
    }
    SegmentMoved(segment);
}

namespace {

// Draws each shown segment with the vertex and normal arrays and primitive restart its meshes use.
template <typename DrawOne>
void DrawShownSegments(const std::vector<std::shared_ptr<Segment>>& segments, DrawOne drawOne) {
    GL::ScopedClientAttrib clientState(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnable(GL_PRIMITIVE_RESTART);
    glPrimitiveRestartIndex(0xFFFFFFFFu);
    // The flag goes on and off together with the GL switch, so the two agree while the segments
    // draw.
    PrimitiveRestartFlag = true;
    for (const auto& segment : segments)
        if (segment && !segment->hidden.load())
            drawOne(*segment);
    PrimitiveRestartFlag = false;
    glDisable(GL_PRIMITIVE_RESTART);
}

} // namespace

void SegmentManager::DrawAll() {
    ++drawPasses_;
    DrawShownSegments(GetSegments(), [](Segment& segment) { segment.Draw3D(); });
}

void SegmentManager::DrawAll(ClipPlaneSet& planes, const double* matrix) {
    ++drawPasses_;
    DrawShownSegments(GetSegments(),
                      [&](Segment& segment) { segment.DrawCappedWithMatrix(segment.color.data(), planes, matrix); });
    // Copied out under the lock, so the GL calls run without it and a drag may go on adding
    // points.
    std::shared_ptr<Segment> segment;
    std::vector<glm::dvec2> stroke;
    ContourSlice slice;
    {
        ScopedLock lock(listLock_);
        segment = strokeSegment_.lock();
        stroke = stroke_;
        slice = strokeSlice_;
    }
    // The weak pointer gives null once the segment is gone, and a single point makes no line.
    if (!segment || stroke.size() < 2 || !Contouring.load())
        return;
    glMatrixMode(GL_MODELVIEW);
    GL::ScopedMatrix pushed;
    GL::ScopedAttrib lines(GL_LINE_BIT | GL_CURRENT_BIT);
    glMultMatrixd(matrix);
    glLineWidth(2.0f);
    glColor4ubv(segment->color.data());
    glBegin(GL_LINE_STRIP);
    // Where the stroke left the body area's box it runs along the box, as its contour will.
    for (const auto& point : stroke) {
        // In a box from 0 to 100, the point (120, 40) is drawn at (100, 40).
        const glm::dvec2 kept = glm::clamp(point, slice.low, slice.high);
        glVertex3d(kept.x, kept.y, slice.depth);
    }
    glEnd();
}

void SegmentManager::DropStroke() {
    ScopedLock lock(listLock_);
    stroke_.clear();
    strokeSegment_.reset();
}

void SegmentManager::SetContourSlice(const ContourSlice& slice) {
    ScopedLock lock(listLock_);
    contourSlice_ = slice;
}

std::vector<glm::dvec2> SegmentManager::StrokePoints() {
    ScopedLock lock(listLock_);
    return stroke_;
}

void SegmentManager::OnContourDrag(MouseEventArgs& event) {
    // Counted before any check, so drags that draw nothing are recorded too.
    ++contourDrags_;
    lastContourDepth_.store(event.z);
    std::shared_ptr<Segment> finished;
    std::vector<glm::dvec2> outline;
    ContourSlice slice;
    {
        ScopedLock lock(listLock_);
        // GetSelected takes the list lock again, which works only because the lock is re-entrant.
        const std::shared_ptr<Segment> selected = Contouring.load() ? GetSelected() : nullptr;
        if (!selected || !contourSlice_.drawing) {
            strokeSegment_.reset();
            stroke_.clear();
            return;
        }
        // A stroke belongs to one segment on one slice; anything else starts a new one.
        if (event.dragStart || strokeSegment_.lock() != selected || strokeSlice_.depth != contourSlice_.depth) {
            stroke_.clear();
            strokeSegment_ = selected;
            // The slice is fixed when the stroke starts; a new box or thickness at the same depth
            // does not touch a stroke already begun.
            strokeSlice_ = contourSlice_;
        }
        const glm::dvec2 point(event.x, event.y);
        // AddContour refuses a whole outline for one point that is not finite, so such points are
        // dropped here, as are repeats from a mouse at rest.
        if (std::isfinite(point.x) && std::isfinite(point.y) && (stroke_.empty() || stroke_.back() != point))
            stroke_.push_back(point);
        if (!event.dragEnd)
            return;
        finished = selected;
        outline = std::move(stroke_);
        slice = strokeSlice_;
        // A moved-from vector has no promised contents, so it is emptied for the next stroke.
        stroke_.clear();
        strokeSegment_.reset();
    }
    // The result is not looked at: a stroke too small to fill adds nothing. The lock is free by
    // now, so meshing holds up neither the list's readers nor the drawing.
    finished->AddContour(outline, slice.depth, slice.thickness, slice.low, slice.high);
}
