/*
 * Shows a float volume's slice in grey through an intensity window. Setting an image leads through
 * SetVolume to TakeVolume, which opens the window over the full value range; a left drag then
 * moves or widens it, and each rebuild maps the slice to bytes in UploadSlice. The lock guards the
 * window, since images may arrive on another thread.
 */
#include "scans/views/WindowedVolumeView.h"

#include <GL/glew.h>
#include <itkImage.h>
#include <itkIntensityWindowingImageFilter.h>
#include <itkMinimumMaximumImageCalculator.h>

#include <algorithm>

#include "gui/MouseEventArgs.h"
#include "scans/views/VolumeSliceExtraction.h"

WindowedVolumeView::WindowedVolumeView(Control* parent, const std::string& name, int32_t top, int32_t left,
                                       int32_t width, int32_t height)
    : VolumeSliceView(parent, name, top, left, width, height) {}

WindowedVolumeView::~WindowedVolumeView() = default;

void WindowedVolumeView::SetImage(const ImagePointer& image) {
    SetVolume(image.GetPointer());
}

WindowedVolumeView::ImagePointer WindowedVolumeView::GetImage() {
    return ImagePointer(static_cast<ImageType*>(GetVolume().GetPointer()));
}

// Runs inside SetVolume with the lock already held, so volume, range and window change together.
// The cast relies on SetImage passing an ImageType.
void WindowedVolumeView::TakeVolume(itk::ImageBase<3>& volume) {
    auto calculator = itk::MinimumMaximumImageCalculator<ImageType>::New();
    calculator->SetImage(static_cast<ImageType*>(&volume));
    calculator->Compute();
    SetValueRange(calculator->GetMinimum(), calculator->GetMaximum());
    windowLow_ = calculator->GetMinimum();
    windowHigh_ = calculator->GetMaximum();
}

void WindowedVolumeView::OnLeftDrag(MouseEventArgs& event) {
    if (event.handled || !GetVolume())
        return;
    {
        // SetImage on another thread replaces the range and window.
        ScopedLock hold(lock_);
        const ValueRange values = GetValueRange();
        const double range = static_cast<double>(values.maximum) - values.minimum;
        double width = static_cast<double>(windowHigh_) - windowLow_;
        double centre = windowLow_ + width / 2;
        // Centres below 0 stay reachable (CT); a width of 0 would make the window divide by zero.
        centre = std::clamp(centre + event.dy * range * 0.005, static_cast<double>(values.minimum),
                            static_cast<double>(values.maximum));
        // Both drags scale with the value range: over -1000 to 1000, a dx of 10 widens the window
        // by 10 * 2000 * 0.005 = 100, and the width stops at 2.
        width = std::max(width + event.dx * range * 0.005, range * 0.001);
        windowLow_ = static_cast<float>(centre - width / 2);
        windowHigh_ = static_cast<float>(centre + width / 2);
    }
    ShowChange(event);
}

void WindowedVolumeView::UploadSlice(itk::ImageBase<3>& volume, uint32_t slice) {
    using Output = itk::Image<unsigned char, 3>;
    auto window = itk::IntensityWindowingImageFilter<ImageType, Output>::New();
    window->SetInput(ExtractAxialSlice<ImageType>(static_cast<ImageType*>(&volume), slice));
    {
        // Held only to read both ends as a pair; the filter itself runs without the lock.
        ScopedLock hold(lock_);
        window->SetWindowMinimum(windowLow_);
        window->SetWindowMaximum(windowHigh_);
    }
    window->SetOutputMinimum(0);
    window->SetOutputMaximum(255);
    window->Update();
    // The extracted slice is still a 3D image, one deep, so only the first two sizes matter.
    const auto size = window->GetOutput()->GetLargestPossibleRegion().GetSize();
    UploadPicture(window->GetOutput()->GetBufferPointer(), static_cast<int32_t>(size[0]), static_cast<int32_t>(size[1]),
                  GL_UNSIGNED_BYTE, GL_LUMINANCE, GL_LUMINANCE8, {volume.GetSpacing()[0], volume.GetSpacing()[1]});
}
