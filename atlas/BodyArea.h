// BodyArea: one region of the atlas with its stack of slices of outlines, its physical size
// and slice range, the cursor point and the transforms that place it over the scans; loading
// from its colour table, its row of the slice-thickness table and its packaged model file;
// slice navigation and the per-frame update. One exists at a time, owned by the atlas view;
// main thread only.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "atlas/BezierObject.h"
#include "atlas/BodyAreaSlice.h"
#include "atlas/Element.h"
#include "foundation/Locks.h"
#include "gui/GuiTheme.h"
#include "render/ClipPlanes.h"

class Camera;
class RenderObject;
class TiXmlNode;
class VolumeTexture;
struct DrawSettings;
struct MouseEventArgs;

using PointClickCallback = void (*)(void* userData, double x, double y, double z);

class BodyArea {
  public:
    static constexpr int32_t GridSize = 512;

    BodyArea();
    ~BodyArea();
    BodyArea(const BodyArea&) = delete;
    BodyArea& operator=(const BodyArea&) = delete;

    // Stores the settings and camera as the shared ones, then loads area n. Failures leave the
    // area without slices.
    void Load(int32_t n, const std::shared_ptr<DrawSettings>& settings, const std::shared_ptr<Camera>& camera);
    // Only while the atlas view exists.
    void LoadTessFile(const std::string& path);
    void AddBezierObject(BezierObject* object);
    void SortLayers();
    void CleanUp();
    void ResetObjects();

    // --- Slices and navigation ---
    int32_t GetMinSlice() const;
    int32_t GetMaxSlice() const;
    int32_t GetSliceIndex(int32_t n) const;
    int32_t GetNearestSliceIndex(int32_t n) const;
    int32_t GetSliceAtDepth(double z) const;
    void GoToSlice(int32_t n);
    // -1 without slices.
    int32_t SliceUp();
    int32_t SliceDown();
    // Null without slices.
    BodyAreaSlice* GetCurrentSlice() const;
    void FindSliceOfElement(int32_t structureId);

    // Per frame, before drawing.
    void Update();
    // The view settings' defaults, the middle slice, the 2-D zoom that fits the area into the
    // window height and the 3-D distance limits of the area's extent.
    void ResetView();

    // Every structure within distance of the scene point p, by its models (shown structures
    // only) and by the outlines of the cursor's slice and its two neighbours; an element
    // already in the map keeps the smaller distance.
    void CollectNearbyElements(std::map<Element*, double>& nearby, double distance, const glm::dvec3& p) const;

    // --- Drawing (main thread, main context) ---
    // The atlas in the main window: the 2-D view and, when enabled, the 3-D view.
    void Draw();
    // The 2-D frame (letters, slice number), then the axial view of the cursor's slice.
    void Draw2D();
    void DrawAxial(int32_t sliceNumber);
    void Draw3D();
    // Dual depth peeling of DrawScene3D into the window or, with toWindow false, "FBO_3D".
    void DrawDualPeeling(bool toWindow);
    void DrawVolumeRendering();
    void DrawScene3D();
    void DrawVolumes3D();
    // The peeling targets at the viewport size; remade when the viewport changed.
    void InitDualPeeling();
    // The inverse of the body transform.
    glm::dvec3 ToBodyCoordinates(double x, double y, double z) const;
    void DrawBoundingBox(double opacity) const;

    // The coronal and sagittal cuts of the key controls at scene y, respectively scene x; the
    // span lists are rebuilt only when a remembered key changed.
    void DrawCoronal(double y);
    void DrawSagittal(double x);

    // --- Mouse (events already mapped into the view by the atlas view) ---
    void OnHoverAxial(MouseEventArgs& event);
    void OnClickAxial(MouseEventArgs& event);
    void OnContextClickAxial(MouseEventArgs& event);
    void OnDragAxial(MouseEventArgs& event);
    void OnRightDrag(MouseEventArgs& event);
    void OnWheel(MouseEventArgs& event);
    void OnHover3D(MouseEventArgs& event);
    void OnClick3D(MouseEventArgs& event);
    void OnContextClick3D(MouseEventArgs& event);
    void OnDrag3D(MouseEventArgs& event);
    // The key controls' cuts: y and z (sagittal), x and z (coronal) are the view's coordinates.
    void OnHoverSagittal(MouseEventArgs& event);
    void OnClickSagittal(MouseEventArgs& event);
    void OnContextClickSagittal(MouseEventArgs& event);
    void OnWheelSagittal(MouseEventArgs& event);
    void OnHoverCoronal(MouseEventArgs& event);
    void OnClickCoronal(MouseEventArgs& event);
    void OnContextClickCoronal(MouseEventArgs& event);
    void OnWheelCoronal(MouseEventArgs& event);

