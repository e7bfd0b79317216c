#include "tools/navigation_session/SampleNavigationSession.h"

#include <cmath>
#include <cstring>

#include "foundation/Paths.h"
#include "navigation/OfflineNavigationSession.h"

namespace {

constexpr int32_t Width = 64;
constexpr int32_t Height = 64;
constexpr int32_t Depth = 32;
constexpr double BallRadius = 12.0;
constexpr int32_t TrackingFrames = 200;

// A session filled in place of a navigation server.
class SampleSession : public OfflineNavigationSession {
  public:
    void Fill();
};

bool InBall(int32_t x, int32_t y, int32_t z) {
    const double dx = x - Width / 2.0, dy = y - Height / 2.0, dz = z - Depth / 2.0;
    return dx * dx + dy * dy + dz * dz <= BallRadius * BallRadius;
}

// The scan's matrix is the identity in RAS: its centre on the origin, voxel i running toward the
// patient's right, j anterior and k toward the head.
template <typename Record> void SetGeometry(Record& record) {
    record.DeviceType = "IMAGE";
    record.Coordinates = PatientConvention::RAS;
    record.Components = 1;
    record.Dimensions = {Width, Height, Depth};
    record.Spacing = {1.0f, 1.0f, 2.0f};
    record.Origin = {0.0f, 0.0f, 0.0f};
    record.NormalI = {1, 0, 0};
    record.NormalJ = {0, 1, 0};
    record.NormalK = {0, 0, 1};
}

NavigationTrackingData Tool(const std::string& name, int32_t type, float x, float y, float z) {
    NavigationTrackingData tool;
    tool.Name = name;
    tool.Type = type;
    tool.Tip = {x, y, z, 1.0f};
    tool.Matrix = IdentityMatrix4f();
    tool.Matrix[3] = x;
    tool.Matrix[7] = y;
    tool.Matrix[11] = z;
    return tool;
}

void SampleSession::Fill() {
    auto image = std::make_shared<NavigationImage>();
    image->Meta.Name = "Sample CT";
    image->Meta.DeviceName = "Sample CT";
    image->Meta.Modality = "CT";
    image->Meta.PatientName = "Phantom^Sample";
    image->Meta.PatientID = "SAMPLE-1";
    image->Meta.Size = {Width, Height, Depth};
    image->Meta.ScalarType = 4;
    image->DeviceName = "Sample CT";
    image->ScalarType = 4;
    image->ScalarSize = 2;
    SetGeometry(*image);
    image->Voxels.resize(size_t{Width} * Height * Depth * 2);

    auto object = std::make_shared<NavigationObject>();
    object->Meta.Name = "Sample Ball";
    object->Meta.DeviceName = "Sample Ball";
    object->Meta.Label = "1";
    object->Meta.RGBA = {230, 120, 40, 255};
    object->Meta.Size = {Width, Height, Depth};
    object->Meta.Owner = "Sample CT";
    object->DeviceName = "Sample Ball";
    object->ScalarType = 3;
    object->ScalarSize = 1;
    SetGeometry(*object);
    object->Voxels.resize(size_t{Width} * Height * Depth);

    size_t index = 0;
    for (int32_t z = 0; z < Depth; ++z)
        for (int32_t y = 0; y < Height; ++y)
            for (int32_t x = 0; x < Width; ++x, ++index) {
                const bool inside = InBall(x, y, z);
                const int16_t value = inside ? 1000 : -1000;
                std::memcpy(image->Voxels.data() + 2 * index, &value, 2); // little-endian host
                object->Voxels[index] = inside ? 1 : 0;
            }
    images_[image->DeviceName] = image;
    imageMetas_.push_back(image->Meta);
    objects_[object->DeviceName] = object;
    objectMetas_.push_back(object->Meta);

    const struct {
        const char* name;
        std::array<float, 3> position;
        RGBAColor rgba;
    } points[] = {// 10 mm right, 20 anterior and 30 toward the head of the ball's centre.
                  {"Entry Mark", {10, 20, 30}, {255, 0, 0, 255}},
                  {"Centre", {0, 0, 0}, {0, 255, 0, 255}},
                  // 15 mm left, 5 anterior and 12 toward the head.
                  {"Target Mark", {-15, 5, 12}, {0, 0, 255, 255}}};
    for (const auto& p : points) {
        NavigationPoint point;
        point.Name = p.name;
        point.GroupName = "Sample";
        point.RGBA = p.rgba;
        point.Position = p.position;
        point.Diameter = 4;
        point.Owner = "Sample CT";
        points_.push_back(point);
    }
    const struct {
        const char* name;
        int32_t type;
    } trajectories[] = {{"Entry Only", 1}, {"Biopsy Path", 3}};
    for (const auto& t : trajectories) {
        NavigationTrajectory trajectory;
        trajectory.Name = t.name;
        trajectory.GroupName = "Sample";
        trajectory.Type = t.type;
        trajectory.RGBA = {255, 255, 0, 255};
        // From 40 mm right, 10 posterior and 25 toward the head to the ball's centre.
        trajectory.Entry = {40, -10, 25};
        trajectory.Target = {0, 0, 0};
        trajectory.Diameter = 3;
        trajectory.Owner = "Sample CT";
        trajectories_.push_back(trajectory);
    }
    for (int32_t frame = 0; frame < TrackingFrames; ++frame) {
        // The pointer circles the ball once over the run in its axial plane, starting on the
        // patient's right and turning anterior; the reference stays 60 mm to the patient's left and
        // 20 toward the feet.
        const double angle = 2.0 * M_PI * frame / TrackingFrames;
        const float x = static_cast<float>(40.0 * std::cos(angle));
        const float y = static_cast<float>(40.0 * std::sin(angle));
        AppendTrackingFrame({Tool("Pointer", 2, x, y, 0.0f), Tool("Reference", 1, -60.0f, 0.0f, -20.0f)});
    }
}

} // namespace

bool WriteSampleNavigationSession(const std::string& programFolder, const std::string& name) {
    const std::string previous = WorkingDirectory;
    WorkingDirectory = programFolder;
    bool written = false;
    {
        SampleSession session;
        session.Fill();
        session.SetManifestName(name);
        written = session.SaveManifest("Manifest.xml");
    }
    WorkingDirectory = previous;
    return written;
}
