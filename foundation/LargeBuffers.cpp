#include "foundation/LargeBuffers.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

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
    AdviseHugePages(data, bytes);
    const auto start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t from = (start + Page - 1) & ~(Page - 1);
    const uintptr_t to = (start + bytes) & ~(Page - 1);
    if (data == nullptr || to <= from)
        return;
    const size_t span = to - from;
    const size_t threads =
        std::clamp<size_t>(span / ThreadShare, 1, std::max<unsigned>(1, std::thread::hardware_concurrency()));
    // Shares of whole huge pages, so no two threads fault within one.
    constexpr uintptr_t HugePage = uintptr_t(2) << 20;
    const uintptr_t share = ((span / threads) + HugePage - 1) & ~(HugePage - 1);
    std::vector<std::thread> workers;
    for (size_t i = 1; i < threads && from + i * share < to; ++i) {
        const uintptr_t begin = from + i * share;
        const uintptr_t end = std::min(to, begin + share);
        workers.emplace_back([begin, end] { ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE); });
    }
    ::madvise(reinterpret_cast<void*>(from), std::min(to, from + share) - from, MADV_POPULATE_WRITE);
    for (std::thread& worker : workers)
        worker.join();
}

bool KeepFreedMemoryForReuse() {
    // 32 MiB is the largest block the allocator will take from its heap instead of a mapping.
    const bool mapped = ::mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1;
    const bool kept = ::mallopt(M_TRIM_THRESHOLD, 64 << 20) == 1;
    return mapped && kept;
}
