/*
 * Shows an axial slice of a float volume with its low values blanked. A left drag moves a fraction
 * between 0 and 1, and UploadSlice turns it into a lower limit each time a slice is prepared: the
 * slice is extracted, blurred, cut at the limit and uploaded as a luminance picture.
 */
#include "scans/views/ThresholdedVolumeView.h"

#include <GL/glew.h>
#include <itkBinomialBlurImageFilter.h>
#include <itkImage.h>
#include <itkThresholdImageFilter.h>

#include <algorithm>

#include "gui/MouseEventArgs.h"
#include "scans/views/VolumeSliceExtraction.h"

ThresholdedVolumeView::ThresholdedVolumeView(Control* parent, const std::string& name, int32_t top, int32_t left,
                                             int32_t width, int32_t height)
    : VolumeSliceView(parent, name, top, left, width, height) {}

ThresholdedVolumeView::~ThresholdedVolumeView() = default;

void ThresholdedVolumeView::SetImage(const ImagePointer& image) {
    SetVolume(image.GetPointer());
}

ThresholdedVolumeView::ImagePointer ThresholdedVolumeView::GetImage() {
    // The cast is unchecked and relies on the volume held being a float image, as SetImage stores
    // it.
    return ImagePointer(static_cast<ImageType*>(GetVolume().GetPointer()));
}

void ThresholdedVolumeView::OnLeftDrag(MouseEventArgs& event) {
    if (event.handled || !GetVolume())
        return;
    // A dy of 500 adds 500 / 2000 = 0.25; starting from 0.9, the same drag stops at 1.
    thresholdFraction_ = std::clamp(static_cast<float>(thresholdFraction_ + event.dy / 2000.0), 0.0f, 1.0f);
    ShowChange(event);
}

void ThresholdedVolumeView::SetThresholdFraction(float fraction) {
    thresholdFraction_ = std::clamp(fraction, 0.0f, 1.0f);
}

void ThresholdedVolumeView::UploadSlice(itk::ImageBase<3>& volume, uint32_t slice) {
    auto blur = itk::BinomialBlurImageFilter<ImageType, ImageType>::New();
    blur->SetInput(ExtractAxialSlice<ImageType>(static_cast<ImageType*>(&volume), slice));
    blur->SetRepetitions(1);
    auto threshold = itk::ThresholdImageFilter<ImageType>::New();
    threshold->SetInput(blur->GetOutput());
    threshold->SetOutsideValue(0);
    const float maximum = GetValueMaximum();
    // Values outside the two limits become 0. With a maximum of 200 and a fraction of 0.25, values
    // from 50 to 200 stay, and those above 200 are blanked too.
    threshold->ThresholdOutside(thresholdFraction_ * maximum, maximum);
    // The filters run only here: updating the last one pulls the blur as well, and its output has
    // a size and a buffer only afterwards.
    threshold->Update();
    const auto size = threshold->GetOutput()->GetLargestPossibleRegion().GetSize();
    UploadPicture(threshold->GetOutput()->GetBufferPointer(), static_cast<int32_t>(size[0]),
                  static_cast<int32_t>(size[1]), GL_FLOAT, GL_LUMINANCE, GL_LUMINANCE8,
                  {volume.GetSpacing()[0], volume.GetSpacing()[1]});
}
