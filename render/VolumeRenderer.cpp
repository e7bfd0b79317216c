/*
 * Draws one volume by GPU ray casting in two passes. Draw checks what the passes need, RenderDepth
 * rasterises the volume's box tree twice so that colour textures 0 and 1 hold the nearest and
 * farthest surface positions, and Render then runs the current mode's program over a full-screen
 * quad into target 3. The numeric uniforms are worked out without GL by ComputeRayCastValues.
 * LoadShaders must have filled the program list first, and slot 0 serves the depth pass whatever
 * the mode is.
 */
#include "render/VolumeRenderer.h"

#include <GL/glew.h>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <atomic>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "gui/DisplayState.h"
#include "gui/Projection.h"
#include "render/BasicVolumeTexture.h"
#include "render/Camera.h"
#include "render/ClipPlanes.h"
#include "render/DrawSettings.h"
#include "render/FrameBufferObject.h"
#include "render/GLHelpers.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/VolumePrograms.h"
#include "render/VolumeTexture.h"

namespace {

std::atomic<int32_t> liveRenderers{0};
// A plain integer, not an atomic one: require and release calls have to stay on one thread.
int32_t depthTestUsers = 0;

// Depth textures 2 and colour textures 0-3 are read; fewer cannot be ray cast.
constexpr size_t RayCastTargets = 4;

// The projection is loaded by the passes; the caller's comes back afterwards.
class ScopedProjection {
  public:
    // Pushing duplicates the current projection, so it stays in force until a pass loads its own.
    // Both ends leave the modelview mode selected, whatever the caller had.
    ScopedProjection() {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
    ~ScopedProjection() {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
    ScopedProjection(const ScopedProjection&) = delete;
    ScopedProjection& operator=(const ScopedProjection&) = delete;
};

// Ties the count to a scope, so an early return cannot leave the depth test required.
class ScopedDepthTestUser {
  public:
    ScopedDepthTestUser() { RequireDepthTest(); }
    ~ScopedDepthTestUser() { ReleaseDepthTest(); }
    ScopedDepthTestUser(const ScopedDepthTestUser&) = delete;
    ScopedDepthTestUser& operator=(const ScopedDepthTestUser&) = delete;
};

// BindSamplerTexture for a frame buffer's own 2-D texture names.
void BindSampler2D(int32_t location, int32_t unit, uint32_t texture) {
    glUniform1i(location, unit);
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, texture);
    glActiveTexture(GL_TEXTURE0);
}

// The location comes from the given program but the value goes to the one in use, so both must be
// the same. GL ignores a location of -1, so a uniform the program does not have is skipped
// quietly.
void SetVector(const Shader& program, const char* name, const glm::vec3& value) {
    glUniform3f(program.GetUniformLocation(name), value.x, value.y, value.z);
}

void SetFloat(const Shader& program, const char* name, float value) {
    glUniform1f(program.GetUniformLocation(name), value);
}

} // namespace

void RequireDepthTest() {
    // The test sees the count before the increment: 0 to 1 enables, a nested 1 to 2 makes no GL
    // call.
    if (depthTestUsers++ == 0)
        glEnable(GL_DEPTH_TEST);
}

void ReleaseDepthTest() {
    // A release without a matching require leaves the count at 0 instead of going negative, which
    // would make a later require miss its enable.
    if (depthTestUsers > 0 && --depthTestUsers == 0)
        glDisable(GL_DEPTH_TEST);
}

int32_t DepthTestUsers() {
    return depthTestUsers;
}

// The result is not a unit vector. An eye at (0, 0, 5) has the direction (0, 0, 1) and gives
// (-0.5, -0.5, -1.5).
glm::vec3 EyeVectorOf(const Camera& camera) {
    const glm::vec3 p(static_cast<float>(camera.eye.x), static_cast<float>(camera.eye.y),
                      static_cast<float>(camera.eye.z));
    // The negated comparison that follows also catches a NaN length, which a plain test for zero
    // would let through.
    const float length = glm::length(p);
    // An eye at the origin has no direction; the offset alone remains.
    if (!(length > 0.0f))
        return glm::vec3(-0.5f);
    return -(p / length + 0.5f);
}

std::optional<RayCastValues> ComputeRayCastValues(const BasicVolumeTexture& volume, const Camera& camera) {
    if (volume.width <= 0 || volume.height <= 0 || volume.depth <= 0)
        return std::nullopt;
    // Written as a negated "greater than" so that a NaN extent is refused too. The sizes are
    // divisors for the epsilon vectors, so zero must not get past here.
    if (!(volume.size.x > 0.0 && volume.size.y > 0.0 && volume.size.z > 0.0))
        return std::nullopt;
    RayCastValues values;
    const int32_t largest = std::max({volume.width, volume.height, volume.depth});
    // A step is 0.4 of a voxel along the longest axis, as a fraction of the whole box: 256 x 256 x
    // 128 voxels give 0.4 / 256 = 0.0015625. The double constant keeps this from being an integer
    // division.
    values.stepsize = static_cast<float>(0.4 / largest);
    values.eye = EyeVectorOf(camera);
    values.eyePosition = glm::vec3(camera.eye);
    // The light follows the camera: it is the eye turned 30 degrees about the negative x axis. An
    // eye at (0, 0, 10) puts the light at about (0, 5, 8.66), above the viewer.
    const glm::dmat4 light = glm::rotate(glm::dmat4(1.0), glm::radians(30.0), glm::dvec3(-1.0, 0.0, 0.0));
    values.lightPosition = glm::vec3(light * camera.eye);
    if (camera.settings)
        values.lighting = {camera.settings->ElementLightA, camera.settings->ElementLightB,
                           camera.settings->ElementLightC, camera.settings->ElementShininess};
    // One offset per axis, a single unit of size expressed as a fraction of the box: a size of 200
    // along x gives (0.005, 0, 0).
    for (int axis = 0; axis < 3; ++axis) {
        values.epsilon[static_cast<size_t>(axis)] = glm::vec3(0.0f);
        values.epsilon[static_cast<size_t>(axis)][axis] = static_cast<float>(1.0 / volume.size[axis]);
    }
    return values;
}

// The index is both the mode number and the slot in programs_, so a reordering here must be
// matched in the Mode enum.
const char* const VolumeRenderer::ProgramNames[4] = {"Volume Octree Depth", "Volume MIP", "Volume 0D Transfer Function",
                                                     "Volume 1D Transfer Function"};

VolumeRenderer::VolumeRenderer(const std::weak_ptr<VolumeTexture>& volumeSet, const std::shared_ptr<Camera>& camera)
    : volumeSet_(volumeSet), camera_(camera) {
    ++liveRenderers;
    // A virtual call from a constructor runs this class's own version. A derived class that
    // overrides LoadShaders has to call it again once it is built.
    LoadShaders();
}

VolumeRenderer::~VolumeRenderer() {
    Release();
    --liveRenderers;
}

int32_t VolumeRenderer::LiveCount() {
    return liveRenderers;
}

// The old programs are released first, so the function can also be used to reload.
void VolumeRenderer::LoadShaders() {
    Release();
    const auto manager = ShaderManagerInstance;
    // A missing program leaves a null slot rather than a shorter list, so the slots keep matching
    // the mode numbers.
    programs_.resize(std::size(ProgramNames));
    for (size_t i = 0; i < programs_.size(); ++i)
        programs_[i] = manager ? manager->GetShader(ProgramNames[i]) : nullptr;
    SetMode(mode_);
}

// Emptying the list makes a second call harmless, such as the one from the destructor. Until
// LoadShaders runs again, Draw skips and SetMode refuses any value.
void VolumeRenderer::Release() {
    for (const auto& program : programs_)
        UnregisterShader(program);
    programs_.clear();
}

// The list has either no entries or four, so mode_ stays within 0 to 3. Render relies on that when
// it indexes ProgramNames.
void VolumeRenderer::SetMode(int32_t mode) {
    if (mode >= 0 && mode < static_cast<int32_t>(programs_.size()))
        mode_ = mode;
}

bool VolumeRenderer::Skip(int line, const char* operation, const char* what) {
    // The key is operation plus reason, without the line. The insert succeeds once per key, so a
    // condition that persists from frame to frame does not flood the log.
    if (skipsLogged_.insert(std::string(operation) + what).second)
        Log(FormatString("* %d|VolumeRenderer::%s %s", line, operation, what));
    return false;
}

glm::vec3 VolumeRenderer::GetEyeVector() {
    return camera_ ? EyeVectorOf(*camera_) : glm::vec3(-0.5f);
}

// Needs the placement matrix and depth program that RenderDepth sets up; the list is drawn as it
// stands.
void VolumeRenderer::DrawProxy(const std::shared_ptr<BasicVolumeTexture>& volume, int32_t) {
    glCallList(volume->boxTree.displayList);
}

void VolumeRenderer::DrawClippedProxy(const std::shared_ptr<BasicVolumeTexture>& volume, int32_t) {
    // Looked up once for the loop. The -1 for a missing program turns the uniform call into a
    // no-op.
    const int32_t planeLocation = programs_.empty() || !programs_[0] ? -1 : programs_[0]->GetUniformLocation("Plane");
    // One cut-and-capped drawing per enabled plane. With none enabled nothing would be drawn,
    // which is why Draw picks DrawProxy in that case.
    for (const ClipPlaneRecord& record : ClipPlanes) {
        if (!record.enabled)
            continue;
        glUniform4f(planeLocation, static_cast<float>(record.plane[0]), static_cast<float>(record.plane[1]),
                    static_cast<float>(record.plane[2]), static_cast<float>(record.plane[3]));
        // The depth program cuts with clip distance 0 only, whichever plane the record names.
        ClipPlaneRecord cut = record;
        cut.glPlane = GL_CLIP_PLANE0;
        DrawClippedWithCap(cut, volume->boxTree.displayList);
    }
}

// A clip of -1 means uncut geometry; any other value adds the stencil clear for the caps. The
// geometry operation is called twice with different culling and depth state, so it must be
// repeatable.
void VolumeRenderer::RenderDepth(const std::shared_ptr<BasicVolumeTexture>& volume, ProxyOperation geometry,
                                 int32_t clip) {
    // The strong pointer keeps the set alive for both passes, even if its last outside owner lets
    // go meanwhile.
    const auto set = volumeSet_.lock();
    const auto frameBuffer = DepthFrameBuffer;
    if (!set || !frameBuffer || !camera_ || programs_.empty() || !programs_[0])
        return;
    Shader& depthProgram = *programs_[0];
    {
        // The inner block ends before Render is called, so this pass's state scopes are closed by
        // the time Render opens its own.
        GL::ScopedAttrib attributes(GL_ALL_ATTRIB_BITS);
        glMatrixMode(GL_MODELVIEW);
        GL::ScopedMatrix modelview;
        SetPerspectiveAspect(frameBuffer->height, frameBuffer->width);
        // With a divisor of 2, a 1024 x 768 buffer gets a 512 x 384 viewport. The divisor must not
        // be 0.
        const int32_t divisor = EffectiveInteractionScale();
        glViewport(0, 0, frameBuffer->width / divisor, frameBuffer->height / divisor);
        glLoadIdentity();
        if (!camera_->useStoredMatrices)
            glEnable(GL_DEPTH_CLAMP);
        camera_->Apply();
        // The placement has to be multiplied onto the modelview, whichever matrix mode Apply
        // leaves selected.
        glMatrixMode(GL_MODELVIEW);
        if (clip == -1) {
            glEnable(GL_DEPTH_TEST);
            glEnable(GL_CULL_FACE);
        }
        // The colours written are positions, and blending two of them would give a point that lies
        // on neither surface.
        glDisable(GL_BLEND);
        // The tree's vertex colours are texture positions: a flat face would give every ray on
        // it one entry point.
        glShadeModel(GL_SMOOTH);
        const glm::dvec3 size = volume->size;
        // Read from right to left: the unit box is scaled to the volume's size, centred on the
        // origin, then placed by the volume, alignment and set matrices. With a size of 200 along
        // x, corner 0 goes to -100 and corner 1 to +100.
        const glm::dmat4 placement = set->GetTransform() * glm::inverse(volume->GetAlignmentMatrix()) *
                                     volume->GetVolumeMatrix() * glm::translate(glm::dmat4(1.0), -size * 0.5) *
                                     glm::scale(glm::dmat4(1.0), size);
        glMultMatrixd(glm::value_ptr(placement));
        // A mirroring placement (an image whose axes form a left-handed frame) turns the box's
        // winding: the faces culled for the entry and exit depths swap with it.
        const bool mirrored = glm::determinant(glm::dmat3(placement)) < 0.0;
        const GLenum entryCull = mirrored ? GL_FRONT : GL_BACK;
        const GLenum exitCull = mirrored ? GL_BACK : GL_FRONT;
        depthProgram.Use();
        SetFloat(depthProgram, "DepthScale", GlobalDepthScale);
        // The program keeps the last cut's plane, and Mesa cuts with it even with clip plane 0
        // off: without a plane it must keep everything.
        glUniform4f(depthProgram.GetUniformLocation("Plane"), 0.0f, 0.0f, 0.0f, 1.0f);
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer->frameBuffer);
        // The caps count against a stencil of 127.
        GLbitfield clear = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
        if (clip != -1) {
            clear |= GL_STENCIL_BUFFER_BIT;
            glClearStencil(127);
        }
        // Entry points: depth starts at 1 and less-or-equal keeps the nearest surface.
        frameBuffer->BindTarget(0, clear, 1.0f);
        glDepthFunc(GL_LEQUAL);
        glCullFace(entryCull);
        (this->*geometry)(volume, clip);
        // Exit points: depth starts at 0 and greater-or-equal keeps the farthest surface. Clear
        // value, comparison and culled face have to change together.
        frameBuffer->BindTarget(1, clear, 0.0f);
        glDepthFunc(GL_GEQUAL);
        glCullFace(exitCull);
        (this->*geometry)(volume, clip);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDrawBuffer(CurrentDrawBuffer.load(std::memory_order_relaxed));
        depthProgram.UseNone();
    }
    Render(volume, clip);
}

