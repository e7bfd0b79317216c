/*
 * Triangulates an outer contour with holes in stages that share numbered lists. Contours become
 * directed segments, which are added one at a time to a division of the plane into trapezoids,
 * with a search structure that finds the trapezoid holding a point. A walk over the trapezoids
 * inside the polygon adds diagonals that cut it into monotone polygons, and each of these is cut
 * into triangles of input point indices. The stages must run in this order, since each reads the
 * lists the one before has filled. A Failure thrown in any of them leaves the result empty.
 */
#include "render/TrapezoidTriangulator.h"

#include <cmath>
#include <cstdio>
#include <tuple>
#include <utility>

namespace {

using Vec = TrapezoidTriangulator::Vec;
using Segment = TrapezoidTriangulator::Segment;
using Trapezoid = TrapezoidTriangulator::Trapezoid;

// An absolute distance, not scaled to the size of the input.
constexpr double Epsilon = 1e-7;
constexpr double Far = 1073741824.0; // 2^30: the top and bottom of the plane
constexpr int32_t XNode = 1;
constexpr int32_t YNode = 2;
constexpr int32_t SinkNode = 3;
constexpr int32_t Valid = 1;
// A trapezoid joined to the one above it. It stays in the list so that the numbers of the others
// keep their meaning, and the search for a start skips it.
constexpr int32_t Merged = 2;
constexpr int32_t SideLeft = 1;
constexpr int32_t SideRight = 2;

// Thrown inside a run; Triangulate turns it into an empty result.
struct Failure {};

bool NearlyEqual(double a, double b) { return std::fabs(a - b) <= Epsilon; }
bool Equal(const Vec& a, const Vec& b) { return NearlyEqual(a.y, b.y) && NearlyEqual(a.x, b.x); }
// a lies above b; points of one height are ordered by x.
bool Greater(const Vec& a, const Vec& b) {
    // Heights within Epsilon count as equal, and x then decides exactly. This gives horizontal
    // edges an upper end too: of (3, 1) and (5, 1), the second is the upper one.
    if (a.y > b.y + Epsilon)
        return true;
    if (a.y < b.y - Epsilon)
        return false;
    return a.x > b.x;
}
bool Less(const Vec& a, const Vec& b) {
    if (a.y < b.y - Epsilon)
        return true;
    if (a.y > b.y + Epsilon)
        return false;
    return a.x < b.x;
}
bool GreaterOrEqual(const Vec& a, const Vec& b) { return Greater(a, b) || Equal(a, b); }
// Positive when p2 lies left of the line from p0 to p1, that is, when the three points turn
// counter-clockwise.
double Cross(const Vec& p0, const Vec& p1, const Vec& p2) {
    return (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x);
}

// Cosine of the angle at p0 between p0->pnext and p0->p1, pushed below -1 when p1 lies on the
// clockwise side, so that the largest value is the first edge counter-clockwise of the diagonal.
double DiagonalAngle(const Vec& p0, const Vec& pnext, const Vec& p1) {
    const Vec a{pnext.x - p0.x, pnext.y - p0.y};
    const Vec b{p1.x - p0.x, p1.y - p0.y};
    const double lengths = std::hypot(a.x, a.y) * std::hypot(b.x, b.y);
    const double cosine = lengths > 0.0 ? (a.x * b.x + a.y * b.y) / lengths : 1.0;
    // The counter-clockwise side gives 1 to -1 and the clockwise side -1 to -3, so the value falls
    // steadily round the whole turn. With pnext to the right of p0, a p1 straight above gives 0
    // and one straight below gives -2.
    if (a.x * b.y - b.x * a.y >= 0.0)
        return cosine;
    return -cosine - 2.0;
}

// Counts how often log2 can be taken before the value drops below 1, less one. For 16 the values
// are 4, 2, 1 and 0, so four steps give 3 phases.
int32_t LogStar(int32_t n) {
    int32_t i = 0;
    for (double v = n; v >= 1.0; ++i)
        v = std::log2(v);
    return i - 1;
}

// The number of the last segment to add in phase h. For n = 16 the phases end at 16 / 4 = 4, 16 /
// 2 = 8 and 16 / 1 = 16. For h up to LogStar(n) the divisor is at least 1, so the result does not
// pass n.
int32_t Phase(int32_t n, int32_t h) {
    double v = n;
    for (int32_t i = 0; i < h; ++i)
        v = std::log2(v);
    return static_cast<int32_t>(std::ceil(n / v));
}

} // namespace

std::atomic<int32_t>& TrapezoidTriangulator::CorruptNodeForTests() {
    static std::atomic<int32_t> node{0};
    return node;
}

// Link fields use 0 or -1 for no neighbour, so following an empty link throws here instead of
// reading a wrong entry. The reference points into a vector: it must not be used after a New...
// call on the same list, which may move the entries.
template <class T> T& TrapezoidTriangulator::Checked(std::vector<T>& list, int32_t i) {
    if (i <= 0 || static_cast<size_t>(i) >= list.size())
        throw Failure{};
    return list[static_cast<size_t>(i)];
}

TrapezoidTriangulator::Segment& TrapezoidTriangulator::Seg(int32_t i) {
    return Checked(segments_, i);
}

TrapezoidTriangulator::Node& TrapezoidTriangulator::Nd(int32_t i) {
    return Checked(nodes_, i);
}

TrapezoidTriangulator::Trapezoid& TrapezoidTriangulator::Tr(int32_t i) {
    return Checked(trapezoids_, i);
}

TrapezoidTriangulator::ChainElement& TrapezoidTriangulator::Ch(int32_t i) {
    return Checked(chain_, i);
}

TrapezoidTriangulator::VertexRecord& TrapezoidTriangulator::Vx(int32_t i) {
    return Checked(vertices_, i);
}

int32_t TrapezoidTriangulator::NewNode() {
    nodes_.emplace_back();
    return static_cast<int32_t>(nodes_.size() - 1);
}

int32_t TrapezoidTriangulator::NewTrapezoid() {
    trapezoids_.emplace_back();
    trapezoids_.back().state = Valid;
    return static_cast<int32_t>(trapezoids_.size() - 1);
}

