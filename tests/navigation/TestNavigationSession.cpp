/*
 * Runs tracking and request calls as tasks on the base class's send thread, and lets a test hand
 * in received data from its own thread. Connect ignores the address and only starts that thread;
 * Disconnect and the destructor stop it. Requests are posted and the call returns at once, so
 * Requests() shows what has run so far, not what was asked for. Received data goes into its list
 * or map first and to the callback afterwards, so a callback finds the new state already held.
 */
#include "TestNavigationSession.h"

TestNavigationSession::~TestNavigationSession() {
    // Posted tasks capture this, so the thread has to end while requests_ and requestsMutex_ still
    // exist; the base destructor runs only after they are gone.
    StopSendThread();
}

int32_t TestNavigationSession::Connect(std::string, int32_t) {
    return StartSendThread() ? 0 : 2;
}

int32_t TestNavigationSession::Disconnect() {
    // Read before the stop, because afterwards a session that was running (0) could not be told
    // from one that was not (1).
    const bool wasRunning = IsRunning();
    StopSendThread();
    return wasRunning ? 0 : 1;
}

bool TestNavigationSession::IsConnected() {
    return IsRunning();
}

int32_t TestNavigationSession::StartTracking() {
    PostTask([this] { SetTrackingFlag(true); });
    return 0;
}

int32_t TestNavigationSession::StopTracking() {
    PostTask([this] { SetTrackingFlag(false); });
    return 0;
}

int32_t TestNavigationSession::RequestAll() {
    // The lambda copies only the pointer, which stays good after the loop because string literals
    // live as long as the program.
    for (const char* request : {"GET_IMGMETA", "GET_LBMETA", "GET_POINT", "GET_TRAJ"})
        PostTask([this, request] { Record(request); });
    return 0;
}

bool TestNavigationSession::PostLocked(Task task) {
    return PostTask([this, task = std::move(task)] {
        ScopedLock lock(sendThreadLock_);
        task();
    });
}

void TestNavigationSession::Record(const std::string& request) {
    std::lock_guard<std::mutex> lock(requestsMutex_);
    requests_.push_back(request);
}

std::vector<std::string> TestNavigationSession::Requests() {
    std::lock_guard<std::mutex> lock(requestsMutex_);
    return requests_;
}

void TestNavigationSession::ReceiveImageMetas(std::vector<NavigationImageMeta> metas) {
    std::vector<NavigationImageMeta> copy;
    {
        ScopedLock lock(imageMetaLock_);
        imageMetas_ = std::move(metas);
        copy = imageMetas_;
    }
    // An empty list still replaces the held one, but no callback hears of it.
    if (!copy.empty())
        FireImageMetas(std::move(copy));
}

void TestNavigationSession::ReceiveImage(std::shared_ptr<NavigationImage> image) {
    {
        // The meta lock comes before the image lock; a thread that took the two the other way
        // round could deadlock with this one.
        ScopedLock metaLock(imageMetaLock_);
        ScopedLock lock(imageLock_);
        // The image must not be null, as its name is the key; a second image of the same name
        // replaces the first.
        images_[image->DeviceName] = image;
    }
    FireImage(image);
}

void TestNavigationSession::ReceiveObjectMetas(std::vector<NavigationObjectMeta> metas) {
    std::vector<NavigationObjectMeta> copy;
    {
        ScopedLock lock(objectMetaLock_);
        objectMetas_ = std::move(metas);
        copy = objectMetas_;
    }
    if (!copy.empty())
        FireObjectMetas(std::move(copy));
}

void TestNavigationSession::ReceiveObject(std::shared_ptr<NavigationObject> object) {
    {
        ScopedLock metaLock(objectMetaLock_);
        ScopedLock lock(objectLock_);
        objects_[object->DeviceName] = object;
    }
    FireObject(object);
}

void TestNavigationSession::ReceivePoints(std::vector<NavigationPoint> points) {
    std::vector<NavigationPoint> copy;
    {
        ScopedLock lock(pointLock_);
        points_ = std::move(points);
        copy = points_;
    }
    if (!copy.empty())
        FirePoints(std::move(copy));
}

void TestNavigationSession::ReceiveTrajectories(std::vector<NavigationTrajectory> trajectories) {
    std::vector<NavigationTrajectory> copy;
    {
        ScopedLock lock(trajectoryLock_);
        trajectories_ = std::move(trajectories);
        copy = trajectories_;
    }
    if (!copy.empty())
        FireTrajectories(std::move(copy));
}

void TestNavigationSession::ReceiveTrackingFrame(TrackingFrame frame) {
    // The callback goes first because the append moves the frame away. An empty frame skips the
    // callback but still takes a place in the history.
    if (!frame.empty())
        FireTrackingData(frame);
    AppendTrackingFrame(std::move(frame));
}

void TestNavigationSession::StoreEmptyImage(const std::string& deviceName) {
    ScopedLock lock(imageLock_);
    images_[deviceName] = nullptr;
}
