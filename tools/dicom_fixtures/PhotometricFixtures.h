// The "photometric" fixture set: one series per case the image views must show or refuse
// (MONOCHROME1, 8-bit PALETTE COLOR with its lookup tables, an odd width of 63 columns, wide and
// tall pictures) and a 12-image series for stepping and captions.
#pragma once

#include <cstdint>
#include <string>

namespace dicom_fixtures {

// Stored value of pixel (x, y) of image k in the monochrome series of the set.
int32_t PhotometricStoredValue(uint32_t x, uint32_t y, uint32_t image);

// Throws std::runtime_error when a file cannot be written.
void WritePhotometricSet(const std::string& folder);

} // namespace dicom_fixtures