int32_t TrapezoidTriangulator::NewChainElement() {
    chain_.emplace_back();
    return static_cast<int32_t>(chain_.size() - 1);
}

// Each list starts with one blank entry, so real numbers begin at 1 and 0 can mean none.
// Everything is reset, so an object can run again with other contours.
void TrapezoidTriangulator::Triangulate() {
    triangles.clear();
    segments_.assign(1, Segment{});
    nodes_.assign(1, Node{});
    trapezoids_.assign(1, Trapezoid{});
    chain_.assign(1, ChainElement{});
    vertices_.assign(1, VertexRecord{});
    monotone_.clear();
    try {
        BuildSegments();
        // Three segments and the blank entry are the least that can enclose an area.
        if (segments_.size() < 4)
            throw Failure{};
        ConstructTrapezoids();
        MonotonateTrapezoids();
        TriangulateMonotonePolygons();
    } catch (const Failure&) {
        // Triangles put out before the failure are dropped, so the caller gets a whole
        // triangulation or nothing.
        triangles.clear();
    }
}

// The outer contour runs counter-clockwise and the holes clockwise, which puts the polygon's
// inside on the left of every segment. The choice of the start trapezoid and the vertex picks in
// Traverse depend on this.
void TrapezoidTriangulator::BuildSegments() {
    AddContour(outerContour, true);
    for (const auto& hole : holes)
        AddContour(hole, false);
}

void TrapezoidTriangulator::AddContour(const std::vector<int32_t>& contour, bool counterClockwise) {
    const size_t count = contour.size();
    // A contour that is too short or names a point out of range fails the whole run, holes
    // included.
    if (count < 3)
        throw Failure{};
    for (int32_t index : contour)
        if (index < 0 || static_cast<size_t>(index) >= points.size())
            throw Failure{};
    // Twice the signed area, positive for a counter-clockwise contour: the unit square (0, 0), (1,
    // 0), (1, 1), (0, 1) gives 2. As an outer contour it is read forwards, as a hole backwards.
    double area = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const Point& previous = points[contour[(i + count - 1) % count]];
        const Point& current = points[contour[i]];
        area += static_cast<double>(previous.x) * current.y - static_cast<double>(current.x) * previous.y;
    }
    const bool forwards = (area >= 0.0) == counterClockwise;
    const auto first = static_cast<int32_t>(segments_.size());
    const auto last = static_cast<int32_t>(first + count - 1);
    for (size_t k = 0; k < count; ++k) {
        const int32_t from = contour[forwards ? k : count - 1 - k];
        // Backwards with four points, k = 0 runs from entry 3 to entry 2, and k = 3 from entry 0
        // to (8 - 2 - 3) % 4 = 3, which closes the ring.
        const int32_t to = contour[forwards ? (k + 1) % count : (2 * count - 2 - k) % count];
        Segment s;
        s.v0 = Vec{points[from].x, points[from].y};
        s.v1 = Vec{points[to].x, points[to].y};
        // The input index is kept because reversed contours and holes make segment numbers differ
        // from point numbers; Output translates back.
        s.vertex = from;
        const auto number = static_cast<int32_t>(segments_.size());
        // Links the contour's segments into a ring. Segment i starts at vertex i, so later stages
        // use one number for both.
        s.next = number == last ? first : number + 1;
        s.prev = number == first ? last : number - 1;
        segments_.push_back(s);
    }
}

// Asks about the segment that shares the start or end point. If it is already in, that point has
// split its trapezoid and must not split it again.
bool TrapezoidTriangulator::IsNeighbourInserted(int32_t segment, bool start) const {
    const Segment& s = segments_[segment];
    return segments_[start ? s.prev : s.next].inserted;
}

// At the height of either end the x values are compared, which also settles horizontal segments.
// Otherwise the segment is taken from its lower to its upper end: for (0, 0)-(0, 2) and v (-1, 1)
// the cross product is 2, so v is on the left.
bool TrapezoidTriangulator::IsLeftOf(int32_t segment, const Vec& v) const {
    const Segment& s = segments_[segment];
    if (NearlyEqual(s.v1.y, v.y))
        return s.v1.x > v.x;
    if (NearlyEqual(s.v0.y, v.y))
        return s.v0.x > v.x;
    if (Greater(s.v1, s.v0))
        return Cross(s.v0, s.v1, v) > 0.0;
    return Cross(s.v1, s.v0, v) > 0.0;
}

// The first segment divides the plane into a trapezoid above its upper end, one below its lower
// end, and one on each side between them. Returns the root from which the searches of the other
// segments start.
int32_t TrapezoidTriangulator::InitQueryStructure(int32_t segment) {
    Segment& s = Seg(segment);
    const Vec upper = Greater(s.v0, s.v1) ? s.v0 : s.v1;
    const Vec lower = Greater(s.v0, s.v1) ? s.v1 : s.v0;
    const int32_t root = NewNode();
    const int32_t aboveSink = NewNode();
    const int32_t lowerY = NewNode();
    const int32_t belowSink = NewNode();
    const int32_t xNode = NewNode();
    const int32_t leftSink = NewNode();
    const int32_t rightSink = NewNode();
    // In a Y-node the right child leads to what lies above the point and the left child to what
    // lies below. In an X-node the children are the sides of the segment. A sink names one
    // trapezoid, and that trapezoid names the sink in turn.
    Nd(root) = Node{YNode, 0, upper, 0, 0, lowerY, aboveSink};
    Nd(aboveSink) = Node{SinkNode, 0, {}, 0, root, 0, 0};
    Nd(lowerY) = Node{YNode, 0, lower, 0, root, belowSink, xNode};
    Nd(belowSink) = Node{SinkNode, 0, {}, 0, lowerY, 0, 0};
    Nd(xNode) = Node{XNode, segment, {}, 0, lowerY, leftSink, rightSink};
    Nd(leftSink) = Node{SinkNode, 0, {}, 0, xNode, 0, 0};
    Nd(rightSink) = Node{SinkNode, 0, {}, 0, xNode, 0, 0};

    const int32_t left = NewTrapezoid();
    const int32_t right = NewTrapezoid();
    const int32_t top = NewTrapezoid();
    const int32_t bottom = NewTrapezoid();
    Tr(left).hi = Tr(right).hi = Tr(top).lo = upper;
    Tr(left).lo = Tr(right).lo = Tr(bottom).hi = lower;
    Tr(top).hi = Vec{Far, Far};
    Tr(bottom).lo = Vec{-Far, -Far};
    Tr(left).rseg = segment;
    Tr(right).lseg = segment;
    Tr(left).u0 = Tr(right).u0 = top;
    Tr(left).d0 = Tr(right).d0 = bottom;
    Tr(top).d0 = left;
    Tr(top).d1 = right;
    Tr(bottom).u0 = left;
    Tr(bottom).u1 = right;
    Tr(top).sink = aboveSink;
    Tr(bottom).sink = belowSink;
    Tr(left).sink = leftSink;
    Tr(right).sink = rightSink;
    Nd(aboveSink).trapezoid = top;
    Nd(belowSink).trapezoid = bottom;
    Nd(leftSink).trapezoid = left;
    Nd(rightSink).trapezoid = right;
    s.inserted = true;
    return root;
}

