// The ray-cast benchmark's phantom and frame statistics, shared by the benchmark and its VTK
// peer: a deterministic 256^3 CT-like float volume (x fastest) in a unit box, seen from +z at
// twice the box diagonal with a 60 degree vertical field of view.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace raycast_phantom {

constexpr int32_t Side = 256;
constexpr int32_t FrameSize = 512;
constexpr int32_t WarmUpFrames = 5;
constexpr int32_t TimedFrames = 50;
constexpr double ViewAngle = 60.0;
// Unit box: spacing 1 / Side.
inline double Spacing() {
    return 1.0 / Side;
}
inline double EyeDistance() {
    return 2.0 * std::sqrt(3.0);
}

// Air 0; an ellipsoid body of soft tissue 0.3-0.4 inside a bone shell near 0.8; seeded noise.
inline std::vector<float> MakePhantom() {
    std::vector<float> voxels(static_cast<size_t>(Side) * Side * Side, 0.0f);
    std::mt19937 random(20261215);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    const double c = Side / 2.0;
    for (int32_t z = 0; z < Side; ++z)
        for (int32_t y = 0; y < Side; ++y)
            for (int32_t x = 0; x < Side; ++x) {
                const double u = (x + 0.5 - c) / (0.42 * Side), v = (y + 0.5 - c) / (0.32 * Side),
                             w = (z + 0.5 - c) / (0.45 * Side);
                const double r = std::sqrt(u * u + v * v + w * w);
                if (r >= 1.0)
                    continue;
                float value =
                    r > 0.92 ? 0.8f
                             : 0.35f + 0.05f * static_cast<float>(std::sin(x * 0.07) * std::cos(y * 0.05 + z * 0.03));
                value += noise(random);
                voxels[(static_cast<size_t>(z) * Side + static_cast<size_t>(y)) * Side + static_cast<size_t>(x)] =
                    std::clamp(value, 0.0f, 1.0f);
            }
    return voxels;
}

struct FrameTimes {
    double median = 0.0;
    double p90 = 0.0;
};

inline FrameTimes Summarise(std::vector<double> milliseconds) {
    std::sort(milliseconds.begin(), milliseconds.end());
    if (milliseconds.empty())
        return {};
    const size_t n = milliseconds.size();
    const double median = n % 2 ? milliseconds[n / 2] : 0.5 * (milliseconds[n / 2 - 1] + milliseconds[n / 2]);
    const size_t at = std::min(n - 1, static_cast<size_t>(std::ceil(0.9 * static_cast<double>(n))) - 1);
    return {median, milliseconds[at]};
}

} // namespace raycast_phantom
