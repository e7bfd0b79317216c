/*
 * Turns outline records into shapes that can be drawn, hit, cut and measured, and keeps the
 * process's list of them. Read parses a record, scales it to the body area, prepares its fill and
 * ties it to an Element, which holds the visibility and colour of its structure; Build derives the
 * outline from control points instead. HitTest, Cut and Overlap rely on the stored bounds, so
 * UpdateBounds must follow a change of the outline. Creation and deletion go through the list
 * functions, which keep the list and the elements in step.
 */
#include "atlas/BezierObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "atlas/AtlasViewState.h"
#include "atlas/AvoidanceStructures.h"
#include "atlas/BezierColorTable.h"
#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "atlas/DiagnosticInfo.h"
#include "atlas/Element.h"
#include "foundation/File.h"
#include "foundation/Log.h"
#include "render/DrawSettings.h"

namespace {

// Stored points count in 512ths of the body area's size: with ScaleX 200 a stored x of 256 becomes
// 100.
constexpr float GridScale = 1.0f / 512.0f;
// Sizes in the file: a point is two 4-byte floats, a triangle three points. Read fills its vectors
// directly, so the memory layout must match.
constexpr uint64_t PointBytes = 8;
constexpr uint64_t TriangleBytes = 24;

const BodyArea* CurrentBodyArea() {
    return AtlasView != nullptr ? AtlasView->GetBodyArea().get() : nullptr;
}

bool GetInt(File& file, int32_t& value) {
    return file.Get(sizeof(value), &value) == FileSuccess;
}

// A point exactly on the midline belongs to both sides, so hiding either side hides it.
bool SideHidden(const Element* element, float x, float midline) {
    if (element == nullptr)
        return false;
    return (x <= midline && !element->shownLeft) || (x >= midline && !element->shownRight);
}

// The intersection of segment p1-p2 with q1-q2 when both parameters lie in 0 ... 1.
bool Intersect(glm::vec2 p1, glm::vec2 p2, glm::vec2 q1, glm::vec2 q2, glm::vec2& hit) {
    const glm::vec2 r = p2 - p1;
    const glm::vec2 s = q2 - q1;
    const float denominator = r.x * s.y - r.y * s.x;
    // Parallel or zero-length segments give no hit, even when they lie on each other.
    if (denominator == 0.0f)
        return false;
    const glm::vec2 d = q1 - p1;
    // Cross products give the crossing as a fraction of each segment. For (0,0)-(4,0) and
    // (1,-1)-(1,1) the denominator is 8, t is 2/8 = 0.25 and u is 4/8 = 0.5, so the hit is (1,0).
    const float t = (d.x * s.y - d.y * s.x) / denominator;
    const float u = (d.x * r.y - d.y * r.x) / denominator;
    if (t < 0.0f || t > 1.0f || u < 0.0f || u > 1.0f)
        return false;
    hit = p1 + t * r;
    return true;
}

double SegmentDistance(const glm::dvec3& p, const glm::dvec3& a, const glm::dvec3& b) {
    const glm::dvec3 ab = b - a;
    const double length2 = glm::dot(ab, ab);
    // A zero-length segment is measured as its single point. The clamp below makes a position
    // beyond an end measure to that end.
    double t = length2 > 0.0 ? glm::dot(p - a, ab) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return glm::length(p - (a + t * ab));
}

} // namespace

BezierObject::BezierObject() = default;

BezierObject::~BezierObject() {
    ReleaseMesh(mesh_);
}

// Empties the geometry only: fillPrimitives, the bounds and the element link stay.
void BezierObject::Clear() {
    outline.clear();
    triangles.clear();
    controlPoints.Clear();
}

