// BezierObject: one outline of one structure on one slice of a body area (a closed outline, a
// filled area or an open line), the program-wide list that owns every object, and the
// geometry on one object: bounds, containment, nearness, hit test, cuts, overlap, distance,
// outline building and mesh. Main thread only.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

#include "atlas/DoubleLinkedList.h"
#include "atlas/ReportEntry.h"
#include "gui/GuiTheme.h"
#include "render/Tessellation.h"

class File;
class vtkPolyData;
struct Element;
struct MouseEventArgs;

// The structure whose reference outlines a slice keeps apart from its layer groups.
inline constexpr int32_t ReservedStructureId = 5004664;

// The highest layer a model record may name: a slice keeps a group for every layer up to an
// outline's, so a damaged layer must not size that list (drawn areas use 999).
inline constexpr int32_t MaxOutlineLayer = 4095;

// Kinds of outline.
inline constexpr int32_t FilledArea = 0;
inline constexpr int32_t OpenLine = 3;

// One structure's cross-section spans on a cut, each (lower end, depth, upper end, depth).
struct SpanEntry {
    Element* element = nullptr;
    std::vector<std::array<float, 4>> spans;
};

class BezierObject {
  public:
    BezierObject();
    virtual ~BezierObject();
    BezierObject(const BezierObject&) = delete;
    BezierObject& operator=(const BezierObject&) = delete;

    // One object record of the model data. False (nothing read) at or past the end; a record
    // that cannot be whole (sizes beyond the bytes left, a bad name) is refused with false and
    // allocates nothing. True with fewer than two points leaves the object unattached.
    bool Read(File& file, bool* refused = nullptr);
    void Clear();

    void UpdateBounds();
    bool ContainsPoint(float x, float y) const;
    bool IsNearOutline(float x, float y, float distance) const;
    bool HitTest(float x, float y) const;
    // Unless handled or the structure is hidden, unhighlighted and outside layer 0: a hit at
    // the event's body position opens the element context menu; handled.
    void OpenContextMenu(MouseEventArgs& event);
    void CutAtX(float x, SpanEntry& entry) const;
    void CutAtY(float y, SpanEntry& entry) const;
    // Sets this object's left-overlap flag.
    ReportEntry Overlap(BezierObject& other);
    // Body-area coordinates: 0 inside the outline on the cursor's slice, the depth difference
    // inside it elsewhere, else the distance to the outline at its depth; the largest double on
    // a hidden side of an unhighlighted structure.
    double DistanceTo(const glm::dvec3& point) const;
    // The same with the midline and the cursor's slice given (NoCursorSlice: none), so a worker
    // reads nothing that changes after loading but the element's flags (under ElementLock).
    double DistanceTo(const glm::dvec3& point, float midline, int32_t cursorSlice) const;
    // The same with the outline lying at the given depth.
    double DistanceTo(const glm::dvec3& point, float midline, int32_t cursorSlice, double outlineDepth) const;
    static constexpr int32_t NoCursorSlice = INT32_MIN;
    bool Build();
    // Cached; null when there is nothing to mesh. Not owned by the caller.
    vtkPolyData* GetPolyData();

    // --- Drawing (GL state as the caller left it; client-side vertex arrays) ---
    // Axial view: the side and highlight rules, then the standard or plain draw.
    void Draw();
    // 3-D view: as Draw, but a hidden structure only when highlighted. Unseen (the object lands
    // wholly where nothing drawn is read) sets the colour and uniforms as ever and skips the draws.
    void Draw3D(bool unseen = false);
    // The fill (filled areas) and the outline; nothing for chained objects.
    void DrawFilled(const ColorRGBA& color, bool unseen = false);
    // The outline alone; nothing for chained objects.
    void DrawPlain(const ColorRGBA& color, bool unseen = false);

    // Standard and plain draws; off for chained objects.
    bool drawFilledOn = true;
    bool drawPlainOn = true;
    Element* element = nullptr;
    std::string name;
    int32_t structureId = 0;
    int32_t keptValue = 0;
    int32_t chainKey = 0;
    int32_t linkKey = 0;
    int32_t areaNumber = 0;
    int32_t sliceNumber = 0;
    int32_t layer = 0;
    double depth = 0.0;
    double relativeDepth = 0.0;
    float minX = FLT_MAX;
    float maxY = -FLT_MAX;
    float maxX = -FLT_MAX;
    float minY = FLT_MAX;
    float centreX = 0.0f;
    float centreY = 0.0f;
    float slabDepth = 0.0f;
    bool leftOverlap = false;
    int32_t kind = FilledArea;
    std::vector<TessPrimitive> fillPrimitives;
    DoubleLinkedList<glm::vec2> controlPoints;
    std::vector<glm::vec2> outline;
    std::vector<std::array<glm::vec2, 3>> triangles;
    int32_t drawOrder = 0;

  private:
    void DrawBySide(bool wireframeHidden, bool unseen);
    void DrawOutline(const ColorRGBA& color, bool unseen);
    bool Chained() const { return chainKey != 0 || linkKey != 0; }
    bool SkipsEdgeFrom(float startX) const;
    void Cut(float at, bool alongX, SpanEntry& entry) const;
    void AttachElement();
    static void ReleaseMesh(vtkPolyData* mesh);

    // The mesh cache (a vtkPolyData reference), released by the destructor.
    vtkPolyData* mesh_ = nullptr;
};

// The program-wide list; it owns every object.
std::vector<BezierObject*>& BezierObjects();
BezierObject* CreateBezierObject();
// Returned (and kept in the list) even when the read found nothing; refused tells the loader
// that the record was damaged and the rest of the data cannot be framed.
BezierObject* ReadBezierObject(File& file, bool* refused = nullptr);
void DeleteBezierObject(BezierObject*& object);
// Every public member of source into target (the copy keeps the source's slice number and
// depth); the target's mesh cache stays empty, so GetPolyData builds its own.
void CopyBezierObject(BezierObject& target, const BezierObject& source);
void DeleteAllBezierObjects();

// Enables the vertex array and caches the current element program's side and highlight
// uniform locations (-1 when absent).
void SetBezierUniformLocations();

bool ComparePoints(const glm::dvec3& a, const glm::dvec3& b);
