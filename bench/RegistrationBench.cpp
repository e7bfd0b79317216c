// The automatic registration on the phantom pair (128 x 128 x 96 voxels of 1.5 mm, the
// registration map after a 4 % scale along x): our three stages through RegisterAffine(0, 1),
// beside plastimatch's "register" with three stages of the same kinds (ITK, Mattes mutual
// information) on the same pair written as MetaImage. One line: each one's wall time and its
// largest error at the corners of the body's bounding box.
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "render/BasicVolumeTexture.h"
#include "render/Camera.h"
#include "render/VolumeTexture.h"
#include "tools/dicom_fixtures/FixtureSets.h"
#include "tools/dicom_fixtures/RunProgram.h"
#include "tools/phantoms/Phantom.h"
#include "volume_tools/RegistrationPipelines.h"

namespace {

using Clock = std::chrono::steady_clock;
using phantoms::AffineMap;
using phantoms::Point3;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

const phantoms::PhantomGrid Grid{{128, 128, 96}, {1.5, 1.5, 1.5}};

std::shared_ptr<BasicVolumeTexture> PhantomVolume(const AffineMap& moved) {
    auto volume = std::make_shared<BasicVolumeTexture>();
    volume->width = Grid.dimensions[0];
    volume->height = Grid.dimensions[1];
    volume->depth = Grid.dimensions[2];
    volume->spacing = glm::dvec3(Grid.spacing[0], Grid.spacing[1], Grid.spacing[2]);
    // What Prepare would set; no GL here.
    volume->size = glm::dvec3(volume->width, volume->height, volume->depth) * volume->spacing;
    volume->SetKeepVoxels(true);
    volume->voxels = phantoms::SamplePhantom(Grid, moved);
    return volume;
}

// The largest distance over the body's box corners between the found map (x -> A x + o) and the known one.
double CornerError(const std::array<double, 9>& a, const Point3& o, const AffineMap& known) {
    double worst = 0.0;
    for (const Point3& corner : phantoms::BodyBoxCorners()) {
        const Point3 there = known.Apply(corner);
        double squared = 0.0;
        for (int r = 0; r < 3; ++r) {
            const double found = a[3 * r] * corner[0] + a[3 * r + 1] * corner[1] + a[3 * r + 2] * corner[2] + o[r];
            squared += (found - there[r]) * (found - there[r]);
        }
        worst = std::max(worst, std::sqrt(squared));
    }
    return worst;
}

// A MetaImage whose physical frame is the grid's centred frame, so a found map compares as is.
void WriteMetaImage(const std::string& path, const std::vector<float>& voxels) {
    std::ofstream file(path, std::ios::binary);
    file << "ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\n";
    file << "Offset =";
    for (int i = 0; i < 3; ++i)
        file << ' ' << -Grid.dimensions[i] * Grid.spacing[i] / 2.0 + Grid.spacing[i] / 2.0;
    file << "\nTransformMatrix = 1 0 0 0 1 0 0 0 1\nElementSpacing = " << Grid.spacing[0] << ' ' << Grid.spacing[1]
         << ' ' << Grid.spacing[2] << "\nDimSize = " << Grid.dimensions[0] << ' ' << Grid.dimensions[1] << ' '
         << Grid.dimensions[2] << "\nElementType = MET_FLOAT\nElementDataFile = LOCAL\n";
    file.write(reinterpret_cast<const char*>(voxels.data()),
               static_cast<std::streamsize>(voxels.size() * sizeof(float)));
}

// plastimatch's three stages, with the pipelines' iteration limits and step lengths.
void WriteCommandFile(const std::string& path, const std::string& folder) {
    std::ofstream file(path);
    file << "[GLOBAL]\nfixed=" << folder << "/fixed.mha\nmoving=" << folder << "/moving.mha\nxform_out=" << folder
         << "/xform.txt\n\n"
         << "[STAGE]\nxform=translation\nimpl=itk\noptim=rsg\nmetric=mattes\nmax_its=2048\nmax_step=5.0\n"
            "min_step=0.0001\n\n"
         << "[STAGE]\nxform=rigid\nimpl=itk\noptim=versor\nmetric=mattes\nmax_its=4096\nmax_step=0.1\n"
            "min_step=0.000001\n\n"
         << "[STAGE]\nxform=affine\nimpl=itk\noptim=rsg\nmetric=mattes\nmax_its=4096\nmax_step=1.0\n"
            "min_step=0.0001\n";
}

// The affine transform of an ITK transform file: x -> A (x - c) + c + t.
bool ReadAffine(const std::string& path, std::array<double, 9>& a, Point3& o) {
    std::ifstream file(path);
    std::vector<double> parameters, fixed;
    for (std::string line; std::getline(file, line);) {
        std::istringstream values(line.substr(line.find(':') == std::string::npos ? 0 : line.find(':') + 1));
        std::vector<double>* target = line.rfind("Parameters:", 0) == 0        ? &parameters
                                      : line.rfind("FixedParameters:", 0) == 0 ? &fixed
                                                                               : nullptr;
        for (double value; target && values >> value;)
            target->push_back(value);
    }
    if (parameters.size() != 12 || fixed.size() != 3)
        return false;
    std::copy_n(parameters.begin(), 9, a.begin());
    for (int r = 0; r < 3; ++r)
        o[r] = parameters[9 + r] + fixed[r] - (a[3 * r] * fixed[0] + a[3 * r + 1] * fixed[1] + a[3 * r + 2] * fixed[2]);
    return true;
}

} // namespace