    // The nearest slice's index at the point's depth; with recentre the cursor depth moves to
    // the centre of that slice (of the middle slice when there is none).
    int32_t GetSliceIndexAtPoint(const glm::dvec3& point, bool recentre);
    // Navigation: the cursor at (x, y, z) from the area's centre; the hover text emptied.
    void SetCurrentPoint(double x, double y, double z);
    // Every reference outline's structure switched to left / right.
    void ShowAllStructures(bool left, bool right);
    // The span lists at body x, respectively body y (emptied first; only with the atlas view).
    void BuildSagittalCut(float x);
    void BuildCoronalCut(float y);
    // A point of the cut's plane: x along the spans, y their row.
    Element* FindSagittalSpan(const glm::dvec2& point) const;
    Element* FindCoronalSpan(const glm::dvec2& point) const;
    // "BodyArea" with "SliceNumber" under the node; loading without it goes to slice 0.
    bool SerializeState(bool save, TiXmlNode* node);

    // The model under the current mouse event in the 3-D view and its scene point.
    Element* PickElement3D(glm::dvec3& point) const;

    // --- Tools (BodyAreaTools.cpp; main thread; every slice in slice order) ---
    // The area element's, the area drawing's and the area outline's element colours.
    void SetAreaOfInterestColor(const ColorRGBA& color);
    // The free-hand drawings' colour for new points.
    void SetDrawColor(const ColorRGBA& color);
    // Clears the free-hand drawing of the cursor's slice only.
    void ResetDrawn();
    // The area report list, refilled from every slice's area outline.
    std::vector<ReportEntry>& CollectAreaOfInterestStructures();
    // The indexes of the slices whose area outline has at least 3 polygon points.
    void GetAreaSliceIndexes(std::vector<int32_t>& indexes) const;
    // Deletes every area outline; AreasOfInterestChanged once.
    void ClearAreasOfInterest();
    // Copies of the outline as the area outlines of the slice's two neighbours.
    void CopyAreaToNeighbours(BodyAreaSlice* slice, BezierObject* outline);

    // --- Drawings (DrawFile.cpp) ---
    // True only when the whole file was written (a temporary file renamed over the path).
    bool SaveDrawn(const std::string& path);
    // The free-hand drawings from a .draw file (or its legacy layout); an empty path clears
    // them all. Damaged files change nothing.
    void LoadDrawn(const std::string& path);

    // --- Alignment (AlignmentFile.cpp) ---
    // The template and the volume set's placement into the current scan's file.
    void SaveAlignment();
    // Converts an older file of the scan, then reads the current one and rewrites it.
    void LoadAlignment();

    // --- Drill (Drill.cpp); drillObjects change only under lock ---
    // A marker sphere at the scene point; every slice's drill outline from its cuts.
    void SetDrillEndpoint(float radius, const ColorRGBA& color, const glm::dvec3& point);
    // A probe between the scene points (the lower first) in DrillColor.
    void BuildDrill(float radius, const glm::dvec3& origin, const glm::dvec3& destination);
    void ClearDrill();
    // The drill report list, refilled from every slice's drill outline.
    std::vector<ReportEntry>& CollectDrillIntersections();

    void SetPointClickCallback(PointClickCallback callback, void* userData);
    void ClearPointClickCallback();
    PointClickCallback GetPointClickCallback() const { return pointClick_; }
    void* GetPointClickUserData() const { return pointClickUserData_; }

    std::vector<ColorRGBA> colorTable;
    glm::dvec3 MousePoint{0.0};
    // The key views' pan and zoom (the alignment tool's); not saved, and ResetView leaves them.
    glm::dvec3 KeyViewPan{0.0};
    double KeyViewZoom = 1.0;
    SpanList coronalSpans;
    SpanList sagittalSpans;
    ClipPlaneSet clippingSlab;
    // Guards the drill objects.
    CriticalSection lock;
    std::vector<std::shared_ptr<RenderObject>> drillObjects;
    std::map<int32_t, int32_t> sliceIndexMap;
    int32_t areaNumber = -1;
    std::vector<BodyAreaSlice*> slices;
    int32_t gridWidth = GridSize;
    int32_t gridHeight = GridSize;
    int32_t sliceCount = GridSize;
    double pixelSizeX = 1.0 / GridSize;
    double pixelSizeY = 1.0 / GridSize;
    // The thickness every transform uses; a copy of SliceThickness.
    double thickness = 1.0;
    double ScaleX = 1.0;
    double ScaleY = 1.0;
    double ScaleZ = 1.0;
    glm::dvec3 normalizedSize{0.0};
    double largestSize = 1.0;
    glm::dmat4 templateMatrix{1.0};
    double TX = 0.0, TY = 0.0, TZ = 0.0;
    double RX = 0.0, RY = 0.0, RZ = 0.0;
    double SX = 1.0, SY = 1.0, SZ = 1.0;
    glm::dvec3 textureTranslation{0.0};
    glm::dvec3 textureRotation{0.0};
    double textureScale = 1.0;
    glm::dmat4 viewTransform2D{1.0};
    glm::dmat4 rotationTransform2D{1.0};
    glm::dmat4 bodyTransform{1.0};
    // x and y in body millimetres; z the cursor depth in scene coordinates.
    glm::dvec3 CursorPoint{0.0};
    std::string HoverText;
    double SliceThickness = 1.0;
    int32_t SliceStart = 0;
    int32_t SliceEnd = 0;
    int32_t configuredSliceCount = 0;
    // What a cut view's span list was built for; a change of any key rebuilds it.
    struct CutKeys {
        double position = 0.0;
        int32_t visibility = 0;
        int32_t highlight = 0;
        int32_t area = 0;
        bool reservedOutlines = false;
        bool operator==(const CutKeys&) const = default;
    };
    struct CutCache {
        bool built = false;
        CutKeys keys;
        int32_t rebuilds = 0;
    };
    CutCache coronalCut;
    CutCache sagittalCut;
    glm::dmat4 savedModelview3D{1.0};
    glm::dmat4 savedProjection3D{1.0};
    std::array<int32_t, 4> savedViewport3D{0, 0, 0, 0};

