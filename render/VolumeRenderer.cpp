#include "render/VolumeRenderer.h"

#include <atomic>

#include "render/Shader.h"
#include "render/ShaderManager.h"

namespace {
std::atomic<int32_t> liveRenderers{0};
}

const char* const VolumeRenderer::ProgramNames[4] = {"Volume Octree Depth", "Volume MIP", "Volume 0D Transfer Function",
                                                     "Volume 1D Transfer Function"};

VolumeRenderer::VolumeRenderer(const std::weak_ptr<VolumeTexture>& volumeSet, const std::shared_ptr<Camera>& camera)
    : volumeSet_(volumeSet), camera_(camera) {
    ++liveRenderers;
    LoadShaders();
}

VolumeRenderer::~VolumeRenderer() {
    Release();
    --liveRenderers;
}

int32_t VolumeRenderer::LiveCount() {
    return liveRenderers;
}

void VolumeRenderer::LoadShaders() {
    Release();
    const auto manager = ShaderManagerInstance;
    programs_.resize(std::size(ProgramNames));
    for (size_t i = 0; i < programs_.size(); ++i)
        programs_[i] = manager ? manager->GetShader(ProgramNames[i]) : nullptr;
    SetMode(mode_);
}

void VolumeRenderer::Release() {
    for (const auto& program : programs_)
        UnregisterShader(program);
    programs_.clear();
}

void VolumeRenderer::SetMode(int32_t mode) {
    if (mode >= 0 && mode < static_cast<int32_t>(programs_.size()))
        mode_ = mode;
}
