#include "scans/views/ThresholdedVolumeView.h"

#include <GL/glew.h>
#include <itkBinomialBlurImageFilter.h>
#include <itkImage.h>
#include <itkThresholdImageFilter.h>

#include <algorithm>

#include "gui/GLWindow.h"
#include "gui/MouseEventArgs.h"
#include "scans/views/VolumeSliceExtraction.h"

ThresholdedVolumeView::ThresholdedVolumeView(Control* parent, const std::string& name, int32_t top, int32_t left,
                                             int32_t width, int32_t height)
    : ImageViewBase(parent, name, top, left, width, height) {}

ThresholdedVolumeView::~ThresholdedVolumeView() {
    ScopedLock hold(lock_);
    if (image_)
        image_->UnRegister();
    image_ = nullptr;
}

void ThresholdedVolumeView::SetImage(const ImagePointer& image) {
    {
        ScopedLock hold(lock_);
        if (image.GetPointer() == image_)
            return;
        if (image)
            image->Register();
        if (image_)
            image_->UnRegister();
        image_ = image.GetPointer();
        if (image)
            sliceIndex_ = static_cast<uint32_t>(image->GetLargestPossibleRegion().GetSize(2) / 2);
        stale_ = true;
    }
    RebuildTexture();
}

ThresholdedVolumeView::ImagePointer ThresholdedVolumeView::GetImage() {
    ScopedLock hold(lock_);
    return ImagePointer(image_);
}

void ThresholdedVolumeView::OnUpdate() {
    ImageViewBase::OnUpdate();
    if (stale_)
        RebuildTexture();
}

void ThresholdedVolumeView::OnLeftDrag(MouseEventArgs& event) {
    if (event.handled || !GetImage())
        return;
    thresholdFraction_ = std::clamp(static_cast<float>(thresholdFraction_ + event.dy / 2000.0), 0.0f, 1.0f);
    stale_ = true;
    RebuildTexture();
    EventOccured(this);
    event.handled = true;
}

void ThresholdedVolumeView::StepSlice(MouseEventArgs& event, bool wheel) {
    ImagePointer image = GetImage();
    if (!image || event.handled)
        return;
    ImageViewBase::StepSlice(sliceIndex_, static_cast<uint32_t>(image->GetLargestPossibleRegion().GetSize(2)), event,
                             wheel);
    stale_ = true;
    RebuildTexture();
    EventOccured(this);
    event.handled = true;
}

void ThresholdedVolumeView::OnRightDrag(MouseEventArgs& event) {
    StepSlice(event, false);
}

void ThresholdedVolumeView::OnMouseWheel(MouseEventArgs& event) {
    StepSlice(event, true);
}

void ThresholdedVolumeView::RebuildTexture() {
    ImagePointer image = GetImage();
    if (!image || !GL::HasCurrentContext())
        return;
    stale_ = false;
    auto blur = itk::BinomialBlurImageFilter<ImageType, ImageType>::New();
    blur->SetInput(ExtractAxialSlice<ImageType>(image, sliceIndex_));
    blur->SetRepetitions(1);
    auto threshold = itk::ThresholdImageFilter<ImageType>::New();
    threshold->SetInput(blur->GetOutput());
    threshold->SetOutsideValue(0);
    threshold->ThresholdOutside(thresholdFraction_ * valueMaximum_, valueMaximum_);
    threshold->Update();
    const auto size = threshold->GetOutput()->GetLargestPossibleRegion().GetSize();
    UploadPicture(threshold->GetOutput()->GetBufferPointer(), static_cast<int32_t>(size[0]),
                  static_cast<int32_t>(size[1]), GL_FLOAT, GL_LUMINANCE, GL_LUMINANCE8);
}
