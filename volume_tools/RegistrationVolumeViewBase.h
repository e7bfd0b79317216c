// The common part of the three manual registration views: a multi-volume view of every shown
// volume of the set in one fixed orientation, with six handles at its corners and edges. Two
// rotate the view's volume about the axis normal to the view, four translate it in the view's
// plane; a click is a fixed step, a drag a step proportional to the movement. Each step goes
// into the volume's alignment matrix (A x T), then the atlas view's set saves its alignment
// files. Pan offset, zoom and pan mode are shared by all three views. Main thread.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <string>

#include "volume_tools/MultiVolumeView.h"

class DragButton;

// The handles' arithmetic, free of GL and of the control tree.
namespace manual_registration {

enum View : int32_t { Axial = 0, Sagittal = 1, Coronal = 2 };
enum Handle : int32_t {
    RotateLeft = 0,
    RotateRight,
    TranslateLeft,
    TranslateRight,
    TranslateTop,
    TranslateBottom,
    NoHandle,
};
constexpr int32_t HandleCount = 6;
constexpr int32_t HandleSide = 32;

// The handle's name string and picture resource.
const char* HandleName(Handle handle);
uint16_t HandlePicture(Handle handle);
struct HandlePlace {
    int32_t top = 0;
    int32_t left = 0;
};
// Where the handle sits in a view of that size.
HandlePlace HandlePosition(Handle handle, int32_t width, int32_t height);

// The axis normal to the view.
glm::dvec3 RotationAxis(View view);
bool IsRotateHandle(Handle handle);
// Degrees of a click, and of a drag by (dx, dy), on a rotate handle.
double RotateClickAngle(View view, Handle handle);
double RotateDragAngle(View view, Handle handle, double dx, double dy);
// The translation of a click on a translate handle, and of a drag by (dx, dy) on a translate
// handle or, with NoHandle, on the view itself.
glm::dvec3 TranslateClickStep(View view, Handle handle);
glm::dvec3 TranslateDragStep(View view, Handle handle, double dx, double dy);
// The transform T of a click or a drag on the handle (a rotation for a rotate handle, else a
// translation); the new alignment matrix is A x T.
glm::dmat4 HandleTransform(View view, Handle handle, bool drag, double dx, double dy);

// The pan offset after a drag on the view with pan mode on: its two components of the view
// grow by half the movement.
glm::dvec3 PanAfterDrag(View view, const glm::dvec3& pan, double dx, double dy);
// The picture's shift in the view: the view's two pan components.
glm::dvec3 PanShift(View view, const glm::dvec3& pan);

} // namespace manual_registration

class RegistrationVolumeViewBase : public MultiVolumeView {
  public:
    RegistrationVolumeViewBase(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                               int32_t height);
    // Deletes the handles, which no layout owns.
    ~RegistrationVolumeViewBase() override;

    // Places the handles, then the base's view matrix times the scale (zoom, zoom, 1).
    void OnUpdate() override;

    virtual void RotateClick(DragButton* handle, MouseEventArgs* event) = 0;
    virtual void RotateDrag(DragButton* handle, MouseEventArgs* event) = 0;
    virtual void TranslateClick(DragButton* handle, MouseEventArgs* event) = 0;
    virtual void TranslateDrag(DragButton* handle, MouseEventArgs* event) = 0;

    DragButton* GetHandle(manual_registration::Handle handle) const;
    // Which handle the button is; NoHandle for null or a foreign button.
    manual_registration::Handle HandleOf(const DragButton* button) const;

    // Shared by the three views, never reset.
    static inline glm::dvec3 PanOffset{0.0};
    static inline double Zoom = 1.0;
    static inline bool PanMode = false;

  protected:
    // The volume's alignment matrix becomes A x T (nothing without a volume); then the atlas
    // view's set, when there is one, saves its alignment files.
    void ApplyTransform(const glm::dmat4& transform);
    // The step of a handle of this view, applied.
    void ApplyHandle(manual_registration::View view, DragButton* handle, bool drag, const MouseEventArgs* event);
    // A drag on the view itself: pans with pan mode on, else translates as "no handle".
    void DragView(manual_registration::View view, MouseEventArgs& event);
    // Draws with the view's two pan components added to the view matrix.
    void DrawPanned(manual_registration::View view);

  private:
    std::array<DragButton*, manual_registration::HandleCount> handles_{};
};
