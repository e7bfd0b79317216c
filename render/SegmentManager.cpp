#include "render/SegmentManager.h"

#include <GL/glew.h>

#include <algorithm>

#include "render/GLHelpers.h"
#include "render/Segment.h"

SegmentManager::SegmentManager() = default;

SegmentManager::~SegmentManager() = default;

std::vector<std::shared_ptr<Segment>> SegmentManager::GetSegments() {
    ScopedLock lock(listLock_);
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
    const int32_t last = step > 0 ? count - 2 : count - 1;
    for (int32_t i = first; i <= last; ++i) {
        if (segments_[size_t(i)] == segment) {
            std::swap(segments_[size_t(i)], segments_[size_t(i + step)]);
            break;
        }
    }
    SegmentMoved(segment);
}

void SegmentManager::DrawAll() {
    ++drawPasses_;
    const std::vector<std::shared_ptr<Segment>> segments = GetSegments();
    GL::ScopedClientAttrib clientState(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnable(GL_PRIMITIVE_RESTART);
    glPrimitiveRestartIndex(0xFFFFFFFFu);
    PrimitiveRestartFlag = true;
    for (const auto& segment : segments)
        if (segment && !segment->hidden.load())
            segment->Draw3D();
    PrimitiveRestartFlag = false;
    glDisable(GL_PRIMITIVE_RESTART);
}

void SegmentManager::OnContourDrag(MouseEventArgs& event) {
    ++contourDrags_;
    lastContourDepth_.store(event.z);
    if (Contouring.load())
        (void)GetSelected();
}
