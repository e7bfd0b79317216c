/*
 * Defines the shared view state, which starts with null pointers and midline 0.
 */
#include "atlas/AtlasViewState.h"

std::shared_ptr<DrawSettings> SharedDrawSettings;
std::shared_ptr<Camera> SharedCamera;
std::shared_ptr<VolumeTexture> AtlasVolumeSet;
float Midline = 0.0f;
