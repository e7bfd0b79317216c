// One axial slice of an RGBA float volume as colours (components clamped to [0, 1]).
#pragma once

#include <cstdint>
#include <string>

#include "scans/views/VolumeSliceView.h"

namespace itk {
template <typename TPixel, unsigned int VImageDimension> class Image;
template <typename TComponent> class RGBAPixel;
} // namespace itk

class RGBAVolumeView : public VolumeSliceView {
  public:
    using ImageType = itk::Image<itk::RGBAPixel<float>, 3>;
    using ImagePointer = itk::SmartPointer<ImageType>;

    RGBAVolumeView(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~RGBAVolumeView() override;

    // Any thread; the value range is not used.
    void SetImage(const ImagePointer& image);
    ImagePointer GetImage();

  private:
    void UploadSlice(itk::ImageBase<3>& volume, uint32_t slice) override;
};
