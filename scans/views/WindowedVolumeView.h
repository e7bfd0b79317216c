// One axial slice of a float volume through an intensity window set by left drag.
#pragma once

#include <cstdint>
#include <string>

#include "scans/views/VolumeSliceView.h"

namespace itk {
template <typename TPixel, unsigned int VImageDimension> class Image;
} // namespace itk

class WindowedVolumeView : public VolumeSliceView {
  public:
    using ImageType = itk::Image<float, 3>;
    using ImagePointer = itk::SmartPointer<ImageType>;

    WindowedVolumeView(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                       int32_t height);
    ~WindowedVolumeView() override;

    // Any thread; takes the value range and opens the window over all of it.
    void SetImage(const ImagePointer& image);
    ImagePointer GetImage();

    void OnLeftDrag(MouseEventArgs& event) override;

    float GetWindowLow() const { return windowLow_; }
    float GetWindowHigh() const { return windowHigh_; }

  private:
    void TakeVolume(itk::ImageBase<3>& volume) override;
    void UploadSlice(itk::ImageBase<3>& volume, uint32_t slice) override;

    float windowLow_ = 0.0f; // with the value range, under lock_
    float windowHigh_ = 0.0f;
};
