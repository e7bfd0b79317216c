// The "sample-scans" set: two patients a new user can load with "Disc" from the program folder's
// "SampleScans" — "SAMPLE^RT" (a CT body phantom with a spherical target, a dose grid around the
// target and a structure set with "Body" and "Target") and "SAMPLE^MR" (a sagittal head MR),
// in the folders "RT" and "MR". Their names share no first letter, so a folder dialog's inline
// completion of the set's folder stops there.
#pragma once

#include <array>
#include <string>

#include "tools/dicom_fixtures/RtStudyFixtures.h"

namespace dicom_fixtures {

namespace sample_scans {
constexpr const char* RtPatientName = "SAMPLE^RT";
constexpr const char* MrPatientName = "SAMPLE^MR";
constexpr const char* Ct = "Sample CT";
constexpr const char* Dose = "Sample dose";
constexpr const char* Structures = "Sample structures";
constexpr const char* MrSagittal = "Sample MR sagittal";
constexpr int MrSlices = 24;
constexpr int MrSize = 128; // rows and columns
} // namespace sample_scans

// The CT's geometry (128 x 128 x 48) and the target sphere (centre, radius in mm).
const RtGeometry& SampleCtGeometry();
const std::array<double, 3>& SampleTargetCentre();
double SampleTargetRadius();

void WriteSampleScanSet(const std::string& folder);

} // namespace dicom_fixtures