// Finds the trapezoid that holds v. vo is the other end of v's segment and breaks ties: when v
// coincides with a known vertex, the search goes to the side towards vo, the one the segment runs
// into.
int32_t TrapezoidTriangulator::Locate(const Vec& v, const Vec& vo, int32_t root) {
    int32_t node = root;
    // A path down the structure meets no node twice, so taking more steps than there are nodes
    // means a loop and ends in Failure.
    for (size_t steps = 0; steps <= nodes_.size(); ++steps) {
        const Node& n = Nd(node);
        // A node numbered corruptNodeForTest is read as type 0 and so takes the failing default
        // branch.
        switch (node == corruptNodeForTest ? 0 : n.type) {
        case SinkNode:
            return n.trapezoid;
        case YNode:
            if (Greater(v, n.y))
                node = n.right;
            else if (Equal(v, n.y))
                node = Greater(vo, n.y) ? n.right : n.left;
            else
                node = n.left;
            break;
        case XNode: {
            const Segment& s = Seg(n.segment);
            // v is an end of this segment, so its own position cannot tell the side; vo does. If
            // both have the same height, x decides.
            if (Equal(v, s.v0) || Equal(v, s.v1)) {
                if (NearlyEqual(v.y, vo.y))
                    node = vo.x < v.x ? n.left : n.right;
                else
                    node = IsLeftOf(n.segment, vo) ? n.left : n.right;
            } else {
                node = IsLeftOf(n.segment, v) ? n.left : n.right;
            }
            break;
        }
        default:
            std::fputs("Haggu !!!!!\n", stderr);
            throw Failure{};
        }
    }
    throw Failure{};
}

// Splits trapezoid tu horizontally at point: tu keeps the upper part, a new trapezoid below it
// takes the lower part, and tu's sink becomes a Y-node over the two.
void TrapezoidTriangulator::SplitAtPoint(int32_t segment, int32_t tu, const Vec& point) {
    const int32_t tl = NewTrapezoid();
    Tr(tl) = Tr(tu);
    Tr(tu).lo = Tr(tl).hi = point;
    Tr(tu).d0 = tl;
    Tr(tu).d1 = 0;
    Tr(tl).u0 = tu;
    Tr(tl).u1 = 0;
    // The trapezoids below still name tu as their upper neighbour, but now touch the lower part.
    for (int32_t below : {Tr(tl).d0, Tr(tl).d1}) {
        if (below <= 0)
            continue;
        if (Tr(below).u0 == tu)
            Tr(below).u0 = tl;
        if (Tr(below).u1 == tu)
            Tr(below).u1 = tl;
    }
    const int32_t upperSink = NewNode();
    const int32_t lowerSink = NewNode();
    const int32_t sink = Tr(tu).sink;
    // Taken after both NewNode calls, which could have moved the list. The sink is changed in
    // place, so whatever leads to it now leads to the split.
    Node& node = Nd(sink);
    node.type = YNode;
    node.y = point;
    node.segment = segment;
    node.left = lowerSink;
    node.right = upperSink;
    Nd(upperSink) = Node{SinkNode, 0, {}, tu, sink, 0, 0};
    Nd(lowerSink) = Node{SinkNode, 0, {}, tl, sink, 0, 0};
    Tr(tu).sink = upperSink;
    Tr(tl).sink = lowerSink;
}

// The upper neighbours of t (left of the segment) and tn (right of it) after t was split.
void TrapezoidTriangulator::FixUpperNeighbours(int32_t t, int32_t tn, const Segment& s) {
    // t and tn still share the upper links copied before the split. Those left of the segment stay
    // with t, those right of it go to tn, and each upper trapezoid must point back to the half it
    // touches. Two links here often are the halves that the previous round of AddSegment cut from
    // the trapezoid above.
    if (Tr(t).u0 > 0 && Tr(t).u1 > 0) {
        // The segment continues a chain from above.
        if (Tr(t).usave > 0) {
            // A third upper neighbour was saved while threading the segment above.
            if (Tr(t).uside == SideLeft) {
                Tr(tn).u0 = Tr(t).u1;
                Tr(t).u1 = -1;
                Tr(tn).u1 = Tr(t).usave;
                Tr(Tr(t).u0).d0 = t;
                Tr(Tr(tn).u0).d0 = tn;
                Tr(Tr(tn).u1).d0 = tn;
            } else {
                Tr(tn).u1 = -1;
                Tr(tn).u0 = Tr(t).u1;
                Tr(t).u1 = Tr(t).u0;
                Tr(t).u0 = Tr(t).usave;
                Tr(Tr(t).u0).d0 = t;
                Tr(Tr(t).u1).d0 = t;
                Tr(Tr(tn).u0).d0 = tn;
            }
            Tr(t).usave = Tr(tn).usave = 0;
        } else {
            Tr(tn).u0 = Tr(t).u1;
            Tr(t).u1 = Tr(tn).u1 = -1;
            Tr(Tr(tn).u0).d0 = tn;
        }
        return;
    }
    // A fresh segment or an upward cusp.
    const int32_t above = Tr(t).u0;
    const int32_t td0 = Tr(above).d0;
    const int32_t td1 = Tr(above).d1;
    // The trapezoid above already has two lower neighbours, so the segment starts at a vertex
    // where another one ends. One half then narrows to that vertex and has no upper neighbour; the
    // side on which the segment runs decides which half.
    if (td0 > 0 && td1 > 0) {
        if (Tr(td0).rseg > 0 && !IsLeftOf(Tr(td0).rseg, s.v1)) {
            Tr(t).u0 = Tr(t).u1 = Tr(tn).u1 = -1;
            Tr(Tr(tn).u0).d1 = tn;
        } else {
            // The cusp opens to the left.
            Tr(tn).u0 = Tr(tn).u1 = Tr(t).u1 = -1;
            Tr(Tr(t).u0).d0 = t;
        }
    } else {
        // Nothing else hangs below the upper trapezoid, so both halves touch it: t becomes its
        // left lower neighbour and tn its right one.
        Tr(Tr(t).u0).d0 = t;
        Tr(Tr(t).u0).d1 = tn;
    }
}

