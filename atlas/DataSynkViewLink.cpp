/*
 * Passes requests about settings, camera, volume, body area and cursor on to the view in
 * AtlasView, and turns a missing view or area into null, zeros, false, -1 or no action. The area
 * is reached in two ways. MainThreadArea gives a raw pointer without a lock, while the calls open
 * to other threads hold the scene lock around a shared copy. In those the lock is declared before
 * the copy, so the copy is released first, as CopyBodyArea demands.
 */
#include "atlas/DataSynkViewLink.h"

#include <cmath>

#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "atlas/Element.h"
#include "render/Camera.h"
#include "render/DrawSettings.h"
#include "render/VolumeTexture.h"

namespace {

// The shown body area on the main thread; null without view or area.
BodyArea* MainThreadArea() {
    // The temporary shared pointer is gone when this returns, so the view's own pointer is what
    // keeps the area alive. Do not keep the result across a SelectBodyArea call.
    return AtlasView != nullptr ? AtlasView->GetBodyArea().get() : nullptr;
}

} // namespace

std::shared_ptr<DrawSettings> DataSynkViewLink::GetDrawSettings() {
    return AtlasView != nullptr ? AtlasView->CopyDrawSettings() : nullptr;
}

std::shared_ptr<Camera> DataSynkViewLink::GetCamera() {
    return AtlasView != nullptr ? AtlasView->CopyCamera() : nullptr;
}

std::shared_ptr<VolumeTexture> DataSynkViewLink::GetVolume() {
    return AtlasView != nullptr ? AtlasView->GetVolume() : nullptr;
}

void DataSynkViewLink::SetVolume(std::shared_ptr<VolumeTexture> volume) {
    if (AtlasView != nullptr)
        AtlasView->SetVolume(volume);
}

bool DataSynkViewLink::HasBodyArea() {
    DataSynk* view = AtlasView;
    if (view == nullptr)
        return false;
    ScopedLock scene(view->SceneLock());
    // The temporary copy is released at the end of this expression, before the scene lock opens.
    return view->CopyBodyArea() != nullptr;
}

std::array<double, 3> DataSynkViewLink::GetBodyAreaSize() {
    DataSynk* view = AtlasView;
    if (view == nullptr)
        return {0.0, 0.0, 0.0};
    ScopedLock scene(view->SceneLock());
    const auto area = view->CopyBodyArea();
    if (area == nullptr)
        return {0.0, 0.0, 0.0};
    return {area->ScaleX, area->ScaleY, area->ScaleZ};
}

void DataSynkViewLink::SetCurrentPoint(double x, double y, double z) {
    BodyArea* area = MainThreadArea();
    if (area == nullptr)
        return;
    // The incoming point is measured from the area's centre, CursorPoint from its corner. With
    // ScaleX 200, x = -30 becomes 70, and (0, 0, 0) is the middle of the area.
    area->CursorPoint = glm::dvec3(area->ScaleX / 2 + x, area->ScaleY / 2 + y, area->ScaleZ / 2 + z);
    area->HoverText.clear();
}

void DataSynkViewLink::CollectNearbyElements(std::map<int32_t, double>& result, double limit,
                                             const std::array<double, 3>& point) {
    DataSynk* view = AtlasView;
    if (view == nullptr)
        return;
    ScopedLock scene(view->SceneLock());
    const auto area = view->CopyBodyArea();
    if (area == nullptr)
        return;
    const glm::dvec3 q(point[0], point[1], point[2]);
    std::map<Element*, double> nearby;
    // Taken after the scene lock, in the order the view sets, and held to the end because the
    // merge below still reads the elements.
    ScopedLock elements(ElementLock());
    Element::CollectNearby(nearby, {q.x, q.y, q.z, limit});
    // The outlines of every slice within the limit in depth, each lying in its slice's plane,
    // where the axial view shows it with the scan's slice.
    const float midline = float(area->ScaleX / 2);
    for (const BodyAreaSlice* slice : area->slices) {
        if (slice == nullptr)
            continue;
        // Depth of the slice's middle: slice 12 with SliceStart 10 and thickness 4 lies at 2 * 4 +
        // 2 = 10. For a point at depth 7, a limit of 3 takes the slice in and a limit of 2 leaves
        // it out.
        const double plane = (double(slice->sliceNumber) - area->SliceStart) * area->thickness + area->thickness / 2;
        if (std::fabs(plane - q.z) <= limit)
            CollectNearbyOutlines(slice->layers, q, limit, nearby, midline, BezierObject::NoCursorSlice, plane);
    }
    for (const auto& [element, distance] : nearby) {
        if (element == nullptr)
            continue;
        // Entries the caller already had are kept, and the smaller distance wins: with 2.0 stored
        // for an id, a new 1.5 replaces it and a 3.0 does not.
        const auto [entry, added] = result.emplace(element->id, distance);
        if (!added && distance < entry->second)
            entry->second = distance;
    }
}

// Nothing is remembered here: a callback given while no area is loaded is dropped, and has to be
// set again once there is one.
void DataSynkViewLink::SetLocationCallback(void* context, LocationCallback callback) {
    if (BodyArea* area = MainThreadArea())
        area->SetPointClickCallback(callback, context);
}

void DataSynkViewLink::ClearLocationCallback() {
    if (BodyArea* area = MainThreadArea())
        area->ClearPointClickCallback();
}

void DataSynkViewLink::SetHoverText(const std::string& text) {
    if (BodyArea* area = MainThreadArea())
        area->HoverText = text;
}

int32_t DataSynkViewLink::GetMaxSlice() {
    const BodyArea* area = MainThreadArea();
    return area != nullptr ? area->GetMaxSlice() : -1;
}

int32_t DataSynkViewLink::GetMinSlice() {
    const BodyArea* area = MainThreadArea();
    return area != nullptr ? area->GetMinSlice() : -1;
}

int32_t DataSynkViewLink::GetSliceAtCursor() {
    const BodyArea* area = MainThreadArea();
    // An area without slices answers -1 too, before any depth is looked up.
    if (area == nullptr || area->slices.empty())
        return -1;
    return area->GetSliceAtDepth(area->CursorPoint.z);
}

// Without an area the request is dropped, not saved for the next one.
void DataSynkViewLink::GoToSlice(int32_t slice) {
    if (BodyArea* area = MainThreadArea())
        area->GoToSlice(slice);
}

void DataSynkViewLink::SliceDown() {
    if (BodyArea* area = MainThreadArea())
        area->SliceDown();
}
