#include "foundation/LargeBuffers.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

long MinorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool OwnAllocator = false; // the sanitizer's allocator ignores the settings and shadows memory
#else
constexpr bool OwnAllocator = true;
#endif

// A loader's pattern: a few buffers of some megabytes made, filled and freed, again and again.
// Once the first round has faulted its pages in, later rounds fill memory the process kept,
// where handing it back would fault every page in again.
TEST(LargeBuffersTest, FreedBuffersOfAFewMegabytesAreFilledAgainWithoutFaults) {
    if (!OwnAllocator)
        GTEST_SKIP() << "the sanitizer's allocator ignores the settings";
    ASSERT_TRUE(KeepFreedMemoryForReuse());
    // Freed memory earlier work in the process left with the allocator goes back first, so the
    // first round fills fresh pages wherever it lands.
    ::malloc_trim(0);
    constexpr size_t Buffers = 5, Size = size_t(6) << 20;
    constexpr long PagesPerRound = static_cast<long>(Buffers * Size / 4096);
    std::vector<long> faults;
    for (int round = 0; round < 3; ++round) {
        const long before = MinorFaults();
        std::vector<void*> buffers;
        for (size_t i = 0; i < Buffers; ++i) {
            buffers.push_back(std::malloc(Size));
            ASSERT_NE(buffers.back(), nullptr);
            std::memset(buffers.back(), round + 1, Size);
        }
        for (void* buffer : buffers)
            std::free(buffer);
        faults.push_back(MinorFaults() - before);
    }
    EXPECT_GT(faults[0], PagesPerRound / 2) << "the first round fills fresh pages";
    EXPECT_LT(faults[1], PagesPerRound / 20);
    EXPECT_LT(faults[2], PagesPerRound / 20);
}

// Room faulted in ahead by other threads: the filling thread then takes (almost) no faults of
// its own, and what the room held before is still there. Odd ends and empty spans do nothing.
TEST(LargeBuffersTest, FaultedInRoomIsFilledWithoutFaultsAndKeepsItsBytes) {
    constexpr size_t Size = size_t(96) << 20;
    void* mapped = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(mapped);
    std::memset(bytes + 1000, 0x5A, 5000);
    FaultInPages(bytes + 3, Size - 7);
    FaultInPages(nullptr, Size);
    FaultInPages(bytes, 0);
    for (size_t i = 1000; i < 6000; ++i)
        ASSERT_EQ(bytes[i], 0x5A) << i;
    EXPECT_EQ(bytes[0], 0);
    const long before = MinorFaults();
    std::memset(bytes, 1, Size);
    const long pages = static_cast<long>(Size / 4096);
    // A sanitizer's memset also fills its shadow of the room, fault by fault; a kernel before
    // 5.14 has no populate request and leaves the faults to the filling.
    const bool populates = ::madvise(mapped, 4096, MADV_POPULATE_WRITE) == 0;
    if (OwnAllocator && populates) {
        EXPECT_LT(MinorFaults() - before, pages / 20) << "the filling thread faulted the room in itself";
    }
    ::munmap(mapped, Size);
}

} // namespace
