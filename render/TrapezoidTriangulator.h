// Triangulates a simple polygon, optionally with holes, by trapezoidal decomposition: the
// contour segments go into a trapezoidal map with a point-location structure, the trapezoids
// are joined into monotone polygons and each of those is cut up along a reflex chain. One
// object per polygon; every list grows as needed. A polygon it cannot handle gives no
// triangles at all, never a part of them.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class TrapezoidTriangulator {
  public:
    struct Point {
        float x = 0.0f;
        float y = 0.0f;
    };

    std::vector<Point> points;
    // Indices into points; the outer contour is made counter-clockwise and holes clockwise.
    std::vector<int32_t> outerContour;
    std::vector<std::vector<int32_t>> holes;
    // Output: triples of indices into points.
    std::vector<std::array<int32_t, 3>> triangles;

    // Fills triangles; empty when the polygon could not be triangulated.
    void Triangulate();

    // Test seam: the query node with this number reads as a type no node has. New objects take
    // the program-wide value (node 1 is the root every early search passes).
    int32_t corruptNodeForTest = CorruptNodeForTests().load();
    static std::atomic<int32_t>& CorruptNodeForTests();

    struct Vec {
        double x = 0.0;
        double y = 0.0;
    };
    struct Segment {
        Vec v0, v1;
        bool inserted = false;
        int32_t root0 = 0, root1 = 0;
        int32_t next = 0, prev = 0;
        int32_t vertex = 0;
    };
    struct Node {
        int32_t type = 0;
        int32_t segment = 0;
        Vec y;
        int32_t trapezoid = 0;
        int32_t parent = 0, left = 0, right = 0;
    };
    struct Trapezoid {
        int32_t lseg = 0, rseg = 0;
        Vec hi, lo;
        int32_t u0 = 0, u1 = 0, d0 = 0, d1 = 0;
        int32_t sink = 0;
        int32_t usave = 0, uside = 0;
        int32_t state = 0;
    };
    struct ChainElement {
        int32_t vertex = 0;
        int32_t next = 0, prev = 0;
        bool marked = false;
    };
    struct VertexRecord {
        Vec point;
        std::array<int32_t, 4> vnext{};
        std::array<int32_t, 4> vpos{};
        int32_t used = 0;
        int32_t pointIndex = 0;
    };

  private:
    void BuildSegments();
    void AddContour(const std::vector<int32_t>& contour, bool counterClockwise);
    void ConstructTrapezoids();
    int32_t InitQueryStructure(int32_t segment);
    int32_t Locate(const Vec& v, const Vec& vo, int32_t root);
    void AddSegment(int32_t segment);
    void SplitAtPoint(int32_t segment, int32_t tu, const Vec& point);
    void FixUpperNeighbours(int32_t t, int32_t tn, const Segment& s);
    int32_t ThreadIntoOnlyLowerNeighbour(int32_t segment, int32_t t, int32_t tn, const Segment& s, bool swapped,
                                         bool atBottom, bool viaD0);
    void MergeTrapezoids(int32_t segment, int32_t tfirst, int32_t tlast, bool left);
    bool IsNeighbourInserted(int32_t segment, bool start) const;
    bool IsLeftOf(int32_t segment, const Vec& v) const;
    void FindNewRoots(int32_t segment);
    void MonotonateTrapezoids();
    void Traverse(int32_t mcur, int32_t trapezoid, int32_t from, bool fromUp);
    int32_t MakeNewMonotonePolygon(int32_t mcur, int32_t v0, int32_t v1);
    void TriangulateMonotonePolygons();
    void TriangulateSinglePolygon(int32_t posmax, bool rightSideSingle);
    void Output(int32_t a, int32_t b, int32_t c);

    int32_t NewNode();
    int32_t NewTrapezoid();
    int32_t NewChainElement();
    // Element i of a list; index 0 and anything past the end end the run as corrupt.
    template <class T> static T& Checked(std::vector<T>& list, int32_t i);
    Segment& Seg(int32_t i);
    Node& Nd(int32_t i);
    Trapezoid& Tr(int32_t i);
    ChainElement& Ch(int32_t i);
    VertexRecord& Vx(int32_t i);

    std::vector<Segment> segments_;
    std::vector<Node> nodes_;
    std::vector<Trapezoid> trapezoids_;
    std::vector<ChainElement> chain_;
    std::vector<VertexRecord> vertices_;
    std::vector<int32_t> monotone_;
    std::vector<char> visited_;
    std::size_t triangleLimit_ = 0;
};
