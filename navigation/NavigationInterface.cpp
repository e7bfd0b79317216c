/*
 * Keeps received records behind one lock per list and hands out copies, runs posted tasks on a
 * single send thread and passes new data to registered callbacks. A task goes from PostTask
 * through the queue to SendThreadFunc, which takes it out under the queue mutex and runs it with
 * that mutex released. Starting and stopping are serialised by the control mutex, and the running
 * flag decides when the loop ends. A replayed frame is copied out of the history before the
 * callback lock is taken.
 */
#include "navigation/NavigationInterface.h"

#include <exception>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"

namespace {

// The session whose send loop runs on this thread, so that its tasks can stop it without waiting
// for themselves.
thread_local const NavigationInterface* sendLoopOfThisThread = nullptr;

// "<operation>(<line>):  <text>", the form of every line the session writes to its own log.
std::string SessionLine(const char* operation, int line, const std::string& text) {
    // The text is appended rather than formatted, so a percent sign in an exception message stays
    // as it is.
    return FormatString("%s(%d):  ", operation, line) + text;
}

} // namespace

NavigationInterface::NavigationInterface() {
    SetLogPath(LocalLogPathBesideThreadLog("_NavigationInterface.log"));
}

NavigationInterface::~NavigationInterface() {
    bool stillRunning = false;
    {
        // StopSendThread takes this mutex itself and a std::mutex cannot be taken twice, so the
        // answer is stored and the mutex released before the call.
        std::lock_guard<std::mutex> control(sendThreadControl_);
        stillRunning = sendThread_.joinable();
    }
    if (stillRunning) {
        Log(SessionLine("NavigationInterface::~NavigationInterface", __LINE__,
                        "Send thread still running; stopping it"));
        StopSendThread();
    }
}

std::vector<NavigationImageMeta> NavigationInterface::GetImageMetas() {
    ScopedLock lock(imageMetaLock_);
    return imageMetas_;
}

// The map is copied but the images are shared: a caller keeps an image alive after the list has
// dropped it, and sees changes made to it.
std::map<std::string, std::shared_ptr<NavigationImage>> NavigationInterface::GetImages() {
    ScopedLock lock(imageLock_);
    return images_;
}

std::vector<NavigationObjectMeta> NavigationInterface::GetObjectMetas() {
    ScopedLock lock(objectMetaLock_);
    return objectMetas_;
}

std::map<std::string, std::shared_ptr<NavigationObject>> NavigationInterface::GetObjects() {
    ScopedLock lock(objectLock_);
    return objects_;
}

std::vector<NavigationPoint> NavigationInterface::GetPoints() {
    ScopedLock lock(pointLock_);
    return points_;
}

std::vector<NavigationTrajectory> NavigationInterface::GetTrajectories() {
    ScopedLock lock(trajectoryLock_);
    return trajectories_;
}

TrackingFrame NavigationInterface::GetTrackingFrame(uint32_t index) {
    ScopedLock lock(trackingLock_);
    // An empty history has to leave here, since the modulo below would divide by zero.
    if (trackingHistory_.empty())
        return {};
    // The index wraps around: with 5 frames, index 7 gives frame 2.
    return trackingHistory_[index % trackingHistory_.size()];
}

uint32_t NavigationInterface::GetTrackingFrameCount() {
    ScopedLock lock(trackingLock_);
    return static_cast<uint32_t>(trackingHistory_.size());
}

// Flags and frame are copied under their own locks, one after the other, and both locks are free
// again before the callback lock is taken. The result tells whether an instrument was enabled, not
// whether a callback was registered.
bool NavigationInterface::ReplayTrackingFrame(uint32_t index) {
    const std::map<std::string, bool> flags = GetTrackerFlags();
    TrackingFrame frame = GetTrackingFrame(index);
    bool enabled = false;
    for (const NavigationTrackingData& record : frame) {
        auto found = flags.find(record.Name);
        // An instrument that was never given a flag counts as disabled.
        if (found != flags.end() && found->second) {
            enabled = true;
            break;
        }
    }
    if (enabled)
        FireTrackingData(std::move(frame));
    return enabled;
}