// False with refused unset means the end of the file; with refused set, the record was malformed.
// A refused record keeps the fields read so far and leaves the file position where reading
// stopped.
bool BezierObject::Read(File& file, bool* refused) {
    if (refused != nullptr)
        *refused = false;
    if (file.GetPosition() >= file.GetSize())
        return false;
    auto refuse = [&](const char* what) {
        Log(std::string("Bezier object record refused: ") + what);
        if (refused != nullptr)
            *refused = true;
        return false;
    };
    int32_t discarded = 0;
    int32_t* fields[] = {&areaNumber, &sliceNumber, &layer, &keptValue, &structureId, &chainKey, &linkKey, &discarded};
    for (int32_t* field : fields)
        if (!GetInt(file, *field))
            return refuse("cut short");
    if (layer > MaxOutlineLayer)
        return refuse("layer beyond the layer groups");
    if (file.GetString(name) != FileSuccess)
        return refuse("bad name");
    int32_t pointCount = 0;
    int32_t triangleCount = 0;
    if (!GetInt(file, kind) || !GetInt(file, drawOrder) || !GetInt(file, pointCount) || !GetInt(file, triangleCount))
        return refuse("cut short");
    // Sizes are checked against the bytes left before anything is allocated.
    const uint64_t left = file.GetSize() - file.GetPosition();
    // Negative counts are caught first, since they would turn into huge unsigned values. The
    // products are 64-bit, so a large count cannot wrap to a small size. Three points and one
    // triangle need 24 + 24 = 48 bytes.
    if (pointCount < 0 || triangleCount < 0 ||
        uint64_t(pointCount) * PointBytes + uint64_t(triangleCount) * TriangleBytes > left)
        return refuse("sizes beyond the data");
    outline.resize(size_t(pointCount));
    triangles.resize(size_t(triangleCount));
    if (pointCount > 0)
        file.Get(outline.size() * sizeof(glm::vec2), outline.data());
    if (triangleCount > 0)
        file.Get(triangles.size() * sizeof(triangles[0]), triangles.data());

    // Less than two points make no line. The record still counts as read, but it returns before
    // AttachElement and so joins no element.
    if (pointCount < 2) {
        outline.clear();
        triangles.clear();
        return true;
    }
    const BodyArea* area = CurrentBodyArea();
    const float factorX = float(area != nullptr ? area->ScaleX : 1.0) * GridScale;
    const float factorY = float(area != nullptr ? area->ScaleY : 1.0) * GridScale;
    auto scale = [&](glm::vec2& point) {
        point.x *= factorX;
        point.y *= factorY;
    };
    for (glm::vec2& point : outline)
        scale(point);
    for (auto& triangle : triangles)
        for (glm::vec2& point : triangle)
            scale(point);
    fillPrimitives.clear();
    // Built after the scaling, so that the fill has the same coordinates as the outline.
    fillPrimitives.push_back(MakeTrianglePrimitive(triangles));
    AttachElement();
    const double thickness = area != nullptr ? area->thickness : 1.0;
    // Slice 12 at thickness 2.5 lies at depth 30; relativeDepth is that depth as a fraction of
    // ScaleZ.
    depth = thickness * sliceNumber;
    relativeDepth = depth / (area != nullptr ? area->ScaleZ : 1.0);
    UpdateBounds();
    // Chained outlines start with both draw flags off, and HitTest passes over them as well.
    if (Chained()) {
        drawFilledOn = false;
        drawPlainOn = false;
    }
    return true;
}

// Needs structureId, layer and kind, so Read calls it after parsing. The element is shared by the
// outlines of the structure, and each of them updates it here.
void BezierObject::AttachElement() {
    element = Element::Lookup(structureId, true);
    {
        ScopedLock lock(ElementLock());
        // -1 means that no layer is set yet. Later outlines can only lower the value: layers 3, 1
        // and 2 leave the element at 1.
        if (element->layer == -1)
            element->layer = layer < 0 ? -1 : layer;
        else
            element->layer = std::min(element->layer, layer);
        const auto avoidance = AvoidanceStructures();
        const BodyArea* area = CurrentBodyArea();
        ColorRGBA color;
        bool colored = true;
        // The first matching rule wins: avoidance yellow, then the structure colour table, then
        // the area's layer colour. The last one also needs an avoidance set to exist, even an
        // empty one, and gives white for a layer outside the table. With no match the element
        // keeps its colours.
        if (avoidance != nullptr && avoidance->count(structureId) != 0) {
            color = ColorRGBA{255, 255, 0, 255};
        } else if (FindBezierObjectColor(structureId, color)) {
        } else if (area != nullptr && avoidance != nullptr) {
            color = layer >= 0 && size_t(layer) < area->colorTable.size() ? area->colorTable[size_t(layer)]
                                                                          : ColorRGBA{255, 255, 255, 255};
        } else {
            colored = false;
        }
        if (colored) {
            element->color = color;
            element->defaultColor = color;
        }
        element->diagnosticInfo = GetDiagnosticRecord(structureId);
        element->outlineKind = kind;
    }
    Element::AddOutline(element, this);
}

