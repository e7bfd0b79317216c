// Splitting one large computation over a few short-lived threads: the count is cut into parts of
// consecutive items, each part runs on its own thread (the caller's thread runs the first), and
// the call returns when every part has finished. Callers keep one result per part and combine
// them in part order, so a result that depends on the order of the items stays the same.
#pragma once

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// Parts worth starting for count items when one part should get at least minimumPerPart of them;
// at most the processor count (and 8), at least 1.
inline size_t ParallelPartCount(size_t count, size_t minimumPerPart) {
    const size_t processors = std::max(1u, std::thread::hardware_concurrency());
    const size_t worth = minimumPerPart > 0 ? count / minimumPerPart : count;
    return std::max<size_t>(1, std::min<size_t>({worth, processors, 8}));
}

// Runs run(part, first, last) for parts [first, last) of [0, count) that together cover it in
// order; part p's range lies before part p + 1's. Ranges start at multiples of the step. No
// parts, no runs. A part whose thread cannot start runs on the caller's thread after part 0.
template <typename Run> void RunParallelParts(size_t count, size_t parts, size_t step, Run run) {
    if (parts == 0)
        return;
    step = std::max<size_t>(step, 1);
    const size_t steps = (count + step - 1) / step;
    const size_t share = (steps + parts - 1) / parts * step;
    const auto range = [&](size_t part, size_t& first, size_t& last) {
        first = std::min(count, part * share);
        last = std::min(count, first + share);
    };
    std::vector<std::jthread> helpers;
    helpers.reserve(parts - 1);
    // Parts whose helper could not start (the process or the user is out of threads): run here,
    // since a caller on a worker thread would otherwise end the process with the exception.
    std::vector<size_t> ownParts{0};
    for (size_t part = 1; part < parts; ++part) {
        size_t first = 0, last = 0;
        range(part, first, last);
        try {
            helpers.emplace_back([&run, part, first, last] { run(part, first, last); });
        } catch (const std::system_error&) {
            ownParts.push_back(part);
        }
    }
    for (const size_t part : ownParts) {
        size_t first = 0, last = 0;
        range(part, first, last);
        run(part, first, last);
    }
    for (std::jthread& helper : helpers)
        helper.join();
}