void NavigationInterface::SetTrackerEnabled(const std::string& name, bool enabled) {
    ScopedLock lock(trackerFlagLock_);
    trackerFlags_[name] = enabled;
}

std::map<std::string, bool> NavigationInterface::GetTrackerFlags() {
    ScopedLock lock(trackerFlagLock_);
    return trackerFlags_;
}

void NavigationInterface::SetManifestName(std::string name) {
    ScopedLock lock(manifestNameLock_);
    manifestName_ = std::move(name);
}

std::string NavigationInterface::GetManifestName() {
    ScopedLock lock(manifestNameLock_);
    return manifestName_;
}

// Context and function change together under the callback lock, so a call never pairs the old
// context with the new function. As callbacks run under the same lock, a setter on another thread
// waits for a running callback; after it returns the old context is no longer used. A null
// function switches the callback off. The other setters work the same way.
void NavigationInterface::SetImageMetaCallback(void* context, ImageMetaCallback callback) {
    ScopedLock lock(callbackLock_);
    imageMetaSlot_ = {context, callback};
}

void NavigationInterface::SetImageCallback(void* context, ImageCallback callback) {
    ScopedLock lock(callbackLock_);
    imageSlot_ = {context, callback};
}

void NavigationInterface::SetObjectMetaCallback(void* context, ObjectMetaCallback callback) {
    ScopedLock lock(callbackLock_);
    objectMetaSlot_ = {context, callback};
}

void NavigationInterface::SetObjectCallback(void* context, ObjectCallback callback) {
    ScopedLock lock(callbackLock_);
    objectSlot_ = {context, callback};
}

void NavigationInterface::SetPointsCallback(void* context, PointsCallback callback) {
    ScopedLock lock(callbackLock_);
    pointsSlot_ = {context, callback};
}

void NavigationInterface::SetTrajectoriesCallback(void* context, TrajectoriesCallback callback) {
    ScopedLock lock(callbackLock_);
    trajectoriesSlot_ = {context, callback};
}

void NavigationInterface::SetTrackingDataCallback(void* context, TrackingDataCallback callback) {
    ScopedLock lock(callbackLock_);
    trackingDataSlot_ = {context, callback};
}

// The lock is held through the call, which keeps the context registered until the callback
// returns. Without a registered function the data is dropped, not kept for later. The other Fire
// methods follow the same pattern.
void NavigationInterface::FireImageMetas(std::vector<NavigationImageMeta> metas) {
    ScopedLock lock(callbackLock_);
    if (imageMetaSlot_.function)
        imageMetaSlot_.function(imageMetaSlot_.context, std::move(metas));
}

void NavigationInterface::FireImage(std::shared_ptr<NavigationImage> image) {
    ScopedLock lock(callbackLock_);
    if (imageSlot_.function)
        imageSlot_.function(imageSlot_.context, std::move(image));
}

void NavigationInterface::FireObjectMetas(std::vector<NavigationObjectMeta> metas) {
    ScopedLock lock(callbackLock_);
    if (objectMetaSlot_.function)
        objectMetaSlot_.function(objectMetaSlot_.context, std::move(metas));
}

void NavigationInterface::FireObject(std::shared_ptr<NavigationObject> object) {
    ScopedLock lock(callbackLock_);
    if (objectSlot_.function)
        objectSlot_.function(objectSlot_.context, std::move(object));
}

void NavigationInterface::FirePoints(std::vector<NavigationPoint> points) {
    ScopedLock lock(callbackLock_);
    if (pointsSlot_.function)
        pointsSlot_.function(pointsSlot_.context, std::move(points));
}

void NavigationInterface::FireTrajectories(std::vector<NavigationTrajectory> trajectories) {
    ScopedLock lock(callbackLock_);
    if (trajectoriesSlot_.function)
        trajectoriesSlot_.function(trajectoriesSlot_.context, std::move(trajectories));
}

void NavigationInterface::FireTrackingData(TrackingFrame frame) {
    ScopedLock lock(callbackLock_);
    // An empty frame does not reach the callback.
    if (!frame.empty() && trackingDataSlot_.function)
        trackingDataSlot_.function(trackingDataSlot_.context, std::move(frame));
}