// Samples colour textures 0 to 2 and depth texture 2 and draws into target 3. The projection is
// overwritten without being saved here; Draw's ScopedProjection brings it back.
void VolumeRenderer::Render(const std::shared_ptr<BasicVolumeTexture>& volume, int32_t) {
    const auto frameBuffer = DepthFrameBuffer;
    if (!frameBuffer || !camera_ || !volume || frameBuffer->colorTextures.size() < RayCastTargets ||
        frameBuffer->depthTextures.size() < RayCastTargets)
        return;
    const auto mode = static_cast<size_t>(mode_);
    std::shared_ptr<Shader> program = mode < programs_.size() ? programs_[mode] : nullptr;
    // A program that failed to build cannot be made current.
    if (program && !program->ok)
        program.reset();
    if (!program) {
        // The temporary string lives until the call ends, which is long enough because Skip copies
        // the text into its key.
        Skip(__LINE__, "Render", (std::string("Program missing: ") + ProgramNames[mode_]).c_str());
        return;
    }
    auto values = ComputeRayCastValues(*volume, *camera_);
    if (!values) {
        Skip(__LINE__, "Render", "Volume has no extent");
        return;
    }
    // Goes through the virtual method, so a derived renderer can supply another eye direction.
    values->eye = GetEyeVector();
    const int32_t width = frameBuffer->width;
    const int32_t height = frameBuffer->height;
    GL::ScopedAttrib attributes(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_MODELVIEW);
    GL::ScopedMatrix modelview;
    // Declared after the attribute scope and therefore destroyed before it, so a disable made on
    // release happens while that scope is still open.
    ScopedDepthTestUser depthTest;
    // The full-screen quad must reach every pixel, whatever planes cut the depth geometry.
    for (int32_t i = 0; i < ClipPlaneCount; ++i)
        glDisable(GL_CLIP_PLANE0 + static_cast<GLenum>(i));
    // The frame buffer's own canvas, top down as SetOrthoProjection's.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0.0, width, height, 0.0, -1024.0, 1024.0);
    glMatrixMode(GL_MODELVIEW);
    glViewport(0, 0, width, height);
    glLoadIdentity();
    glColor4ub(255, 255, 255, 255);
    // Must come before the uniforms below, which are written to the program in use.
    program->Use();
    const Shader& p = *program;
    // Each sampler has a unit of its own, 0 to 5. Samplers of different types, such as 3-D and
    // 2-D, may not share a unit in one draw.
    BindSamplerTexture(p.GetUniformLocation("VolumeData"), 0, GL_TEXTURE_3D, volume->volumeTexture);
    BindSamplerTexture(p.GetUniformLocation("Transfer"), 1, GL_TEXTURE_2D, volume->GetLookupTexture());
    BindSampler2D(p.GetUniformLocation("Front"), 2, frameBuffer->colorTextures[0]);
    BindSampler2D(p.GetUniformLocation("Back"), 3, frameBuffer->colorTextures[1]);
    BindSampler2D(p.GetUniformLocation("Slices"), 4, frameBuffer->colorTextures[2]);
    BindSampler2D(p.GetUniformLocation("SlicesDepth"), 5, frameBuffer->depthTextures[2]);
    SetFloat(p, "Threshold", volume->threshold);
    SetFloat(p, "SBand", volume->sBand);
    SetFloat(p, "Stepsize", values->stepsize);
    // Not computed from the volume: this is the struct's default of 0.4.
    SetFloat(p, "TexStep", values->texStep);
    SetVector(p, "Eye", values->eye);
    SetVector(p, "EyePos", values->eyePosition);
    SetVector(p, "LightPos", values->lightPosition);
    SetFloat(p, "Ambient", values->lighting[0]);
    SetFloat(p, "Diffuse", values->lighting[1]);
    SetFloat(p, "Specular", values->lighting[2]);
    SetFloat(p, "Shininess", values->lighting[3]);
    SetVector(p, "EpsilonX", values->epsilon[0]);
    SetVector(p, "EpsilonY", values->epsilon[1]);
    SetVector(p, "EpsilonZ", values->epsilon[2]);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer->frameBuffer);
    // A clear mask of 0 asks for no buffer to be cleared. Target 3 is not among the textures
    // sampled above; reading and writing the same texture in one draw is undefined in GL.
    frameBuffer->BindTarget(3, 0, 0.0f);
    DrawFullScreenQuad(width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDrawBuffer(CurrentDrawBuffer.load(std::memory_order_relaxed));
    program->UseNone();
}

