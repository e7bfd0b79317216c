/*
 * Checks a queue that takes callables from several threads and runs them in the order of posting
 * when RunAll is called, together with the shared main and GL queues. The tests cover tasks that
 * post, throw or are dropped unrun, and a hook that is called after each accepted post. Refused
 * and throwing tasks show up only in the log, which LoggedTaskQueue captures for the length of a
 * test. One static object posts before main starts, and the first test looks for the effect of
 * that post.
 */
#include "foundation/TaskQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "TestSupport.h"
#include "foundation/Log.h"

namespace {

// Logs and posts before main runs: both must already work.
struct EarlyUser {
    // The order of static constructors across source files is not fixed, so neither the log nor
    // the main queue may count on having been set up by another one.
    EarlyUser() {
        Log("logged from a static initialiser");
        MainTaskQueue().Post([] { ran = true; });
    }
    // Set to false at compile time, before any constructor runs, so no later initialisation can
    // undo what the task stored.
    static inline bool ran = false;
};
EarlyUser earlyUser;

// What the test logged into the process log.
class LoggedTaskQueue : public ::testing::Test {
  protected:
    std::string LogText() { return capture_.Text(); }

    testing_support::LogCapture capture_;
};

} // namespace

TEST(TaskQueue, StaticInitialiserPostedBeforeMainRuns) {
    MainTaskQueue().RunAll();
    EXPECT_TRUE(EarlyUser::ran);
}

TEST(TaskQueue, RunAllOnEmptyQueueReturns) {
    TaskQueue queue;
    queue.RunAll();
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(TaskQueue, TaskPostedByATaskRunsInTheSamePass) {
    TaskQueue queue;
    std::vector<int> order;
    // The inner post joins the end of the queue behind task 2, hence 1, 2, 3. RunAll must not hold
    // a plain lock while a task runs, or this post would block forever.
    queue.Post([&] {
        order.push_back(1);
        queue.Post([&] { order.push_back(3); });
    });
    queue.Post([&] { order.push_back(2); });
    queue.RunAll();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(TaskQueue, DiscardDropsTasksUnrunAndTheirCapturesMayPostAsTheyGo) {
    TaskQueue queue;
    bool ran = false;
    // A capture whose destruction posts again, as a released GL object may.
    struct PostsWhenDestroyed {
        TaskQueue* queue;
        ~PostsWhenDestroyed() { queue->Post([] {}); }
    };
    std::shared_ptr<PostsWhenDestroyed> capture(new PostsWhenDestroyed{&queue});
    queue.Post([capture, &ran] { ran = true; });
    // Leaves the queued task as the only owner, so the destructor runs, and posts, inside Discard.
    capture.reset();
    queue.Post([&ran] { ran = true; });
    // Counts the two tasks that were waiting, not the one posted while they were being destroyed.
    EXPECT_EQ(queue.Discard(), 2u);
    EXPECT_FALSE(ran);
    EXPECT_EQ(queue.Size(), 1u) << "the post made while the dropped tasks went is kept";
    queue.RunAll();
    EXPECT_FALSE(ran);
    EXPECT_EQ(queue.Discard(), 0u);
}

TEST(TaskQueue, TasksPostedByWorkersDuringRunAllRunOnceInTheirOrder) {
    TaskQueue queue;
    constexpr int Workers = 4;
    constexpr int PerWorker = 2000;
    std::vector<std::vector<int>> seen(Workers); // touched only by the running thread
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < Workers; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < PerWorker; ++i)
                queue.Post([&seen, w, i] { seen[w].push_back(i); });
            // Counted only after the worker's last post, so once all four are counted no further
            // post can come.
            ++finished;
        });
    }
    while (finished.load() < Workers)
        queue.RunAll();
    // The last posts may have come after the final pass of the loop had ended but before its
    // condition was read again, so one more pass picks them up.
    queue.RunAll();
    for (auto& worker : workers)
        worker.join();
    for (int w = 0; w < Workers; ++w) {
        // The exact size shows that no task was lost or run twice, and it keeps the index below in
        // range.
        ASSERT_EQ(seen[w].size(), static_cast<size_t>(PerWorker)) << "worker " << w;
        for (int i = 0; i < PerWorker; ++i)
            ASSERT_EQ(seen[w][i], i) << "worker " << w;
    }
}