void TrapezoidTriangulator::AddSegment(int32_t segment) {
    // A copy, because the ends are swapped for the walk while the stored segment must keep its
    // direction along the contour.
    Segment s = Seg(segment);
    bool swapped = false;
    // Threaded from its upper end downwards.
    if (Greater(s.v1, s.v0)) {
        std::swap(s.v0, s.v1);
        std::swap(s.root0, s.root1);
        swapped = true;
    }
    bool bottomIsTriangle = false;
    int32_t tfirst = 0;
    // The upper end is the segment's start unless the ends were swapped, hence the negation. If no
    // neighbour has brought this vertex in, its trapezoid is split there and the walk begins with
    // the lower part.
    if (!IsNeighbourInserted(segment, !swapped)) {
        const int32_t tu = Locate(s.v0, s.v1, s.root0);
        SplitAtPoint(segment, tu, s.v0);
        tfirst = Tr(tu).d0;
    } else {
        tfirst = Locate(s.v0, s.v1, s.root0);
    }
    int32_t tlast = 0;
    // The same for the lower end, where the walk ends with the upper part. If the neighbour is
    // already in, the two segments meet at this vertex and the space between them closes to a
    // point.
    if (!IsNeighbourInserted(segment, swapped)) {
        const int32_t tu = Locate(s.v1, s.v0, s.root1);
        SplitAtPoint(segment, tu, s.v1);
        tlast = tu;
    } else {
        tlast = Locate(s.v1, s.v0, s.root1);
        bottomIsTriangle = true;
    }

    int32_t t = tfirst;
    int32_t tfirstRight = 0;
    int32_t tlastRight = 0;
    const Vec lastLow = Tr(tlast).lo;
    // Goes down through the trapezoids the segment crosses and cuts each in two: t stays as the
    // part left of the segment, and the new tn, a copy of t, is the part right of it. The walk
    // ends once t lies below the last trapezoid or there is no next one.
    for (size_t steps = 0; t > 0 && GreaterOrEqual(Tr(t).lo, lastLow); ++steps) {
        if (steps > trapezoids_.size())
            throw Failure{};
        const int32_t sink = Tr(t).sink;
        const int32_t leftSink = NewNode();
        const int32_t rightSink = NewNode();
        Node& x = Nd(sink);
        x.type = XNode;
        x.segment = segment;
        x.left = leftSink;
        x.right = rightSink;
        const int32_t tn = NewTrapezoid();
        Tr(tn) = Tr(t);
        Nd(leftSink) = Node{SinkNode, 0, {}, t, sink, 0, 0};
        Nd(rightSink) = Node{SinkNode, 0, {}, tn, sink, 0, 0};
        Tr(t).sink = leftSink;
        Tr(tn).sink = rightSink;
        if (t == tfirst)
            tfirstRight = tn;
        if (Equal(Tr(t).lo, lastLow))
            tlastRight = tn;
        const int32_t tSaved = t;
        const int32_t tnSaved = tn;

        const bool atBottom = Equal(Tr(t).lo, lastLow) && bottomIsTriangle;
        int32_t next = 0;
        if (Tr(t).d0 <= 0 && Tr(t).d1 <= 0) {
            std::fputs("add_segment: error\n", stderr);
            throw Failure{};
        } else if (Tr(t).d1 <= 0 || Tr(t).d0 <= 0) {
            FixUpperNeighbours(t, tn, s);
            next = ThreadIntoOnlyLowerNeighbour(segment, t, tn, s, swapped, atBottom, Tr(t).d0 > 0);
        } else {
            // Two trapezoids below: the segment passes into the one on its side of the point
            // that separates them.
            bool intoD0 = false;
            const Vec low = Tr(t).lo;
            // Also keeps a separating point level with a horizontal segment away from the division
            // by the segment's height below.
            if (NearlyEqual(low.y, s.v0.y)) {
                intoD0 = low.x > s.v0.x;
            } else {
                // From (0, 4) to (2, 0) at height 2, f is (2 - 4) / (0 - 4) = 0.5 and the crossing
                // is (1, 2). If the separating point is (3, 2), the segment passes left of it,
                // into d0.
                const double f = (low.y - s.v0.y) / (s.v1.y - s.v0.y);
                const Vec crossing{s.v0.x + f * (s.v1.x - s.v0.x), low.y};
                intoD0 = Less(crossing, low);
            }
            FixUpperNeighbours(t, tn, s);
            const int32_t d0 = Tr(t).d0;
            const int32_t d1 = Tr(t).d1;
            // The segment ends in the separating point itself, so each half keeps one lower
            // neighbour and the walk is over.
            if (atBottom) {
                Tr(d0).u0 = t;
                Tr(d0).u1 = -1;
                Tr(d1).u0 = tn;
                Tr(d1).u1 = -1;
                Tr(tn).d0 = d1;
                Tr(t).d1 = Tr(tn).d1 = -1;
                next = -1;
            } else if (intoD0) {
                // d0 is the next to be cut. Naming both halves as its upper neighbours lets
                // FixUpperNeighbours give one to each side in the next round. d1 is not crossed
                // and hangs below tn alone.
                Tr(d0).u0 = t;
                Tr(d0).u1 = tn;
                Tr(d1).u0 = tn;
                Tr(d1).u1 = -1;
                Tr(t).d1 = -1;
                next = d0;
            } else {
                Tr(d0).u0 = t;
                Tr(d0).u1 = -1;
                Tr(d1).u0 = t;
                Tr(d1).u1 = tn;
                Tr(tn).d0 = d1;
                Tr(tn).d1 = -1;
                next = d1;
            }
        }
        // t keeps its old left side and tn its old right side, with the new segment between them.
        // The sides are set after the linking, which still reads the old ones.
        Tr(tSaved).rseg = segment;
        Tr(tnSaved).lseg = segment;
        t = next;
    }
    // The walk cut at each trapezoid's bottom, though on one side of the segment the pieces may
    // have the same two sides. They are joined again, the left and right parts separately.
    MergeTrapezoids(segment, tfirst, tlast, true);
    MergeTrapezoids(segment, tfirstRight, tlastRight, false);
    Seg(segment).inserted = true;
}

