// Advice for large buffers that are filled once, such as a volume's voxels.
#pragma once

#include <cstddef>

// Asks the kernel to back the whole 2 MiB pages within [data, data + bytes) with huge pages.
// Call it before the buffer is first written: filling 300 MB then takes some 150 page faults
// instead of 75,000, each of them dear in a virtual machine. Only advice: nothing changes where
// the kernel declines.
void AdviseHugePages(const void* data, size_t bytes);