void NavigationInterface::AppendTrackingFrame(TrackingFrame frame) {
    ScopedLock lock(trackingLock_);
    trackingHistory_.push_back(std::move(frame));
}

// Accepts tasks whether or not the send thread runs; without one they stay queued until the next
// start.
bool NavigationInterface::PostTask(Task task) {
    if (!task) {
        Log(SessionLine("NavigationInterface::PostTask", __LINE__, "Refused an empty task"));
        return false;
    }
    {
        std::lock_guard<std::mutex> queue(sendQueueMutex_);
        sendQueue_.push_back(std::move(task));
    }
    // One wake-up is enough, as the send loop is the only waiter. The mutex is already free, so
    // the loop can take it at once.
    sendQueueChanged_.notify_one();
    return true;
}

bool NavigationInterface::StartSendThread() {
    // Refused before the control mutex is touched: another thread may hold it in StopSendThread
    // while joining this one, and waiting for it here would deadlock.
    if (sendLoopOfThisThread == this)
        return false;
    std::lock_guard<std::mutex> control(sendThreadControl_);
    // A thread stays joinable after its loop has ended. A session stopped by one of its own tasks
    // therefore needs StopSendThread from another thread before it can start again.
    if (sendThread_.joinable())
        return false;
    // Set before the thread exists, or the loop could find the flag cleared on its first pass and
    // end at once.
    running_.store(true);
    sendThread_ = std::thread([this] { SendThreadFunc(); });
    return true;
}

void NavigationInterface::StopSendThread() {
    if (sendLoopOfThisThread == this) {
        // A task cannot wait for its own thread; the loop ends once it returns.
        {
            std::lock_guard<std::mutex> queue(sendQueueMutex_);
            running_.store(false);
        }
        sendQueueChanged_.notify_all();
        return;
    }
    std::lock_guard<std::mutex> control(sendThreadControl_);
    if (!sendThread_.joinable())
        return;
    {
        // Under the queue mutex, so the loop cannot miss the change between its test and its wait.
        std::lock_guard<std::mutex> queue(sendQueueMutex_);
        running_.store(false);
    }
    sendQueueChanged_.notify_all();
    {
        // The loop holds this lock while it runs; taking it waits for the running task.
        ScopedLock waitForLoop(sendThreadLock_);
    }
    // The lock above may be free because a new thread has not reached its loop yet, so the join is
    // what guarantees the end. It also covers the closing log line, written after the loop has
    // released the lock.
    sendThread_.join();
}

int32_t NavigationInterface::SendThreadFunc() {
    sendLoopOfThisThread = this;
    {
        ScopedLock hold(sendThreadLock_);
        while (true) {
            Task task;
            {
                std::unique_lock<std::mutex> queue(sendQueueMutex_);
                // Counted once per pass, before the wait; wake-ups that fail the wait's condition
                // are handled inside the wait and add nothing.
                sendLoopWakeups_.fetch_add(1);
                sendQueueChanged_.wait(queue, [this] { return !running_.load() || !sendQueue_.empty(); });
                // Tested before the queue is touched, so a stop wins over waiting tasks and leaves
                // them in place.
                if (!running_.load())
                    break;
                task = std::move(sendQueue_.front());
                sendQueue_.pop_front();
            }
            // Runs without the queue mutex, so a task may itself call PostTask.
            RunTask(task);
        }
    }
    sendLoopOfThisThread = nullptr;
    Log(SessionLine("NavigationInterface::SendThreadFunc", __LINE__, "Send Closed"));
    return 0;
}

// An exception leaving the thread function would end the whole program, so it is logged here and
// the loop goes on with the next task. The failed task is not repeated.
void NavigationInterface::RunTask(const Task& task) {
    try {
        task();
    } catch (const std::exception& error) {
        Log(SessionLine("NavigationInterface::SendThreadFunc", __LINE__, std::string("Task failed: ") + error.what()));
    } catch (...) {
        Log(SessionLine("NavigationInterface::SendThreadFunc", __LINE__, "Task failed: unknown exception"));
    }
}