void BezierObject::UpdateBounds() {
    if (outline.empty())
        return;
    // The first point seeds all four limits. That is what allows the else-if below: no point can
    // be under the minimum and over the maximum at once.
    minX = maxX = outline[0].x;
    minY = maxY = outline[0].y;
    for (size_t i = 1; i < outline.size(); ++i) {
        const glm::vec2 p = outline[i];
        if (p.x < minX)
            minX = p.x;
        else if (p.x > maxX)
            maxX = p.x;
        if (p.y > maxY)
            maxY = p.y;
        else if (p.y < minY)
            minY = p.y;
    }
    centreX = (minX + maxX) / 2;
    centreY = (minY + maxY) / 2;
    const BodyArea* area = CurrentBodyArea();
    const int32_t start = area != nullptr ? area->SliceStart : 0;
    const double thickness = area != nullptr ? area->thickness : 1.0;
    // Counts from the area's first slice, while depth counts from slice 0. With SliceStart 10 and
    // thickness 2, slice 12 has a slabDepth of 4 and a depth of 24.
    slabDepth = float((sliceNumber - start) * thickness);
}

// Even-odd test: a ray from the point toward larger x flips the result at each edge it crosses.
bool BezierObject::ContainsPoint(float x, float y) const {
    if (outline.size() < 3)
        return false;
    bool inside = false;
    // Starting at the last point makes the closing edge part of the walk.
    glm::vec2 a = outline.back();
    for (const glm::vec2 b : outline) {
        // The y range excludes the lower end and includes the upper, so a ray through a vertex
        // where the outline runs on counts one edge, not two, and horizontal edges never count. In
        // the square (0,0)-(4,4) the point (1,2) meets only the right edge: one flip, inside.
        if (y > std::min(a.y, b.y) && y <= std::max(a.y, b.y) && x <= std::max(a.x, b.x) && a.y != b.y &&
            (a.x == b.x || x <= a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)))
            inside = !inside;
        a = b;
    }
    return inside;
}

// Treats the outline as an open line: no segment joins the last point to the first.
bool BezierObject::IsNearOutline(float x, float y, float distance) const {
    const glm::vec2 p{x, y};
    for (size_t i = 0; i < outline.size(); ++i) {
        // Points are tested on their own because the segment test below accepts only positions
        // whose foot falls between the two ends; around a corner the foot can miss both segments.
        if (glm::length(p - outline[i]) < distance)
            return true;
        if (i == 0)
            continue;
        const glm::vec2 a = outline[i - 1];
        const glm::vec2 ab = outline[i] - a;
        const float length2 = glm::dot(ab, ab);
        // Repeated points would divide by zero, and the point test has already covered them.
        if (length2 <= 0.0f)
            continue;
        const float t = glm::dot(p - a, ab) / length2;
        if (t >= 0.0f && t <= 1.0f && glm::length(p - (a + t * ab)) < distance)
            return true;
    }
    return false;
}

bool BezierObject::HitTest(float x, float y) const {
    if (Chained())
        return false;
    // An open line has no inside, so nearness decides. Dividing by the zoom keeps the reach the
    // same on screen: 3 units at zoom 1, 1.5 at zoom 2.
    if (kind == OpenLine) {
        const float zoom = SharedDrawSettings != nullptr ? SharedDrawSettings->Zoom2D : 1.0f;
        return IsNearOutline(x, y, 3.0f / zoom);
    }
    // The bounds reject most positions cheaply before the walk over the edges.
    return minX <= x && x <= maxX && minY <= y && y <= maxY && ContainsPoint(x, y);
}

