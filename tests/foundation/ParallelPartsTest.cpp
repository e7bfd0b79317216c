// Splitting work over helper threads in a process that can start no more threads, as a loader
// thread meets it when the user's thread limit is reached: every part still runs once, over its
// own range, on the calling thread, and the call returns instead of throwing.
#include "foundation/ParallelParts.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <latch>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/LargeBuffers.h"

namespace {

// The limit binds only a user without the right to pass it: a root process becomes "nobody"
// first. Empty when no further thread can start in this process from here on.
std::string StopThreadStarts() {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
        return "cannot become another user: " + std::string(std::strerror(errno));
    rlimit limit{};
    getrlimit(RLIMIT_NPROC, &limit);
    limit.rlim_cur = 0;
    if (setrlimit(RLIMIT_NPROC, &limit) != 0)
        return "cannot lower the thread limit";
    try {
        std::thread([] {}).join();
        return "a thread still starts";
    } catch (const std::system_error&) {
    }
    return {};
}

struct PartRun {
    size_t first = 0;
    size_t last = 0;
    std::thread::id thread;
    int runs = 0;
};

// What went wrong, empty when nothing did; run on the loader thread.
std::string SplitWithoutThreads() {
    // 1000 items in steps of 10 over four parts: 250 each.
    std::vector<PartRun> runs(4);
    RunParallelParts(1000, runs.size(), 10, [&](size_t part, size_t first, size_t last) {
        runs[part].first = first;
        runs[part].last = last;
        runs[part].thread = std::this_thread::get_id();
        ++runs[part].runs;
    });
    for (size_t part = 0; part < runs.size(); ++part) {
        const PartRun& run = runs[part];
        if (run.runs != 1 || run.first != part * 250 || run.last != part * 250 + 250 ||
            run.thread != std::this_thread::get_id())
            return "part " + std::to_string(part) + " ran " + std::to_string(run.runs) + " times over [" +
                   std::to_string(run.first) + ", " + std::to_string(run.last) + ")";
    }
    // The volume reader's fault-in of a buffer large enough for several parts.
    constexpr size_t Size = size_t(96) << 20;
    void* mapped = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return "no room mapped";
    auto* bytes = static_cast<unsigned char*>(mapped);
    bytes[Size - 1] = 0x5A;
    FaultInPages(bytes, Size);
    const bool kept = bytes[Size - 1] == 0x5A && bytes[0] == 0;
    ::munmap(mapped, Size);
    return kept ? std::string() : "the faulted-in room lost its bytes";
}

// A loader thread started while threads could still start, splitting its work after they no
// longer can. Ends the process: 0 when all went well, else 1 with the reason on stderr.
[[noreturn]] void LoadWithoutThreads() {
    std::string failure;
    std::latch limited(1);
    std::thread loader([&] {
        limited.wait();
        if (failure.empty())
            failure = SplitWithoutThreads();
    });
    failure = StopThreadStarts();
    limited.count_down();
    loader.join();
    if (!failure.empty())
        std::fprintf(stderr, "%s\n", failure.c_str());
    // Without the exit handlers: a sanitizer's leak check at exit needs a thread of its own.
    _exit(failure.empty() ? 0 : 1);
}

TEST(ParallelPartsTest, PartsWhoseThreadsCannotStartRunOnTheCallingThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LoadWithoutThreads(), testing::ExitedWithCode(0), "");
}

} // namespace
