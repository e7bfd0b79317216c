#include "scans/views/RGBAVolumeView.h"

#include <GL/glew.h>
#include <itkImage.h>
#include <itkRGBAPixel.h>

#include <algorithm>

#include "gui/GLWindow.h"
#include "gui/MouseEventArgs.h"
#include "scans/views/VolumeSliceExtraction.h"

RGBAVolumeView::RGBAVolumeView(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                               int32_t height)
    : ImageViewBase(parent, name, top, left, width, height) {}

RGBAVolumeView::~RGBAVolumeView() {
    ScopedLock hold(lock_);
    if (image_)
        image_->UnRegister();
    image_ = nullptr;
}

void RGBAVolumeView::SetImage(const ImagePointer& image) {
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

RGBAVolumeView::ImagePointer RGBAVolumeView::GetImage() {
    ScopedLock hold(lock_);
    return ImagePointer(image_);
}

void RGBAVolumeView::OnUpdate() {
    ImageViewBase::OnUpdate();
    if (stale_)
        RebuildTexture();
}

void RGBAVolumeView::StepSlice(MouseEventArgs& event, bool wheel) {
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

void RGBAVolumeView::OnRightDrag(MouseEventArgs& event) {
    StepSlice(event, false);
}

void RGBAVolumeView::OnMouseWheel(MouseEventArgs& event) {
    StepSlice(event, true);
}

void RGBAVolumeView::RebuildTexture() {
    ImagePointer image = GetImage();
    if (!image || !GL::HasCurrentContext())
        return;
    stale_ = false;
    ImagePointer slice = ExtractAxialSlice<ImageType>(image, sliceIndex_);
    const auto size = slice->GetLargestPossibleRegion().GetSize();
    UploadPicture(slice->GetBufferPointer(), static_cast<int32_t>(size[0]), static_cast<int32_t>(size[1]), GL_FLOAT,
                  GL_RGBA, GL_RGBA8);
}