// The start point alone decides, so an edge across the midline goes with the side it starts on.
// Highlighting overrides hiding.
bool BezierObject::SkipsEdgeFrom(float startX) const {
    if (element == nullptr || element->highlighted)
        return false;
    return (startX <= Midline && !element->shownLeft) || (startX >= Midline && !element->shownRight);
}

// Collects the crossings of the outline with the line x = at or y = at, sorts them, and appends a
// span to the entry for each stretch between neighbours that lies inside. Earlier spans in the
// entry are kept.
void BezierObject::Cut(float at, bool alongX, SpanEntry& entry) const {
    const float low = alongX ? minX : minY;
    const float high = alongX ? maxX : maxY;
    if (at < low || at > high || outline.size() < 2)
        return;
    // A structure hidden on both sides gives no spans under the wireframe, unless it is
    // highlighted or in layer 0.
    if (element != nullptr && !element->shownLeft && !element->shownRight && !element->highlighted &&
        SharedDrawSettings != nullptr && SharedDrawSettings->DrawWireframe && layer != 0)
        return;
    const bool wireframeOutline = layer == 0 && SharedDrawSettings != nullptr && SharedDrawSettings->DrawWireframe;
    const glm::vec2 from = alongX ? glm::vec2{at, -512.0f} : glm::vec2{-512.0f, at};
    const glm::vec2 to = alongX ? glm::vec2{at, 512.0f} : glm::vec2{512.0f, at};
    // Kept between calls to reuse its storage, so cuts must run on one thread at a time.
    static std::vector<glm::vec2> points;
    points.clear();
    points.reserve(100);
    for (size_t i = 0; i < outline.size(); ++i) {
        const glm::vec2 a = outline[i];
        const glm::vec2 b = outline[(i + 1) % outline.size()];
        // An edge parallel to the cut has no single crossing; the edges next to it can supply its
        // end points.
        if (alongX ? a.x == b.x : a.y == b.y)
            continue;
        // A hidden layer-0 outline keeps its edges under the wireframe, as the axial view
        // draws it: the cut views show it as a wireframe line.
        if (!wireframeOutline && SkipsEdgeFrom(a.x))
            continue;
        glm::vec2 hit;
        if (Intersect(a, b, from, to, hit))
            points.push_back(hit);
    }
    // The pairing below takes neighbours in the list as neighbours along the cut, so the order
    // matters.
    std::sort(points.begin(), points.end(),
              [](glm::vec2 a, glm::vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    for (size_t i = 0; i < points.size(); ++i) {
        const glm::vec2 a = points[i];
        const glm::vec2 b = points[(i + 1) % points.size()];
        const glm::vec2 middle = (a + b) * 0.5f;
        // The midpoint tells an inside stretch from a gap. A concave outline crossed at 1, 3, 5
        // and 7 is open between 3 and 5, and the midpoint 4 drops that stretch.
        if (!ContainsPoint(middle.x, middle.y))
            continue;
        const float lower = alongX ? std::min(a.y, b.y) : std::min(a.x, b.x);
        const float upper = alongX ? std::max(a.y, b.y) : std::max(a.x, b.x);
        // A span is flat: it runs from lower to upper with both ends at slabDepth.
        entry.spans.push_back({lower, slabDepth, upper, slabDepth});
    }
}

void BezierObject::CutAtX(float x, SpanEntry& entry) const {
    Cut(x, true, entry);
}

void BezierObject::CutAtY(float y, SpanEntry& entry) const {
    Cut(y, false, entry);
}

// Looks for points of either outline inside the other and notes on which side of the midline they
// lie. An entry comes back even without an overlap, then with sides 0, and it describes this
// object, not the other. The left result also stays in leftOverlap.
ReportEntry BezierObject::Overlap(BezierObject& other) {
    leftOverlap = false;
    bool right = false;
    if (minX <= other.maxX && other.minX <= maxX && minY <= other.maxY && other.minY <= maxY) {
        auto mark = [&](const BezierObject& container, const BezierObject& points) {
            for (const glm::vec2 p : points.outline) {
                if (leftOverlap && right)
                    return;
                if (!container.ContainsPoint(p.x, p.y))
                    continue;
                // A shared point exactly on the midline marks neither side.
                if (p.x < Midline)
                    leftOverlap = true;
                else if (p.x > Midline)
                    right = true;
            }
        };
        mark(*this, other);
        mark(other, *this);
    }
    ReportEntry entry;
    entry.id = structureId;
    entry.element = element;
    entry.diagnosticInfo = element != nullptr ? element->diagnosticInfo : nullptr;
    // Bit 1 stands for left and bit 2 for right, so 3 means both.
    entry.sides = (leftOverlap ? 1 : 0) | (right ? 2 : 0);
    entry.text = entry.diagnosticInfo != nullptr ? entry.diagnosticInfo->text : name;
    return entry;
}

double BezierObject::DistanceTo(const glm::dvec3& p) const {
    const BodyArea* area = CurrentBodyArea();
    const int32_t cursorSlice = area != nullptr ? area->GetSliceAtDepth(area->CursorPoint.z) : NoCursorSlice;
    return DistanceTo(p, Midline, cursorSlice);
}

double BezierObject::DistanceTo(const glm::dvec3& p, float midline, int32_t cursorSlice) const {
    return DistanceTo(p, midline, cursorSlice, depth);
}

// The largest double means "no distance": it is returned when the structure is hidden on the side
// of p and when the outline has no points, so a search for the minimum passes over it.
double BezierObject::DistanceTo(const glm::dvec3& p, float midline, int32_t cursorSlice, double outlineDepth) const {
    constexpr double Largest = std::numeric_limits<double>::max();
    if (element != nullptr && !element->highlighted && SideHidden(element, float(p.x), midline))
        return Largest;
    // Inside the outline only the depth counts. On the cursor's own slice the distance is 0 even
    // when p.z lies off the outline's plane.
    if (ContainsPoint(float(p.x), float(p.y)))
        return sliceNumber == cursorSlice ? 0.0 : std::fabs(outlineDepth - p.z);
    double best = Largest;
    for (size_t i = 0; i < outline.size(); ++i) {
        const glm::dvec3 a{outline[i].x, outline[i].y, outlineDepth};
        best = std::min(best, glm::length(p - a));
        // A closed outline's last point joins its first.
        const size_t previousIndex = i > 0 ? i - 1 : (kind != OpenLine && outline.size() > 2 ? outline.size() - 1 : i);
        // Equal indices mark a point with no edge before it: the first of an open line, or of an
        // outline with fewer than three points.
        if (previousIndex != i) {
            const glm::dvec3 previous{outline[previousIndex].x, outline[previousIndex].y, outlineDepth};
            best = std::min(best, SegmentDistance(p, previous, a));
        }
    }
    return best;
}

// With fewer than three control points the old outline stays untouched. The bounds, depth and
// element are not updated here.
bool BezierObject::Build() {
    if (controlPoints.Count() < 3)
        return false;
    outline.clear();
    auto* node = controlPoints.First();
    // A node equal to the one before it is dropped, since it would add a zero-length edge.
    for (int32_t i = 0; i < controlPoints.Count(); ++i, node = node->next)
        if (outline.empty() || outline.back() != node->value)
            outline.push_back(node->value);
    // An existing fill is kept, so new control points reach the fill only after fillPrimitives has
    // been emptied.
    if (!outline.empty() && fillPrimitives.empty()) {
        fillPrimitives = TessellateOutline(outline, false);
        const bool invalid = std::any_of(fillPrimitives.begin(), fillPrimitives.end(),
                                         [](const TessPrimitive& p) { return p.HasInvalidVertex(); });
        // The trapezoid triangulator gives nothing for a three-point area; GLU fills it.
        if (invalid || fillPrimitives.empty())
            fillPrimitives = TessellateWithGlu(outline, false);
    }
    return true;
}

// The list owns its objects through raw pointers. It is never freed itself, so it can still be
// used while the process exits.
std::vector<BezierObject*>& BezierObjects() {
    static auto* objects = new std::vector<BezierObject*>;
    return *objects;
}

BezierObject* CreateBezierObject() {
    auto* object = new BezierObject;
    BezierObjects().push_back(object);
    return object;
}

// The result of Read is not passed on: at the end of the file the caller still gets a listed
// object, with refused false.
BezierObject* ReadBezierObject(File& file, bool* refused) {
    BezierObject* object = CreateBezierObject();
    object->Read(file, refused);
    return object;
}

// The list and the element both hold the raw address, so both let go of it before the delete. The
// caller's pointer becomes null; other copies of it are left dangling.
void DeleteBezierObject(BezierObject*& object) {
    if (object == nullptr)
        return;
    std::erase(BezierObjects(), object);
    Element::RemoveOutline(object);
    delete object;
    object = nullptr;
}

// The target shares the source's element pointer but is not added to that element's outlines. The
// mesh is not copied either.
void CopyBezierObject(BezierObject& target, const BezierObject& source) {
    target.drawFilledOn = source.drawFilledOn;
    target.drawPlainOn = source.drawPlainOn;
    target.element = source.element;
    target.name = source.name;
    target.structureId = source.structureId;
    target.keptValue = source.keptValue;
    target.chainKey = source.chainKey;
    target.linkKey = source.linkKey;
    target.areaNumber = source.areaNumber;
    target.sliceNumber = source.sliceNumber;
    target.layer = source.layer;
    target.depth = source.depth;
    target.relativeDepth = source.relativeDepth;
    target.minX = source.minX;
    target.maxY = source.maxY;
    target.maxX = source.maxX;
    target.minY = source.minY;
    target.centreX = source.centreX;
    target.centreY = source.centreY;
    target.slabDepth = source.slabDepth;
    target.leftOverlap = source.leftOverlap;
    target.kind = source.kind;
    target.fillPrimitives = source.fillPrimitives;
    // The nodes are appended one by one so that the target gets its own list and the source keeps
    // its nodes.
    target.controlPoints.Clear();
    const auto* node = source.controlPoints.First();
    for (int32_t i = 0; i < source.controlPoints.Count() && node != nullptr; ++i, node = node->next)
        target.controlPoints.Append(node->value);
    target.outline = source.outline;
    target.triangles = source.triangles;
    target.drawOrder = source.drawOrder;
}

// The elements are emptied before the deletes, so none is left with the address of a freed
// outline.
void DeleteAllBezierObjects() {
    auto& objects = BezierObjects();
    // Every object goes, so every element's lists are emptied at once.
    Element::ClearAllOutlines();
    for (BezierObject* object : objects)
        delete object;
    objects.clear();
}

// Orders by x, then y, then z with exact comparison. Equal points give false both ways, as a sort
// requires: (1,2,3) comes before (1,2,4).
bool ComparePoints(const glm::dvec3& a, const glm::dvec3& b) {
    if (a.x != b.x)
        return a.x < b.x;
    if (a.y != b.y)
        return a.y < b.y;
    return a.z < b.z;
}

// The handled flag lets one outline take the click: where outlines overlap, the first one asked
// opens the menu. The event's position goes to HitTest unchanged, so it must already be in outline
// coordinates.
void BezierObject::OpenContextMenu(MouseEventArgs& event) {
    if (event.handled)
        return;
    // A structure hidden on both sides opens no menu unless it is highlighted or the outline is in
    // layer 0, the same exceptions as in Cut.
    if (element != nullptr && !element->shownLeft && !element->shownRight && !element->highlighted && layer != 0)
        return;
    if (!HitTest(float(event.x), float(event.y)))
        return;
    OpenElementContextMenu(element);
    event.handled = true;
}
