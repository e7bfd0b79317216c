// The navigation session: the records received from the navigation server in locked lists and
// maps, the send queue with its send thread, the callbacks through which the pages learn of new
// records, the tracking history with per-instrument enable flags, and session save and load.
// Connecting and the requests belong to the derived client.
//
// Lock order (a lock may be taken while holding the ones to its left, never the reverse):
//   send-thread control (starting and stopping) -> send-thread -> socket (client) -> image-meta -> image
//                                  -> object-meta -> object
//                                  -> point, trajectory, tracking, tracker-flag, manifest-name
//   any list lock -> send-queue (a plain mutex, never re-entered)
//   callback -> one list lock at a time (LoadManifest hands over its lists that way);
//   no thread that holds a list lock ever takes the callback lock: copies are taken under the
//   list lock, released, and only then fired under the callback lock.
//   LocalLog's lock is a leaf.
// Callbacks run under the callback lock with copies and must not wait for other threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/LocalLog.h"
#include "foundation/Locks.h"
#include "navigation/NavigationImage.h"
#include "navigation/NavigationImageMeta.h"
#include "navigation/NavigationObject.h"
#include "navigation/NavigationObjectMeta.h"
#include "navigation/NavigationPoint.h"
#include "navigation/NavigationTrackingData.h"
#include "navigation/NavigationTrajectory.h"

using TrackingFrame = std::vector<NavigationTrackingData>;

class NavigationInterface : public LocalLog, public std::enable_shared_from_this<NavigationInterface> {
  public:
    using Task = std::function<void()>;
    // A callback gets its context and a value of its own.
    using ImageMetaCallback = void (*)(void* context, std::vector<NavigationImageMeta> metas);
    using ImageCallback = void (*)(void* context, std::shared_ptr<NavigationImage> image);
    using ObjectMetaCallback = void (*)(void* context, std::vector<NavigationObjectMeta> metas);
    using ObjectCallback = void (*)(void* context, std::shared_ptr<NavigationObject> object);
    using PointsCallback = void (*)(void* context, std::vector<NavigationPoint> points);
    using TrajectoriesCallback = void (*)(void* context, std::vector<NavigationTrajectory> trajectories);
    using TrackingDataCallback = void (*)(void* context, std::vector<NavigationTrackingData> frame);

    NavigationInterface();
    // Stops a send thread that is still running (and logs that it had to); derived classes stop
    // it in their own destructors, since its tasks use them.
    virtual ~NavigationInterface();
    NavigationInterface(const NavigationInterface&) = delete;
    NavigationInterface& operator=(const NavigationInterface&) = delete;

    virtual int32_t Connect(std::string host, int32_t port) = 0;
    virtual int32_t Disconnect() = 0;
    virtual bool IsConnected() = 0;
    virtual int32_t StartTracking() = 0;
    virtual int32_t StopTracking() = 0;
    virtual int32_t RequestAll() = 0;

    // Copies taken under the list's lock.
    std::vector<NavigationImageMeta> GetImageMetas();
    std::map<std::string, std::shared_ptr<NavigationImage>> GetImages();
    std::vector<NavigationObjectMeta> GetObjectMetas();
    std::map<std::string, std::shared_ptr<NavigationObject>> GetObjects();
    std::vector<NavigationPoint> GetPoints();
    std::vector<NavigationTrajectory> GetTrajectories();

    // Frame index modulo the frame count, oldest first; empty when there are no frames.
    TrackingFrame GetTrackingFrame(uint32_t index);
    uint32_t GetTrackingFrameCount();
    // Fires the tracking-data callback with the whole frame when one of its instruments is
    // enabled; true when one was.
    bool ReplayTrackingFrame(uint32_t index);
    void SetTrackerEnabled(const std::string& name, bool enabled);
    std::map<std::string, bool> GetTrackerFlags();

    void SetManifestName(std::string name);
    std::string GetManifestName();

