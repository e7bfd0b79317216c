// A control that shows one picture, fitted into its area with its physical aspect kept (columns
// x column spacing against rows x row spacing, so non-square pixels are not stretched) and
// letter-boxed in the background colour. Subclasses build the picture in RebuildTexture.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Locks.h"
#include "gui/Control.h"
#include "gui/Texture.h"

class Menu;
class MouseEventArgs;

// The distance between a picture's columns and between its rows, in millimetres.
struct PictureSpacing {
    double column = 1.0;
    double row = 1.0;
};

// A picture's place in its view, in the view's pixels from its top left.
struct FittedPicture {
    int32_t x = 0, y = 0, width = 0, height = 0;
};
// Where a w x h picture of that spacing is drawn in a W x H view: scaled to fit with its physical
// aspect and centred. A spacing that is not a positive finite number counts as square pixels;
// an empty picture fills the view.
FittedPicture FitPicture(int32_t viewWidth, int32_t viewHeight, int32_t width, int32_t height,
                         const PictureSpacing& spacing);

class ImageViewBase : public Control {
  public:
    ImageViewBase(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~ImageViewBase() override;

    void EventOccured(Control* sender) override;
    void OnUpdate() override;
    void DrawContent() override;
    void OnLeftClick(MouseEventArgs& event) override;
    int32_t GetFixedWidth() override;
    int32_t GetFixedHeight() override;

    // Uploads the subclass's picture; called only where a GL context is current.
    virtual void RebuildTexture() = 0;

    Menu* GetContextMenu() { return contextMenu_; }
    // A copy of the texture record, taken under the texture lock.
    Texture GetTexture();
    // The spacing of the picture's columns and rows, published with its texture.
    PictureSpacing GetPictureSpacing();
    // The values of the picture shown (the window drags' scale). A rebuild on a GL worker writes
    // it while the main thread's drags read it: both go through the range lock.
    struct ValueRange {
        float minimum = 0.0f;
        float maximum = 0.0f;
    };
    ValueRange GetValueRange();
    float GetValueMinimum() { return GetValueRange().minimum; }
    float GetValueMaximum() { return GetValueRange().maximum; }
    void SetValueRange(float minimum, float maximum);

  protected:
    // Uploads a picture (unpack alignment 1, so odd widths stay right) into a copy of the
    // record and publishes it with its spacing under the lock; off the main thread the upload is
    // finished first, so the main context never samples a half-written texture.
    bool UploadPicture(const void* pixels, int32_t width, int32_t height, uint32_t pixelType, uint32_t pixelFormat,
                       int32_t internalFormat, const PictureSpacing& spacing);

    Menu* contextMenu_ = nullptr;
    // A GL worker publishes its upload under it; the release asks for the frame that shows it.
    CriticalSection textureLock_{RequestRedrawFromWorker};
    Texture texture_;        // under textureLock_
    PictureSpacing spacing_; // under textureLock_
    std::string captionTemplate_;

  private:
    CriticalSection rangeLock_;
    ValueRange valueRange_; // under rangeLock_
};
