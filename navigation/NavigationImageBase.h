// The common part of a received image and voxel object: the carrying message's device, the
// scalar layout, the geometry and the raw voxel bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "navigation/NavigationBase.h"
#include "navigation/VectorText.h"
#include "render/PatientFrame.h"

class NavigationImageBase : public NavigationBase {
  public:
    // Two empty strings, three int32, six triples, the matrix and the voxel count.
    static constexpr int64_t MinimumBodySize = 2 * 9 + 3 * 4 + 6 * 12 + 64 + 4;

    std::string DeviceName;
    std::string DeviceType;
    int32_t ScalarType = 0;
    int32_t ScalarSize = 0; // bytes per scalar
    int32_t Components = 0;
    bool Endianness = false; // true when the voxel bytes are big-endian
    std::array<int32_t, 3> Dimensions{0, 0, 0};
    std::array<float, 3> Spacing{0, 0, 0};
    std::array<float, 3> Origin{0, 0, 0};
    std::array<float, 3> NormalI{0, 0, 0};
    std::array<float, 3> NormalJ{0, 0, 0};
    std::array<float, 3> NormalK{0, 0, 0};
    Matrix4f Orientation = IdentityMatrix4f();
    std::vector<unsigned char> Voxels;
    // The IMAGE header's coordinate field: whether Orientation is given in RAS (the protocol's
    // default) or LPS. Not part of the binary record, whose bytes stay as they were; a session's
    // manifest keeps it beside the record's file name.
    PatientConvention Coordinates = PatientConvention::RAS;

    // Reverses the bytes of each 2-, 4- or 8-byte scalar from the start of the voxels; other
    // scalar sizes change nothing. Returns the number of scalars (voxel bytes / ScalarSize).
    virtual uint32_t SwapEndianness();

  protected:
    NavigationImageBase() = default;
    NavigationImageBase(const NavigationImageBase&) = delete;
    NavigationImageBase& operator=(const NavigationImageBase&) = delete;
    ~NavigationImageBase() = default;

    // The fields after the meta record, read apart so that a failed read changes nothing.
    struct Body {
        std::string DeviceName;
        std::string DeviceType;
        int32_t ScalarType = 0;
        int32_t ScalarSize = 0;
        int32_t Components = 0;
        std::array<int32_t, 3> Dimensions{};
        std::array<float, 3> Spacing{};
        std::array<float, 3> Origin{};
        std::array<float, 3> NormalI{};
        std::array<float, 3> NormalJ{};
        std::array<float, 3> NormalK{};
        Matrix4f Orientation{};
        std::vector<unsigned char> Voxels;
    };

    // Fields from DeviceName to the voxels; false when the voxels exceed INT32_MAX bytes.
    bool WriteBody(std::ostream& stream) const;
    static bool ReadBody(RecordReader& reader, Body& body);
    void TakeBody(Body&& body);
    // The dump, shared by images and objects: the header names the kind, the caller's number (the
    // meta's position in its message) and the key.
    std::string BodyText(const std::string& kind, uint32_t number, const std::string& key) const;
};
