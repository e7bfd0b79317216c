/*
 * Looks up the shared volume shaders on demand and binds textures to sampler units.
 */
#include "render/VolumePrograms.h"

#include <GL/glew.h>

#include "gui/Texture.h"
#include "render/ShaderManager.h"

std::vector<std::shared_ptr<Shader>> VolumeShaders;

void EnsureVolumePrograms() {
    if (!VolumeShaders.empty() || !ShaderManagerInstance)
        return;
    // The order must match VolumeProgramIndex, whose values index this list.
    VolumeShaders = {ShaderManagerInstance->GetShader("Scans 3D Volume"),
                     ShaderManagerInstance->GetShader("Objects 3D Volume"),
                     ShaderManagerInstance->GetShader("DTI 3D Volume")};
}

void BindSamplerTexture(int32_t location, int32_t unit, uint32_t target, const Texture& texture) {
    // glUniform1i acts on the program in use, so the sampler's program must be current.
    glUniform1i(location, unit);
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(target, texture.name);
    glActiveTexture(GL_TEXTURE0);
}