int main() {
    const AffineMap known = phantoms::RotationMap(dicom_fixtures::RegistrationAxis, dicom_fixtures::RegistrationDegrees,
                                                  {0.0, 0.0, 0.0}, dicom_fixtures::RegistrationTranslation)
                                .After(phantoms::ScaleMap({1.04, 1.0, 1.0}));
    auto fixed = PhantomVolume(AffineMap());
    auto moving = PhantomVolume(known);
    auto set = std::make_shared<VolumeTexture>(std::make_shared<Camera>(), nullptr);
    set->AddVolume(fixed);
    set->AddVolume(moving);
    InstallRegistrationStages();
    const auto start = Clock::now();
    const bool done = set->RegisterAffine(0, 1);
    const double ours = SecondsSince(start);
    const Matrix4d m = TextureMatrixToRowMajor(moving->GetTextureMatrix());
    const double oursError =
        CornerError({m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]}, {m[3], m[7], m[11]}, known);

    const std::string folder = (std::filesystem::temp_directory_path() / "oculent-registration-bench").string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    WriteMetaImage(folder + "/fixed.mha", fixed->voxels);
    WriteMetaImage(folder + "/moving.mha", moving->voxels);
    WriteCommandFile(folder + "/register.txt", folder);
    std::string output;
    const auto peerStart = Clock::now();
    const int status = dicom_fixtures::RunProgram({"plastimatch", "register", folder + "/register.txt"}, &output);
    const double peer = SecondsSince(peerStart);
    std::array<double, 9> a{};
    Point3 o{};
    std::string peerText;
    if (status != 0)
        peerText = "plastimatch register: not run (status " + std::to_string(status) + "; ./bench.sh installs it)";
    else if (!ReadAffine(folder + "/xform.txt", a, o))
        peerText = "plastimatch register: no affine transform in its output";
    else {
        char text[160];
        std::snprintf(text, sizeof(text), "plastimatch register %.2f s, %.3f mm", peer, CornerError(a, o, known));
        peerText = text;
    }
    std::printf("registration 128x128x96 of 1.5 mm, rigid map + 4 %% scale: ours (RegisterAffine, %s) %.2f s, %.3f mm; "
                "%s (largest error at the body's box corners)\n",
                done ? "Done" : "Registration Failed", ours, oursError, peerText.c_str());
    std::filesystem::remove_all(folder);
    return done ? 0 : 1;
}
