// The home screen: a three-step wizard in which the user chooses the patient's sex, the body
// area of the atlas and, optionally, a tumour site with its side, cell type and T and N stage.
// Finish hands the choice to the root document's GoToSelection. One instance, made by the root
// document and kept for the run; all of its work runs on the main thread.
//
// The root document's operations it calls live above this folder, so the root hands them over
// as callables when it makes the wizard.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "atlas_ui/TumorChoices.h"
#include "gui/Form.h"

class AutoLayout;
class Button;
class CheckBoxGroup;
class DropDownBox;
class HorizontalLayout;
class Label;
class ListBox;
class PictureButton;
class PictureToggleButton;
class Slider;
class VerticalLayout;

struct BodyAreaSelectionCalls {
    // (body area, sex 0 male / 1 female, target id, orientation, global risk id).
    std::function<void(int32_t, int32_t, int32_t, int32_t, int32_t)> goToSelection;
    // Whether the package of the body area is present; empty while the root does not exist.
    std::function<bool(int32_t)> isBodyAreaAvailable;
};

// The step-line colours.
inline constexpr ColorRGBA StepLineCurrent{255, 0, 0, 255};
inline constexpr ColorRGBA StepLineLater{128, 128, 128, 255};
inline constexpr ColorRGBA StepLineDone{255, 255, 255, 255};

class BodyAreaSelectionForm : public Form {
  public:
    BodyAreaSelectionForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                          int32_t height, BodyAreaSelectionCalls calls);
    ~BodyAreaSelectionForm() override;

    void EventOccured(Control* sender) override;

    // Back to step 0 with every choice cleared.
    void Restart();
    void ShowStep(bool rearrange);
    void EnableAvailableBodyAreas();
    void RefreshTumorChoices();
    void GoBodyAreaOnly();
    void GoTumorSelected();
    std::string GetSexStepText();
    std::string GetBodyAreaStepText();

    int32_t GetCurrentStep() const { return step_; }
    int32_t GetBodyAreaNumber() const { return bodyArea_; }
    WizardSex GetSex();
    // The controls by their roles, for the root and tests.
    Label* GetSexLine() const { return sexLine_; }
    Label* GetBodyAreaLine() const { return bodyAreaLine_; }
    Label* GetTumorLine() const { return tumorLine_; }
    PictureButton* GetResetButton() const { return reset_; }
    PictureButton* GetBackButton() const { return back_; }
    PictureButton* GetNextButton() const { return next_; }
    PictureButton* GetFinishButton() const { return finish_; }
    PictureButton* GetRestartButton() const { return restart_; }
    PictureToggleButton* GetMaleButton() const { return male_; }
    PictureToggleButton* GetFemaleButton() const { return female_; }
    // Brain, Head and Neck, Chest, Abdomen, Pelvis.
    const std::array<PictureToggleButton*, 5>& GetBodyAreaButtons() const { return bodyAreaButtons_; }
    ListBox* GetTumorList() const { return tumorList_; }
    DropDownBox* GetSideBox() const { return sideBox_; }
    DropDownBox* GetCellTypeBox() const { return cellTypeBox_; }
    DropDownBox* GetTBox() const { return tBox_; }
    DropDownBox* GetNBox() const { return nBox_; }
    Button* GetTumorInformationButton() const { return tumorInformation_; }
    // The page of each step.
    VerticalLayout* GetPage(int32_t step) const { return pages_[static_cast<size_t>(step)]; }

  private:
    template <class T, class... Args> T* OwnControl(Args&&... args);
    template <class T, class... Args> T* OwnLayout(Args&&... args);
    void BuildControls();
    void BuildPages();
    // Clears the choices of the current step and every later one and disables Next.
    void ResetAction();
    void EmptyTumorChoices();
    // The boxes from the sender on are emptied, then the choices refreshed.
    void EmptyBoxesAfter(DropDownBox* box);
    int32_t BodyAreaOfButton(Control* button);
    void FinishGoing();
    std::array<DropDownBox*, 4> Boxes() const { return {sideBox_, cellTypeBox_, tBox_, nBox_}; }

    BodyAreaSelectionCalls calls_;
    int32_t step_ = 0;
    int32_t bodyArea_ = -1;
    float listScroll_ = 0.0f;

    Label* stepsHeading_ = nullptr;
    Label* sexLine_ = nullptr;
    Label* bodyAreaLine_ = nullptr;
    Label* tumorLine_ = nullptr;
    PictureButton* reset_ = nullptr;
    PictureButton* back_ = nullptr;
    PictureButton* next_ = nullptr;
    PictureButton* finish_ = nullptr;
    PictureButton* restart_ = nullptr;
    Label* sexPrompt_ = nullptr;
    CheckBoxGroup* sexGroup_ = nullptr;
    PictureToggleButton* male_ = nullptr;
    PictureToggleButton* female_ = nullptr;
    Label* bodyAreaPrompt_ = nullptr;
    CheckBoxGroup* bodyAreaGroup_ = nullptr;
    std::array<PictureToggleButton*, 5> bodyAreaButtons_{};
    Label* tumorPrompt_ = nullptr;
    ListBox* tumorList_ = nullptr;
    Slider* listScrollbar_ = nullptr;
    std::array<Label*, 4> boxLabels_{};
    DropDownBox* sideBox_ = nullptr;
    DropDownBox* cellTypeBox_ = nullptr;
    DropDownBox* tBox_ = nullptr;
    DropDownBox* nBox_ = nullptr;
    Button* tumorInformation_ = nullptr;

    VerticalLayout* stepsColumn_ = nullptr;
    HorizontalLayout* buttonRow_ = nullptr;
    VerticalLayout* boxColumn_ = nullptr;
    std::array<VerticalLayout*, 3> pages_{};
    // Everything made here, deleted once, controls after the layouts that list them.
    std::vector<Control*> ownedControls_;
    std::vector<AutoLayout*> ownedLayouts_;
};
