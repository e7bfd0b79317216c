// One axial slice of a float volume, blurred and cut below a fraction of the value maximum
// (set by left drag); the owner sets the value range before handing it an image.
#pragma once

#include <cstdint>
#include <string>

#include "scans/views/VolumeSliceView.h"

namespace itk {
template <typename TPixel, unsigned int VImageDimension> class Image;
} // namespace itk

class ThresholdedVolumeView : public VolumeSliceView {
  public:
    using ImageType = itk::Image<float, 3>;
    using ImagePointer = itk::SmartPointer<ImageType>;

    ThresholdedVolumeView(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                          int32_t height);
    ~ThresholdedVolumeView() override;

    // Any thread; the value range stays the owner's.
    void SetImage(const ImagePointer& image);
    ImagePointer GetImage();

    void OnLeftDrag(MouseEventArgs& event) override;

    float GetThresholdFraction() const { return thresholdFraction_; }
    // Clamped to [0, 1]; shown from the next rebuild.
    void SetThresholdFraction(float fraction);

  private:
    void UploadSlice(itk::ImageBase<3>& volume, uint32_t slice) override;

    float thresholdFraction_ = 0.0f;
};
