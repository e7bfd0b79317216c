// The display state every drawing part reads: window geometry, stereo mode, GUI canvas and
// projection settings. Set on the main thread; the fields that change after start-up are
// relaxed atomics because every thread reads them without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct PixelSize {
    int32_t width = 128;
    int32_t height = 128;
};

// Full-screen window (true at start; "--windowed" clears it, stereo forces it).
extern bool FullScreen;
// 0 none, 1 side-by-side, 2 quad-buffered.
extern int32_t StereoMode;
extern bool TwoViewStereo;
// Eye separation of the stereo modes (0: the atlas view lies beneath the forms).
extern float StereoSeparation;
// 0 while the left (or only) eye is drawn, 1 for the right eye.
extern std::atomic<int32_t> EyeIndex;
// The GL drawing area in pixels: the configured size, then the client size kept by ResizeScene.
extern std::atomic<int32_t> ConfiguredWidth;
extern std::atomic<int32_t> ConfiguredHeight;
// W x H: the window as the GUI sees it; G x GH: the GUI canvas in GUI units. Fixed at start-up.
extern PixelSize ViewportSize;
extern PixelSize GuiSize;
// GUI canvas size in percent of the window (config.cfg's third value).
extern int32_t GuiScale;
extern int32_t ProcessorCount;
extern int32_t ColorBits;
// The draw buffer selected last (GL_BACK, GL_BACK_LEFT or GL_BACK_RIGHT).
extern std::atomic<uint32_t> CurrentDrawBuffer;
// The user's save folder below "Oculent/Tess/".
extern std::string UserFolderName;

// Perspective settings of the 3-D views.
extern float FieldOfView;
extern float NearDistance;
extern float FarDistance;
extern std::atomic<float> AspectRatio;

// The GUI canvas rule, applied once after the window size is settled: the width made even
// (halved for side-by-side stereo), ViewportSize = the configured size, GuiSize = it times
// GuiScale / 100; two-view stereo then doubles ConfiguredWidth again.
void ApplyGuiCanvasRule();
