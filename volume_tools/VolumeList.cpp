#include "volume_tools/VolumeList.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "atlas/DataSynk.h"
#include "foundation/CThread.h"
#include "foundation/Log.h"
#include "gui/GLWindow.h"
#include "gui/HR.h"
#include "gui/Spacer.h"
#include "platform/WorkerGLContext.h"
#include "render/BasicVolumeTexture.h"
#include "render/VolumeTexture.h"
#include "render/VolumeTextureObject.h"
#include "volume_tools/ObjectVolumeTextureInfo.h"
#include "volume_tools/ScanVolumeTextureInfo.h"

namespace {

constexpr auto PassInterval = std::chrono::milliseconds(16);
constexpr uint32_t StopTimeout = 2000;

} // namespace

class VolumeList::Refill : public CThread {
  public:
    Refill(VolumeList& list, bool shareContext) : list_(list), shareContext_(shareContext) {
        SetStopTimeout(StopTimeout);
    }
    ~Refill() override { Stop(true); }

    uint32_t Run(uint32_t) override {
        std::unique_ptr<WorkerGLContext> context;
        if (shareContext_) {
            context = std::make_unique<WorkerGLContext>();
            if (!context->IsCurrent()) {
                Log("VolumeList runs without a GL context: " + context->Error());
                context.reset();
            }
        }
        list_.workerContext_ = context != nullptr;
        bool built = false;
        int32_t lastSeen = 0;
        while (!StopRequested()) {
            Pass(built, lastSeen);
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait_for(lock, PassInterval, [this] { return StopRequested(); });
        }
        // Flushed and finished before it goes: the main context then sees every picture.
        context.reset();
        return 0;
    }

    void OnStopRequested() override {
        // Taken so the stop cannot fall between the worker's test and its wait.
        { std::lock_guard<std::mutex> lock(mutex_); }
        wake_.notify_all();
    }

  private:
    // One pass: rebuilds when the counter moved (or nothing was built yet) and a set exists.
    void Pass(bool& built, int32_t& lastSeen);

    VolumeList& list_;
    const bool shareContext_;
    std::mutex mutex_;
    std::condition_variable wake_;
};

VolumeList::VolumeList(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                       int32_t height)
    : SubView(parent, name, top, left, width, height, false, 0, 0) {
    SetClip(true);
    SetDrawBorder(true);
    SetEqualRowSize(true);
    // Asked on the constructing thread: only a thread with a context has one to share.
    worker_ = std::make_unique<Refill>(*this, GL::HasCurrentContext());
    if (worker_->Start(0) != 0)
        Log("VolumeList could not start its worker");
}

VolumeList::~VolumeList() {
    // Joined here, while the rows and the view it fills still exist.
    StopWorker();
    worker_.reset();
}

void VolumeList::StopWorker() {
    if (worker_)
        worker_->Stop(true);
}

bool VolumeList::IsWorkerRunning() const {
    return worker_ && worker_->IsRunning();
}

void VolumeList::Refill::Pass(bool& built, int32_t& lastSeen) {
    VolumeList& list = list_;
    DataSynk* view = AtlasView;
    if (!view)
        return;
    const int32_t counter = VolumeSetCounter.load();
    if (built && counter == lastSeen)
        return;
    const std::shared_ptr<VolumeTexture> set = view->GetVolume();
    if (!set)
        return;
    // Taken before building: a change made meanwhile is built by the next pass.
    lastSeen = counter;
    built = true;
    if (StopRequested())
        return;

    list.DeleteChildren();
    const auto volumes = set->GetVolumes();
    for (const auto& volume : volumes) {
        if (!volume)
            continue;
        list.AddControl(new ScanVolumeTextureInfo(&list, "ScanVolumeTextureInfo", 0, 0, 0, 0, volume));
        list.AddControl(QuadSpacer());
    }
    list.AddControl(new HR(&list, "HR", 0, 0, 50, 20));
    list.AddControl(QuadSpacer());
    const auto objects = set->GetObjects();
    for (const auto& object : objects) {
        if (!object)
            continue;
        list.AddControl(new ObjectVolumeTextureInfo(&list, "ObjectVolumeTextureInfo", 0, 0, 0, 0, object));
        list.AddControl(QuadSpacer());
    }
    if (!set->GetCurrentVolume() && !set->GetCurrentObject()) {
        if (!volumes.empty())
            set->SetCurrentVolumeIndex(0);
        else if (!objects.empty())
            set->SelectObject(objects.front());
    }
    ++list.builds_;
}
