// An atlas view for tests: settings, camera, a volume slot, a body-area size and element points
// that the tests set, behind the real AtlasViewLink seam. Records every call with the thread it
// came from. Install it with SetAtlasViewLink.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "render/AtlasViewLink.h"

class TestAtlasView : public AtlasViewLink {
  public:
    struct Call {
        std::string name;
        std::thread::id thread;
    };

    std::shared_ptr<DrawSettings> GetDrawSettings() override;
    std::shared_ptr<Camera> GetCamera() override;
    std::shared_ptr<VolumeTexture> GetVolume() override;
    void SetVolume(std::shared_ptr<VolumeTexture> volume) override;
    bool HasBodyArea() override;
    std::array<double, 3> GetBodyAreaSize() override;
    void SetCurrentPoint(double x, double y, double z) override;
    // Each element point within the limit of the point, the smaller distance kept.
    void CollectNearbyElements(std::map<int32_t, double>& result, double limit,
                               const std::array<double, 3>& point) override;
    void SetLocationCallback(void* context, LocationCallback callback) override;
    void ClearLocationCallback() override;
    void SetHoverText(const std::string& text) override;
    int32_t GetMaxSlice() override;
    int32_t GetMinSlice() override;
    int32_t GetSliceAtCursor() override;
    void GoToSlice(int32_t slice) override;
    void SliceDown() override;

    // Test set-up (any thread).
    void SetSettings(std::shared_ptr<DrawSettings> settings);
    void SetCameraPointer(std::shared_ptr<Camera> camera);
    // An empty size (all zero) means no body area.
    void SetBodyAreaSize(std::array<double, 3> size);
    void SetElementPoint(int32_t element, std::array<double, 3> point);
    void SetSlices(int32_t minimum, int32_t maximum, int32_t cursor);
    // Calls the location callback as a click in the slice views would; false when none is set.
    bool ClickLocation(double x, double y, double z);

    // Observations.
    std::vector<Call> Calls();
    size_t CountCalls(const std::string& name);
    std::array<double, 3> CurrentPoint();
    std::string HoverText();
    // The volume given to SetVolume and not yet taken by the next "update" (GetVolume shows it).
    std::shared_ptr<VolumeTexture> PendingVolume();
    // The volume GetVolume last showed, without taking the pending one or counting as a call.
    std::shared_ptr<VolumeTexture> ShownVolume();

  private:
    void Record(const char* name);

    std::mutex mutex_;
    std::vector<Call> calls_;
    std::shared_ptr<DrawSettings> settings_;
    std::shared_ptr<Camera> camera_;
    std::shared_ptr<VolumeTexture> volume_;
    std::shared_ptr<VolumeTexture> pending_;
    std::array<double, 3> size_{0, 0, 0};
    std::array<double, 3> current_{0, 0, 0};
    std::map<int32_t, std::array<double, 3>> elements_;
    void* locationContext_ = nullptr;
    LocationCallback locationCallback_ = nullptr;
    std::string hover_;
    int32_t minSlice_ = -1;
    int32_t maxSlice_ = -1;
    int32_t cursorSlice_ = -1;
};

// Installs a fresh TestAtlasView for a scope and removes it afterwards.
class ScopedTestAtlasView {
  public:
    ScopedTestAtlasView() : view_(std::make_shared<TestAtlasView>()) { SetAtlasViewLink(view_); }
    ~ScopedTestAtlasView() { SetAtlasViewLink(nullptr); }
    ScopedTestAtlasView(const ScopedTestAtlasView&) = delete;
    ScopedTestAtlasView& operator=(const ScopedTestAtlasView&) = delete;

    TestAtlasView& operator*() const { return *view_; }
    TestAtlasView* operator->() const { return view_.get(); }
    const std::shared_ptr<TestAtlasView>& Pointer() const { return view_; }

  private:
    std::shared_ptr<TestAtlasView> view_;
};
