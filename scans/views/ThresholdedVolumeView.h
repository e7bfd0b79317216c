// One axial slice of a float volume, blurred and cut below a fraction of the value maximum
// (set by left drag); the owner sets the value range before handing it an image.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Locks.h"
#include "scans/views/ImageViewBase.h"

namespace itk {
template <typename TObject> class SmartPointer;
template <typename TPixel, unsigned int VImageDimension> class Image;
} // namespace itk

class ThresholdedVolumeView : public ImageViewBase {
  public:
    using ImageType = itk::Image<float, 3>;
    using ImagePointer = itk::SmartPointer<ImageType>;

    ThresholdedVolumeView(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                          int32_t height);
    ~ThresholdedVolumeView() override;

    // Any thread; the texture is rebuilt at once with a current GL context, else at the next update.
    void SetImage(const ImagePointer& image);
    ImagePointer GetImage();

    void OnUpdate() override;
    void OnLeftDrag(MouseEventArgs& event) override;
    void OnRightDrag(MouseEventArgs& event) override;
    void OnMouseWheel(MouseEventArgs& event) override;
    void RebuildTexture() override;

    uint32_t GetSliceIndex() const { return sliceIndex_; }
    float GetThresholdFraction() const { return thresholdFraction_; }

  private:
    void StepSlice(MouseEventArgs& event, bool wheel);

    CriticalSection lock_;
    ImageType* image_ = nullptr; // one reference held
    uint32_t sliceIndex_ = 0;
    float thresholdFraction_ = 0.0f;
    bool stale_ = false;
};
