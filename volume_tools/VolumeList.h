// The scrolling list of the volume form: one row per volume and one per mesh object of the
// atlas view's current set, a rule between the two groups. The list rebuilds itself on a worker
// thread it owns whenever the program-wide volume-set counter differs from the value it last
// built for; between passes the worker waits 16 ms (woken at once by a stop), so an unchanged
// set costs next to nothing. The worker has a GL context of its own, sharing objects with the
// main one, when the constructing thread had one: a row's arrow buttons may load their pictures.
//
// Rows go in and out with the view's worker-safe AddControl and DeleteChildren (under
// GuiTreeLock); a deleted row is destroyed on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "gui/SubView.h"

class VolumeList : public SubView {
  public:
    // Vertical, clipping, bordered, every row stretched to the view's width; starts the worker.
    VolumeList(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    // Stops the worker and joins it (a 2 s stop time-out) before the rows and the view go.
    ~VolumeList() override;

    // Whole rebuilds so far (any thread).
    int32_t GetBuildCount() const { return builds_.load(); }
    bool IsWorkerRunning() const;
    // Whether the worker made a GL context of its own.
    bool WorkerHasContext() const { return workerContext_.load(); }
    // Stops and joins the worker now; the destructor calls it.
    void StopWorker();

  private:
    class Refill;

    std::atomic<int32_t> builds_{0};
    std::atomic<bool> workerContext_{false};
    std::unique_ptr<Refill> worker_;
};
