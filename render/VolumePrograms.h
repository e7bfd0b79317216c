// The three volume programs ("Scans 3D Volume", "Objects 3D Volume", "DTI 3D Volume"), looked
// up once in the shader manager, and the sampler binding the volume drawing uses.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class Shader;
class Texture;

enum VolumeProgramIndex : int32_t { ScansVolumeProgram = 0, ObjectsVolumeProgram = 1, DtiVolumeProgram = 2 };

// Empty until EnsureVolumePrograms; an unknown name leaves an empty entry. Main thread.
extern std::vector<std::shared_ptr<Shader>> VolumeShaders;

// Fills VolumeShaders once, when it is empty and the shader manager exists.
void EnsureVolumePrograms();
// The sampler uniform = unit; the texture bound on that unit to the target it was made with
// (GL_TEXTURE_3D for a volume, however few its slices, GL_TEXTURE_2D for a transfer table);
// unit 0 active again.
void BindSamplerTexture(int32_t location, int32_t unit, uint32_t target, const Texture& texture);
