// The main tool bar: a frameless form across the top of the GUI with the structure search, the
// window buttons, the picture buttons that open and close the main tool windows, home, quit and
// the background colour; a third row of stereo controls in a stereo mode. The toggle buttons
// carry no state of their own: every frame they are bound to their forms' hidden flags, so they
// always show whether their form is open. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/GuiTheme.h"
#include "gui/MinimalForm.h"

class AutoLayout;
class Button;
class ColorExample;
class Label;
class Menu;
class PictureButton;
class PictureToggleButton;
class SearchBox;
class Slider;
class ToggleButton;

class SearchForm : public MinimalForm {
  public:
    // The root document passes "SearchForm", 0, 0, the GUI width and 20. Loads the structure
    // names unless NoAutoComplete.
    SearchForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    // Deletes the controls left out of the layouts and the menus; the layouts' own go with the form.
    ~SearchForm() override;

    void EventOccured(Control* sender) override;
    void OnUpdate() override;
    // The form and the search text under an element named after the form, the form and the
    // opacity slider under "MasterForm"; a restore then applies the GUI alpha.
    bool SerializeState(bool save, int32_t context, TiXmlNode* node) override;

    Label* GetSearchLabel() const { return searchLabel_; }
    SearchBox* GetSearchBox() const { return searchBox_; }
    Button* GetSearchButton() const { return searchButton_; }
    Button* GetResetButton() const { return resetButton_; }
    ToggleButton* GetOnTopButton() const { return onTopButton_; }
    Button* GetMinimizeButton() const { return minimizeButton_; }
    PictureButton* GetHomeButton() const { return homeButton_; }
    PictureToggleButton* GetStatusButton() const { return statusButton_; }
    PictureToggleButton* GetOverlayButton() const { return overlayButton_; }
    PictureToggleButton* GetLogicButton() const { return logicButton_; }
    PictureToggleButton* GetImportButton() const { return importButton_; }
    PictureToggleButton* GetVolumesButton() const { return volumesButton_; }
    PictureToggleButton* GetNavigateButton() const { return navigateButton_; }
    PictureButton* GetScreenshotButton() const { return screenshotButton_; }
    PictureButton* GetQuitButton() const { return quitButton_; }
    ToggleButton* GetReverseEyesButton() const { return reverseEyesButton_; }
    Button* GetRecenterButton() const { return recenterButton_; }
    Slider* GetStereoSlider() const { return stereoSlider_; }
    Slider* GetOpacitySlider() const { return opacitySlider_; }
    ColorExample* GetBackgroundSwatch() const { return backgroundSwatch_; }
    bool IsOnTop() const { return onTop_; }
    // The rows as laid out: first, second and (in a stereo mode) third.
    const std::vector<AutoLayout*>& GetRows() const { return rows_; }

  private:
    // A picture toggle whose click shows or hides the form of the given name.
    PictureToggleButton* MakeFormToggle(const std::string& name, const std::string& text, uint16_t rest,
                                        uint16_t checked, const std::string& toolTip, const std::string& formName);
    PictureButton* MakePictureButton(const std::string& name, const std::string& text, uint16_t picture,
                                     const std::string& toolTip);
    // Re-binds the toggles to their forms' hidden flags (and the overlay to the root's flag).
    void BindToggles();
    void BuildLayouts();
    void OnImportClicked();

    Label* searchLabel_ = nullptr;
    SearchBox* searchBox_ = nullptr;
    Button* searchButton_ = nullptr;
    Button* resetButton_ = nullptr;
    ToggleButton* onTopButton_ = nullptr;
    Button* minimizeButton_ = nullptr;
    bool onTop_ = false;
    PictureButton* homeButton_ = nullptr;
    PictureToggleButton* statusButton_ = nullptr;
    PictureToggleButton* overlayButton_ = nullptr;
    PictureToggleButton* logicButton_ = nullptr;
    PictureToggleButton* importButton_ = nullptr;
    PictureToggleButton* volumesButton_ = nullptr;
    PictureToggleButton* navigateButton_ = nullptr;
    PictureButton* screenshotButton_ = nullptr;
    PictureButton* quitButton_ = nullptr;
    ToggleButton* reverseEyesButton_ = nullptr;
    Button* recenterButton_ = nullptr;
    Slider* stereoSlider_ = nullptr;
    Slider* opacitySlider_ = nullptr;
    ColorExample* backgroundSwatch_ = nullptr;
    float opacity_ = 0.0f;
    // The colour the picker edits; copied into the theme while the picker holds it.
    ColorRGBA background_;
    // Owned: the three context menus.
    std::vector<Menu*> menus_;
    // Owned: the controls no layout holds (the form deletes the laid-out ones).
    std::vector<Control*> unplaced_;
    std::vector<AutoLayout*> rows_;
};

// Registers the tool bar's factory for its row of the tool windows (before the agreement).
void RegisterSearchFormRow();
