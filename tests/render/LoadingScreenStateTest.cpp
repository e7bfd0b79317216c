/*
 * Checks the loading screen's step counting without opening a window. The screen is one shared
 * object, so the tests set the fields they rely on first. Calls from a second thread must leave it
 * and the log unchanged.
 */
#include <gtest/gtest.h>

#include <thread>

#include "TestLog.h"
#include "render/LoadingScreen.h"

namespace {

TEST(LoadingScreenStateTest, AWorkerThreadsCallsDoNothing) {
    testing_support::TestLog log;
    auto& screen = LoadingScreen::Get();
    screen.Hide();
    const int32_t step = screen.step;
    std::thread worker([&screen] {
        screen.SetMessage(4, "From a worker", "");
        screen.Step();
    });
    worker.join();
    EXPECT_FALSE(screen.IsActive());
    EXPECT_EQ(screen.step, step);
    EXPECT_NE(screen.message, "From a worker");
    EXPECT_EQ(log.Text().find("From a worker"), std::string::npos);
}

TEST(LoadingScreenStateTest, TheFillFollowsTheStepsClampedToTheTotal) {
    auto& screen = LoadingScreen::Get();
    screen.barWidth = 100;
    struct Case {
        int32_t total;
        int32_t step;
        int32_t fill;
    };
    // The fill is barWidth * step / total rounded down, so one step of three gives 33. A total of
    // 0 gives a full bar.
    for (const auto& c : {Case{1, 0, 0}, Case{1, 1, 100}, Case{4, 1, 25}, Case{4, 3, 75}, Case{4, 9, 100},
                          Case{3, 1, 33}, Case{0, 1, 100}}) {
        screen.total = c.total;
        screen.step = c.step;
        EXPECT_EQ(screen.FillWidth(), c.fill) << c.total << " " << c.step;
    }
}

} // namespace
