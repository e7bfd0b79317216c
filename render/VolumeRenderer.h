// The GPU ray caster of one volume set: the front and back depth of a volume's box tree into
// the 3-D frame buffer, then a full-screen pass of the mode's program through the volume. Its
// four programs are looked up by name in the shader manager. The set owns its renderer; the
// renderer only links back weakly, so dropping the set frees both. Main thread, main context.
#pragma once

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class BasicVolumeTexture;
class Camera;
class Shader;
class VolumeTexture;

// The ray-casting program's uniforms that are plain numbers, computed without GL.
struct RayCastValues {
    float stepsize = 0.0f;
    float texStep = 0.4f;
    glm::vec3 eye{0.0f};
    glm::vec3 eyePosition{0.0f};
    glm::vec3 lightPosition{0.0f};
    // Ambient, diffuse, specular, shininess (0 without the camera's settings).
    std::array<float, 4> lighting{};
    std::array<glm::vec3, 3> epsilon{};
};

// The eye direction the programs take: -(p / |p| + 0.5) per axis; (-0.5, -0.5, -0.5) for an
// eye at the origin.
glm::vec3 EyeVectorOf(const Camera& camera);
// Empty for a volume without positive dimensions and size (nothing can be marched through it).
std::optional<RayCastValues> ComputeRayCastValues(const BasicVolumeTexture& volume, const Camera& camera);

// Drawing scopes that need the depth test: the first enables it, the last user disables it.
// Main thread.
void RequireDepthTest();
void ReleaseDepthTest();
int32_t DepthTestUsers();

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

    // Eye direction from the camera (EyeVectorOf).
    virtual glm::vec3 GetEyeVector();
    // The depth geometry: the volume's tree list whole, or cut by each enabled clip plane.
    virtual void DrawProxy(const std::shared_ptr<BasicVolumeTexture>& volume, int32_t clip);
    virtual void DrawClippedProxy(const std::shared_ptr<BasicVolumeTexture>& volume, int32_t clip);
    using ProxyOperation = void (VolumeRenderer::*)(const std::shared_ptr<BasicVolumeTexture>&, int32_t);
    // Front and back depth of the geometry into colour textures 0 and 1, then Render.
    virtual void RenderDepth(const std::shared_ptr<BasicVolumeTexture>& volume, ProxyOperation geometry, int32_t clip);
    // The full-screen ray-casting pass of the mode's program into colour texture 3.
    virtual void Render(const std::shared_ptr<BasicVolumeTexture>& volume, int32_t clip);
    // Once per volume per frame; skips (logging once per renderer) whatever it lacks.
    virtual void Draw(const std::shared_ptr<BasicVolumeTexture>& volume);

    // Live renderers, for leak tests.
    static int32_t LiveCount();

  private:
    // Logs "* line|VolumeRenderer::<operation> <what>" the first time only; returns false.
    bool Skip(int line, const char* operation, const char* what);

    std::weak_ptr<VolumeTexture> volumeSet_;
    std::shared_ptr<Camera> camera_;
    std::vector<std::shared_ptr<Shader>> programs_;
    int32_t mode_ = TransferFunction1D;
    std::set<std::string> skipsLogged_;
};
