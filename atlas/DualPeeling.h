// The program-wide targets of dual depth peeling and the atlas' 3-D frame buffer "FBO_3D":
// made at the viewport size, remade when it changes, released with the body area.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class Shader;

// "Peel_Dual_Init", "Peel_Dual_Work", "Peel_Dual_Blend", "Peel_Dual_Final"; fetched by the body
// area's construction when a context is current, shaders are on and models are not ignored.
std::array<std::shared_ptr<Shader>, 4>& DepthPeelingShaders();
void FetchDepthPeelingShaders();

struct PeelingTargets {
    // Attachment order of the peeling frame buffer: depth 0, front 0, back temp 0, depth 1,
    // front 1, back temp 1, back blender.
    std::array<uint32_t, 2> depth{};
    std::array<uint32_t, 2> front{};
    std::array<uint32_t, 2> backTemp{};
    uint32_t backBlender = 0;
    uint32_t backBlenderFrameBuffer = 0;
    uint32_t peelingFrameBuffer = 0;
    uint32_t query = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t contextSerial = 0;
    bool exist = false;
};
PeelingTargets& GetPeelingTargets();
bool PeelingTargetsExist();
// Deleted at once on the main thread with a context current, else posted to GLTaskQueue.
void ReleasePeelingTargets();
// "FBO_3D" at the viewport size, made (or remade after a size change) between "Initializing
// FBO Start" and "Initializing FBO Finished".
void EnsureDepthFrameBuffer();
// The quad the blend and final passes draw with their programs current: the whole viewport.
void DrawPeelingQuad();
// How many times the targets and "FBO_3D" were made (tests).
int32_t PeelingTargetsMade();
int32_t DepthFrameBuffersMade();
// The peel passes the last DrawDualPeeling ran (tests).
int32_t LastPeelPassCount();
// While the init and work passes draw the scene: the window rectangle (x, y, width, height)
// outside which nothing they draw is ever read; empty otherwise.
const std::optional<std::array<int32_t, 4>>& PeelPassWindow();
// Whether the passes are held to that rectangle (on; tests turn it off to compare the frames).
void SetPeelPassesHeldToTheComposite(bool held);