  private:
    int32_t StepSlice(int32_t direction);
    // The axial handlers' mapping of the event into body coordinates.
    void MapAxial(MouseEventArgs& event);
    BodyAreaSlice* CursorSlice() const;
    BodyAreaSlice* SliceAt(int32_t index) const;
    void OnHoverCut(MouseEventArgs& event, bool sagittal);
    void OnClickCut(MouseEventArgs& event, bool sagittal);
    void OnContextClickCut(MouseEventArgs& event, bool sagittal);
    void OnWheelCut(MouseEventArgs& event, bool sagittal);
    // The cut's body point from the event; the cursor point or the last mouse position keeps it.
    glm::dvec3 MapCut(MouseEventArgs& event, bool sagittal, bool toCursor);
    void DrawCut(double position, bool sagittal);
    void ReadRow(int32_t n);
    void RebuildSliceIndexMap();
    // The older binary layout: slice records up to the end, or the first that does not fit.
    void LoadLegacyDrawn(const std::vector<unsigned char>& bytes);
    // The older alignment file of the set (named after its second text) read into the template
    // and the set, saved in the current layout and deleted.
    void ConvertOlderAlignment(VolumeTexture& set, const std::string& currentPath);

    PointClickCallback pointClick_ = nullptr;
    void* pointClickUserData_ = nullptr;
    // The spin's last clock reading; -1 until the first spinning frame.
    int64_t lastSpinClock_ = -1;
};

// The element program's uniforms: opacities, depth scale, midline and the displacement.
void SetElementUniforms(float opacity, float left, float right, bool withMass);
// Light 0 and the front material; with enable, lighting with colour material on.
void SetElementLighting(const float ambient[4], const float diffuse[4], const float position[4],
                        const float specular[4], float shininess, bool enable);
// Flat colours: the 2-D views' and the 3-D volume objects' lighting.
void SetFlatLighting();
// Three lines of 50 units through the point; opacity = min(colour alpha / 255, maximum).
void DrawCrosshair3D(const glm::dvec3& point, const ColorRGBA& color, double maximumOpacity);

// The window points at depth 0 and 1 under window position (x, y) from the top left (GLU);
// both zero when the matrices cannot be inverted.
void UnprojectMouse(glm::dvec3& nearPoint, glm::dvec3& farPoint, const glm::dmat4& modelview,
                    const glm::dmat4& projection, const std::array<int32_t, 4>& viewport, double x, double y);
// The candidate nearest to the ray's near point (body coordinates): highlighted, shown on a
// side, or in layer 0 with wireframe; of equally near hits the first in the list.
Element* PickVisibleElement(const std::vector<Element*>& elements, const glm::dvec3& nearPoint,
                            const glm::dvec3& farPoint, bool wireframe, glm::dvec3& picked);

// The object AddBezierObject placed last (program-wide); CleanUp forgets it.
extern BezierObject* LastAddedBezierObject;

// One zlib deflate at level 9; false (logged) unless the stream is complete. The format is
// the zlib stream alone.
bool CompressData(const std::vector<unsigned char>& input, std::vector<unsigned char>& output);
// One zlib inflate into at most size bytes; false (logged) unless the stream ends in it.
bool DecompressData(const std::vector<unsigned char>& input, size_t size, std::vector<unsigned char>& output);
// The texts of zlib's codes -6, -4, -3, -2 and -1; other codes log nothing.
void LogZlibError(int code);
// 16 values in storage order, "%1.5f", single blanks; null gives "".
std::string FormatMatrix(const double* values);
