/*
 * Shows a picture file scaled to fit the control without distortion. SetPicture loads the file and
 * gives the control the picture's size; the fit is worked out anew at each draw, so a later resize
 * only changes the scale. The measuring methods report sizes based on the loaded picture.
 */
#include "gui/PictureControl.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Cursors.h"

// The smaller of the two ratios is used so that both sides fit: a 200 x 100 picture in a 100 x 100
// area has scale 0.5, is drawn 100 x 50, and is centred at x = 0, y = 25.
PictureFit FitPicture(int32_t pictureWidth, int32_t pictureHeight, int32_t width, int32_t height) {
    double drawnWidth = width;
    double drawnHeight = height;
    // A picture with a zero side would divide by zero; it gets the whole area instead.
    if (pictureWidth != 0 && pictureHeight != 0) {
        const double scale =
            std::min(static_cast<double>(width) / pictureWidth, static_cast<double>(height) / pictureHeight);
        drawnWidth = scale * pictureWidth;
        drawnHeight = scale * pictureHeight;
    }
    PictureFit fit;
    fit.width = static_cast<int32_t>(drawnWidth);
    fit.height = static_cast<int32_t>(drawnHeight);
    fit.x = std::abs(fit.width - width) / 2;
    fit.y = std::abs(fit.height - height) / 2;
    return fit;
}

PictureControl::PictureControl(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                               int32_t height)
    : Control(parent, name, top, left, width, height) {}

PictureControl::~PictureControl() {
    picture_.Release();
}

bool PictureControl::SetPicture(const std::string& path) {
    // The path is kept even when loading fails; the control's size then stays as it was.
    path_ = path;
    if (!picture_.LoadFromFile(path)) {
        // Nothing of an earlier picture is left to show.
        picture_.Release();
        return false;
    }
    width_ = picture_.width;
    height_ = picture_.height;
    return true;
}

void PictureControl::DrawContent() {
    const PictureFit fit = FitPicture(picture_.width, picture_.height, width_, height_);
    picture_.Draw(fit.x, fit.y, fit.width, fit.height, GuiTheme.guiAlpha);
}

void PictureControl::OnMouseMove(MouseEventArgs& event) {
    // Only the cursor changes; the event is not marked as handled.
    if (Contains(event) && !event.handled)
        SetMouseCursor(3);
}

int32_t PictureControl::MeasureWidth(int32_t minimum) {
    return std::max(picture_.width, minimum);
}

int32_t PictureControl::GetFixedWidth() {
    // Reports the current width up to the picture's own: for a picture of 200, a control of 120
    // gives 120 and one of 300 gives 200.
    return std::min(width_.load(), picture_.width);
}

int32_t PictureControl::MeasureHeight(int32_t minimum) {
    return std::max(picture_.height, minimum);
}

int32_t PictureControl::GetFixedHeight() {
    return std::min(height_.load(), picture_.height);
}
