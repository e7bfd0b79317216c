#include "scans/views/WindowedVolumeView.h"

#include <GL/glew.h>
#include <itkImage.h>
#include <itkIntensityWindowingImageFilter.h>
#include <itkMinimumMaximumImageCalculator.h>

#include <algorithm>

#include "gui/GLWindow.h"
#include "gui/MouseEventArgs.h"
#include "scans/views/VolumeSliceExtraction.h"

WindowedVolumeView::WindowedVolumeView(Control* parent, const std::string& name, int32_t top, int32_t left,
                                       int32_t width, int32_t height)
    : ImageViewBase(parent, name, top, left, width, height) {}

WindowedVolumeView::~WindowedVolumeView() {
    ScopedLock hold(lock_);
    if (image_)
        image_->UnRegister();
    image_ = nullptr;
}

void WindowedVolumeView::SetImage(const ImagePointer& image) {
    {
        ScopedLock hold(lock_);
        if (image.GetPointer() == image_)
            return;
        if (image)
            image->Register();
        if (image_)
            image_->UnRegister();
        image_ = image.GetPointer();
        if (image) {
            auto calculator = itk::MinimumMaximumImageCalculator<ImageType>::New();
            calculator->SetImage(image);
            calculator->Compute();
            SetValueRange(calculator->GetMinimum(), calculator->GetMaximum());
            windowLow_ = valueMinimum_;
            windowHigh_ = valueMaximum_;
            sliceIndex_ = static_cast<uint32_t>(image->GetLargestPossibleRegion().GetSize(2) / 2);
        }
        stale_ = true;
    }
    RebuildTexture();
}

WindowedVolumeView::ImagePointer WindowedVolumeView::GetImage() {
    ScopedLock hold(lock_);
    return ImagePointer(image_);
}

void WindowedVolumeView::OnUpdate() {
    ImageViewBase::OnUpdate();
    if (stale_)
        RebuildTexture();
}

void WindowedVolumeView::OnLeftDrag(MouseEventArgs& event) {
    if (event.handled || !GetImage())
        return;
    const double range = static_cast<double>(valueMaximum_) - valueMinimum_;
    double width = static_cast<double>(windowHigh_) - windowLow_;
    double centre = windowLow_ + width / 2;
    // Centres below 0 stay reachable (CT); a width of 0 would make the window divide by zero.
    centre = std::clamp(centre + event.dy * range * 0.005, static_cast<double>(valueMinimum_),
                        static_cast<double>(valueMaximum_));
    width = std::max(width + event.dx * range * 0.005, range * 0.001);
    windowLow_ = static_cast<float>(centre - width / 2);
    windowHigh_ = static_cast<float>(centre + width / 2);
    stale_ = true;
    RebuildTexture();
    EventOccured(this);
    event.handled = true;
}

void WindowedVolumeView::StepSlice(MouseEventArgs& event, bool wheel) {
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

void WindowedVolumeView::OnRightDrag(MouseEventArgs& event) {
    StepSlice(event, false);
}

void WindowedVolumeView::OnMouseWheel(MouseEventArgs& event) {
    StepSlice(event, true);
}

void WindowedVolumeView::RebuildTexture() {
    ImagePointer image = GetImage();
    if (!image || !GL::HasCurrentContext())
        return;
    stale_ = false;
    using Output = itk::Image<unsigned char, 3>;
    auto window = itk::IntensityWindowingImageFilter<ImageType, Output>::New();
    window->SetInput(ExtractAxialSlice<ImageType>(image, sliceIndex_));
    window->SetWindowMinimum(windowLow_);
    window->SetWindowMaximum(windowHigh_);
    window->SetOutputMinimum(0);
    window->SetOutputMaximum(255);
    window->Update();
    const auto size = window->GetOutput()->GetLargestPossibleRegion().GetSize();
    UploadPicture(window->GetOutput()->GetBufferPointer(), static_cast<int32_t>(size[0]), static_cast<int32_t>(size[1]),
                  GL_UNSIGNED_BYTE, GL_LUMINANCE, GL_LUMINANCE8);
}
