// DataSynk: the atlas view, owner of the shown body area, its view settings, its 3-D camera
// and the scan volume set drawn with it. One instance, kept in AtlasView; a control without
// parent that takes every mouse event no other control hits.
//
// The view lock guards the two volume pointers, the segment manager and the body-area, settings
// and camera pointers
// (written by the main thread under it, copied by other threads under it); volume sets may be
// handed in from any thread. The scene lock is held by the main thread while it loads or drops
// the body area, and by other threads while they read the area through their copy, so they
// never meet a half-loaded area or outlines being freed. Lock order: scene lock, view lock,
// ElementLock.
#pragma once

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Locks.h"
#include "gui/Control.h"

class BasicVolumeTexture;
class BodyArea;
class Camera;
class SegmentManager;
class VolumeTexture;
struct DrawSettings;

class DataSynk : public Control {
  public:
    // Loads the structure colour table.
    DataSynk();
    ~DataSynk() override;

    // Any thread: the set becomes current at the next update.
    void SetVolume(const std::shared_ptr<VolumeTexture>& volume);
    // Any thread: a copy of the current set.
    std::shared_ptr<VolumeTexture> GetVolume();
    // The update's hand-over of a pending set (main thread).
    void AdoptPendingVolume();
    // -1 while no body area is loaded.
    int32_t GetBodyAreaNumber() const;
    // Main thread.
    void LoadScene(int32_t n);
    // Switches the view in AtlasView to body area n; n <= 0 only unloads.
    static void SelectBodyArea(int32_t n);
    // Loads the scan of the area key from the folder into the current set, or into a new set
    // handed to SetVolume; false (nothing changed) when the scan does not load.
    bool SetUpSeriesVolume(const std::string& folder, const std::string& name);
    bool SetUpBmpVolume(const std::string& folder, const std::string& name);
    // Any thread: the segment list of the view in AtlasView, whatever object it is called on;
    // made on the first request under that view's lock and kept for its life. Null while
    // AtlasView is.
    std::shared_ptr<SegmentManager> GetSegmentManager();
    // Any thread: AtlasView's segment list when one was made, never making it.
    std::shared_ptr<SegmentManager> ExistingSegmentManager();
    // Volume changes acted on (the alignment reload's count).
    int32_t VolumeChangesSeen() const { return volumeChangesSeen_; }

    void OnUpdate() override;
    void DrawContent() override;

    // --- Mouse (DataSynkMouse.cpp): nothing without a body area ---
    // Doubles x in two-view stereo and keeps the event as AtlasMouseEvent before routing it.
    void DispatchMouse(MouseEventArgs& event) override;
    void OnMouseMove(MouseEventArgs& event) override;
    void OnLeftClick(MouseEventArgs& event) override;
    void OnRightClick(MouseEventArgs& event) override;
    void OnLeftDrag(MouseEventArgs& event) override;
    void OnRightDrag(MouseEventArgs& event) override;
    void OnMouseWheel(MouseEventArgs& event) override;
    // The window position into the view's plane through viewMatrix (with settings and area).
    void MapToView(MouseEventArgs& event) const;
    // "Synk": the cursor slice, the draw settings and the "VisibilityList" of shown structures
    // with their colours. Restoring without "Synk" or "VisibilityList" gives false.
    bool SerializeState(bool save, int32_t context, TiXmlNode* node) override;

    // Main thread.
    std::shared_ptr<BodyArea> GetBodyArea() const { return bodyArea_; }
    std::shared_ptr<DrawSettings> GetDrawSettings() const { return drawSettings_; }
    std::shared_ptr<Camera> GetCamera() const { return camera_; }

    // Any thread: copies taken under the view lock.
    std::shared_ptr<DrawSettings> CopyDrawSettings();
    std::shared_ptr<Camera> CopyCamera();
    // Any thread, only while SceneLock is held, and the copy dropped before the lock is: so the
    // main thread stays the area's last owner and frees it (its clean-up frees every outline).
    std::shared_ptr<BodyArea> CopyBodyArea();
    CriticalSection& SceneLock() { return sceneLock_; }

    glm::dmat4 viewMatrix{1.0};

  private:
    bool SetUpVolume(const std::shared_ptr<BasicVolumeTexture>& volume);
    // The set centres its volumes on the loaded body area's size (nothing without an area).
    void CentreOnBodyArea(VolumeTexture& set) const;
    void RouteToViews(MouseEventArgs& event, void (BodyArea::*axial)(MouseEventArgs&),
                      void (BodyArea::*view3D)(MouseEventArgs&));

    CriticalSection sceneLock_;
    CriticalSection viewLock_;
    std::shared_ptr<VolumeTexture> pendingVolume_;
    std::shared_ptr<VolumeTexture> currentVolume_;
    std::shared_ptr<BodyArea> bodyArea_;
    std::shared_ptr<DrawSettings> drawSettings_;
    std::shared_ptr<Camera> camera_;
    std::shared_ptr<SegmentManager> segmentManager_;
    // VolumeSetCounter as the update last acted on it.
    int32_t lastVolumeCounter_ = -1;
    int32_t volumeChangesSeen_ = 0;
};

// The atlas view; null until the agreement is accepted.
extern DataSynk* AtlasView;
// The last mouse event given to the atlas view (x doubled in two-view stereo).
extern MouseEventArgs AtlasMouseEvent;
