// The view state the atlas view hands to the drawing and geometry code every frame: its draw
// settings, camera and volume set, and the midline of the shown body area. Main thread.
#pragma once

#include <memory>

class Camera;
class VolumeTexture;
struct DrawSettings;

extern std::shared_ptr<DrawSettings> SharedDrawSettings;
extern std::shared_ptr<Camera> SharedCamera;
extern std::shared_ptr<VolumeTexture> AtlasVolumeSet;
// x = ScaleX / 2 of the shown body area: "left" is below it, "right" above.
extern float Midline;
