// Announcements of records appended under a lock, raised in the order they were made once the
// lock is released, on the thread that filed them.
#pragma once

#include <functional>
#include <utility>
#include <vector>

class PendingSignals {
  public:
    void Add(std::function<void()> raise) { raises_.push_back(std::move(raise)); }
    void RaiseAll() {
        std::vector<std::function<void()>> raises;
        raises.swap(raises_);
        for (auto& raise : raises)
            raise();
    }

  private:
    std::vector<std::function<void()>> raises_;
};
