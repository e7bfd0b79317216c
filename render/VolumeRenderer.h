// The GPU ray caster of one volume set: its four programs, looked up by name in the shader
// manager, and the render mode that picks the ray-casting one. The set owns its renderer; the
// renderer only links back weakly, so dropping the set frees both.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class Camera;
class Shader;
class VolumeTexture;

class VolumeRenderer {
  public:
    enum Mode : int32_t { OctreeDepth = 0, MaximumIntensity = 1, TransferFunction0D = 2, TransferFunction1D = 3 };
    // In mode order.
    static const char* const ProgramNames[4];

    // Looks its programs up at once.
    VolumeRenderer(const std::weak_ptr<VolumeTexture>& volumeSet, const std::shared_ptr<Camera>& camera);
    virtual ~VolumeRenderer();
    VolumeRenderer(const VolumeRenderer&) = delete;
    VolumeRenderer& operator=(const VolumeRenderer&) = delete;

    // Four entries, empty where the manager has no compiled program of that name; keeps the mode.
    virtual void LoadShaders();
    // Every program leaves the shader registry; the list is emptied.
    virtual void Release();
    // Only 0 <= mode < number of programs is taken.
    virtual void SetMode(int32_t mode);
    int32_t GetMode() const { return mode_; }
    // Empty once the set is gone: the passes then draw nothing.
    std::shared_ptr<VolumeTexture> GetVolumeSet() const { return volumeSet_.lock(); }
    const std::shared_ptr<Camera>& GetCamera() const { return camera_; }
    const std::vector<std::shared_ptr<Shader>>& GetPrograms() const { return programs_; }

    // Live renderers, for leak tests.
    static int32_t LiveCount();

  private:
    std::weak_ptr<VolumeTexture> volumeSet_;
    std::shared_ptr<Camera> camera_;
    std::vector<std::shared_ptr<Shader>> programs_;
    int32_t mode_ = TransferFunction1D;
};
