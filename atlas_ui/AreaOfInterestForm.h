// The areas-of-interest forms. AreaOfInterestForm is the tool bar of the area-of-interest tool:
// the slice at the cursor with Up and Down, the tool's switches (drawing on, three slices at a
// time, areas above the anatomy), clearing all areas, the report, and the areas' colour; it
// rebuilds the knowledge-assisted report whenever the areas change. AreaOfInterestPreviewForm
// lists one preview per slice that holds an area, each drawing that slice; a click on a preview
// moves the atlas to it. The preview form is shown exactly while the areas form is.
//
// Main thread. Both forms stay connected to AreasOfInterestChanged for their life.
#pragma once

#include <boost/signals2/connection.hpp>

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "gui/Form.h"

class DownButton;
class Label;
class PictureButton;
class PictureToggleButton;
class SubView;
class UpButton;
struct DrawSettings;
struct ColorRGBA;

class AreaOfInterestForm : public Form {
  public:
    AreaOfInterestForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                       int32_t height);
    // Releases the colour picker when it is bound to the areas' colour.
    ~AreaOfInterestForm() override;

    // Shows the preview form, binds the switches, shows the slice at the cursor.
    void OnUpdate() override;
    void EventOccured(Control* sender) override;
    // The report of the structures the areas touch; the report form hidden when they touch none.
    void RecreateReport();
    void OnColorPicked(ColorRGBA* color);

    Label* GetSliceLabel() const { return label_; }
    UpButton* GetUpButton() const { return up_; }
    DownButton* GetDownButton() const { return down_; }
    PictureToggleButton* GetEnableButton() const { return enable_; }
    PictureButton* GetClearButton() const { return clear_; }
    PictureButton* GetSubmitButton() const { return submit_; }
    PictureToggleButton* GetTripleButton() const { return triple_; }
    PictureToggleButton* GetOnTopButton() const { return onTop_; }
    PictureButton* GetColorButton() const { return color_; }
    // The settings record the switches are bound to (null while unbound).
    const std::shared_ptr<DrawSettings>& GetBoundSettings() const { return boundSettings_; }

  private:
    void BindSwitches();

    Label* label_ = nullptr;
    UpButton* up_ = nullptr;
    DownButton* down_ = nullptr;
    PictureToggleButton* enable_ = nullptr;
    PictureButton* clear_ = nullptr;
    PictureButton* submit_ = nullptr;
    PictureToggleButton* triple_ = nullptr;
    PictureToggleButton* onTop_ = nullptr;
    PictureButton* color_ = nullptr;
    // Kept while the switches point into it, and while the picker edits its colour, so a scene
    // load that replaces the atlas view's record never leaves them pointing at a freed one.
    std::shared_ptr<DrawSettings> boundSettings_;
    std::shared_ptr<DrawSettings> colorSettings_;
    boost::signals2::scoped_connection changed_;
};

class AreaOfInterestPreviewForm : public Form {
  public:
    AreaOfInterestPreviewForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                              int32_t height);

    // Hidden with the areas form (hidden without one); at least 50 wide.
    void OnUpdate() override;
    // One item per slice with an area, rebuilt from the current body area.
    void RefreshList();

    SubView* GetPreviewControl() const { return view_; }

  private:
    SubView* view_ = nullptr;
    boost::signals2::scoped_connection changed_;
};

class AreaOfInterestPreviewItem : public Control {
  public:
    AreaOfInterestPreviewItem(Control* parent, const std::string& name, int32_t size);

    // Square: the parent's width - 20.
    void Arrange(int32_t horizontalMargin, int32_t verticalMargin) override;
    void OnUpdate() override;
    void DrawContent() override;
    void OnMouseMove(MouseEventArgs& event) override;
    // Moves the atlas to the item's slice; also the right click.
    void OnLeftClick(MouseEventArgs& event) override;
    void OnRightClick(MouseEventArgs& event) override;
    // While the right button is up, as a left click: dragging along the list pages the slices.
    void OnLeftDrag(MouseEventArgs& event) override;

    // max(width, height) / the largest extent; 0 when an extent is not above 0.
    static double PreviewScale(int32_t width, int32_t height, double x, double y, double z);

    int32_t sliceNumber = -1;
    glm::dmat4 transform{1.0};
};
