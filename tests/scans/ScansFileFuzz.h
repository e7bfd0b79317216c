// One fuzz input of the DICOM file reader: the bytes as a file, read by a holder, every tag
// reader an image record uses, then the volume of a one-image series. Crashes, leaks and
// oversized allocations are what the sanitizers report; the function itself only runs it.
#pragma once

#include <cstddef>
#include <cstdint>

void FuzzScansFile(const uint8_t* data, size_t size);
