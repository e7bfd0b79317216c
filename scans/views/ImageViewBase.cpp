/*
 * Gives image views their common base: a texture with its pixel spacing, a value range, and
 * drawing that keeps the picture's physical proportions. OnUpdate asks for a rebuild while there
 * is no texture; UploadPicture sends pixels to OpenGL and then swaps in the new record;
 * DrawContent fits that record into the control. The texture record and spacing share one lock,
 * the value range has its own, and the GL upload itself runs outside both.
 */
#include "scans/views/ImageViewBase.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "foundation/MainThread.h"
#include "gui/AttribStack.h"
#include "gui/GLWindow.h"
#include "gui/Menu.h"
#include "gui/MouseEventArgs.h"
#include "scans/DicomCodecs.h"

namespace {

// Zero, negative, infinite or NaN spacing counts as 1.0, since it would otherwise spoil the
// divisions in FitPicture.
double UsableSpacing(double spacing) {
    return std::isfinite(spacing) && spacing > 0.0 ? spacing : 1.0;
}

} // namespace

// Scales by the tighter direction and centres the rest. A 512 x 512 picture with column spacing
// 0.5 and row spacing 1.0 measures 256 x 512; in a 400 x 300 view the scale is min(1.5625,
// 0.5859), giving 150 x 300 at x = 125, y = 0. A picture with a zero side takes the whole view.
FittedPicture FitPicture(int32_t viewWidth, int32_t viewHeight, int32_t width, int32_t height,
                         const PictureSpacing& spacing) {
    double drawnWidth = viewWidth;
    double drawnHeight = viewHeight;
    if (width != 0 && height != 0) {
        const double physicalWidth = std::fabs(static_cast<double>(width)) * UsableSpacing(spacing.column);
        const double physicalHeight = std::fabs(static_cast<double>(height)) * UsableSpacing(spacing.row);
        const double scale = std::min(viewWidth / physicalWidth, viewHeight / physicalHeight);
        drawnWidth = scale * physicalWidth;
        drawnHeight = scale * physicalHeight;
    }
    return {static_cast<int32_t>(std::fabs(drawnWidth - viewWidth) / 2),
            static_cast<int32_t>(std::fabs(drawnHeight - viewHeight) / 2), static_cast<int32_t>(drawnWidth),
            static_cast<int32_t>(drawnHeight)};
}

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
    ScopedLock hold(textureLock_);
    texture_.Release();
    texture_ = Texture();
}

void ImageViewBase::EventOccured(Control*) {
    // Passes itself on as the sender, so the parent sees the view and not the control inside it
    // that raised the event.
    if (Control* parent = GetParent())
        parent->EventOccured(this);
}

ImageViewBase::ValueRange ImageViewBase::GetValueRange() {
    ScopedLock hold(rangeLock_);
    return valueRange_;
}

void ImageViewBase::SetValueRange(float minimum, float maximum) {
    ScopedLock hold(rangeLock_);
    valueRange_ = {minimum, maximum};
}

Texture ImageViewBase::GetTexture() {
    ScopedLock hold(textureLock_);
    return texture_;
}

PictureSpacing ImageViewBase::GetPictureSpacing() {
    ScopedLock hold(textureLock_);
    return spacing_;
}

bool ImageViewBase::UploadPicture(const void* pixels, int32_t width, int32_t height, uint32_t pixelType,
                                  uint32_t pixelFormat, int32_t internalFormat, const PictureSpacing& spacing) {
    if (!GL::HasCurrentContext())
        return false;
    // Works on a copy so the lock is not held during the upload; on failure texture_ and spacing_
    // stay as they were.
    Texture record = GetTexture();
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // Rows are read as tightly packed. With an alignment of 4, a one-byte picture 510 wide would
    // be read at 512 bytes a row and come out skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool uploaded =
        UploadTexture2D(record, pixels, width, height, pixelType, pixelFormat, internalFormat, GL_REPEAT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    if (!uploaded)
        return false;
    // On another thread the GL commands must be complete before the record is published, or the
    // drawing context could use a texture that is not filled yet.
    if (!IsMainThread())
        glFinish();
    ScopedLock hold(textureLock_);
    // OnUpdate may have set the flag since the copy was taken, so the current value wins over the
    // copied one.
    record.flipped = texture_.flipped;
    texture_ = record;
    spacing_ = spacing;
    return true;
}

void ImageViewBase::OnUpdate() {
    bool missing = false;
    {
        ScopedLock hold(textureLock_);
        texture_.flipped = true;
        missing = texture_.name == 0;
    }
    // Called after the lock is released, because UploadPicture, which fills the texture, takes the
    // same lock.
    if (missing)
        RebuildTexture();
}

void ImageViewBase::DrawContent() {
    const Texture texture = GetTexture();
    const FittedPicture fitted =
        FitPicture(GetWidth(), GetHeight(), texture.width, texture.height, GetPictureSpacing());
    DrawBackground(GuiTheme.background);
    // Saves the enable flags so that blending returns to its former state after the picture.
    GL::PushAttrib(GL_ENABLE_BIT);
    glEnable(GL_BLEND);
    if (texture.name != 0)
        texture.Draw(fitted.x, fitted.y, fitted.width, fitted.height, 255);
    GL::PopAttrib();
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