    void SetImageMetaCallback(void* context, ImageMetaCallback callback);
    void SetImageCallback(void* context, ImageCallback callback);
    void SetObjectMetaCallback(void* context, ObjectMetaCallback callback);
    void SetObjectCallback(void* context, ObjectCallback callback);
    void SetPointsCallback(void* context, PointsCallback callback);
    void SetTrajectoriesCallback(void* context, TrajectoriesCallback callback);
    void SetTrackingDataCallback(void* context, TrackingDataCallback callback);

    // Writes the session into the program folder + "/Images/" + manifest name + "/"; true when
    // the manifest itself was written.
    bool SaveManifest(std::string fileName);
    // Reads a saved session and replaces every received list, firing the callbacks on this
    // thread; true when the manifest was read.
    bool LoadManifest(std::string path);

    bool IsTracking() const { return tracking_.load(); }
    // Passes of the send loop, so that an idle thread can be seen to sleep.
    uint64_t SendLoopWakeups() const { return sendLoopWakeups_.load(); }

  protected:
    // Queues a task for the send thread; tasks run one at a time in posting order. An empty
    // callable is refused.
    bool PostTask(Task task);
    // Sets the running flag and starts the send thread; false when one runs already.
    bool StartSendThread();
    // Clears the running flag, waits for the running task (through the send-thread lock) and
    // joins the thread. Tasks still queued wait for the next start.
    void StopSendThread();
    bool IsRunning() const { return running_.load(); }

    void FireImageMetas(std::vector<NavigationImageMeta> metas);
    void FireImage(std::shared_ptr<NavigationImage> image);
    void FireObjectMetas(std::vector<NavigationObjectMeta> metas);
    void FireObject(std::shared_ptr<NavigationObject> object);
    void FirePoints(std::vector<NavigationPoint> points);
    void FireTrajectories(std::vector<NavigationTrajectory> trajectories);
    void FireTrackingData(TrackingFrame frame);

    void AppendTrackingFrame(TrackingFrame frame);
    void SetTrackingFlag(bool tracking) { tracking_.store(tracking); }

    // Held by the send thread for its whole loop; the client's tasks re-enter it.
    CriticalSection sendThreadLock_;
    CriticalSection imageMetaLock_;
    std::vector<NavigationImageMeta> imageMetas_;
    CriticalSection imageLock_;
    std::map<std::string, std::shared_ptr<NavigationImage>> images_;
    CriticalSection objectMetaLock_;
    std::vector<NavigationObjectMeta> objectMetas_;
    CriticalSection objectLock_;
    std::map<std::string, std::shared_ptr<NavigationObject>> objects_;
    CriticalSection pointLock_;
    std::vector<NavigationPoint> points_;
    CriticalSection trajectoryLock_;
    std::vector<NavigationTrajectory> trajectories_;
    CriticalSection trackingLock_;
    std::deque<TrackingFrame> trackingHistory_;

  private:
    template <typename Callback> struct Slot {
        void* context = nullptr;
        Callback function = nullptr;
    };

    int32_t SendThreadFunc();
    void RunTask(const Task& task);

    std::mutex sendQueueMutex_; // leaf lock paired with the condition variable
    std::condition_variable sendQueueChanged_;
    std::deque<Task> sendQueue_;
    std::mutex sendThreadControl_; // serialises starting and stopping
    std::thread sendThread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> tracking_{false};
    std::atomic<uint64_t> sendLoopWakeups_{0};

    CriticalSection trackerFlagLock_;
    std::map<std::string, bool> trackerFlags_;

    CriticalSection callbackLock_;
    Slot<ImageMetaCallback> imageMetaSlot_;
    Slot<ImageCallback> imageSlot_;
    Slot<ObjectMetaCallback> objectMetaSlot_;
    Slot<ObjectCallback> objectSlot_;
    Slot<PointsCallback> pointsSlot_;
    Slot<TrajectoriesCallback> trajectoriesSlot_;
    Slot<TrackingDataCallback> trackingDataSlot_;

    CriticalSection manifestNameLock_;
    std::string manifestName_;
};
