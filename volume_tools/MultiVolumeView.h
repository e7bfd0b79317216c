// A view of one volume, or of every shown volume of its set, as an axial, sagittal or coronal
// slice through the set's slice passes, or as a 3-D rendering with the view's own camera and
// settings. The volume is held weakly, so the view never keeps it alive. The volume list's
// slice view and the manual registration views are these. Main thread.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "scans/views/ImageViewBase.h"
#include "volume_tools/BasicVolumeTextureProtector.h"

class Camera;
class VolumeTexture;
struct DrawSettings;

// The view's arithmetic, free of GL and of the control tree.
namespace multi_volume {

enum Mode : int32_t { Axial = 0, Sagittal = 1, Coronal = 2, ThreeD = 3 };

// The nearest 3-D viewing distance; the farthest is 8 times it.
constexpr float MinimumDistance = 1024.0f / 3.0f;
constexpr float MaximumDistance = 8.0f * MinimumDistance;

// The point of the set's space its volumes are drawn centred on: the middle of its first volume
// moved by the set's centring offset (the middle of the body area when the set centres on it).
glm::dvec3 SetCentre(VolumeTexture& set);
// The centre's coordinate along the mode's axis (z, x, y); 3-D keeps the depth.
double MiddleDepth(int32_t mode, const glm::dvec3& centre, double depth);
// The next mode of a click: axial, sagittal, coronal, 3-D, axial again.
int32_t NextMode(int32_t mode);
// Pixels per set unit: the larger side of the view over the largest extent, while a body area
// is loaded and the smallest extent is positive; otherwise 0.
double PictureScale(int32_t width, int32_t height, const glm::dvec3& size, bool bodyAreaLoaded);
// Translation to the view's centre times the scale (s, s, 1).
glm::dmat4 ViewMatrix(int32_t width, int32_t height, double scale);
// One slice step per drag event: up (negative dy) goes deeper.
double DragDepth(double depth, double dy);
// The wheel's delta: 5 per notch, 1 with Shift.
double WheelDelta(double wheel, bool shift);
// Slice modes: one slice per wheel event, forward for a positive delta.
double WheelDepth(double depth, double delta);
// 3-D: the distance grows by the delta, kept within the limits.
float WheelDistance(float distance, double delta, float minimum, float maximum);

struct Rotation {
    double vertical = 0.0;
    double horizontal = 0.0;
};
// A 3-D drag: the vertical angle grows by dy / 2 (clamped to -89..89 when asked), wraps into
// -90..270, then the horizontal angle follows dx / 2, reversed while the view is upside down.
Rotation DragRotation(Rotation rotation, double dx, double dy, bool clamp);

} // namespace multi_volume

class MultiVolumeView : public ImageViewBase, public BasicVolumeTextureProtector {
  public:
    MultiVolumeView(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~MultiVolumeView() override;

    void OnUpdate() override;
    void DrawContent() override;
    void OnLeftClick(MouseEventArgs& event) override;
    void OnLeftDrag(MouseEventArgs& event) override;
    void OnRightDrag(MouseEventArgs& event) override;
    void OnMouseWheel(MouseEventArgs& event) override;
    // The view draws through the set; it has no picture of its own.
    void RebuildTexture() override {}

    // The first volume of an empty view moves the depth to the set's middle for the mode.
    void SetVolume(const std::shared_ptr<BasicVolumeTexture>& volume) override;
    // The set of the view's volume; empty without a volume or once the set is gone.
    std::shared_ptr<VolumeTexture> GetVolumeSet() const;

    DrawSettings& GetDrawSettings() const { return *settings_; }
    Camera& GetCamera() const { return *camera_; }
    const glm::dmat4& GetViewMatrix() const { return viewMatrix_; }

    int32_t mode = multi_volume::Axial;
    // Only the view's own volume; false: every shown volume of its set.
    bool single = true;
    bool clickCyclesMode = true;
    double sliceDepth = 0.0;

  protected:
    // Background, the set's slice or 3-D drawing placed by the matrix, and the captions.
    void DrawView(const glm::dmat4& matrix);

    glm::dmat4 viewMatrix_{1.0};

  private:
    std::shared_ptr<Camera> camera_;
    std::shared_ptr<DrawSettings> settings_;
};
