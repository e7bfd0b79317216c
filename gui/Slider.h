// A horizontal or vertical value slider, also the scroll bar of scrollable controls. It keeps
// a position from 0 to 1; bound to a float owned by someone else it writes minimum +
// (maximum - minimum) x position into it on every change and reads it back before every
// frame, so the variable and the thumb agree. A shared context menu sets the bound value to
// its minimum, default or maximum. Changes are reported through the parent's EventOccured.
#pragma once

#include <memory>

#include "gui/Control.h"

class ClassPicture;
class Menu;

// The position of a value in minimum..maximum; 0 when the range is empty (minimum ==
// maximum) or the value gives no finite position.
float SliderPositionOf(float value, float minimum, float maximum);
float SliderValueAt(float position, float minimum, float maximum);
// The position a pointer at that coordinate gives on a track from start over length with
// end caps of that size: 0 before the first half cap, 1 after the last, linear between. A
// track without length gives 0 before its centre and 1 from there on.
float SliderPositionAt(double pointer, int32_t start, int32_t length, int32_t capSize);
// The thumb's centre along the track, in the slider's coordinates (at the start for a track
// without length).
int32_t SliderThumbCentre(float position, int32_t length, int32_t capSize);

class Slider : public Control {
  public:
    Slider(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height,
           bool horizontal);
    ~Slider() override;

    // Binds the variable (null unbinds) with its range; the position follows its value.
    void BindValue(float* value, float defaultValue, float minimum, float maximum);
    // Writes the value into the bound variable (when bound and the range is not empty), moves
    // the thumb to it and tells the parent: the context menu's three items.
    void ChooseValue(float value);

    void OnUpdate() override;
    void DrawContent() override;
    void OnLeftClick(MouseEventArgs& event) override;
    // Opens the shared menu for this slider (not while the GUI alpha is 0).
    void OnRightClick(MouseEventArgs& event) override;
    void OnLeftDrag(MouseEventArgs& event) override;
    void OnRightDrag(MouseEventArgs& event) override;
    // Steps a vertical slider by 1/16; a horizontal one swallows the turn.
    void OnMouseWheel(MouseEventArgs& event) override;
    // "Position" with five decimals. A restored value that is not a finite number is ignored,
    // a finite one is clamped to 0..1.
    bool SerializeState(bool save, int32_t context, TiXmlNode* node) override;
    int32_t MeasureWidth(int32_t minimum) override;
    int32_t GetFixedWidth() override;
    int32_t MeasureHeight(int32_t minimum) override;
    int32_t GetFixedHeight() override;

    float GetPosition() const { return position_; }
    void SetPosition(float position) { position_ = position; }
    // The position after reading the bound value back (as every frame does): what scrolling
    // controls start from.
    float RefreshedPosition() {
        RefreshFromBoundValue();
        return position_;
    }
    // Moves the thumb and writes the bound value, without telling the parent.
    void MoveTo(float position) {
        position_ = position;
        WriteBoundValue();
    }
    float* GetBoundValue() const { return bound_; }
    float GetDefaultValue() const { return defaultValue_; }
    float GetMinimum() const { return minimum_; }
    float GetMaximum() const { return maximum_; }
    bool IsHorizontal() const { return horizontal_; }
    // The thumb's centre along the track.
    int32_t ThumbCentre();

  protected:
    const ClassPicture& EndCap() const;
    const ClassPicture& Middle() const;
    const ClassPicture& Thumb() const;
    // The end cap's size along the track.
    int32_t CapLength() const;
    void RefreshFromBoundValue();
    // Writes the position's value, unless unbound or the range is empty.
    void WriteBoundValue();
    void DrawValueTip();

    float position_ = 0.5f;
    float* bound_ = nullptr;
    float defaultValue_ = 0.5f;
    float minimum_ = 0.0f;
    float maximum_ = 1.0f;
    bool horizontal_ = false;
    // Cleared by the destructor: the parent told of a change may delete the slider.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The same slider with a filled bar from the start of the track to the thumb.
class IncrementalSlider : public Slider {
  public:
    using Slider::Slider;
    void DrawContent() override;
};

// "SliderContextMenu": "Set Minimum", "Set Default", "Set Maximum", acting on the slider it
// was opened for. Made on first use and never destroyed.
Menu* SliderContextMenu();
