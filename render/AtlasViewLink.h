// The seam through which navigation and remote code reach the atlas view (DataSynk with its
// BodyArea), which lives above them. The atlas view installs its link at start-up; callers take
// a copy of the shared pointer for each use. No link installed means "the atlas view does not
// exist"; every member answers "absent" by default.
//
// Threads: GetDrawSettings, GetCamera, GetVolume, SetVolume, HasBodyArea, GetBodyAreaSize and
// CollectNearbyElements may be called from any thread (an implementation holds the body area by
// shared pointer per call); the other members only on the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class Camera;
class VolumeTexture;
struct DrawSettings;

class AtlasViewLink {
  public:
    // Called by the body area's click handler with the cursor point in body-area coordinates.
    using LocationCallback = void (*)(void* context, double x, double y, double z);

    virtual ~AtlasViewLink() = default;

    // The atlas view's shared settings and camera; empty while missing.
    virtual std::shared_ptr<DrawSettings> GetDrawSettings() { return nullptr; }
    virtual std::shared_ptr<Camera> GetCamera() { return nullptr; }
    // The volume set the view shows; SetVolume stores a set as pending, shown from the next update.
    virtual std::shared_ptr<VolumeTexture> GetVolume() { return nullptr; }
    virtual void SetVolume(std::shared_ptr<VolumeTexture>) {}

    virtual bool HasBodyArea() { return false; }
    // Width, height and depth (x, y, z); zeros without a body area.
    virtual std::array<double, 3> GetBodyAreaSize() { return {0.0, 0.0, 0.0}; }
    // Adds half the body area's size to the point, makes it the cursor and clears the hover text.
    virtual void SetCurrentPoint(double, double, double) {}
    // Records element id -> distance for each element within the limit of the point (body-area
    // coordinates), keeping the smaller distance of what the map holds already.
    virtual void CollectNearbyElements(std::map<int32_t, double>&, double, const std::array<double, 3>&) {}
    virtual void SetLocationCallback(void*, LocationCallback) {}
    virtual void ClearLocationCallback() {}
    virtual void SetHoverText(const std::string&) {}

    // Slice numbers; -1 without slices.
    virtual int32_t GetMaxSlice() { return -1; }
    virtual int32_t GetMinSlice() { return -1; }
    virtual int32_t GetSliceAtCursor() { return -1; }
    virtual void GoToSlice(int32_t) {}
    virtual void SliceDown() {}
};

// Installs (or with null removes) the atlas view's link; any thread.
void SetAtlasViewLink(std::shared_ptr<AtlasViewLink> link);
// A copy of the installed link; empty when the atlas view does not exist.
std::shared_ptr<AtlasViewLink> GetAtlasViewLink();
