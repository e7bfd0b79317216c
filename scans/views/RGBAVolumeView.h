// One axial slice of an RGBA float volume as colours (components clamped to [0, 1]).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Locks.h"
#include "scans/views/ImageViewBase.h"

namespace itk {
template <typename TObject> class SmartPointer;
template <typename TPixel, unsigned int VImageDimension> class Image;
template <typename TComponent> class RGBAPixel;
} // namespace itk

class RGBAVolumeView : public ImageViewBase {
  public:
    using ImageType = itk::Image<itk::RGBAPixel<float>, 3>;
    using ImagePointer = itk::SmartPointer<ImageType>;

    RGBAVolumeView(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~RGBAVolumeView() override;

    // Any thread; the texture is rebuilt at once with a current GL context, else at the next update.
    void SetImage(const ImagePointer& image);
    ImagePointer GetImage();

    void OnUpdate() override;
    void OnRightDrag(MouseEventArgs& event) override;
    void OnMouseWheel(MouseEventArgs& event) override;
    void RebuildTexture() override;

    uint32_t GetSliceIndex() const { return sliceIndex_; }

  private:
    void StepSlice(MouseEventArgs& event, bool wheel);

    CriticalSection lock_;
    ImageType* image_ = nullptr; // one reference held
    uint32_t sliceIndex_ = 0;
    bool stale_ = false;
};
