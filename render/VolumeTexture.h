// One displayed volume set: an ordered list of volumes that share one transform and are drawn
// together (fused scans, or the frames of 4-D data played one at a time), an ordered list of
// mesh objects drawn with the same transform, and the ray caster it makes for itself once its
// volumes are on the GPU. Volumes added without a GL context are prepared at the next Update.
//
// Lock order: VolumeRendererLock, then the volume-list lock, then a volume's own lock. The
// object-list lock is never taken together with the volume-list lock; the transform lock is
// taken alone.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Locks.h"
#include "render/ClipPlanes.h"
#include "render/VolumeParent.h"

class BasicVolumeTexture;
class Camera;
class Tube;
class VolumeRenderer;
class VolumeTextureObject;
struct DrawSettings;
struct SliceArguments;

// Raised by every change of a volume or object list of any set, and by every set's
// construction and destruction; views compare it with the value they acted on.
extern std::atomic<int32_t> VolumeSetCounter;
// Program-wide current volume and object: one index for all sets, each set reads it against
// its own list. -1 means none.
extern std::atomic<int32_t> CurrentVolumeIndex;
extern std::atomic<int32_t> CurrentObjectIndex;
// False when the last InitializeVolumes of any set met a volume that failed its preparation;
// Update makes a renderer only while it is true.
extern std::atomic<bool> VolumeRenderingReady;
// Held for the whole of every Update of every set.
CriticalSection& VolumeRendererLock();

// The camera and view settings given to the latest set's construction; a new renderer takes a
// copy of the camera.
struct VolumeSetDefaults {
    std::shared_ptr<Camera> camera;
    std::shared_ptr<DrawSettings> settings;
};
VolumeSetDefaults GetVolumeSetDefaults();
// Forgets the first-playback time, so the next playback Update starts the clock again (tests).
void ResetPlaybackClock();

// The view-aligned proxy slices of a box 0..maxSize (widened to -0.5..1.5 x maxSize) for a
// modelview, back to front: three vertices per triangle in the drawing space. Empty when the
// spacing is not a positive finite number or would give more than MaximumProxySlices planes.
constexpr double MaximumProxySlices = 16384.0;
std::vector<glm::vec4> BuildProxySlices(const glm::dvec3& maxSize, double spacing, const glm::dmat4& modelview);
// The same for the box low..high itself.
std::vector<glm::vec4> BuildProxySlices(const glm::dvec3& low, const glm::dvec3& high, double spacing,
                                        const glm::dmat4& modelview);
// Whether a spacing gives a drawable number of planes for that box and modelview.
bool ProxySpacingValid(const glm::dvec3& maxSize, double spacing, const glm::dmat4& modelview);
bool ProxySpacingValid(const glm::dvec3& low, const glm::dvec3& high, double spacing, const glm::dmat4& modelview);

class VolumeTexture : public VolumeParent, public std::enable_shared_from_this<VolumeTexture> {
  public:
    using VolumePointer = std::shared_ptr<BasicVolumeTexture>;
    using ObjectPointer = std::shared_ptr<VolumeTextureObject>;

    // Stores camera and settings as the program-wide defaults; raises the counter.
    VolumeTexture(const std::shared_ptr<Camera>& camera, const std::shared_ptr<DrawSettings>& settings);
    ~VolumeTexture() override;
    VolumeTexture(const VolumeTexture&) = delete;
    VolumeTexture& operator=(const VolumeTexture&) = delete;

    virtual std::string GetTypeName() const { return "VolumeTexture"; }
    virtual void ClearVolumes(bool keepFirst);
    virtual void HideVolumes(bool keepFirst);
    virtual void ShowVolumes();
    virtual std::string GetVolumeId();
    virtual void InitializeVolumes();
    virtual void RebuildVolumeData();
    virtual void Update();
    virtual void DrawObjectsCapped(ClipPlaneSet& planes, const glm::dmat4& matrix);
    virtual void DrawObjectsTransformed(const glm::dmat4& matrix);
    virtual void DrawObjects();
    virtual glm::dvec3 GetSize();
    virtual glm::dvec3 GetMaxSize();
    void DrawVolume(const VolumePointer& volume, double opacity, double spacing) override;
    virtual void DrawAllVolumes(double opacity, double spacing);
    virtual void DrawImages(int32_t slice, double opacity, const std::array<double, 8>& corners);
    virtual void DrawAxialSlice(const std::array<double, 10>& d, const VolumePointer& volume);
    virtual void BeginAxialPass(const std::array<double, 10>&) {}
    virtual void EndAxialPass(const std::array<double, 10>&) {}
    virtual void DrawSagittalSlice(const std::array<double, 10>& d, const VolumePointer& volume);
    virtual void BeginSagittalPass(const std::array<double, 10>&) {}
    virtual void EndSagittalPass(const std::array<double, 10>&) {}
    virtual void DrawCoronalSlice(const std::array<double, 10>& d, const VolumePointer& volume);
    virtual void BeginCoronalPass(const std::array<double, 10>&) {}
    virtual void EndCoronalPass(const std::array<double, 10>&) {}
    virtual void EmptyHook() {}

    void ClearPrepared() override { prepared_ = false; }
    bool IsPrepared() const { return prepared_; }