TEST_F(LoggedTaskQueue, EmptyCallableIsRefusedAndLogged) {
    TaskQueue queue;
    EXPECT_FALSE(queue.Post(TaskQueue::Task()));
    EXPECT_EQ(queue.Size(), 0u);
    queue.RunAll();
    EXPECT_TRUE(std::regex_search(LogText(), std::regex(R"(\* \d+\|TaskQueue::Post )")));
}

TEST_F(LoggedTaskQueue, ThrowingTaskIsLoggedAndTheNextStillRuns) {
    TaskQueue queue;
    bool nextRan = false;
    queue.Post([] { throw std::runtime_error("volume upload failed"); });
    // Not derived from std::exception, so there is no message to log and the entry says "unknown
    // exception".
    queue.Post([] { throw 42; });
    queue.Post([&] { nextRan = true; });
    queue.RunAll();
    EXPECT_TRUE(nextRan);
    EXPECT_EQ(queue.Size(), 0u);
    std::string text = LogText();
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\* \d+\|TaskQueue::RunAll volume upload failed)")));
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\* \d+\|TaskQueue::RunAll unknown exception)")));
}

namespace {

// The hook is a plain function without captures, so it reaches the queue through this pointer,
// which must be set before the first post.
TaskQueue* hooked = nullptr;
std::atomic<int> postsSeen{0};
std::atomic<size_t> sizeAtHook{0};

// Reads the queue's size: a hook called under the queue's lock would deadlock on another
// thread's post, and a hook called first would not see the task.
void CountPost() {
    ++postsSeen;
    sizeAtHook = hooked->Size();
}

} // namespace

TEST_F(LoggedTaskQueue, PostHookRunsAfterEveryAcceptedPostOnThePostingThread) {
    TaskQueue queue;
    hooked = &queue;
    postsSeen = 0;
    queue.SetPostHook(CountPost);
    queue.Post([] {});
    EXPECT_EQ(postsSeen.load(), 1);
    EXPECT_EQ(sizeAtHook.load(), 1u);
    // Joined at once, so both counters are settled before they are read and no two posts overlap.
    std::thread([&] { queue.Post([] {}); }).join();
    EXPECT_EQ(postsSeen.load(), 2);
    EXPECT_EQ(sizeAtHook.load(), 2u);
    EXPECT_FALSE(queue.Post(TaskQueue::Task()));
    EXPECT_EQ(postsSeen.load(), 2) << "a refused post asks nothing";
    queue.RunAll();
    EXPECT_EQ(postsSeen.load(), 2) << "running asks nothing";
    queue.SetPostHook(nullptr);
    queue.Post([] {});
    EXPECT_EQ(postsSeen.load(), 2);
    // The queue is local to this test, so the pointer must not outlive it; the hook was removed
    // before.
    hooked = nullptr;
}

TEST(TaskQueue, DrawPassRunsGLTasksOnlyWithAContext) {
    int mainRuns = 0;
    int glRuns = 0;
    MainTaskQueue().Post([&] { ++mainRuns; });
    GLTaskQueue().Post([&] { ++glRuns; });
    // Without a context the main queue is still emptied, while the GL task stays queued for a
    // later pass.
    RunDrawPassTasks(false);
    EXPECT_EQ(mainRuns, 1);
    EXPECT_EQ(glRuns, 0);
    EXPECT_EQ(GLTaskQueue().Size(), 1u);
    // The main task ran in the first pass and must not run again. Both tasks refer to local
    // counters, so both must have run before the test returns.
    RunDrawPassTasks(true);
    EXPECT_EQ(mainRuns, 1);
    EXPECT_EQ(glRuns, 1);
    EXPECT_EQ(GLTaskQueue().Size(), 0u);
}
