/*
 * Feeds RGBA float volumes to the slice view: SetImage hands the volume to the base class, and
 * UploadSlice cuts out one slice and uploads it.
 */
#include "scans/views/RGBAVolumeView.h"

#include <GL/glew.h>
#include <itkImage.h>
#include <itkRGBAPixel.h>

#include "scans/views/VolumeSliceExtraction.h"

RGBAVolumeView::RGBAVolumeView(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                               int32_t height)
    : VolumeSliceView(parent, name, top, left, width, height) {}

RGBAVolumeView::~RGBAVolumeView() = default;

void RGBAVolumeView::SetImage(const ImagePointer& image) {
    SetVolume(image.GetPointer());
}

RGBAVolumeView::ImagePointer RGBAVolumeView::GetImage() {
    // The cast is unchecked and relies on the stored volume having come from SetImage.
    return ImagePointer(static_cast<ImageType*>(GetVolume().GetPointer()));
}

void RGBAVolumeView::UploadSlice(itk::ImageBase<3>& volume, uint32_t slice) {
    ImagePointer picture = ExtractAxialSlice<ImageType>(static_cast<ImageType*>(&volume), slice);
    const auto size = picture->GetLargestPossibleRegion().GetSize();
    // Each pixel is four floats in a row, so the buffer passes as GL_RGBA without conversion here.
    UploadPicture(picture->GetBufferPointer(), static_cast<int32_t>(size[0]), static_cast<int32_t>(size[1]), GL_FLOAT,
                  GL_RGBA, GL_RGBA8, {volume.GetSpacing()[0], volume.GetSpacing()[1]});
}