    // An empty pointer changes nothing.
    void AddVolume(const VolumePointer& volume);
    void RemoveVolume(const VolumePointer& volume);
    std::vector<VolumePointer> GetVolumes();
    VolumePointer GetFirstVolume();
    VolumePointer FindVolumeByName(const std::string& name);
    void MoveVolumeUp(const VolumePointer& volume);
    void MoveVolumeDown(const VolumePointer& volume);
    void HideVolume(const VolumePointer& volume);
    void ShowVolume(const VolumePointer& volume);
    // The volume's hidden flag, read under the volume-list lock that guards its writes.
    bool IsVolumeHidden(const VolumePointer& volume);
    void SelectVolume(const VolumePointer& volume);
    void SetCurrentVolumeIndex(int32_t index);
    // Resets the program-wide index to -1 when it does not fit this set's list.
    VolumePointer GetCurrentVolume();
    std::string GetFirstVolumeIdentity();

    // An empty pointer changes nothing.
    void AddObject(const ObjectPointer& object);
    void RemoveObject(const ObjectPointer& object);
    std::vector<ObjectPointer> GetObjects();
    void MoveObjectUp(const ObjectPointer& object);
    void MoveObjectDown(const ObjectPointer& object);
    void SelectObject(const ObjectPointer& object);
    ObjectPointer GetCurrentObject();
    ObjectPointer FindObjectByName(const std::string& lookupName);

    glm::dmat4 GetTransform();
    // The frame the mesh objects' coordinates are given in, mapped to the set's centred body
    // frame: drawn as transform x object frame. Identity for objects made in the body's frame; a
    // set whose objects keep the patient coordinates they arrived in answers its patient mapping.
    virtual glm::dmat4 GetObjectFrame() { return glm::dmat4(1.0); }
    glm::dmat4 GetInverseTransform();
    void SetTransform(const glm::dmat4& matrix);
    void SetInverseTransform(const glm::dmat4& matrix);
    void ResetTransform();

    // A copy of the body area's size: the centring offset is half the difference to it.
    void SetReferenceSize(double x, double y, double z);
    void ClearReferenceSize();
    std::optional<glm::dvec3> GetReferenceSize();
    glm::dvec3 GetCentringOffset();

    std::shared_ptr<VolumeRenderer> GetRenderer();

    // Registration drivers, run on a worker: the moving volume onto the first one (versor rigid
    // stage, after resetting the set transform and both texture matrices), or the volume at
    // movingIndex onto the one at fixedIndex (translation, versor rigid, affine stages). An
    // invalid request returns false silently; otherwise a progress form and a log scope frame
    // the run, and a failure is logged and shown. Nothing is thrown.
    virtual bool RegisterRigid(const VolumePointer& moving);
    virtual bool RegisterAffine(uint32_t fixedIndex, uint32_t movingIndex);
    // The fixed volume's placement in the set's last registration run: the stages' matrices (between
    // the two volumes' centred index frames) draw the moving volume and the results from it.
    glm::dmat4 GetRegistrationPlacement();
    // Every volume's alignment file, in list order, under the volume-list lock.
    virtual void SaveAlignment();
    virtual void LoadAlignment();
    // Inverse transform x translate(-size/2) x translate(offset): the 2-D drawings' matrix.
    glm::dmat4 GetSliceMatrix();
    // How many times the proxy slices were built (tests and benchmarks).
    int32_t ProxyBuildCount() const { return proxyBuilds_; }

    std::string name;
    std::string secondText;
    std::array<std::shared_ptr<Tube>, 3> axisTubes;
    glm::dvec3 userTranslation{0.0};
    glm::dvec3 userRotation{0.0};
    glm::dvec3 userScale{1.0};
    // Playback, written by the windowing form.
    std::atomic<bool> playAs4D{false};
    std::atomic<bool> synchroniseFrames{true};
    std::atomic<uint32_t> currentFrame{0};
    std::atomic<double> frameRate{10.0};

  private:
    void Playback();
    void SlicePass(const std::array<double, 10>& d, const VolumePointer& volume, int axis);
    // Pushes the 3-D drawing space and rebuilds the proxy slices when the modelview changed;
    // false (nothing pushed) for a spacing that cannot be drawn.
    bool EnterDrawingSpace(double spacing);
    void ObjectPass(const glm::dmat4* multiply, ClipPlaneSet* planes, const glm::dmat4& matrix);

    std::shared_ptr<VolumeRenderer> renderer_;
    std::atomic<bool> prepared_{true};
    CriticalSection transformLock_;
    glm::dmat4 transform_{1.0};
    glm::dmat4 inverseTransform_{1.0};
    glm::dmat4 registrationPlacement_{1.0};
    glm::dvec3 centringOffset_{0.0};
    std::optional<glm::dvec3> referenceSize_;
    CriticalSection volumeLock_;
    CriticalSection objectLock_;
    std::vector<glm::vec4> sliceVertices_;
    glm::dmat4 cachedModelview_{1.0};
    glm::dvec3 cachedLow_{0.0};
    glm::dvec3 cachedHigh_{0.0};
    int32_t proxyBuilds_ = 0;
    bool spacingLogged_ = false;
    std::vector<VolumePointer> volumes_;
    std::vector<ObjectPointer> objects_;
};
