// DataSynk: the atlas view, owner of the shown body area, its view settings, its 3-D camera
// and the scan volume set drawn with it. One instance, kept in AtlasView; a control without
// parent that takes every mouse event no other control hits.
//
// The view lock guards the two volume pointers; volume sets may be handed in from any thread.
#pragma once

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <memory>

#include "foundation/Locks.h"
#include "gui/Control.h"

class BodyArea;
class Camera;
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

    std::shared_ptr<BodyArea> GetBodyArea() const { return bodyArea_; }
    std::shared_ptr<DrawSettings> GetDrawSettings() const { return drawSettings_; }
    std::shared_ptr<Camera> GetCamera() const { return camera_; }

    glm::dmat4 viewMatrix{1.0};

  private:
    CriticalSection viewLock_;
    std::shared_ptr<VolumeTexture> pendingVolume_;
    std::shared_ptr<VolumeTexture> currentVolume_;
    std::shared_ptr<BodyArea> bodyArea_;
    std::shared_ptr<DrawSettings> drawSettings_;
    std::shared_ptr<Camera> camera_;
};

// The atlas view; null until the agreement is accepted.
extern DataSynk* AtlasView;
