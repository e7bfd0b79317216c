// Form's drawing: the shared frame pictures and the frame recorded into a display list.
#include <GL/glew.h>

#include "gui/ClassPicture.h"
#include "gui/Font.h"
#include "gui/Form.h"
#include "gui/Projection.h"

namespace {

ClassPicture titleBand(116);
ClassPicture topCorner(117);
ClassPicture bodyFill(132);
ClassPicture frameLine(133);
ClassPicture bottomCorner(134);

// The picture's full image over the rectangle, its top row at y0; mirrored left to right on
// request. A picture that did not load leaves its rectangle empty.
void FrameQuad(const ClassPicture& picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool mirrored = false) {
    const Texture& texture = picture.Get();
    if (texture.name == 0 || texture.allocatedWidth <= 0 || texture.allocatedHeight <= 0)
        return;
    const float u = static_cast<float>(texture.width) / static_cast<float>(texture.allocatedWidth);
    const float v = static_cast<float>(texture.height) / static_cast<float>(texture.allocatedHeight);
    const float top = texture.flipped ? 0.0f : v;
    const float bottom = texture.flipped ? v : 0.0f;
    const float left = mirrored ? u : 0.0f;
    const float right = mirrored ? 0.0f : u;
    glBindTexture(GL_TEXTURE_2D, texture.name);
    glBegin(GL_TRIANGLE_FAN);
    glTexCoord2f(left, top);
    glVertex2i(x0, y0);
    glTexCoord2f(left, bottom);
    glVertex2i(x0, y1);
    glTexCoord2f(right, bottom);
    glVertex2i(x1, y1);
    glTexCoord2f(right, top);
    glVertex2i(x1, y0);
    glEnd();
}

} // namespace

void LoadFormFramePictures() {
    bodyFill.LoadIfNeeded();
    frameLine.LoadIfNeeded();
    bottomCorner.LoadIfNeeded();
    titleBand.LoadIfNeeded();
    topCorner.LoadIfNeeded();
}

const ClassPicture& FormFramePicture(uint16_t resource) {
    switch (resource) {
    case 116:
        return titleBand;
    case 117:
        return topCorner;
    case 133:
        return frameLine;
    case 134:
        return bottomCorner;
    default:
        return bodyFill;
    }
}

void Form::DrawContent() {
    glColor4ub(GuiTheme.text.red, GuiTheme.text.green, GuiTheme.text.blue, GuiTheme.guiAlpha);
    DrawFrame();
    if (const std::shared_ptr<Font> font = TextFont)
        font->DrawText(GetText(), 55, 6);
}

void Form::DrawFrame() {
    // A form built on a worker without a context gets its pictures here; the list binds
    // their names, so it is recorded only after this.
    LoadFormFramePictures();
    frameSize_ = {GetWidth(), GetHeight()};
    frameList_.Watch(&frameSize_[0]);
    frameList_.Watch(&frameSize_[1]);
    if (frameList_.NeedsRebuild() && frameList_.BeginRecording()) {
        const int32_t W = frameSize_[0];
        const int32_t H = frameSize_[1];
        const int32_t w117 = topCorner.Width();
        const int32_t h117 = topCorner.Height();
        const int32_t h116 = titleBand.Height();
        const int32_t w134 = bottomCorner.Width();
        const int32_t h134 = bottomCorner.Height();
        EnableTexturing();
        FrameQuad(topCorner, 0, 0, w117, h117);
        FrameQuad(topCorner, W - w117, 0, W, h117, true);
        FrameQuad(titleBand, w117, 0, W - w117, h116);
        FrameQuad(bottomCorner, 0, H - h134, w134, H);
        FrameQuad(bottomCorner, W - w117, H - h134, W, H, true);
        FrameQuad(bodyFill, 2, h117, W - 2, H - h134);
        FrameQuad(bodyFill, w117, H - h117, W - w117, H);
        FrameQuad(frameLine, 0, h117, 3, H - h134);
        FrameQuad(frameLine, w134, H - 3, W - w134, H);
        FrameQuad(frameLine, W - 3, h117, W, H - h134);
        ReleaseTexturing();
        frameList_.EndRecording();
    }
    frameList_.Call();
}
