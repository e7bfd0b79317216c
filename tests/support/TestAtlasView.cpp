/*
 * Holds an atlas view's state in plain members, so tests can set it, let other code work on it
 * through the link, and then read back what happened. The link methods take the one mutex and note
 * their name and thread before they read or change anything; the set-up and observation methods
 * take the same mutex but leave no entry in the call list. A volume passes through two slots,
 * pending and then shown, and moves on when it is next asked for.
 */
#include "TestAtlasView.h"

#include <cmath>

// The mutex is not recursive, so this takes no lock itself and every caller must already hold it.
void TestAtlasView::Record(const char* name) {
    calls_.push_back(Call{name, std::this_thread::get_id()});
}

std::shared_ptr<DrawSettings> TestAtlasView::GetDrawSettings() {
    std::lock_guard<std::mutex> lock(mutex_);
    Record("GetDrawSettings");
    return settings_;
}

std::shared_ptr<Camera> TestAtlasView::GetCamera() {
    std::lock_guard<std::mutex> lock(mutex_);
    Record("GetCamera");
    return camera_;
}

std::shared_ptr<VolumeTexture> TestAtlasView::GetVolume() {
    std::lock_guard<std::mutex> lock(mutex_);
    Record("GetVolume");
    // The pending set becomes the shown one, as the view's next update does.
    if (pending_)
        volume_ = std::move(pending_);
    // With nothing pending, the same volume is returned again; setting a null volume therefore
    // withdraws a pending one but leaves the shown one in place.
    return volume_;
}

void TestAtlasView::SetVolume(std::shared_ptr<VolumeTexture> volume) {
    std::lock_guard<std::mutex> lock(mutex_);
    Record("SetVolume");
    pending_ = std::move(volume);
}

bool TestAtlasView::HasBodyArea() {
    std::lock_guard<std::mutex> lock(mutex_);
    Record("HasBodyArea");
    // Only three zeros count as no area: a size of {0, 0, 5} still has one.
    return size_ != std::array<double, 3>{0, 0, 0};
}

std::array<double, 3> TestAtlasView::GetBodyAreaSize() {
    std::lock_guard<std::mutex> lock(mutex_);
    Record("GetBodyAreaSize");
    return size_;
}

void TestAtlasView::SetCurrentPoint(double x, double y, double z) {
    std::lock_guard<std::mutex> lock(mutex_);
    Record("SetCurrentPoint");
    if (size_ == std::array<double, 3>{0, 0, 0})
        return;
    // The point arrives relative to the middle of the body area and is kept relative to its
    // corner: with size {100, 200, 300}, (10, -20, 0) becomes {60, 80, 150}. Without a body area
    // the call is recorded, but the point and the hover text stay as they were.
    current_ = {x + size_[0] / 2, y + size_[1] / 2, z + size_[2] / 2};
    hover_.clear();
}

void TestAtlasView::CollectNearbyElements(std::map<int32_t, double>& result, double limit,
                                          const std::array<double, 3>& point) {
    std::lock_guard<std::mutex> lock(mutex_);
    Record("CollectNearbyElements");
    for (const auto& [element, at] : elements_) {
        const double distance = std::hypot(at[0] - point[0], at[1] - point[1], at[2] - point[2]);
        if (distance > limit)
            continue;
        // The map may already hold entries from the caller, so an element is only added or brought
        // closer: a stored 2 survives a new distance of 5, and a stored 7 becomes 5. A distance
        // equal to the limit still counts.
        auto found = result.find(element);
        if (found == result.end() || distance < found->second)
            result[element] = distance;
    }
}

void TestAtlasView::SetLocationCallback(void* context, LocationCallback callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    Record("SetLocationCallback");
    // The context is kept as a bare pointer and handed back unchanged, so its owner must keep it
    // valid while the callback is set.
    locationContext_ = context;
    locationCallback_ = callback;
}

void TestAtlasView::ClearLocationCallback() {
    std::lock_guard<std::mutex> lock(mutex_);
    Record("ClearLocationCallback");
    locationContext_ = nullptr;
    locationCallback_ = nullptr;
}

void TestAtlasView::SetHoverText(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    Record("SetHoverText");
    hover_ = text;
}

int32_t TestAtlasView::GetMaxSlice() {
    std::lock_guard<std::mutex> lock(mutex_);
    Record("GetMaxSlice");
    return maxSlice_;
}

int32_t TestAtlasView::GetMinSlice() {
    std::lock_guard<std::mutex> lock(mutex_);
    Record("GetMinSlice");
    return minSlice_;
}

int32_t TestAtlasView::GetSliceAtCursor() {
    std::lock_guard<std::mutex> lock(mutex_);
    Record("GetSliceAtCursor");
    return cursorSlice_;
}

void TestAtlasView::GoToSlice(int32_t slice) {
    std::lock_guard<std::mutex> lock(mutex_);
    Record("GoToSlice");
    // A slice outside the range is ignored, not clamped: with slices 2 to 8, asking for 9 leaves
    // the cursor alone. A negative minimum, as at the start, refuses every slice.
    if (minSlice_ >= 0 && slice >= minSlice_ && slice <= maxSlice_)
        cursorSlice_ = slice;
}

void TestAtlasView::SliceDown() {
    std::lock_guard<std::mutex> lock(mutex_);
    Record("SliceDown");
    if (cursorSlice_ > minSlice_)
        --cursorSlice_;
}

void TestAtlasView::SetSettings(std::shared_ptr<DrawSettings> settings) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_ = std::move(settings);
}

void TestAtlasView::SetCameraPointer(std::shared_ptr<Camera> camera) {
    std::lock_guard<std::mutex> lock(mutex_);
    camera_ = std::move(camera);
}

void TestAtlasView::SetBodyAreaSize(std::array<double, 3> size) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_ = size;
}

void TestAtlasView::SetElementPoint(int32_t element, std::array<double, 3> point) {
    std::lock_guard<std::mutex> lock(mutex_);
    elements_[element] = point;
}

void TestAtlasView::SetSlices(int32_t minimum, int32_t maximum, int32_t cursor) {
    std::lock_guard<std::mutex> lock(mutex_);
    minSlice_ = minimum;
    maxSlice_ = maximum;
    cursorSlice_ = cursor;
}

bool TestAtlasView::ClickLocation(double x, double y, double z) {
    void* context;
    LocationCallback callback;
    {
        // Both values are copied under one lock, so they belong together, and the callback runs
        // after the lock is released. It can then call methods such as SetCurrentPoint, which
        // would otherwise block on the mutex held here.
        std::lock_guard<std::mutex> lock(mutex_);
        context = locationContext_;
        callback = locationCallback_;
    }
    if (!callback)
        return false;
    callback(context, x, y, z);
    return true;
}

std::vector<TestAtlasView::Call> TestAtlasView::Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so a test can walk the list while other threads go on adding to it.
    return calls_;
}

size_t TestAtlasView::CountCalls(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t count = 0;
    for (const Call& call : calls_)
        count += call.name == name ? 1 : 0;
    return count;
}

std::array<double, 3> TestAtlasView::CurrentPoint() {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

std::string TestAtlasView::HoverText() {
    std::lock_guard<std::mutex> lock(mutex_);
    return hover_;
}

std::shared_ptr<VolumeTexture> TestAtlasView::PendingVolume() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_;
}

std::shared_ptr<VolumeTexture> TestAtlasView::ShownVolume() {
    std::lock_guard<std::mutex> lock(mutex_);
    return volume_;
}
