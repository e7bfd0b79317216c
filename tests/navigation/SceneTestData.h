// Label objects and mesh readers shared by the scene and cache tests.
#pragma once

#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkSmartPointer.h>

#include <array>
#include <memory>
#include <string>

#include "navigation/NavigationObject.h"
#include "render/VolumeTextureObject.h"

namespace navigation_test {

// A uint8 label object of a ball (voxel index space) in a box of the given dimensions.
inline std::shared_ptr<NavigationObject> BallLabelObject(const std::string& name, std::array<int32_t, 3> dimensions,
                                                         std::array<double, 3> centre, double radius,
                                                         std::array<float, 3> spacing = {1, 1, 1}) {
    auto object = std::make_shared<NavigationObject>();
    object->Meta.Name = name;
    object->Meta.DeviceName = name;
    object->Meta.Label = "1";
    object->Meta.RGBA = {10, 200, 30, 255};
    object->DeviceName = name;
    object->DeviceType = "IMAGE";
    object->ScalarType = 3;
    object->ScalarSize = 1;
    object->Components = 1;
    object->Dimensions = dimensions;
    object->Spacing = spacing;
    object->Voxels.assign(static_cast<size_t>(dimensions[0]) * dimensions[1] * dimensions[2], 0);
    size_t index = 0;
    for (int z = 0; z < dimensions[2]; ++z)
        for (int y = 0; y < dimensions[1]; ++y)
            for (int x = 0; x < dimensions[0]; ++x, ++index) {
                const double dx = x - centre[0], dy = y - centre[1], dz = z - centre[2];
                object->Voxels[index] = dx * dx + dy * dy + dz * dz <= radius * radius ? 1 : 0;
            }
    return object;
}

// The object's mesh read back from its legacy VTK text.
inline vtkSmartPointer<vtkPolyData> MeshOf(VolumeTextureObject& object) {
    auto reader = vtkSmartPointer<vtkPolyDataReader>::New();
    reader->ReadFromInputStringOn();
    reader->SetInputString(object.WritePolyDataToString());
    reader->Update();
    vtkSmartPointer<vtkPolyData> mesh = reader->GetOutput();
    return mesh;
}

} // namespace navigation_test
