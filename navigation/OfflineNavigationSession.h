// A navigation session without a navigation server: its lists are filled by a program or read
// from session files (the sample session, benchmarks). Connecting and every request fail.
#pragma once

#include "navigation/NavigationInterface.h"

class OfflineNavigationSession : public NavigationInterface {
  public:
    int32_t Connect(std::string, int32_t) override { return 1; }
    int32_t Disconnect() override { return 1; }
    bool IsConnected() override { return false; }
    int32_t StartTracking() override { return 1; }
    int32_t StopTracking() override { return 1; }
    int32_t RequestAll() override { return 1; }
};
