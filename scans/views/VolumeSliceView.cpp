/*
 * Keeps one counted reference to a volume and shows one of its slices as a texture. SetVolume, a
 * drag or a wheel step marks the picture stale and tries to rebuild it; without a current GL
 * context the mark stays, and OnUpdate tries again.
 */
#include "scans/views/VolumeSliceView.h"

#include <itkImageBase.h>

#include "gui/GLWindow.h"
#include "gui/MouseEventArgs.h"

VolumeSliceView::VolumeSliceView(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                                 int32_t height)
    : ImageViewBase(parent, name, top, left, width, height) {}

VolumeSliceView::~VolumeSliceView() {
    ScopedLock hold(lock_);
    if (volume_)
        volume_->UnRegister();
    volume_ = nullptr;
}

void VolumeSliceView::SetVolume(itk::ImageBase<3>* volume) {
    {
        ScopedLock hold(lock_);
        if (volume == volume_)
            return;
        if (volume)
            volume->Register();
        if (volume_)
            volume_->UnRegister();
        volume_ = volume;
        if (volume) {
            TakeVolume(*volume);
            // Integer division picks the middle: 41 slices open at index 20, a single slice at 0.
            sliceIndex_ = static_cast<uint32_t>(volume->GetLargestPossibleRegion().GetSize(2) / 2);
        }
        stale_ = true;
    }
    RebuildTexture();
}

VolumeSliceView::VolumePointer VolumeSliceView::GetVolume() {
    ScopedLock hold(lock_);
    // The returned pointer takes its own reference under the lock, so the volume outlives a
    // SetVolume on another thread.
    return VolumePointer(volume_);
}

void VolumeSliceView::OnUpdate() {
    ImageViewBase::OnUpdate();
    if (stale_)
        RebuildTexture();
}

void VolumeSliceView::RebuildTexture() {
    VolumePointer volume = GetVolume();
    if (!volume || !GL::HasCurrentContext())
        return;
    // Cleared before the upload, so a volume set meanwhile marks the view stale again and the next
    // update rebuilds.
    stale_ = false;
    UploadSlice(*volume, sliceIndex_);
}

void VolumeSliceView::ShowChange(MouseEventArgs& event) {
    stale_ = true;
    RebuildTexture();
    EventOccured(this);
    event.handled = true;
}

void VolumeSliceView::StepSlice(MouseEventArgs& event, bool wheel) {
    VolumePointer volume = GetVolume();
    if (!volume || event.handled)
        return;
    const auto depth = static_cast<uint32_t>(volume->GetLargestPossibleRegion().GetSize(2));
    const bool forward = wheel ? event.wheel > 0 : event.dy < 0;
    const bool back = wheel ? event.wheel <= 0 : event.dy > 0;
    const uint32_t slice = sliceIndex_;
    // Testing depth > 0 first keeps depth - 1 from wrapping round in unsigned arithmetic.
    if (forward && depth > 0 && slice < depth - 1)
        sliceIndex_ = slice + 1;
    else if (back && slice > 0)
        sliceIndex_ = slice - 1;
    ShowChange(event);
}

void VolumeSliceView::OnRightDrag(MouseEventArgs& event) {
    StepSlice(event, false);
}

void VolumeSliceView::OnMouseWheel(MouseEventArgs& event) {
    StepSlice(event, true);
}
