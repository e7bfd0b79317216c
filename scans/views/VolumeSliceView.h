// One axial slice of an ITK volume: the image pointer, the slice index and its steps by right
// drag and wheel, shared by the volume views; each subclass only turns the slice into a picture.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/Locks.h"
#include "scans/views/ImageViewBase.h"

namespace itk {
template <typename TObject> class SmartPointer;
template <unsigned int VImageDimension> class ImageBase;
} // namespace itk

class VolumeSliceView : public ImageViewBase {
  public:
    using VolumePointer = itk::SmartPointer<itk::ImageBase<3>>;

    ~VolumeSliceView() override;

    void OnUpdate() override;
    void OnRightDrag(MouseEventArgs& event) override;
    void OnMouseWheel(MouseEventArgs& event) override;
    // Builds the picture of the current slice; without a volume or a GL context it does nothing.
    void RebuildTexture() final;

    uint32_t GetSliceIndex() const { return sliceIndex_; }

  protected:
    VolumeSliceView(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);

    // Any thread: takes the volume (one reference held) unless it is the current one, opens it
    // at its middle slice and rebuilds at once with a current GL context, else at the next update.
    void SetVolume(itk::ImageBase<3>* volume);
    VolumePointer GetVolume();
    // Called under the lock with a new, non-null volume: the subclass's own state from it.
    virtual void TakeVolume(itk::ImageBase<3>&) {}
    // Uploads the picture of one slice of the volume (the subclass's filter).
    virtual void UploadSlice(itk::ImageBase<3>& volume, uint32_t slice) = 0;
    // The end of every drag and step: rebuild, notify the parent, mark the event handled.
    void ShowChange(MouseEventArgs& event);

    CriticalSection lock_;

  private:
    void StepSlice(MouseEventArgs& event, bool wheel);

    itk::ImageBase<3>* volume_ = nullptr; // one reference held, under lock_
    std::atomic<uint32_t> sliceIndex_{0};
    // Set when the volume changed without a GL context; the next update rebuilds.
    std::atomic<bool> stale_{false};
};
