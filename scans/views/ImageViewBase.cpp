#include "scans/views/ImageViewBase.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "gui/Menu.h"
#include "gui/MouseEventArgs.h"
#include "scans/DicomCodecs.h"

ImageViewBase::ImageViewBase(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                             int32_t height)
    : Control(parent, name, top, left, width, height) {
    RegisterDicomCodecs();
    contextMenu_ = new Menu(this, "ImageViewContextMenu");
    const ThemeColor& background = GuiTheme.background;
    SetBorderColor(ColorRGBA{background.red, background.green, background.blue, 255});
}

ImageViewBase::~ImageViewBase() {
    delete contextMenu_;
    contextMenu_ = nullptr;
    captionTemplate_.clear();
    texture_.Release();
    texture_ = Texture();
}

void ImageViewBase::EventOccured(Control*) {
    if (Control* parent = GetParent())
        parent->EventOccured(this);
}

void ImageViewBase::OnUpdate() {
    texture_.flipped = true;
    if (texture_.name == 0)
        RebuildTexture();
}

void ImageViewBase::DrawContent() {
    DrawBackground(GuiTheme.background);
    glPushAttrib(GL_ENABLE_BIT);
    glEnable(GL_BLEND);
    const double viewWidth = GetWidth();
    const double viewHeight = GetHeight();
    double drawnWidth = viewWidth;
    double drawnHeight = viewHeight;
    if (texture_.width != 0 && texture_.height != 0) {
        const double scale = std::min(viewWidth / texture_.width, viewHeight / texture_.height);
        drawnWidth = scale * texture_.width;
        drawnHeight = scale * texture_.height;
    }
    if (texture_.name != 0)
        texture_.Draw(static_cast<int32_t>(std::fabs(drawnWidth - viewWidth) / 2),
                      static_cast<int32_t>(std::fabs(drawnHeight - viewHeight) / 2), static_cast<int32_t>(drawnWidth),
                      static_cast<int32_t>(drawnHeight), 255);
    glPopAttrib();
    DrawBorder(GetBorderColor().Rgb());
}

void ImageViewBase::OnLeftClick(MouseEventArgs& event) {
    event.handled = true;
}

int32_t ImageViewBase::GetFixedWidth() {
    return GetWidth();
}

int32_t ImageViewBase::GetFixedHeight() {
    return GetHeight();
}

void ImageViewBase::StepSlice(uint32_t& slice, uint32_t depth, const MouseEventArgs& event, bool wheel) {
    const bool forward = wheel ? event.wheel > 0 : event.dy < 0;
    const bool back = wheel ? event.wheel <= 0 : event.dy > 0;
    if (forward && depth > 0 && slice < depth - 1)
        ++slice;
    else if (back && slice > 0)
        --slice;
}
