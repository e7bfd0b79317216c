// Shows one picture loaded from an image file, scaled to fit the control with its proportions
// kept, and centred. Takes no clicks.
#pragma once

#include <string>

#include "gui/Control.h"
#include "gui/Texture.h"

// Where and how large a picture is drawn to fit a control of that size.
struct PictureFit {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const PictureFit&) const = default;
};

// The picture scaled by the smaller of the two ratios and centred (halves in integers); a
// picture without size fills the whole control.
PictureFit FitPicture(int32_t pictureWidth, int32_t pictureHeight, int32_t width, int32_t height);

class PictureControl : public Control {
  public:
    PictureControl(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~PictureControl() override;

    // Loads the file (main thread, context current); on success the control takes the
    // picture's size, on failure it keeps its size and shows nothing.
    virtual bool SetPicture(const std::string& path);

    void DrawContent() override;
    // The cross cursor over the picture; the event is not marked.
    void OnMouseMove(MouseEventArgs& event) override;
    // Measured from the picture: at least its size, fixed at most its size.
    int32_t MeasureWidth(int32_t minimum) override;
    int32_t GetFixedWidth() override;
    int32_t MeasureHeight(int32_t minimum) override;
    int32_t GetFixedHeight() override;

    const std::string& GetPicturePath() const { return path_; }
    const Texture& GetPicture() const { return picture_; }
    // For owners that fill the record themselves (a picture from the program's resources).
    Texture& GetPicture() { return picture_; }

  private:
    std::string path_;
    Texture picture_;
};
