/*
 * Keeps one process-wide set of structure ids behind a mutex and hands it out by shared pointer. A
 * load fills a private set first and swaps it in under the lock, so readers never see a
 * half-filled set.
 */
#include "atlas/AvoidanceStructures.h"

#include <mutex>

#include "atlas/ScrambledTable.h"
#include "foundation/Log.h"

namespace {

struct AvoidanceState {
    std::mutex mutex;
    std::shared_ptr<const std::set<int32_t>> set;
};

// Never destroyed: colour rules may read it while the process exits.
AvoidanceState& State() {
    static auto* state = new AvoidanceState;
    return *state;
}

} // namespace

std::shared_ptr<const std::set<int32_t>> AvoidanceStructures() {
    AvoidanceState& state = State();
    std::lock_guard lock(state.mutex);
    return state.set;
}

void LoadAvoidanceStructures() {
    const auto current = AvoidanceStructures();
    // An empty set counts as not loaded, so a file that gave no ids is read again on the next
    // call.
    if (current && !current->empty())
        return;
    LogEnter("Avoidance Structures: Initializing");
    auto set = std::make_shared<std::set<int32_t>>();
    ScrambledTableReader reader("avoidancestructures.tss");
    for (;;) {
        int32_t id = 0;
        if (!reader.Int32(id) || id == 0)
            break;
        set->insert(id);
    }
    {
        AvoidanceState& state = State();
        std::lock_guard lock(state.mutex);
        state.set = std::move(set);
    }
    LogLeave("Avoidance Structures: Initializing");
}

void ResetAvoidanceStructuresForTesting() {
    AvoidanceState& state = State();
    std::lock_guard lock(state.mutex);
    state.set.reset();
}