// t has one lower neighbour (its d0 or its d1): links it below t and tn, or closes a downward
// cusp at the segment's lower end. The trapezoid to go on with.
int32_t TrapezoidTriangulator::ThreadIntoOnlyLowerNeighbour(int32_t segment, int32_t t, int32_t tn, const Segment& s,
                                                          bool swapped, bool atBottom, bool viaD0) {
    const int32_t below = viaD0 ? Tr(t).d0 : Tr(t).d1;
    if (atBottom) {
        // The other segment at the lower end: the next one along the contour, or the previous one
        // when the ends were swapped.
        const int32_t neighbour = swapped ? Seg(segment).prev : Seg(segment).next;
        if (neighbour > 0 && IsLeftOf(neighbour, s.v0)) {
            // A downward cusp opening to the right.
            Tr(below).u0 = t;
            Tr(tn).d0 = Tr(tn).d1 = -1;
        } else {
            Tr(viaD0 ? Tr(tn).d0 : Tr(tn).d1).u1 = tn;
            Tr(t).d0 = Tr(t).d1 = -1;
        }
    } else {
        if (Tr(below).u0 > 0 && Tr(below).u1 > 0) {
            // The segment splits a trapezoid with two upper neighbours: the third one is kept
            // for the split below.
            if (Tr(below).u0 == t) {
                Tr(below).usave = Tr(below).u1;
                Tr(below).uside = SideLeft;
            } else {
                Tr(below).usave = Tr(below).u0;
                Tr(below).uside = SideRight;
            }
        }
        Tr(below).u0 = t;
        Tr(below).u1 = tn;
    }
    // At a cusp this ends the caller's walk: either t's link was set to -1, or the trapezoid below
    // lies beneath the last one to be cut.
    return viaD0 ? Tr(t).d0 : Tr(t).d1;
}

// Joins consecutive trapezoids on one side of the segment that have the same left and right
// segments: the upper one takes over the lower one.
void TrapezoidTriangulator::MergeTrapezoids(int32_t segment, int32_t tfirst, int32_t tlast, bool left) {
    if (tlast <= 0)
        return;
    const Vec lastLow = Tr(tlast).lo;
    int32_t t = tfirst;
    for (size_t steps = 0; t > 0 && GreaterOrEqual(Tr(t).lo, lastLow); ++steps) {
        if (steps > trapezoids_.size())
            throw Failure{};
        int32_t next = 0;
        bool adjacent = false;
        for (int32_t candidate : {Tr(t).d0, Tr(t).d1}) {
            next = candidate;
            // Only a lower neighbour that also touches the new segment, on the same side as t, can
            // be the continuation of t.
            if (candidate > 0 && (left ? Tr(candidate).rseg : Tr(candidate).lseg) == segment) {
                adjacent = true;
                break;
            }
        }
        if (!adjacent || Tr(t).lseg != Tr(next).lseg || Tr(t).rseg != Tr(next).rseg) {
            t = next;
            continue;
        }
        const int32_t nextSink = Tr(next).sink;
        // Searches that came to the lower trapezoid's sink must now reach t. Its sink then has a
        // second way in, so the search structure is no longer a plain tree.
        Node& parent = Nd(Nd(nextSink).parent);
        if (parent.left == nextSink)
            parent.left = Tr(t).sink;
        else
            parent.right = Tr(t).sink;
        Tr(t).d0 = Tr(next).d0;
        Tr(t).d1 = Tr(next).d1;
        for (int32_t below : {Tr(t).d0, Tr(t).d1}) {
            if (below <= 0)
                continue;
            if (Tr(below).u0 == next)
                Tr(below).u0 = t;
            else if (Tr(below).u1 == next)
                Tr(below).u1 = t;
        }
        // t takes over the lower edge and is not advanced, so the next round tries to join the
        // following trapezoid as well.
        Tr(t).lo = Tr(next).lo;
        Tr(next).state = Merged;
    }
}

void TrapezoidTriangulator::FindNewRoots(int32_t segment) {
    Segment& s = Seg(segment);
    if (s.inserted)
        return;
    const int32_t root0 = Locate(s.v0, s.v1, s.root0);
    // Later splits turn this sink into an inner node in place, so it remains a valid start for the
    // next search of the same end point.
    s.root0 = Tr(root0).sink;
    const int32_t root1 = Locate(s.v1, s.v0, s.root1);
    s.root1 = Tr(root1).sink;
}

void TrapezoidTriangulator::ConstructTrapezoids() {
    const auto n = static_cast<int32_t>(segments_.size() - 1);
    const int32_t root = InitQueryStructure(1);
    for (int32_t i = 1; i <= n; ++i)
        segments_[i].root0 = segments_[i].root1 = root;
    // Segments go in their natural order; the roots of the ones still to come are moved down
    // the structure between phases so that their searches stay short.
    const int32_t phases = LogStar(n);
    // Segment 1 is already in. With n = 6 the phases add 2 to 3 and 4 to 5, and the loop at the
    // end adds 6.
    int32_t next = 2;
    for (int32_t h = 1; h <= phases; ++h) {
        for (const int32_t end = Phase(n, h); next <= end; ++next)
            AddSegment(next);
        for (int32_t i = 1; i <= n; ++i)
            FindNewRoots(i);
    }
    for (; next <= n; ++next)
        AddSegment(next);
}

