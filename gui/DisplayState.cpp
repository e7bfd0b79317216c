/*
 * Defines the shared display settings with their start values and derives the viewport and the GUI
 * canvas from the configured window size.
 */
#include "gui/DisplayState.h"

#include <GL/gl.h>

bool FullScreen = true;
int32_t StereoMode = 0;
bool TwoViewStereo = false;
float StereoSeparation = 0.0f;
std::atomic<int32_t> EyeIndex{0};
std::atomic<int32_t> ConfiguredWidth{0};
std::atomic<int32_t> ConfiguredHeight{0};
PixelSize ViewportSize;
PixelSize GuiSize;
int32_t GuiScale = 100;
int32_t ProcessorCount = 0;
int32_t ColorBits = 0;
std::atomic<uint32_t> CurrentDrawBuffer{GL_BACK};
std::string UserFolderName;

float FieldOfView = 60.0f;
float NearDistance = 0.25f;
float FarDistance = 4096.0f;
std::atomic<float> AspectRatio{1.0f};

void ApplyGuiCanvasRule() {
    int32_t width = ConfiguredWidth.load(std::memory_order_relaxed);
    // A width of 1281 becomes 1280, then 640 in stereo mode 1; both sizes below are taken from 640
    // before two-view stereo stores 1280 again.
    width = width / 2 * 2;
    if (StereoMode == 1)
        width /= 2;
    ConfiguredWidth.store(width, std::memory_order_relaxed);
    const int32_t height = ConfiguredHeight.load(std::memory_order_relaxed);
    ViewportSize = PixelSize{width, height};
    // The product is formed in 64 bits so that it cannot overflow before the division: 1280 at
    // scale 150 gives 1920.
    GuiSize = PixelSize{static_cast<int32_t>(static_cast<int64_t>(width) * GuiScale / 100),
                        static_cast<int32_t>(static_cast<int64_t>(height) * GuiScale / 100)};
    if (StereoMode == 1 && TwoViewStereo)
        ConfiguredWidth.store(width * 2, std::memory_order_relaxed);
}
