// OpacityForm: the atlas's view controls, titled "Controls": a strip docked with auto-hide at
// the bottom edge with sliders for the template and scan opacities, the axial rotation and
// stretching, the 3-D distance, roll and opacities, and a row of toggles that switch the 2-D
// and 3-D views, wireframe, prone and wheel slicing, and open the axial tool forms one at a
// time. Almost every control is bound to a field of the atlas view's DrawSettings, re-bound
// every frame since each scene makes a new record; the form keeps only the 2-D rotation.
// Hidden while no body area is loaded. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "gui/MinimalForm.h"

class CheckBox;
class IncrementalSlider;
class Label;
class Menu;
class PictureToggleButton;
class Slider;
struct DrawSettings;

class OpacityForm : public MinimalForm {
  public:
    OpacityForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    // Deletes the controls the layout leaves out and the two menus.
    ~OpacityForm() override;

    // Ignored entirely while the atlas view or its DrawSettings is missing.
    void EventOccured(Control* sender) override;
    // MinimalForm's, then the link box centred under its label.
    void Arrange(int32_t horizontalMargin, int32_t verticalMargin) override;
    void OnUpdate() override;

    // Later tools add their items here.
    Menu* Menu2D() const { return menu2D_; }
    Menu* Menu3D() const { return menu3D_; }

    // The control of that name among the form's own; null when none.
    Control* FindOwnControl(const std::string& name) const;
    float GetRotation() const { return rotation_; }

  private:
    // A tool toggle, its form's name and the other forms it closes.
    struct ToolToggle {
        PictureToggleButton* button = nullptr;
        const char* formName = nullptr;
    };
    PictureToggleButton* MakeToggle(const char* name, const char* caption, uint16_t picture, const char* tip);
    void BuildMenus();
    void BuildLayout();
    void BindSettings();
    // Hides every tool form but the one of the sender.
    void HideOtherTools(PictureToggleButton* sender);
    void UpdateTitle();

    IncrementalSlider* leftSlider_ = nullptr;
    IncrementalSlider* rightSlider_ = nullptr;
    IncrementalSlider* leftScanSlider_ = nullptr;
    IncrementalSlider* rightScanSlider_ = nullptr;
    Label* leftLabel_ = nullptr;
    Label* rightLabel_ = nullptr;
    float rotation_ = 0.0f;
    Slider* rotationSlider_ = nullptr;
    Label* rotationLabel_ = nullptr;
    PictureToggleButton* scrollButton_ = nullptr;
    PictureToggleButton* button2D_ = nullptr;
    PictureToggleButton* button3D_ = nullptr;
    PictureToggleButton* wireButton_ = nullptr;
    PictureToggleButton* proneButton_ = nullptr;
    PictureToggleButton* drawButton_ = nullptr;
    PictureToggleButton* karButton_ = nullptr;
    PictureToggleButton* drillButton_ = nullptr;
    PictureToggleButton* proximityButton_ = nullptr;
    PictureToggleButton* deformButton_ = nullptr;
    IncrementalSlider* horizontalSlider_ = nullptr;
    IncrementalSlider* verticalSlider_ = nullptr;
    Label* horizontalLabel_ = nullptr;
    Label* verticalLabel_ = nullptr;
    Label* linkLabel_ = nullptr;
    CheckBox* linkBox_ = nullptr;
    Slider* distanceSlider_ = nullptr;
    Label* distanceLabel_ = nullptr;
    Slider* rollSlider_ = nullptr;
    Label* rollLabel_ = nullptr;
    IncrementalSlider* opacity3DBezier_ = nullptr;
    Label* opacity3DBezierLabel_ = nullptr;
    IncrementalSlider* opacity3DScan_ = nullptr;
    Label* opacity3DScanLabel_ = nullptr;
    Menu* menu2D_ = nullptr;
    Menu* menu3D_ = nullptr;
    std::vector<ToolToggle> tools_;
    // Made but not laid out (the scan fades in a thin client).
    std::vector<Control*> unplaced_;
    std::vector<Control*> own_;
    // The record the controls point into, kept alive until the next binding: a new scene makes
    // a new record, and a click may come before the next frame.
    std::shared_ptr<DrawSettings> bound_;
};
