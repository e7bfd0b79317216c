#include "foundation/LargeBuffers.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

void AdviseHugePages(const void* data, size_t bytes) {
    constexpr uintptr_t HugePage = uintptr_t(2) << 20;
    const auto start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t from = (start + HugePage - 1) & ~(HugePage - 1);
    const uintptr_t to = (start + bytes) & ~(HugePage - 1);
    if (data != nullptr && to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

bool KeepFreedMemoryForReuse() {
    // 32 MiB is the largest block the allocator will take from its heap instead of a mapping.
    const bool mapped = ::mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1;
    const bool kept = ::mallopt(M_TRIM_THRESHOLD, 64 << 20) == 1;
    return mapped && kept;
}