// Cuts the chain ring of polygon mcur in two along the diagonal from v0 to v1. mcur keeps the part
// left of that direction and the returned number is the part right of it, so the order of the two
// vertices decides which part is new.
int32_t TrapezoidTriangulator::MakeNewMonotonePolygon(int32_t mcur, int32_t v0, int32_t v1) {
    VertexRecord& a = Vx(v0);
    VertexRecord& b = Vx(v1);
    // The diagonal goes between the chain edges at each end that it lies next to.
    auto position = [this](const VertexRecord& at, const Vec& towards) {
        // Lower than any value DiagonalAngle gives, which is -3 at the least.
        double best = -4.0;
        int32_t slot = -1;
        for (int32_t i = 0; i < at.used; ++i) {
            if (at.vnext[i] <= 0)
                continue;
            const double angle = DiagonalAngle(at.point, Vx(at.vnext[i]).point, towards);
            if (angle > best) {
                best = angle;
                slot = i;
            }
        }
        if (slot < 0)
            throw Failure{};
        return slot;
    };
    const int32_t ip = position(a, b.point);
    const int32_t iq = position(b, a.point);
    // A vertex has room for four outgoing chain edges; a diagonal beyond that ends the run.
    if (a.used >= 4 || b.used >= 4)
        throw Failure{};
    const int32_t p = a.vpos[ip];
    const int32_t q = b.vpos[iq];
    const int32_t i = NewChainElement();
    const int32_t j = NewChainElement();
    Ch(i).vertex = v0;
    Ch(j).vertex = v1;
    // Both ends of the diagonal are doubled, and the old links are read before they are
    // overwritten. In a ring 1, 2, 3, 4 with a diagonal from 1 to 3, elements 5 and 6 are new: the
    // rings become 1, 3, 4 for mcur and 5, 2, 6 (vertices 1, 2, 3) for the new polygon.
    Ch(i).next = Ch(p).next;
    Ch(Ch(p).next).prev = i;
    Ch(i).prev = j;
    Ch(j).next = i;
    Ch(j).prev = Ch(q).prev;
    Ch(Ch(q).prev).next = j;
    Ch(p).next = q;
    Ch(q).prev = p;
    VertexRecord& a2 = Vx(v0);
    VertexRecord& b2 = Vx(v1);
    // At v0 the old element now leads along the diagonal and the copy takes over the old edge; at
    // v1 the copy leads back along the diagonal. Later diagonals search these entries for the
    // right ring.
    a2.vnext[ip] = v1;
    a2.vpos[a2.used] = i;
    a2.vnext[a2.used] = Ch(Ch(i).next).vertex;
    b2.vpos[b2.used] = j;
    b2.vnext[b2.used] = v0;
    ++a2.used;
    ++b2.used;
    monotone_[mcur] = p;
    monotone_.push_back(i);
    return static_cast<int32_t>(monotone_.size() - 1);
}

void TrapezoidTriangulator::MonotonateTrapezoids() {
    const auto n = static_cast<int32_t>(segments_.size() - 1);
    int32_t start = 0;
    // Looks for a trapezoid that narrows to a point and has an upward right segment. With the
    // inside on the left of each segment, such a trapezoid lies within the polygon, and the walk
    // from it stays there.
    for (int32_t i = 1; i < static_cast<int32_t>(trapezoids_.size()); ++i) {
        const Trapezoid& t = trapezoids_[i];
        if (t.state != Valid || t.lseg <= 0 || t.rseg <= 0)
            continue;
        const bool triangle = (t.u0 <= 0 && t.u1 <= 0) || (t.d0 <= 0 && t.d1 <= 0);
        if (triangle && Greater(segments_[t.rseg].v1, segments_[t.rseg].v0)) {
            start = i;
            break;
        }
    }
    if (start == 0)
        throw Failure{};
    // At first the whole boundary is one polygon per contour: chain element i is vertex i with the
    // segment that starts there. Entry 0 of monotone_ begins at element 1.
    chain_.assign(static_cast<size_t>(n) + 1, ChainElement{});
    vertices_.assign(static_cast<size_t>(n) + 1, VertexRecord{});
    for (int32_t i = 1; i <= n; ++i) {
        chain_[i] = ChainElement{i, segments_[i].next, segments_[i].prev, false};
        VertexRecord& v = vertices_[i];
        v.point = segments_[i].v0;
        v.vnext[0] = segments_[i].next;
        v.vpos[0] = i;
        v.used = 1;
        v.pointIndex = segments_[i].vertex;
    }
    monotone_.assign(1, 1);
    visited_.assign(trapezoids_.size(), 0);
    // The walk starts as if entered from the neighbour named.
    if (Tr(start).u0 > 0)
        Traverse(0, start, Tr(start).u0, true);
    else if (Tr(start).d0 > 0)
        Traverse(0, start, Tr(start).d0, false);
}

