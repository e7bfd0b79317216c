// The element table shared between the main thread and a worker (the navigation proximity
// worker looks elements up and reads the counters while the main thread draws and resets).
// Meant for the ThreadSanitizer pass as much as for its own checks.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "AtlasTestSupport.h"

namespace {

using ElementThreadsTest = AtlasTablesTest;

TEST_F(ElementThreadsTest, WorkerLookupsAndHighlightsRaceMainThreadResets) {
    // The root document's hover text, locked by its owner as the hook rule asks.
    std::mutex hoverMutex;
    std::string hover;
    GetAtlasHooks().hoverText = [&](const std::string& text) {
        std::lock_guard lock(hoverMutex);
        hover = text;
    };
    constexpr int32_t Count = 10000;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        int64_t seen = 0;
        for (int32_t id = 1; id <= Count; ++id) {
            Element* element = Element::Lookup(id, true);
            if (id % 3 == 0)
                Element::Highlight(element, true);
            seen +=
                VisibilityCounter.load(std::memory_order_relaxed) + HighlightCounter.load(std::memory_order_relaxed);
        }
        EXPECT_GE(seen, 0);
        done = true;
    });
    while (!done) {
        Element::UpdateVisibleSet();
        Element::ResetAll();
        Element::ClearHighlights(true);
        std::this_thread::yield();
    }
    worker.join();

    ScopedLock lock(ElementLock());
    ASSERT_EQ(AllElements().size(), static_cast<size_t>(Count));
    std::vector<bool> seen(Count + 1, false);
    std::unordered_set<Element*> flagged;
    for (Element* element : AllElements()) {
        ASSERT_GE(element->id, 1);
        ASSERT_LE(element->id, Count);
        EXPECT_FALSE(seen[static_cast<size_t>(element->id)]) << element->id;
        seen[static_cast<size_t>(element->id)] = true;
        if (element->highlighted)
            flagged.insert(element);
    }
    EXPECT_EQ(HighlightedElements(), flagged);
}

// The navigation proximity worker walks the visible set while the main thread switches
// structures and rebuilds the set each frame.
TEST_F(ElementThreadsTest, NearbyWalkRacesVisibleSetRebuilds) {
    constexpr int32_t Count = 200;
    for (int32_t id = 1; id <= Count; ++id)
        Element::Lookup(id, true);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        std::map<Element*, double> nearby;
        for (int32_t round = 0; round < 2000; ++round)
            Element::CollectNearby(nearby, {0.0, 0.0, 0.0, 50.0});
        // Elements without models are never recorded.
        EXPECT_TRUE(nearby.empty());
        done = true;
    });
    for (int32_t frame = 0; !done; ++frame) {
        {
            ScopedLock lock(ElementLock());
            for (Element* element : AllElements())
                element->shownLeft = (element->id + frame) % 2 == 0;
        }
        VisibilityCounter.fetch_add(1, std::memory_order_relaxed);
        Element::UpdateVisibleSet();
        std::this_thread::yield();
    }
    worker.join();
}

} // namespace
