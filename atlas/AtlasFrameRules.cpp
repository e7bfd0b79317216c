/*
 * Answers the small per-frame questions of atlas drawing with free functions: how long a frame
 * took, where the keys steer, how opaque outlines are, how many peeling passes to run and whether
 * a rectangle misses the window. The frame timing alone keeps a history between calls, which
 * SmoothedFrameTime advances and SetFrameClock discards. The others work from their arguments,
 * except that KeyboardDirection reads the global key tables and may change the camera's velocity.
 */
#include "atlas/AtlasFrameRules.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>

#include <glm/vec4.hpp>

#include "platform/KeyState.h"
#include "render/Camera.h"
#include "render/DrawSettings.h"

float FrameTime = 0.0f;
uint8_t BezierAlpha = 255;

namespace {

constexpr size_t FrameHistorySize = 50;

int64_t SteadyMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct FrameHistory {
    std::function<int64_t()> clock = SteadyMicroseconds;
    bool started = false;
    int64_t previous = 0;
    std::deque<double> times;
    double average = 0.0;
};

FrameHistory& History() {
    static FrameHistory history;
    return history;
}

} // namespace

void SetFrameClock(std::function<int64_t()> clock) {
    FrameHistory& history = History();
    history = FrameHistory{};
    if (clock)
        history.clock = std::move(clock);
}

double SmoothedFrameTime() {
    FrameHistory& history = History();
    const int64_t now = history.clock();
    // The first call measures from itself, so it adds a frame time of 0 instead of the clock's
    // whole reading.
    if (!history.started) {
        history.started = true;
        history.previous = now;
    }
    const double dt = double(now - history.previous) / 1e6;
    history.previous = now;
    // Compared with the average of the previous call. At an average of 0.02 s a stall of 1.5 s is
    // left out, but previous has already moved on, so the next frame is measured normally.
    if (std::fabs(dt - history.average) < 1.0) {
        history.times.push_front(dt);
        if (history.times.size() > FrameHistorySize)
            history.times.pop_back();
    }
    double sum = 0.0;
    for (double time : history.times)
        sum += time;
    history.average = history.times.empty() ? 0.0 : sum / double(history.times.size());
    return history.average;
}

glm::dvec3 KeyboardDirection(Camera* camera) {
    struct KeyAxis {
        uint8_t key;
        int axis;
        double step;
    };
    static constexpr KeyAxis Keys[] = {{'W', 2, -1.0}, {'S', 2, 1.0}, {'D', 0, 1.0},
                                       {'A', 0, -1.0}, {'E', 1, 1.0}, {'Q', 1, -1.0}};
    glm::dvec3 direction(0.0);
    for (const KeyAxis& entry : Keys) {
        if ((KeyState[entry.key] & 0x80) == 0)
            continue;
        if ((PreviousKeyState[entry.key] & 0x80) == 0 && camera != nullptr)
            camera->velocity[entry.axis] = 0.0;
        // Steps add up: W with S cancels to 0, and W with D gives (1, 0, -1), which is not
        // normalized.
        direction[entry.axis] += entry.step;
    }
    return direction;
}

uint8_t ComputeBezierAlpha(const DrawSettings& settings, bool shadersEnabled) {
    if (shadersEnabled)
        return 255;
    const double alpha = double(settings.Opacity3DBezier) * 255.0;
    // The limits are tested before the cast because a double outside the range of uint8_t has no
    // defined conversion. An opacity of 0.5 gives 127.
    return alpha <= 0.0 ? 0 : alpha >= 255.0 ? 255 : uint8_t(alpha);
}

int32_t PeelingPassCount(float opacity3DBezier) {
    int32_t passes = 20;
    if (opacity3DBezier > 0.05f) {
        // The rounded reciprocal plus 3, held to 3 ... 12: opacity 0.25 gives 4 + 3 = 7, and 0.1
        // gives 13, cut to 12. At 0.05 or less the 20 passes above stay.
        passes = int32_t(1.0f / opacity3DBezier + 0.5f) + 3;
        if (passes < 4)
            passes = 3;
        if (passes > 11)
            passes = 12;
    }
    return passes;
}

bool RectangleOutsideWindow(const glm::dmat4& clipFromLocal, const glm::dvec2& low, const glm::dvec2& high,
                            const std::array<int32_t, 4>& viewport, const std::array<int32_t, 4>& window) {
    constexpr double Margin = 2.0;
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const glm::dvec2& corner : {low, high, glm::dvec2(low.x, high.y), glm::dvec2(high.x, low.y)}) {
        const glm::dvec4 clip = clipFromLocal * glm::dvec4(corner, 0.0, 1.0);
        // Written as a negation so that a NaN w ends here too. Without a usable projection the
        // answer is "not outside", which keeps the rectangle drawn.
        if (!(clip.w > 1e-9))
            return false;
        const double x = viewport[0] + (clip.x / clip.w + 1.0) * 0.5 * viewport[2];
        const double y = viewport[1] + (clip.y / clip.w + 1.0) * 0.5 * viewport[3];
        if (!std::isfinite(x) || !std::isfinite(y))
            return false;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    return x1 + Margin < window[0] || x0 - Margin > double(window[0]) + window[2] || y1 + Margin < window[1] ||
           y0 - Margin > double(window[1]) + window[3];
}

uint32_t PeelingSamplesThreshold(int32_t width, int32_t height) {
    return uint32_t(width) * uint32_t(height) / 200u;
}
