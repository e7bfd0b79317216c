// Advice for large buffers that are filled once, such as a volume's voxels, and the allocator's
// keeping of freed memory.
#pragma once

#include <cstddef>

// Asks the kernel to back the whole 2 MiB pages within [data, data + bytes) with huge pages.
// Call it before the buffer is first written: filling 300 MB then takes some 150 page faults
// instead of 75,000, each of them dear in a virtual machine. Only advice: nothing changes where
// the kernel declines.
void AdviseHugePages(const void* data, size_t bytes);

// AdviseHugePages, then the pages of [data, data + bytes) made present on several threads at
// once, so a buffer about to be filled by one thread does not take its page faults one by one
// there (a fault costs far more than the filling in a virtual machine). The bytes may be
// unconstructed room (a vector's reserved capacity); their contents stay as they were. Only
// advice too: a kernel without the request leaves the faults to the filling.
void FaultInPages(void* data, size_t bytes);

// Lets the allocator keep up to 64 MiB of freed memory for the next allocations instead of handing
// it back to the kernel, and serve blocks up to 32 MiB from it: a loader that makes and frees
// buffers of a few megabytes each time (a cached surface, a series' images) then fills memory it
// already has instead of fresh pages, whose faults cost far more than the filling. Blocks over
// 32 MiB (a volume's voxels) still go back when freed. Call once at the start of the process;
// false when the allocator refuses a setting.
bool KeepFreedMemoryForReuse();