// Visits the trapezoids from one inside trapezoid, adding a diagonal wherever a trapezoid's top
// and bottom are polygon vertices not joined by an edge on one side. Depth first through an
// explicit stack, in the order a recursive walk would take.
void TrapezoidTriangulator::Traverse(int32_t mcur0, int32_t trapezoid0, int32_t from0, bool fromUp0) {
    struct Visit {
        int32_t mcur, trapezoid, from;
        bool fromUp;
    };
    std::vector<Visit> stack{{mcur0, trapezoid0, from0, fromUp0}};
    size_t steps = 0;
    while (!stack.empty()) {
        // Each visited trapezoid pushes at most four entries, so a proper walk stays below this
        // bound.
        if (++steps > 4 * trapezoids_.size() + 16)
            throw Failure{};
        const Visit visit = stack.back();
        stack.pop_back();
        const int32_t number = visit.trapezoid;
        // Missing neighbours (0 or -1) and ones already visited are dropped here, so the lists
        // below may name them freely.
        if (number <= 0 || static_cast<size_t>(number) >= trapezoids_.size() || visited_[number])
            continue;
        visited_[number] = 1;
        const Trapezoid t = Tr(number);
        const int32_t mcur = visit.mcur;
        const int32_t from = visit.from;
        const bool up = visit.fromUp;
        // Each entry: polygon (true = the new one), trapezoid, entered from below (true) or above.
        std::vector<std::tuple<bool, int32_t, bool>> next;
        int32_t mnew = mcur;
        auto split = [&](int32_t a, int32_t b) { mnew = MakeNewMonotonePolygon(mcur, a, b); };
        constexpr bool Down = true;  // the neighbour is entered from above (it lies below)
        constexpr bool Above = false; // the neighbour lies above
        auto all = [&] {
            next = {{false, t.u0, Above}, {false, t.d0, Down}, {false, t.u1, Above}, {false, t.d1, Down}};
        };
        // Inside the polygon left segments run down and right ones run up, and segment i starts at
        // vertex i. So lseg also names the vertex at the top of the left side and rseg the one at
        // the bottom of the right side; their next gives the opposite ends. The right segment of
        // u0 starts at a cusp above, and the left segment of d1 at a cusp below.
        if (t.u0 <= 0 && t.u1 <= 0) {
            if (t.d0 > 0 && t.d1 > 0) {
                // A downward opening triangle.
                const int32_t v0 = Tr(t.d1).lseg;
                const int32_t v1 = t.lseg;
                // The part the walk came from must keep its polygon number. Coming from d1, the
                // diagonal is given from the top vertex to the cusp, whose left-hand part is the
                // one with d1; otherwise it is given the other way round. The cases below choose
                // the order for the same reason.
                if (from == t.d1) {
                    split(v1, v0);
                    next = {{false, t.d1, Down}, {true, t.d0, Down}};
                } else {
                    split(v0, v1);
                    next = {{false, t.d0, Down}, {true, t.d1, Down}};
                }
            } else {
                next = {{false, t.u0, Above}, {false, t.u1, Above}, {false, t.d0, Down}, {false, t.d1, Down}};
            }
        } else if (t.d0 <= 0 && t.d1 <= 0) {
            if (t.u0 > 0 && t.u1 > 0) {
                // An upward opening triangle.
                const int32_t v0 = t.rseg;
                const int32_t v1 = Tr(t.u0).rseg;
                if (from == t.u1) {
                    split(v1, v0);
                    next = {{false, t.u1, Above}, {true, t.u0, Above}};
                } else {
                    split(v0, v1);
                    next = {{false, t.u0, Above}, {true, t.u1, Above}};
                }
            } else {
                next = {{false, t.u0, Above}, {false, t.u1, Above}, {false, t.d0, Down}, {false, t.d1, Down}};
            }
        } else if (t.u0 > 0 && t.u1 > 0) {
            if (t.d0 > 0 && t.d1 > 0) {
                // Cusps above and below.
                const int32_t v0 = Tr(t.d1).lseg;
                const int32_t v1 = Tr(t.u0).rseg;
                if ((!up && t.d1 == from) || (up && t.u1 == from)) {
                    split(v1, v0);
                    next = {{false, t.u1, Above}, {false, t.d1, Down}, {true, t.u0, Above}, {true, t.d0, Down}};
                } else {
                    split(v0, v1);
                    next = {{false, t.u0, Above}, {false, t.d0, Down}, {true, t.u1, Above}, {true, t.d1, Down}};
                }
            } else if (Equal(t.lo, Seg(t.lseg).v1)) {
                // A downward cusp only, its vertex on the left segment.
                const int32_t v0 = Tr(t.u0).rseg;
                const int32_t v1 = Seg(t.lseg).next;
                if (up && t.u0 == from) {
                    split(v1, v0);
                    next = {{false, t.u0, Above}, {true, t.d0, Down}, {true, t.u1, Above}, {true, t.d1, Down}};
                } else {
                    split(v0, v1);
                    next = {{false, t.u1, Above}, {false, t.d0, Down}, {false, t.d1, Down}, {true, t.u0, Above}};
                }
            } else {
                const int32_t v0 = t.rseg;
                const int32_t v1 = Tr(t.u0).rseg;
                if (up && t.u1 == from) {
                    split(v1, v0);
                    next = {{false, t.u1, Above}, {true, t.d1, Down}, {true, t.d0, Down}, {true, t.u0, Above}};
                } else {
                    split(v0, v1);
                    next = {{false, t.u0, Above}, {false, t.d0, Down}, {false, t.d1, Down}, {true, t.u1, Above}};
                }
            }
        } else if (t.u0 > 0 || t.u1 > 0) {
            if (t.d0 > 0 && t.d1 > 0) {
                // An upward cusp only.
                if (Equal(t.hi, Seg(t.lseg).v0)) {
                    const int32_t v0 = Tr(t.d1).lseg;
                    const int32_t v1 = t.lseg;
                    if (!(!up && t.d0 == from)) {
                        split(v1, v0);
                        next = {{false, t.u1, Above}, {false, t.d1, Down}, {false, t.u0, Above}, {true, t.d0, Down}};
                    } else {
                        split(v0, v1);
                        next = {{false, t.d0, Down}, {true, t.u0, Above}, {true, t.u1, Above}, {true, t.d1, Down}};
                    }
                } else {
                    const int32_t v0 = Tr(t.d1).lseg;
                    const int32_t v1 = Seg(t.rseg).next;
                    if (!up && t.d1 == from) {
                        split(v1, v0);
                        next = {{false, t.d1, Down}, {true, t.u1, Above}, {true, t.u0, Above}, {true, t.d0, Down}};
                    } else {
                        split(v0, v1);
                        next = {{false, t.u0, Above}, {false, t.d0, Down}, {false, t.u1, Above}, {true, t.d1, Down}};
                    }
                }
            } else if (t.lseg > 0 && t.rseg > 0 && Equal(t.hi, Seg(t.lseg).v0) && Equal(t.lo, Seg(t.rseg).v0)) {
                // No cusp: a diagonal from the top on the left to the bottom on the right.
                const int32_t v0 = t.rseg;
                const int32_t v1 = t.lseg;
                if (up) {
                    split(v1, v0);
                    next = {{false, t.u0, Above}, {false, t.u1, Above}, {true, t.d1, Down}, {true, t.d0, Down}};
                } else {
                    split(v0, v1);
                    next = {{false, t.d1, Down}, {false, t.d0, Down}, {true, t.u0, Above}, {true, t.u1, Above}};
                }
            } else if (t.lseg > 0 && t.rseg > 0 && Equal(t.hi, Seg(t.rseg).v1) && Equal(t.lo, Seg(t.lseg).v1)) {
                const int32_t v0 = Seg(t.rseg).next;
                const int32_t v1 = Seg(t.lseg).next;
                if (up) {
                    split(v1, v0);
                    next = {{false, t.u0, Above}, {false, t.u1, Above}, {true, t.d1, Down}, {true, t.d0, Down}};
                } else {
                    split(v0, v1);
                    next = {{false, t.d1, Down}, {false, t.d0, Down}, {true, t.u0, Above}, {true, t.u1, Above}};
                }
            } else {
                // Top and bottom lie on the same side and the segment there joins them already, so
                // no diagonal is added and the walk goes on in the same polygon.
                all();
            }
        }
        // Pushed in reverse so they are visited in the listed order.
        for (auto it = next.rbegin(); it != next.rend(); ++it) {
            const auto& [isNew, neighbour, below] = *it;
            stack.push_back(Visit{isNew ? mnew : mcur, neighbour, number, below});
        }
    }
}

