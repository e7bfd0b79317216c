/*
 * Builds navigation records with fixed field values, so tests can compare what they write, read or
 * show against known numbers. The image and object builders fill their Meta through the matching
 * meta builders, which keeps the record and its meta on one device name. A hex decoder turns
 * readable text into raw bytes, and a scope guard swaps the global WorkingDirectory and puts it
 * back.
 */
#include "NavigationTestData.h"

#include <cstdlib>

#include "foundation/Paths.h"

namespace navigation_test {

// Digits pair up across spaces and newlines, so "0 1" also gives the byte 1. A lone last digit is
// dropped, and a pair such as "zz" becomes 0 because strtol finds no number in it.
std::string Hex(const std::string& text) {
    std::string bytes;
    std::string pair;
    for (char character : text) {
        if (character == ' ' || character == '\n')
            continue;
        pair += character;
        if (pair.size() == 2) {
            bytes += static_cast<char>(std::strtol(pair.c_str(), nullptr, 16));
            pair.clear();
        }
    }
    return bytes;
}

NavigationPoint SamplePoint(const std::string& name) {
    NavigationPoint point;
    point.Meta.Name = "Scan";
    point.Name = name;
    point.GroupName = "Targets";
    point.RGBA = {10, 20, 30, 255};
    point.Position = {1.5f, -2.0f, 3.25f};
    point.Diameter = 4.0f;
    point.Owner = "Scan";
    return point;
}

NavigationTrajectory SampleTrajectory(const std::string& name) {
    NavigationTrajectory trajectory;
    trajectory.Name = name;
    trajectory.GroupName = "Paths";
    trajectory.Type = 2;
    trajectory.RGBA = {1, 2, 3, 4};
    trajectory.Entry = {1, 2, 3};
    trajectory.Target = {4, 5, 6};
    trajectory.Diameter = 1.5f;
    trajectory.Owner = "Scan";
    return trajectory;
}

NavigationTrackingData SampleTracking(const std::string& name, float x) {
    NavigationTrackingData record;
    record.Name = name;
    record.Type = 3;
    // x lands both in the tip and in Matrix[3], so records made with different x values can be
    // told apart by either field.
    record.Tip = {x, 2, 3, 1};
    record.Matrix[3] = x;
    return record;
}

std::shared_ptr<NavigationImage> SampleImage(const std::string& deviceName, size_t voxelCount) {
    auto image = std::make_shared<NavigationImage>();
    image->Meta = SampleImageMeta(deviceName);
    image->DeviceName = deviceName;
    image->DeviceType = "IMAGE";
    image->ScalarType = 5;
    image->ScalarSize = 2;
    image->Components = 1;
    // voxelCount is a byte count, and a scalar takes two bytes: 6 gives dimensions 3 x 1 x 1 over
    // 6 bytes. Pass an even number, since an odd one leaves a byte outside the dimensions.
    image->Dimensions = {static_cast<int32_t>(voxelCount / 2), 1, 1};
    image->Spacing = {0.5f, 0.5f, 2.0f};
    image->Origin = {-10, -20, -30};
    image->NormalI = {1, 0, 0};
    image->NormalJ = {0, 1, 0};
    image->NormalK = {0, 0, 1};
    image->Voxels.resize(voxelCount);
    // Neighbouring bytes differ (1, 8, 15, ...) and wrap modulo 256: index 36 gives 253, index 37
    // gives 4.
    for (size_t i = 0; i < voxelCount; ++i)
        image->Voxels[i] = static_cast<unsigned char>(i * 7 + 1);
    return image;
}

std::shared_ptr<NavigationObject> SampleObject(const std::string& deviceName, size_t voxelCount) {
    auto object = std::make_shared<NavigationObject>();
    object->Meta = SampleObjectMeta(deviceName);
    object->DeviceName = deviceName;
    object->DeviceType = "IMAGE";
    object->ScalarType = 3;
    object->ScalarSize = 1;
    object->Components = 1;
    // One-byte scalars make the byte count and the width equal.
    object->Dimensions = {static_cast<int32_t>(voxelCount), 1, 1};
    object->Voxels.assign(voxelCount, 1);
    return object;
}

NavigationImageMeta SampleImageMeta(const std::string& name) {
    NavigationImageMeta meta;
    meta.Name = name;
    meta.DeviceName = name;
    meta.Modality = "CT";
    meta.PatientName = "Doe^Jane";
    meta.PatientID = "P-1";
    meta.TimeStamp = 12.5;
    meta.Size = {4, 3, 2};
    meta.ScalarType = 5;
    return meta;
}

NavigationObjectMeta SampleObjectMeta(const std::string& name) {
    NavigationObjectMeta meta;
    meta.Name = name;
    meta.DeviceName = name;
    meta.Label = "7";
    meta.RGBA = {255, 0, 128, 255};
    meta.Size = {4, 3, 2};
    meta.Owner = "Scan";
    return meta;
}

// The old folder is saved in the initializer list, before the body overwrites it; nested guards
// therefore unwind in reverse order.
ScopedProgramFolder::ScopedProgramFolder(const std::string& folder) : previous_(WorkingDirectory) {
    WorkingDirectory = folder;
}

ScopedProgramFolder::~ScopedProgramFolder() {
    WorkingDirectory = previous_;
}

} // namespace navigation_test
