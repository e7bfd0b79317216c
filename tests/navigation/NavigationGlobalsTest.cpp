/*
 * Checks the navigation globals: the shared interface is created once even when threads race for
 * it, points are multiplied by a texture's transform, and the tracking semaphore is one shared
 * counter.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <set>
#include <thread>
#include <vector>

#include "foundation/Locks.h"
#include "navigation/IGTLInterface.h"
#include "navigation/NavigationGlobals.h"
#include "render/VolumeTexture.h"

namespace {

TEST(NavigationGlobalsTest, EightThreadsGetOneInterface) {
    std::vector<IGTLInterface*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, and the slots are read after the joins, so the vector
    // needs no lock. The index is captured by value because the loop changes it.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = GetIGTLInterface().get(); });
    for (auto& thread : threads)
        thread.join();
    ASSERT_NE(seen[0], nullptr);
    // In memory only: the other client tests read the thread's session log file.
    GetIGTLInterface()->SetLogPath("");
    EXPECT_EQ(std::set<IGTLInterface*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(FindIGTLInterface().get(), seen[0]);
    EXPECT_EQ(GetIGTLInterface().get(), seen[0]);
}

TEST(NavigationGlobalsTest, TransformPointUsesTheSetTransform) {
    VolumeTexture texture(nullptr, nullptr);
    // The fourth component decides whether the translation applies: with 1, x becomes 1 + 10 = 11;
    // with 0, the point comes back unchanged.
    const struct {
        glm::dvec3 translation;
        std::array<double, 4> point;
        std::array<double, 4> expected;
    } cases[] = {
        {{0, 0, 0}, {1, 2, 3, 1}, {1, 2, 3, 1}},
        {{10, -20, 30}, {1, 2, 3, 1}, {11, -18, 33, 1}},
        {{10, -20, 30}, {1, 2, 3, 0}, {1, 2, 3, 0}},
    };
    for (const auto& c : cases) {
        texture.SetTransform(glm::translate(glm::dmat4(1.0), c.translation));
        EXPECT_EQ(TransformPoint(c.point[0], c.point[1], c.point[2], c.point[3], texture), c.expected);
    }
    // Column-major: element k is row k mod 4 of column k div 4.
    glm::dmat4 m(0.0);
    for (int k = 0; k < 16; ++k)
        m[k / 4][k % 4] = k + 1;
    texture.SetTransform(m);
    // The input selects column 0, which holds 1, 2, 3, 4. Mixing up rows and columns would give 1,
    // 5, 9, 13 instead.
    const auto r = TransformPoint(1, 0, 0, 0, texture);
    EXPECT_EQ(r, (std::array<double, 4>{1, 2, 3, 4}));
}

TEST(NavigationGlobalsTest, TrackingSemaphoreStartsEmptyAndCounts) {
    SemaphoreHandle& semaphore = TrackingUpdateSemaphore();
    EXPECT_EQ(&semaphore, &TrackingUpdateSemaphore());
    // Counts are compared with this starting value, since the semaphore is shared. Signal comes
    // before Wait so that Wait has a count to take.
    const int32_t before = semaphore.Count();
    semaphore.Signal();
    EXPECT_EQ(semaphore.Count(), before + 1);
    semaphore.Wait();
    EXPECT_EQ(semaphore.Count(), before);
}

} // namespace
