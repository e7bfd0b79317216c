// The "registration" set: one study with a CT of the registration phantom and a second series of
// the same grid holding the phantom moved by the registration map (FixtureSets.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace dicom_fixtures {

namespace registration_set {
constexpr const char* PatientName = "FIXTURE^REGISTRATION";
constexpr const char* Fixed = "Registration phantom";       // folder registration/fixed
constexpr const char* Moved = "Registration phantom moved"; // folder registration/moved
constexpr std::array<int32_t, 3> Dimensions{64, 64, 40};    // 2 mm voxels, centred on 0
constexpr double Spacing = 2.0;
} // namespace registration_set

// Phantom value 0..1 as a stored value: -1000 .. 1000 HU, intercept -1024.
int32_t RegistrationStoredValue(float value);

void WriteRegistrationSet(const std::string& folder);

} // namespace dicom_fixtures