void TrapezoidTriangulator::Output(int32_t a, int32_t b, int32_t c) {
    if (triangles.size() >= triangleLimit_)
        throw Failure{};
    triangles.push_back({Vx(a).pointIndex, Vx(b).pointIndex, Vx(c).pointIndex});
}

void TrapezoidTriangulator::TriangulateMonotonePolygons() {
    const size_t n = segments_.size() - 1;
    // A stop for a run gone wrong, far above what a polygon needs: 160 for four vertices, where
    // two triangles are enough.
    triangleLimit_ = 10 * n * n;
    for (size_t m = 0; m < monotone_.size(); ++m) {
        const int32_t first = monotone_[m];
        if (first <= 0 || Ch(first).vertex < 1)
            break;
        const int32_t vfirst = Ch(first).vertex;
        Vec highest = Vx(vfirst).point;
        Vec lowest = highest;
        int32_t posmax = first;
        Ch(first).marked = true;
        int32_t p = Ch(first).next;
        size_t count = 1;
        bool processed = false;
        // Goes once round the ring to count it and find its top and bottom. An element already
        // marked means that an earlier entry of monotone_ has dealt with this ring.
        for (int32_t v = Ch(p).vertex; v != vfirst; v = Ch(p).vertex) {
            if (v < 1 || count > chain_.size())
                throw Failure{};
            if (Ch(p).marked) {
                processed = true;
                break;
            }
            Ch(p).marked = true;
            if (Greater(Vx(v).point, highest)) {
                highest = Vx(v).point;
                posmax = p;
            }
            if (Less(Vx(v).point, lowest))
                lowest = Vx(v).point;
            p = Ch(p).next;
            ++count;
        }
        if (processed)
            continue;
        if (count == 3) {
            // The loop ended back at the first vertex, so these are the ring's three vertices in
            // their counter-clockwise order.
            Output(Ch(p).vertex, Ch(Ch(p).next).vertex, Ch(Ch(p).prev).vertex);
            continue;
        }
        const int32_t afterTop = Ch(Ch(posmax).next).vertex;
        // From the top the ring runs down the left side. If the very next vertex is the lowest,
        // the left side is the single segment; otherwise the right side is.
        TriangulateSinglePolygon(posmax, !Equal(Vx(afterTop).point, lowest));
    }
}

// One monotone polygon: one side from top to bottom is a single segment; the other side is
// walked downwards with a reflex chain.
void TrapezoidTriangulator::TriangulateSinglePolygon(int32_t posmax, bool rightSideSingle) {
    std::vector<int32_t> chain;
    int32_t position = 0;
    int32_t endVertex = 0;
    if (rightSideSingle) {
        // The left side is walked from the top down. The bottom is the element before the top,
        // because one segment joins them on the right.
        chain.push_back(Ch(posmax).vertex);
        const int32_t second = Ch(posmax).next;
        chain.push_back(Ch(second).vertex);
        position = Ch(second).next;
        endVertex = Ch(Ch(posmax).prev).vertex;
    } else {
        // Here the walk starts at the bottom, the element after the top, and climbs the right side
        // until it reaches the top.
        const int32_t second = Ch(posmax).next;
        chain.push_back(Ch(second).vertex);
        const int32_t third = Ch(second).next;
        chain.push_back(Ch(third).vertex);
        position = Ch(third).next;
        endVertex = Ch(posmax).vertex;
    }
    int32_t v = Ch(position).vertex;
    const size_t n = segments_.size() - 1;
    const size_t limit = n * n;
    size_t steps = 0;
    while (v != endVertex || chain.size() > 2) {
        if (v < 1 || chain.size() >= limit || ++steps > 4 * limit + 16)
            throw Failure{};
        if (chain.size() > 1) {
            const double c = Cross(Vx(v).point, Vx(chain[chain.size() - 2]).point, Vx(chain.back()).point);
            // The last two chain vertices and v turn counter-clockwise, so their triangle lies
            // inside and is cut off. For (0, 3), (-1, 2), (-1, 1), (0, 0) with a single right
            // side, the first three give a triangle, (-1, 2) leaves the chain, and the final
            // Output adds (0, 3), (-1, 1), (0, 0).
            if (c > 0.0) {
                Output(chain[chain.size() - 2], chain.back(), v);
                chain.pop_back();
            } else if (c < 0.0) {
                // A reflex corner cannot be cut yet; it waits in the chain until a later vertex
                // sees past it.
                chain.push_back(v);
                position = Ch(position).next;
                v = Ch(position).vertex;
            } else {
                // Collinear: the middle vertex adds no area.
                chain.pop_back();
            }
        } else {
            chain.push_back(v);
            position = Ch(position).next;
            v = Ch(position).vertex;
        }
    }
    if (chain.size() < 2 || v < 1)
        throw Failure{};
    // The loop stops with two vertices in the chain and v at the end vertex, which is the last
    // triangle.
    Output(chain[chain.size() - 2], chain.back(), v);
}
