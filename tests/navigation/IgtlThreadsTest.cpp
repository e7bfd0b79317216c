// The client's threads against the rest of the system: the GUI tree lock guard, patient data
// kept out of the log, and every lock taken together under load.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>

#include "IgtlClientTesting.h"
#include "foundation/TaskQueue.h"

namespace igtl_test {
namespace {

using IgtlThreads = IgtlClientTest;

// Installs a lock check for a scope.
class ScopedLockCheck {
  public:
    // The check is static state of the client class, shared by all its users. The destructor has
    // to clear it, or a later test would call a lambda whose captured lock is gone. Copying is
    // deleted because a copy's destructor would remove the check too early.
    explicit ScopedLockCheck(std::function<bool()> check) { IGTLInterface::SetLockCheck(std::move(check)); }
    ~ScopedLockCheck() { IGTLInterface::SetLockCheck(nullptr); }
    ScopedLockCheck(const ScopedLockCheck&) = delete;
    ScopedLockCheck& operator=(const ScopedLockCheck&) = delete;
};

// The tracking callback blocks on the GUI lock that the test's thread holds. A Disconnect that
// waited for the callback's thread here would never return, so the call returns 0 at once, leaves
// the client connected and queues the real work for the main task queue, which the test runs after
// unlocking.
TEST_F(IgtlThreads, DisconnectUnderTheGuiLockIsDeferredToTheMainTaskQueue) {
    CriticalSection guiLock;
    // Declared after the lock it captures by reference, so it is destroyed first and the check
    // never sees a dead lock.
    ScopedLockCheck check([&guiLock] { return guiLock.IsHeldByCurrentThread(); });
    std::atomic<bool> waiting{false};
    struct Context {
        CriticalSection* lock;
        std::atomic<bool>* waiting;
    } context{&guiLock, &waiting};
    // A page adding a row: it needs the GUI lock.
    client_->SetTrackingDataCallback(&context, [](void* raw, std::vector<NavigationTrackingData>) {
        auto* page = static_cast<Context*>(raw);
        page->waiting->store(true);
        ScopedLock lock(*page->lock);
    });
    const int threadsBefore = ThreadCount();
    ConnectClient();
    // Taken before the tracking message is sent, so the callback is certain to find the lock held.
    guiLock.Lock();
    server_.Send(PackTracking({{"Pointer"}}));
    ASSERT_TRUE(WaitUntil([&] { return waiting.load(); }));

    EXPECT_EQ(client_->Disconnect(), 0);
    EXPECT_EQ(CountInLog("Disconnect deferred: called under the GUI tree lock"), 1);
    EXPECT_TRUE(client_->IsConnected());
    // A second call while one is queued returns 0 too. The single "Send Closed" counted below
    // shows that both calls led to one disconnect.
    EXPECT_EQ(client_->Disconnect(), 0); // already on its way
    guiLock.Unlock();

    MainTaskQueue().RunAll();
    EXPECT_FALSE(client_->IsConnected());
    EXPECT_EQ(CountInLog("Send Closed"), 1);
    // Polled, because a thread that is ending can stay in the process's thread list for a moment.
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == threadsBefore; }));
    // With the connection gone there is nothing to close, and the result is 1 instead of 0.
    EXPECT_EQ(client_->Disconnect(), 1);
}

TEST_F(IgtlThreads, PatientNameAndIdStayOutOfTheLogButInTheRecords) {
    ImageFixture image;
    image.deviceName = "HeadCT";
    server_.AddImage(image);
    ConnectClient();
    ASSERT_TRUE(SendAndSync(PackImageMeta({{"Head", "HeadCT", "CT", "DOE^JANE", "12345"}})));
    ASSERT_TRUE(WaitUntil([&] { return client_->GetImages().count("HeadCT") == 1; }));
    // The dump has to be in the log before the text is copied. Otherwise the searches for the name
    // and ID below would find nothing simply because the dump was not written yet.
    ASSERT_TRUE(WaitForLog("========== Image "));

    const std::string log = LogText();
    EXPECT_EQ(log.find("DOE^JANE"), std::string::npos);
    EXPECT_EQ(log.find("12345"), std::string::npos);
    EXPECT_EQ(CountInLog(" PatientName: (not logged)"), 1);  // the meta list
    EXPECT_EQ(CountInLog("-(not logged)-(not logged)-"), 1); // the image dump's key
    EXPECT_EQ(client_->GetImageMetas().at(0).PatientName, "DOE^JANE");
    EXPECT_EQ(client_->GetImageMetas().at(0).PatientID, "12345");
    EXPECT_EQ(client_->GetImages().at("HeadCT")->Meta.PatientName, "DOE^JANE");
    EXPECT_EQ(client_->GetImages().at("HeadCT")->Meta.PatientID, "12345");
}

