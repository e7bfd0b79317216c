// OverlayImportForm: picks a picture file and lays it over the whole window (the root
// document's OverlayImage), moved and scaled with three sliders or three text boxes.
//
// Threads: the file dialog's worker (with a context sharing objects with the main one) loads
// the picture into a texture record of its own, finishes the GL work, and hands the record over
// under the form's lock with the loaded flag (release). Everything else runs on the main
// thread: OnUpdate (acquire) swaps the record into the preview and releases the old picture.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "gui/Form.h"
#include "gui/Texture.h"

class FileDialog;
class Label;
class PictureButton;
class PictureControl;
class PictureToggleButton;
class Slider;
class TextBox;
class VerticalLayout;

// Where the picture lies in GUI units.
struct OverlayRectangle {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Slider positions (0..1) to the rectangle of a w x h picture in a W x H GUI: the left edge
// runs from 10 - w to W - 10, the scale from 0.5 to 1.5.
OverlayRectangle OverlayFromSliders(int32_t W, int32_t H, int32_t w, int32_t h, double pL, double pT, double pS);
// The positions for a box's left, top and scale factor: x / (W - w), y / (H - h), factor - 0.5,
// each limited to 0..1 (a division by 0 gives 0 or 1, never a trap).
struct OverlayPositions {
    double left = 0;
    double top = 0;
    double scale = 0;
};
OverlayPositions OverlayPositionsFromBoxes(int32_t W, int32_t H, int32_t w, int32_t h, int32_t x, int32_t y,
                                           double factor);

class OverlayImportForm : public Form {
  public:
    OverlayImportForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                      int32_t height);
    ~OverlayImportForm() override;

    void EventOccured(Control* sender) override;
    void OnUpdate() override;
    // The dialog's callback (its worker).
    void OnFileChosen(std::string path);

    // The loaded picture centred at scale 1, the overlay switched on and the full layout
    // shown (OnUpdate's work once a picture arrived). Main thread.
    void CentrePicture();

    FileDialog* Dialog() const { return dialog_.get(); }
    PictureButton* OpenButton() const { return openButton_; }
    PictureToggleButton* OnOffButton() const { return onOffButton_; }
    PictureControl* Preview() const { return preview_; }
    TextBox* LeftBox() const { return leftBox_; }
    TextBox* TopBox() const { return topBox_; }
    TextBox* ScaleBox() const { return scaleBox_; }
    Slider* LeftSlider() const { return leftSlider_; }
    Slider* TopSlider() const { return topSlider_; }
    Slider* ScaleSlider() const { return scaleSlider_; }
    bool IsPictureLoaded() const { return loaded_.load(std::memory_order_acquire); }
    bool IsOverlayOn() const { return overlayOn_; }

  private:
    void FromSliders();
    void FromBoxes();
    void SetOverlay(const OverlayRectangle& rectangle);

    // Guards the hand-over record.
    std::mutex lock_;
    // The worker's loaded picture until OnUpdate takes it.
    Texture loadedPicture_;
    std::atomic<bool> loaded_{false};
    bool overlayOn_ = false;
    PictureControl* preview_ = nullptr;
    PictureButton* openButton_ = nullptr;
    PictureToggleButton* onOffButton_ = nullptr;
    Label* leftLabel_ = nullptr;
    TextBox* leftBox_ = nullptr;
    Slider* leftSlider_ = nullptr;
    Label* topLabel_ = nullptr;
    TextBox* topBox_ = nullptr;
    Slider* topSlider_ = nullptr;
    Label* scaleLabel_ = nullptr;
    TextBox* scaleBox_ = nullptr;
    Slider* scaleSlider_ = nullptr;
    // The layout not currently the content; owned here (the content is the Form's).
    VerticalLayout* spareLayout_ = nullptr;
    bool fullShown_ = false;
    std::unique_ptr<FileDialog> dialog_;
};
