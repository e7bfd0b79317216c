// The "sample-scans" set: three patients a new user can load with "Disc" from the program
// folder's "SampleScans" — "SAMPLE^RT" (a CT body phantom with a spherical target, a dose grid
// around the target and a structure set with "Body" and "Target"), "SAMPLE^MR" (a sagittal head
// MR) and "SAMPLE^DTI" (the diffusion phantom: B0 and six directions), in the folders "RT", "MR"
// and "DTI". Their names share no first letter, so a folder dialog's inline completion of the
// set's folder stops there.
#pragma once

#include <array>
#include <string>

#include "tools/dicom_fixtures/RtStudyFixtures.h"

namespace dicom_fixtures {

namespace sample_scans {
constexpr const char* RtPatientName = "SAMPLE^RT";
constexpr const char* MrPatientName = "SAMPLE^MR";
constexpr const char* DtiPatientName = "SAMPLE^DTI";
constexpr const char* Ct = "Sample CT";
constexpr const char* Dose = "Sample dose";
constexpr const char* Structures = "Sample structures";
constexpr const char* MrSagittal = "Sample MR sagittal";
constexpr int MrSlices = 24;
constexpr int MrSize = 128; // rows and columns
constexpr int DtiVolumes = 7;  // B0 and six directions, each a volume of the phantom's slices
} // namespace sample_scans

// The CT's geometry (128 x 128 x 48) and the target sphere (centre, radius in mm).
const RtGeometry& SampleCtGeometry();
const std::array<double, 3>& SampleTargetCentre();
double SampleTargetRadius();

void WriteSampleScanSet(const std::string& folder);

} // namespace dicom_fixtures
