// What the atlas frame benchmark hands its VTK peer so that both draw the same scene with the
// same camera: the structures' and the scan's opacities, the peel passes our frame took, the
// projection and the model-view matrices of the three parts of the scene (the models, slice 0's
// outlines, the scan; column-major, as GL keeps them). A text file, one line per group.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <string>

namespace bench {

struct AtlasFrameScene {
    double opacity = 0.75;
    double scanOpacity = 0.04;
    double thickness = 1.0;
    int32_t peels = 12;
    std::array<double, 16> projection{};
    std::array<double, 16> meshes{};
    std::array<double, 16> slices{};
    std::array<double, 16> scan{};

    std::array<std::array<double, 16>*, 4> Matrices() { return {&projection, &meshes, &slices, &scan}; }
    std::array<const std::array<double, 16>*, 4> Matrices() const { return {&projection, &meshes, &slices, &scan}; }
};

inline bool WriteAtlasFrameScene(const std::string& path, const AtlasFrameScene& scene) {
    std::ofstream out(path);
    out << std::setprecision(17) << scene.opacity << ' ' << scene.scanOpacity << ' ' << scene.thickness << ' '
        << scene.peels << '\n';
    for (const std::array<double, 16>* matrix : scene.Matrices()) {
        for (const double value : *matrix)
            out << ' ' << value;
        out << '\n';
    }
    return static_cast<bool>(out);
}

inline bool ReadAtlasFrameScene(const std::string& path, AtlasFrameScene& scene) {
    std::ifstream in(path);
    in >> scene.opacity >> scene.scanOpacity >> scene.thickness >> scene.peels;
    for (std::array<double, 16>* matrix : scene.Matrices())
        for (double& value : *matrix)
            in >> value;
    return static_cast<bool>(in);
}

} // namespace bench