// The checks run before any GL state is touched, so a skipped volume leaves the context as it was.
// A null volume returns without a log line.
void VolumeRenderer::Draw(const std::shared_ptr<BasicVolumeTexture>& volume) {
    if (!volume)
        return;
    if (!volumeSet_.lock()) {
        Skip(__LINE__, "Draw", "Volume set released");
        return;
    }
    if (!camera_) {
        Skip(__LINE__, "Draw", "No camera");
        return;
    }
    if (!ShadersEnabled) {
        Skip(__LINE__, "Draw", "Shaders not enabled");
        return;
    }
    if (programs_.empty() || !programs_[0] || !programs_[0]->ok) {
        Skip(__LINE__, "Draw", "Program missing: Volume Octree Depth");
        return;
    }
    const auto frameBuffer = DepthFrameBuffer;
    if (!frameBuffer || !frameBuffer->ok || frameBuffer->colorTextures.size() < RayCastTargets ||
        frameBuffer->depthTextures.size() < RayCastTargets) {
        Skip(__LINE__, "Draw", "No frame buffer");
        return;
    }
    // GL does not hand out 0 as a list name, so 0 means that no list was built.
    if (volume->boxTree.displayList == 0) {
        Skip(__LINE__, "Draw", "No tree display list");
        return;
    }
    // Covers both passes, since each of them loads a projection.
    ScopedProjection projection;
    if (CountEnabledClipPlanes() == 0) {
        RenderDepth(volume, &VolumeRenderer::DrawProxy, -1);
    } else {
        // Enabled around the whole call; Render turns the planes off for its quad.
        glEnable(GL_CLIP_PLANE0);
        RenderDepth(volume, &VolumeRenderer::DrawClippedProxy, 0);
        glDisable(GL_CLIP_PLANE0);
    }
    programs_[0]->UseNone();
}
