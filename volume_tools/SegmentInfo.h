// One row of the segment form's list: reorder buttons, the "Visible" toggle (bound inverted to
// the segment's hidden flag), a colour swatch that opens the shared picker through the form,
// and a name box that renames the segment at every key. Every use of a row selects its
// segment; the selected segment's row draws a blue border. Main thread.
#pragma once

#include <memory>
#include <string>

#include "gui/Panel.h"

class ColorExample;
class DownButton;
class Segment;
class SegmentForm;
class TextBox;
class ToggleButton;
class UpButton;

class SegmentInfo : public Panel {
  public:
    SegmentInfo(SegmentForm* form, const std::string& name, std::shared_ptr<Segment> segment);
    // Deletes its controls (the layout does not own them).
    ~SegmentInfo() override;

    // Binds "Visible", marks the row of the selected segment, shows the segment's colour.
    void OnUpdate() override;
    void EventOccured(Control* sender) override;

    const std::shared_ptr<Segment>& GetSegment() const { return segment_; }
    UpButton* GetUpButton() const { return up_; }
    DownButton* GetDownButton() const { return down_; }
    ToggleButton* GetVisibleButton() const { return visible_; }
    ColorExample* GetColorPreview() const { return colour_; }
    TextBox* GetNameBox() const { return name_; }

  private:
    SegmentForm* form_;
    std::shared_ptr<Segment> segment_;
    UpButton* up_ = nullptr;
    DownButton* down_ = nullptr;
    ToggleButton* visible_ = nullptr;
    ColorExample* colour_ = nullptr;
    TextBox* name_ = nullptr;
};
