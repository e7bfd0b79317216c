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

#include <glm/vec2.hpp>

#include "foundation/Locks.h"
#include "gui/MouseEventArgs.h"
#include "render/ClipPlanes.h"

class Segment;

// Where the atlas view's strokes land, in body coordinates: the slice shown (its centre's depth
// and its thickness) and the body area's box, which cuts a stroke that leaves it. Strokes are
// drawn only while `drawing` is set: the axial view is shown without the 3-D view.
struct ContourSlice {
    bool drawing = false;
    double depth = 0.0;
    double thickness = 1.0;
    glm::dvec2 low{0.0};
    glm::dvec2 high{0.0};
};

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
    // The same pass for a slice view: each shown segment multiplied by the matrix (16 doubles,
    // GL column order) and cut by the planes, its cut faces filled; then the stroke being drawn,
    // as a line in its segment's colour.
    void DrawAll(ClipPlaneSet& planes, const double* matrix);
    // The atlas view's right drags: x and y in body coordinates, z the cursor depth, on the
    // slice last given to SetContourSlice. While contouring is on, the slice is drawable and a
    // segment is selected, the drag's points make a stroke for that segment; at the release the
    // stroke closes into a contour on the slice (Segment::AddContour). A drag that starts anew,
    // or any drag while that does not hold, drops an unfinished stroke.
    virtual void OnContourDrag(MouseEventArgs& event);
    void SetContourSlice(const ContourSlice& slice);
    // Forgets an unfinished stroke: for a release the view never saw.
    void DropStroke();
    // The points of the stroke being drawn (body coordinates), empty when none is.
    std::vector<glm::dvec2> StrokePoints();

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
    // Under the list lock: the slice strokes land on and the stroke being drawn.
    ContourSlice contourSlice_;
    std::weak_ptr<Segment> strokeSegment_;
    ContourSlice strokeSlice_;
    std::vector<glm::dvec2> stroke_;
    std::atomic<int32_t> drawPasses_{0};
    std::atomic<int32_t> contourDrags_{0};
    std::atomic<double> lastContourDepth_{0.0};
};
