#include "foundation/LargeBuffers.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

#include "foundation/ParallelParts.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

void AdviseHugePages(const void* data, size_t bytes) {
    constexpr uintptr_t HugePage = uintptr_t(2) << 20;
    const auto start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t from = (start + HugePage - 1) & ~(HugePage - 1);
    const uintptr_t to = (start + bytes) & ~(HugePage - 1);
    if (data != nullptr && to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

void FaultInPages(void* data, size_t bytes) {
    constexpr uintptr_t Page = 4096;
    // Below this a thread costs more than the faults it takes over.
    constexpr size_t ThreadShare = size_t{32} << 20;
    // Parts of whole huge pages, so no two threads fault within one.
    constexpr size_t HugePage = size_t{2} << 20;
    AdviseHugePages(data, bytes);
    const auto start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t from = (start + Page - 1) & ~(Page - 1);
    const uintptr_t to = (start + bytes) & ~(Page - 1);
    if (data == nullptr || to <= from)
        return;
    const size_t span = to - from;
    RunParallelParts(span, ParallelPartCount(span, ThreadShare), HugePage, [from](size_t, size_t first, size_t last) {
        if (last > first)
            ::madvise(reinterpret_cast<void*>(from + first), last - first, MADV_POPULATE_WRITE);
    });
}

bool KeepFreedMemoryForReuse() {
    // 32 MiB is the largest block the allocator will take from its heap instead of a mapping.
    const bool mapped = ::mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1;
    const bool kept = ::mallopt(M_TRIM_THRESHOLD, 64 << 20) == 1;
    return mapped && kept;
}
