// SegmentManager: the atlas view's ordered list of segments with a selection, the contouring
// switch and the signals its form rebuilds its rows from. Held by shared pointer; the atlas
// view makes one on first request and keeps it for its life.
//
// Locks: the list lock guards the list and the selected index. It is re-entrant: MoveUp and
// MoveDown emit SegmentMoved while still holding it, so their handlers may read the list
// (GetSegments, GetSelected) on the same thread. AddSegment and RemoveSegment emit after
// releasing it.
#pragma once

#include <boost/signals2/signal.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Locks.h"
#include "gui/MouseEventArgs.h"

class Segment;

class SegmentManager : public std::enable_shared_from_this<SegmentManager> {
  public:
    using SegmentSignal = boost::signals2::signal<void(const std::shared_ptr<Segment>&)>;

    SegmentManager();
    virtual ~SegmentManager();
    SegmentManager(const SegmentManager&) = delete;
    SegmentManager& operator=(const SegmentManager&) = delete;

    // Every shown segment of a copy of the list, in list order, in its colour, with the
    // current GL state; client arrays and primitive restart (0xFFFFFFFF) are set once around
    // the pass and undone after it. Main thread.
    virtual void DrawAll();
    // The atlas view's right drags (z is the cursor depth). While contouring is on it looks up
    // the selected segment; no stroke becomes geometry, so nothing changes.
    virtual void OnContourDrag(MouseEventArgs& event);

    std::vector<std::shared_ptr<Segment>> GetSegments();
    // An empty pointer does nothing; otherwise appended, then SegmentAdded.
    void AddSegment(const std::shared_ptr<Segment>& segment);
    // An empty pointer does nothing; otherwise its entry goes (the selected index stays as it
    // was) and SegmentRemoved is emitted, also for a segment that was not in the list.
    void RemoveSegment(const std::shared_ptr<Segment>& segment);
    // The index of the first entry holding it, -1 when none does.
    void Select(const std::shared_ptr<Segment>& segment);
    // Null when the selected index lies outside the list.
    std::shared_ptr<Segment> GetSelected();
    int32_t GetSelectedIndex();
    // One place towards the end of the list (a row lower). With fewer than two segments
    // nothing happens and nothing is emitted; otherwise SegmentMoved, also when the segment is
    // already last or not in the list.
    void MoveUp(const std::shared_ptr<Segment>& segment);
    // One place towards the start (a row higher); as MoveUp otherwise.
    void MoveDown(const std::shared_ptr<Segment>& segment);

    // DrawAll passes and contour drags received, and the depth of the last drag: what the
    // atlas view handed over, for its callers to check.
    int32_t DrawPasses() const { return drawPasses_.load(); }
    int32_t ContourDrags() const { return contourDrags_.load(); }
    double LastContourDepth() const { return lastContourDepth_.load(); }

    SegmentSignal SegmentAdded;
    SegmentSignal SegmentMoved;
    SegmentSignal SegmentRemoved;
    // The form's contouring switch.
    std::atomic<bool> Contouring{false};

  private:
    // Under the list lock: swaps the first entry in [from, to] holding the segment with its
    // neighbour at step, then emits SegmentMoved (still under the lock).
    void Move(const std::shared_ptr<Segment>& segment, int32_t step);

    CriticalSection listLock_;
    std::vector<std::shared_ptr<Segment>> segments_;
    int32_t selected_ = -1;
    std::atomic<int32_t> drawPasses_{0};
    std::atomic<int32_t> contourDrags_{0};
    std::atomic<double> lastContourDepth_{0.0};
};
