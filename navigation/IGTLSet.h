// The navigation scene: one volume set into which the received navigation data are turned.
// Scans become volumes, label (voxel) objects surface meshes (through the voxel-object cache),
// points spheres, trajectories spheres or capsules, and tracked instruments spheres or capsules
// placed by the newest tracking frame at every update (an instrument's mesh is made once per
// shape and then moved). Keeps its own log ("_IGTLSet.log").
//
// Threads: scans and voxel objects load on workers; points, trajectories, Update and the
// instruments on the main thread; SetTrackingData on the receive or playback thread;
// RemoveSessionObjects on the thread that opens a session.
// The points and trajectories locks are never held together, nor while a mesh is made; the voxel
// lock only while voxel meshes are added or removed; the tracking lock guards the pending frame
// only. The set's own lists have their own locks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/LocalLog.h"
#include "foundation/Locks.h"
#include "navigation/NavigationImage.h"
#include "navigation/NavigationObject.h"
#include "navigation/NavigationPoint.h"
#include "navigation/NavigationTrackingData.h"
#include "navigation/NavigationTrajectory.h"
#include "render/VolumeTexture.h"

class Camera;
class NavigationInterface;
class VolumeTextureObject;
struct DrawSettings;

class IGTLSet : public VolumeTexture, public LocalLog {
  public:
    // Where the instruments' enable flags come from: the process-wide session by default.
    using SessionSource = std::function<std::shared_ptr<NavigationInterface>()>;

    static constexpr float InstrumentRadius = 1.0f;
    static constexpr double InstrumentLength = 75.0;
    // Capsules shorter than this are made whole rather than placed.
    static constexpr double MinimumPlacedLength = 1e-3;

    IGTLSet(const std::shared_ptr<DrawSettings>& settings, const std::shared_ptr<Camera>& camera);
    ~IGTLSet() override;

    void InitializeVolumes() override;
    // Points, trajectories, instruments and label surfaces keep the OpenIGTLink coordinates they
    // arrived in (RAS): drawn through the RAS mapping to the body.
    glm::dmat4 GetObjectFrame() override;
    // Turns a tracking frame that arrived since the last pass into instruments, then updates
    // the set.
    void Update() override;

    bool LoadScan(std::shared_ptr<NavigationImage> image);
    bool LoadVoxelObject(std::shared_ptr<NavigationObject> object);
    bool LoadPoints(std::vector<NavigationPoint> points);
    bool LoadTrajectories(std::vector<NavigationTrajectory> trajectories);
    // Takes out what the pages of a session put here (voxel meshes, points, trajectories), so that
    // a session opened again leaves nothing its new rows cannot reach; scans and instruments stay.
    // Raises the session count.
    void RemoveSessionObjects();
    // Counts RemoveSessionObjects: a voxel load asked for before a change has lost its row.
    uint64_t GetSessionCount() const { return sessionCount_.load(); }
    // Removes the mesh made of the voxel object whose meta key is this.
    void RemoveVoxelObject(const std::string& metaKey);
    // Always true.
    bool SetTrackingData(std::vector<NavigationTrackingData> frame);
    std::vector<NavigationTrackingData> GetTrackingData();
    void ProcessNewInstruments();

    // Tests: another session in place of the process-wide one.
    void SetSessionSource(SessionSource source);
    // Tests: LoadScan meets an image-library exception after it made the image.
    static void SetScanFaultForTesting(bool fault);

  private:
    void LogLine(const char* operation, long line, const std::string& text);
    // Removes the objects whose look-up names are those keys.
    void RemoveObjectsByName(const std::vector<std::string>& lookupNames);
    // Under the lock: removes the objects of the held records, then holds the new ones.
    template <typename Record>
    void ReplaceHeld(CriticalSection& lock, std::vector<Record>& held, const std::vector<Record>& records);
    void AddNamedObject(const std::shared_ptr<VolumeTextureObject>& object, const RGBAColor& rgba,
                        const std::string& name, const std::string& type, const std::string& lookupName);
    // A voxel object's mesh, named after its meta record and kept among the voxel keys.
    void AddVoxelMesh(const std::shared_ptr<VolumeTextureObject>& mesh, const NavigationObjectMeta& meta);

    // Guards the voxel keys: the meta keys of the meshes LoadVoxelObject added.
    CriticalSection voxelLock_;
    std::vector<std::string> voxelKeys_;
    std::atomic<uint64_t> sessionCount_{0};
    CriticalSection pointsLock_;
    std::vector<NavigationPoint> points_;
    CriticalSection trajectoriesLock_;
    std::vector<NavigationTrajectory> trajectories_;
    CriticalSection trackingLock_;
    // Set by SetTrackingData, taken by Update with exchange(false).
    std::atomic<bool> newData_{false};
    std::vector<NavigationTrackingData> shownInstruments_; // main thread only
    // The shown instruments' objects by key, moved in place by the next frame (main thread only).
    struct InstrumentShape {
        bool sphere = false;
        std::shared_ptr<VolumeTextureObject> object;
    };
    std::map<std::string, InstrumentShape> instrumentShapes_;
    std::vector<NavigationTrackingData> pendingFrame_;
    SessionSource sessionSource_;
};

// "Tracker", "6D Instrument", "3D Instrument", "5D Instrument" for 1 to 4, else
// "Unknown Tracker Type".
std::string GetTrackerTypeName(uint32_t type);
// Half the diameter within 1 ... 100; 1 for a diameter that is not a number.
float NavigationMarkerRadius(float diameter);
// A sphere of 24 x 24 steps, in triangle strips; empty when it cannot be made.
std::shared_ptr<VolumeTextureObject> MakeSphereObject(float radius, double x, double y, double z);
// A 24-sided tube from start to end with a sphere at each end, in triangle strips; empty when
// it cannot be made.
std::shared_ptr<VolumeTextureObject> MakeTubeObject(float radius, double x0, double y0, double z0, double x1, double y1,
                                                    double z1);
// The surface (iso-value 0.49) of the object's label image, centred on the origin and placed by
// its Orientation (read row by row), in RAS: an Orientation given in LPS is turned to RAS. Empty for an empty pointer,
// or voxels shorter than the dimensions ask (the voxels are read in place: the caller keeps the record alive).
std::shared_ptr<VolumeTextureObject> ExtractVoxelSurface(std::shared_ptr<NavigationObject> object);
// The first count voxels as floats by OpenIGTLink scalar type (2 and unknown types: signed 8-bit;
// 64-bit floats truncated like 32-bit ones). The caller checked the byte count.
void ConvertNavigationVoxels(int32_t scalarType, const unsigned char* voxels, size_t count, float* destination);
// Bytes per voxel of an OpenIGTLink scalar type as the scene reads it.
int32_t NavigationScalarBytes(int32_t scalarType);
// Dimensions x bytes per voxel in 64 bits; -1 when a dimension is not positive.
int64_t NavigationVoxelBytes(const NavigationImageBase& record);