TEST_F(IgtlThreads, EachImageDumpNamesItsMetasPositionInTheMetaMessage) {
    for (const char* name : {"HeadCT", "KneeMR"}) {
        ImageFixture image;
        image.deviceName = name;
        server_.AddImage(image);
    }
    ConnectClient();
    ASSERT_TRUE(SendAndSync(PackImageMeta({{"Head", "HeadCT"}, {"Knee", "KneeMR"}})));
    ASSERT_TRUE(WaitUntil([&] { return client_->GetImages().size() == 2; }));
    // Waits for the second dump, since both lines are looked for in one copy of the log.
    ASSERT_TRUE(WaitForLog("========== Image #", 2));
    const std::string log = LogText();
    // The class [^\r\n]* keeps the match on one line, so "#0" cannot be paired with a device name
    // from another dump.
    EXPECT_TRUE(std::regex_search(log, std::regex("========== Image #0 [^\r\n]*-HeadCT ==========\r\n"))) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("========== Image #1 [^\r\n]*-KneeMR ==========\r\n"))) << log;
}

// Three activities overlap: tracking frames arriving, twenty refreshes of all lists, and a reader
// thread copying every collection. A deadlock between their locks shows up as one of the bounded
// waits failing or as the test hanging.
TEST_F(IgtlThreads, IntakeRefreshesAndReadersRunTogether) {
    server_.SetImageMetas({{"Head", "HeadCT"}, {"Knee", "KneeMR"}});
    server_.SetLabelMetas({{"Tumor", "TumorMap"}});
    server_.SetPoints({{"P1"}, {"P2"}});
    server_.SetTrajectories({{"T1"}});
    for (const char* name : {"HeadCT", "KneeMR", "TumorMap"}) {
        ImageFixture image;
        image.deviceName = name;
        server_.AddImage(image);
    }
    // One message every 2 ms, so the 200 frames awaited below take about 0.4 s of streaming.
    server_.SetTracking({{"Tool1"}, {"Tool2"}, {"Tool3"}, {"Tool4"}}, std::chrono::microseconds(2000));
    ConnectClient();
    client_->StartTracking();

    std::atomic<bool> done{false};
    std::atomic<uint64_t> copies{0};
    std::thread reader([&] {
        while (!done.load()) {
            size_t total = client_->GetImageMetas().size() + client_->GetImages().size() +
                           client_->GetObjectMetas().size() + client_->GetObjects().size() +
                           client_->GetPoints().size() + client_->GetTrajectories().size();
            const uint32_t frames = client_->GetTrackingFrameCount();
            // With no frame yet, frames - 1 would wrap round to 4294967295, so index 0 is asked
            // for instead.
            total += client_->GetTrackingFrame(frames ? frames - 1 : 0).size();
            // Counts only the rounds that saw some data. The final check on it shows that the
            // reader really ran against filled collections.
            copies.fetch_add(total > 0 ? 1 : 0);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 20; ++i) {
        client_->RequestAll();
        // Waits for the GET_TRAJ of this round, the (i + 1)th in the log, so the refreshes follow
        // one another instead of piling up unsent.
        ASSERT_TRUE(WaitForLog("Sending GET_TRAJ message.....", i + 1));
    }
    EXPECT_TRUE(
        WaitUntil([&] { return client_->GetTrackingFrameCount() >= 200 && client_->GetObjects().size() == 1; }));
    client_->StopTracking();
    done.store(true);
    reader.join();
    EXPECT_EQ(client_->Disconnect(), 0);
    EXPECT_GT(copies.load(), 0u);
    // The server holds three images, but TumorMap belongs to a label and counts among the objects,
    // leaving two here.
    EXPECT_EQ(client_->GetImages().size(), 2u);
    EXPECT_EQ(client_->GetTrackingFrame(0).size(), 4u);
}

} // namespace
} // namespace igtl_test
