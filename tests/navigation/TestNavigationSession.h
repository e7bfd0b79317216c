// A navigation session driven by the tests in place of the OpenIGTLink client: connecting starts
// the send thread, the requests post recording tasks, and the Receive helpers change the lists
// and fire the callbacks the way the message parsers do (change and copy under the list lock,
// release it, then fire under the callback lock).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "navigation/NavigationInterface.h"

class TestNavigationSession : public NavigationInterface {
  public:
    ~TestNavigationSession() override;

    int32_t Connect(std::string host, int32_t port) override;
    int32_t Disconnect() override;
    bool IsConnected() override;
    int32_t StartTracking() override;
    int32_t StopTracking() override;
    int32_t RequestAll() override;

    bool Post(Task task) { return PostTask(std::move(task)); }
    // Posts a task that re-enters the send-thread lock, as the client's request tasks do.
    bool PostLocked(Task task);
    // The requests the recording tasks have run, in order.
    std::vector<std::string> Requests();

    void ReceiveImageMetas(std::vector<NavigationImageMeta> metas);
    void ReceiveImage(std::shared_ptr<NavigationImage> image);
    void ReceiveObjectMetas(std::vector<NavigationObjectMeta> metas);
    void ReceiveObject(std::shared_ptr<NavigationObject> object);
    void ReceivePoints(std::vector<NavigationPoint> points);
    void ReceiveTrajectories(std::vector<NavigationTrajectory> trajectories);
    void ReceiveTrackingFrame(TrackingFrame frame);
    // Stores an entry without a record, as a map may hold after a failed receive.
    void StoreEmptyImage(const std::string& deviceName);

  private:
    void Record(const std::string& request);

    std::mutex requestsMutex_;
    std::vector<std::string> requests_;
};
