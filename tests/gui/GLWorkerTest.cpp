// Job threads started without a GL context, and the numeric character filter.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "TestLog.h"
#include "foundation/Workers.h"
#include "gui/CharacterFilters.h"
#include "gui/GLWindow.h"
#include "gui/GLWorker.h"

TEST(CharacterFiltersTest, OnlyDigitsAndTheFullStopAreNumberCharacters) {
    // The cases sit on the edges of the accepted codes: '/' lies between '.' and '0', and ':'
    // follows '9', so a single range from '.' to '9' would fail.
    const struct {
        int code;
        bool number;
    } cases[] = {{'7', true},
                 {'0', true},
                 {'9', true},
                 {'.', true},
                 {'-', false},
                 {'e', false},
                 {',', false},
                 {'+', false},
                 {' ', false},
                 {'/', false},
                 {':', false},
                 {0, false},
                 {0xB2, false} /* Latin-1 superscript two */,
                 {-1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsNumberCharacter(c.code) != 0, c.number) << c.code;
}

TEST(GLWorkerTest, WithoutAContextTheJobRunsOnItsOwnThreadWithoutOne) {
    ASSERT_FALSE(GL::HasCurrentContext());
    // Both flags start at the opposite of what is expected, so a job that never ran cannot pass.
    std::atomic<bool> ran{false}, hadContext{true};
    std::thread::id ranOn;
    WorkerHandle worker = StartGLWorker("Context-free job", [&] {
        hadContext = GL::HasCurrentContext();
        ranOn = std::this_thread::get_id();
        ran = true;
    });
    // ranOn is a plain variable; joining first is what makes reading it here free of a race.
    worker.Join();
    EXPECT_TRUE(ran.load());
    EXPECT_FALSE(hadContext.load());
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(JoinWorkers(-1));
    EXPECT_EQ(RunningWorkerCount(), 0);
}

TEST(GLWorkerTest, AThrowingJobIsLoggedAndTheWorkerEnds) {
    testing_support::TestLog log;
    // The handle is dropped, so JoinWorkers does the waiting, and the log is read only after it.
    // The exception has to be caught on the worker: one that escapes a std::thread function ends
    // the process.
    StartGLWorker("Throwing job", [] { throw std::runtime_error("no volume"); });
    EXPECT_TRUE(JoinWorkers(-1));
    EXPECT_EQ(RunningWorkerCount(), 0);
    EXPECT_NE(log.Text().find("Throwing job failed: no volume"), std::string::npos) << log.Text();
}
