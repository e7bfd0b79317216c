// BodyArea: one region of the atlas with its stack of slices of outlines, its physical size
// and slice range, the cursor point and the transforms that place it over the scans; loading
// from its colour table, its row of the slice-thickness table and its packaged model file;
// slice navigation and the per-frame update. One exists at a time, owned by the atlas view;
// main thread only.
#pragma once

#include <glm/mat4x4.hpp>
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
struct DrawSettings;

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

    void SetPointClickCallback(PointClickCallback callback, void* userData);
    void ClearPointClickCallback();
    PointClickCallback GetPointClickCallback() const { return pointClick_; }
    void* GetPointClickUserData() const { return pointClickUserData_; }

    std::vector<ColorRGBA> colorTable;
    glm::dvec3 MousePoint{0.0};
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
    glm::dmat4 savedModelview3D{1.0};
    glm::dmat4 savedProjection3D{1.0};
    std::array<int32_t, 4> savedViewport3D{0, 0, 0, 0};

  private:
    int32_t StepSlice(int32_t direction);
    void ReadRow(int32_t n);
    void RebuildSliceIndexMap();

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
