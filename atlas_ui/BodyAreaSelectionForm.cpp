/*
 * Leads the user through three pages and passes the outcome to goToSelection. step_ picks the
 * page, while the buttons' check flags and the boxes' contents hold the choices themselves; the
 * body area is also kept as a number in bodyArea_. Clicks arrive in EventOccured, which changes
 * step_ or a choice and calls ShowStep to bring page, colours and buttons into line. Picks on the
 * tumor page go through RefreshTumorChoices, which recomputes the list and all four boxes
 * together. The pages are built once, in the constructor, and share one steps column and one
 * button row.
 */
#include "atlas_ui/BodyAreaSelectionForm.h"

#include <algorithm>

#include "atlas/AtlasHooks.h"
#include "atlas/TumorList.h"
#include "foundation/Log.h"
#include "gui/Button.h"
#include "gui/CheckBoxGroup.h"
#include "gui/Font.h"
#include "gui/GuiClock.h"
#include "gui/GuiState.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/ListBox.h"
#include "gui/MessageBoxForm.h"
#include "gui/PictureButton.h"
#include "gui/Slider.h"
#include "gui/Spacer.h"
#include "gui/ToggleButton.h"
#include "platform/Cursors.h"

namespace {

// One body area button: its control name and tool tip, its pictures at rest and when checked, and
// the line the steps column shows once it is chosen.
struct BodyAreaButtonRow {
    const char* name;
    const char* toolTip;
    uint16_t restPicture;
    uint16_t checkedPicture;
    const char* stepText;
};

// Row i describes bodyAreaButtons_[i], so the order must stay that of BodyAreaButtonIndex. A row
// moved on its own would give its button another area's number in BodyAreaOfButton.
constexpr std::array<BodyAreaButtonRow, 5> BodyAreaRows{{
    {"ButtonBrain", "Brain", 210, 211, "  ~ Brain"},
    {"ButtonHeadNeck", "Head and Neck", 212, 213, "  ~ Head/Neck"},
    {"ButtonChest", "Chest", 214, 215, "  ~ Chest"},
    {"ButtonAbdomen", "Abdomen", 216, 217, "  ~ Abdomen"},
    {"ButtonPelvis", "Pelvis", 218, 219, "  ~ Pelvis"},
}};

// Positions in bodyAreaButtons_, not body area numbers: Brain is button 0 but area 5 or 7, and
// Pelvis is button 4 but area 4 or 6.
enum BodyAreaButtonIndex { Brain = 0, HeadNeck = 1, Chest = 2, Abdomen = 3, Pelvis = 4 };

int32_t LineHeight() {
    return TextFont ? TextFont->lineHeight : 16;
}

// Writes the flag behind a box directly and turns the value round for an inverted one: unchecking
// an inverted box stores true. A null box, or one without a flag, is passed over.
void SetChecked(CheckBox* box, bool checked) {
    if (box && box->GetFlag())
        *box->GetFlag() = box->IsInverted() ? !checked : checked;
}

void SetEnabled(Control* control, bool enabled) {
    enabled ? control->Enable() : control->Disable();
}

// Takes a snapshot that ComputeTumorChoices can work on without touching the controls. The tumor
// list passes through here as well, as a DropDownBox.
ChoiceBox ReadBox(DropDownBox& box) {
    ChoiceBox read;
    for (const DropDownItem& item : box.GetItems())
        read.items.push_back(ChoiceBox::Item{item.text, item.value});
    read.selected = box.GetSelectedText();
    read.shown = !box.IsHidden();
    read.enabled = !box.IsDisabled();
    return read;
}

// Brings a control to its computed state. Items and selection are touched only where they differ;
// the enabled state is set every time.
void WriteBox(DropDownBox& box, const ChoiceBox& choice) {
    std::vector<ChoiceBox::Item> current;
    for (const DropDownItem& item : box.GetItems())
        current.push_back(ChoiceBox::Item{item.text, item.value});
    // Refilling only on a change keeps a list's scroll position.
    if (current != choice.items) {
        box.Clear();
        for (const ChoiceBox::Item& item : choice.items)
            box.AddItem(DropDownItem(item.text, item.value));
    }
    // Compared after the refill, because emptying the box can drop the old selection. An empty
    // text stands for no selection, which is index -1.
    if (box.GetSelectedText() != choice.selected) {
        if (choice.selected.empty())
            box.SetSelectedIndex(-1);
        else
            box.SelectByText(choice.selected);
    }
    SetEnabled(&box, choice.enabled);
}

} // namespace

// Makes a control and records it for deletion. The order of the calls matters: the destructor goes
// through the list backwards, so a group has to be made before its buttons.
template <class T, class... Args> T* BodyAreaSelectionForm::OwnControl(Args&&... args) {
    T* control = new T(std::forward<Args>(args)...);
    ownedControls_.push_back(control);
    return control;
}

// Layouts are recorded apart from the controls because the destructor has to finish with all of
// them first.
template <class T, class... Args> T* BodyAreaSelectionForm::OwnLayout(Args&&... args) {
    T* layout = new T(std::forward<Args>(args)...);
    ownedLayouts_.push_back(layout);
    return layout;
}

// Controls come first because the pages list them, and the tumor list is loaded before
// ResetAction, whose refresh reads it. ShowStep comes last and leaves the page of step 0 visible.
BodyAreaSelectionForm::BodyAreaSelectionForm(Control* parent, const std::string& name, int32_t top, int32_t left,
                                             int32_t width, int32_t height, BodyAreaSelectionCalls calls)
    : Form(parent, name, top, left, width, height, true), calls_(std::move(calls)) {
    SetText("Body Area Selection");
    BuildControls();
    BuildPages();
    LoadTumorList();
    for (DropDownBox* box : Boxes())
        box->Disable();
    // Each page becomes the content layout in turn so that Arrange places its controls. Later
    // steps can then switch pages with ShowStep(false), without arranging again.
    for (VerticalLayout* page : pages_) {
        contentLayout_ = page;
        Arrange(10, 10);
    }
    SetResizable(false, false, false, false);
    ResetAction();
    ShowStep(true);
}

// contentLayout_ is set to null so that the Form part, destroyed after this body, is not left with
// a page deleted here.
BodyAreaSelectionForm::~BodyAreaSelectionForm() {
    // The pages share the steps column and the button row: everything goes once, from the lists.
    contentLayout_ = nullptr;
    // Every layout is emptied before the first one is deleted, so none still lists a layout or
    // control that has already gone.
    for (AutoLayout* layout : ownedLayouts_)
        layout->Clear();
    for (AutoLayout* layout : ownedLayouts_)
        delete layout;
    // Members before their radio groups.
    for (auto control = ownedControls_.rbegin(); control != ownedControls_.rend(); ++control)
        delete *control;
}

// Makes the controls at position 0, 0; the layouts place them later. Sizes are multiples of the
// line height: at 16, the tumor list is 192 wide and 128 high.
void BodyAreaSelectionForm::BuildControls() {
    const int32_t line = LineHeight();
    stepsHeading_ = OwnControl<Label>(this, "CurrentStep", 0, 0, 10 * line, "Steps: ", LabelAlignLeft);
    sexLine_ = OwnControl<Label>(this, "LabelChooseSex", 0, 0, 10 * line, "  ~ Choose Sex", LabelAlignLeft);
    bodyAreaLine_ =
        OwnControl<Label>(this, "LabelChooseBodyArea", 0, 0, 10 * line, "  ~ Choose Body Area", LabelAlignLeft);
    tumorLine_ = OwnControl<Label>(this, "LabelChooseTumor", 0, 0, 10 * line, "  ~ Choose Tumor", LabelAlignLeft);

    reset_ = OwnControl<PictureButton>(this, "ButtonClear", 0, 0, 0, 0, 170, 170, "Reset");
    back_ = OwnControl<PictureButton>(this, "ButtonBack", 0, 0, 0, 0, 157, 157, "Back");
    next_ = OwnControl<PictureButton>(this, "ButtonNext", 0, 0, 0, 0, 158, 158, "Next");
    finish_ = OwnControl<PictureButton>(this, "ButtonFinish", 0, 0, 0, 0, 177, 177, "Finish");
    restart_ = OwnControl<PictureButton>(this, "ButtonCancel", 0, 0, 0, 0, 178, 178, "Restart");

    sexPrompt_ = OwnControl<Label>(this, "LabelSex", 0, 0, 24 * line, "Please choose a Sex to load:", LabelAlignLeft);
    // The two buttons are children of the group rather than of the form, which makes them
    // alternatives to each other. The body area buttons below are set up the same way.
    sexGroup_ = OwnControl<CheckBoxGroup>(this, "SexGroup");
    male_ = OwnControl<PictureToggleButton>(sexGroup_, "ButtonMale", 0, 0, 0, 0, 200, 201, "Male");
    female_ = OwnControl<PictureToggleButton>(sexGroup_, "ButtonFemale", 0, 0, 0, 0, 202, 203, "Female");
    male_->SetToolTip("Male");
    female_->SetToolTip("Female");

    bodyAreaPrompt_ = OwnControl<Label>(this, "LabelBodyArea", 0, 0, 24 * line,
                                        "Please select a body area which you would like to use:", LabelAlignLeft);
    bodyAreaGroup_ = OwnControl<CheckBoxGroup>(this, "BodyAreaGroup");
    for (size_t i = 0; i < BodyAreaRows.size(); ++i) {
        const BodyAreaButtonRow& row = BodyAreaRows[i];
        bodyAreaButtons_[i] = OwnControl<PictureToggleButton>(bodyAreaGroup_, row.name, 0, 0, 8 * line, 3 * line,
                                                              row.restPicture, row.checkedPicture, "");
        bodyAreaButtons_[i]->SetToolTip(row.toolTip);
    }

    tumorPrompt_ = OwnControl<Label>(
        this, "LabelTumor", 0, 0, 24 * line,
        "Please pick a tumor site and complete staging information below (this step is optional):", LabelAlignLeft);
    tumorList_ = OwnControl<ListBox>(this, "Tumor", 0, 0, 12 * line, 8 * line);
    listScrollbar_ = OwnControl<Slider>(this, "Scrollbar", 0, 0, line, 8 * line, false);
    // The slider keeps the address of listScroll_. That holds because the destructor deletes the
    // slider while the form's members still exist.
    listScrollbar_->BindValue(&listScroll_, 0.0f, 0.0f, 1.0f);
    listScrollbar_->MoveTo(0.0f);
    tumorList_->SetScrollSlider(listScrollbar_);
    // In the order of Boxes(), since BuildPages puts boxLabels_[i] beside box i.
    const std::array<std::pair<const char*, const char*>, 4> labels{
        {{"LabelLeftRight", "Left/Right:"}, {"LabelCellType", "Cell Type:"}, {"LabelT", "T:"}, {"LabelN", "N:"}}};
    for (size_t i = 0; i < labels.size(); ++i)
        boxLabels_[i] = OwnControl<Label>(this, labels[i].first, 0, 0, 5 * line, labels[i].second, LabelAlignLeft);
    sideBox_ = OwnControl<DropDownBox>(this, "LeftRight", 0, 0, 8 * line);
    cellTypeBox_ = OwnControl<DropDownBox>(this, "CellType", 0, 0, 8 * line);
    tBox_ = OwnControl<DropDownBox>(this, "TBox", 0, 0, 8 * line);
    nBox_ = OwnControl<DropDownBox>(this, "NBox", 0, 0, 8 * line);
    tumorInformation_ = OwnControl<Button>(this, "ButtonTumorDescription", 0, 0, "Tumor Information");
}

// Composes one page per step from the finished controls: the steps column on the left, the step's
// own column beside it, and the button row at the bottom right.
void BodyAreaSelectionForm::BuildPages() {
    stepsColumn_ = OwnLayout<VerticalLayout>();
    stepsColumn_->AddControls(
        {stepsHeading_, TinySpacer(), sexLine_, TinySpacer(), bodyAreaLine_, TinySpacer(), tumorLine_});

    buttonRow_ = OwnLayout<HorizontalLayout>();
    buttonRow_->AddControls({reset_, QuadSpacer(), QuadSpacer(), back_, DefaultSpacer(), next_, DefaultSpacer(),
                             finish_, QuadSpacer(), QuadSpacer(), restart_});

    auto* sexButtons = OwnLayout<HorizontalLayout>();
    sexButtons->AddControls({male_, QuadSpacer(), female_});
    auto* sexColumn = OwnLayout<VerticalLayout>();
    sexColumn->AddControls({sexPrompt_, DoubleSpacer()});
    sexColumn->AddLayout(
        OwnLayout<AlignLayout>(AlignLayout::CentreHorizontally | AlignLayout::CentreVertically, sexButtons));

    auto* bodyAreaButtons = OwnLayout<VerticalLayout>();
    for (size_t i = 0; i < bodyAreaButtons_.size(); ++i) {
        if (i > 0)
            bodyAreaButtons->AddControl(DefaultSpacer());
        bodyAreaButtons->AddControl(bodyAreaButtons_[i]);
    }
    auto* bodyAreaColumn = OwnLayout<VerticalLayout>();
    bodyAreaColumn->AddControls({bodyAreaPrompt_, DoubleSpacer()});
    bodyAreaColumn->AddLayout(OwnLayout<AlignLayout>(AlignLayout::CentreHorizontally, bodyAreaButtons));

    auto* labelColumn = OwnLayout<VerticalLayout>();
    // Kept as a member, unlike the label column, because ShowStep disables the four boxes through
    // it.
    boxColumn_ = OwnLayout<VerticalLayout>();
    const std::array<DropDownBox*, 4> boxes = Boxes();
    // Both columns get a spacer at the same places, which keeps each label level with its box.
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (i > 0) {
            labelColumn->AddControl(DefaultSpacer());
            boxColumn_->AddControl(DefaultSpacer());
        }
        labelColumn->AddControl(boxLabels_[i]);
        boxColumn_->AddControl(boxes[i]);
    }
    auto* tumorRow = OwnLayout<HorizontalLayout>();
    tumorRow->AddControls({tumorList_, listScrollbar_, QuadSpacer()});
    tumorRow->AddLayout(OwnLayout<AlignLayout>(AlignLayout::CentreVertically, labelColumn));
    tumorRow->AddControl(DefaultSpacer());
    tumorRow->AddLayout(OwnLayout<AlignLayout>(AlignLayout::CentreVertically, boxColumn_));
    auto* tumorColumn = OwnLayout<VerticalLayout>();
    tumorColumn->AddControls({tumorPrompt_, DoubleSpacer()});
    tumorColumn->AddLayout(tumorRow);
    tumorColumn->AddControls({DoubleSpacer(), tumorInformation_});

    // The index here is the value of step_, so ShowStep can take pages_[step_] directly. A new
    // step needs its column at the matching place, and the wrap-around in ShowStep has to follow.
    const std::array<VerticalLayout*, 3> columns{sexColumn, bodyAreaColumn, tumorColumn};
    for (size_t i = 0; i < columns.size(); ++i) {
        auto* top = OwnLayout<HorizontalLayout>();
        top->AddLayout(stepsColumn_);
        top->AddControl(QuadSpacer());
        top->AddLayout(columns[i]);
        pages_[i] = OwnLayout<VerticalLayout>();
        pages_[i]->AddLayout(top);
        pages_[i]->AddControl(QuadSpacer());
        pages_[i]->AddLayout(OwnLayout<AlignLayout>(AlignLayout::Right | AlignLayout::Bottom, buttonRow_));
        pages_[i]->AttachItems();
    }
}

// Reads the sex from the buttons each time, so no copy can go stale. None is the state before a
// choice and after a reset from step 0.
WizardSex BodyAreaSelectionForm::GetSex() {
    if (male_->IsChecked())
        return WizardSex::Male;
    if (female_->IsChecked())
        return WizardSex::Female;
    return WizardSex::None;
}

std::string BodyAreaSelectionForm::GetSexStepText() {
    switch (GetSex()) {
    case WizardSex::Male:
        return "  ~ Male";
    case WizardSex::Female:
        return "  ~ Female";
    default:
        return "  ~ Choose Sex";
    }
}

// The first checked button decides the text; with none checked the line falls back to its prompt.
std::string BodyAreaSelectionForm::GetBodyAreaStepText() {
    for (size_t i = 0; i < bodyAreaButtons_.size(); ++i) {
        if (bodyAreaButtons_[i]->IsChecked())
            return BodyAreaRows[i].stepText;
    }
    return "  ~ Choose Body Area";
}

// Makes the form agree with step_ and the current choices, so call it after changing either. It
// first hides all pages and enables all navigation buttons, then each case disables what its step
// does not allow.
void BodyAreaSelectionForm::ShowStep(bool rearrange) {
    // Wraps the step into 0 to 2, negative values included: 3 becomes 0, and -1 becomes (-1 + 3) %
    // 3 = 2. The index into pages_ relies on this.
    step_ = ((step_ % 3) + 3) % 3;
    for (VerticalLayout* page : pages_)
        page->Hide();
    for (PictureButton* button : {reset_, back_, next_, finish_, restart_})
        button->Enable();
    const bool anyBodyArea = std::any_of(bodyAreaButtons_.begin(), bodyAreaButtons_.end(),
                                         [](PictureToggleButton* button) { return button->IsChecked(); });
    // The shared steps column and button row were hidden along with the other pages, so they are
    // shown again at the end.
    VerticalLayout* page = pages_[static_cast<size_t>(step_)];
    page->Show();
    contentLayout_ = page;
    switch (step_) {
    case 0:
        sexLine_->SetTextColor(StepLineCurrent);
        bodyAreaLine_->SetTextColor(StepLineLater);
        tumorLine_->SetTextColor(StepLineLater);
        back_->Disable();
        restart_->Disable();
        finish_->Disable();
        // Next opens only once a sex is chosen, because the areas offered on the following page
        // depend on it.
        SetEnabled(next_, GetSex() != WizardSex::None);
        break;
    case 1:
        sexLine_->SetTextColor(StepLineDone);
        bodyAreaLine_->SetTextColor(StepLineCurrent);
        tumorLine_->SetTextColor(StepLineLater);
        SetEnabled(next_, anyBodyArea);
        // Finish is already allowed here, since a body area without a tumor is a complete choice.
        SetEnabled(finish_, anyBodyArea);
        break;
    default:
        sexLine_->SetTextColor(StepLineDone);
        bodyAreaLine_->SetTextColor(StepLineDone);
        tumorLine_->SetTextColor(StepLineCurrent);
        // The boxes stay disabled until a tumor is picked; RefreshTumorChoices then sets the
        // enabled state of each one. Finish keeps the enabled state it got above.
        boxColumn_->Disable();
        next_->Disable();
        break;
    }
    // A disabled Next means this step has no choice, so whatever was chosen in later steps is
    // dropped too. This runs before the step lines are written, so that they show the cleared
    // state.
    if (step_ < 2 && next_->IsDisabled())
        ResetAction();
    sexLine_->SetText(GetSexStepText());
    bodyAreaLine_->SetText(GetBodyAreaStepText());
    tumorLine_->SetText("  ~ Choose Tumor");
    stepsColumn_->Show();
    buttonRow_->Show();
    if (rearrange)
        Arrange(10, 10);
}

// Clears from step_ onwards and leaves earlier steps alone: at step 1 the body area and the tumor
// choices go, but the sex stays. The tumor choices are emptied at every step.
void BodyAreaSelectionForm::ResetAction() {
    if (step_ <= 0) {
        SetChecked(male_, false);
        SetChecked(female_, false);
    }
    if (step_ <= 1) {
        for (PictureToggleButton* button : bodyAreaButtons_)
            SetChecked(button, false);
    }
    // Emptied first, so that the refresh starts without old selections and builds the list from
    // the sex and body area alone.
    EmptyTumorChoices();
    RefreshTumorChoices();
    next_->Disable();
}

void BodyAreaSelectionForm::EmptyTumorChoices() {
    tumorList_->Clear();
    for (DropDownBox* box : Boxes())
        box->Clear();
}

// Empties the boxes behind the given one, which keeps its own pick. For cellTypeBox_ these are the
// T and N boxes; for nullptr, which is not in the array, they are all four.
void BodyAreaSelectionForm::EmptyBoxesAfter(DropDownBox* box) {
    const std::array<DropDownBox*, 4> boxes = Boxes();
    const auto found = std::find(boxes.begin(), boxes.end(), box);
    for (auto later = found == boxes.end() ? boxes.begin() : found + 1; later != boxes.end(); ++later)
        (*later)->Clear();
    RefreshTumorChoices();
}

// Offers the buttons whose package is present, given the chosen sex, and therefore runs when step
// 1 is entered. Without the callable the buttons stay as they are.
void BodyAreaSelectionForm::EnableAvailableBodyAreas() {
    const auto& available = calls_.isBodyAreaAvailable;
    if (!available)
        return;
    for (PictureToggleButton* button : bodyAreaButtons_)
        button->Disable();
    const WizardSex sex = GetSex();
    SetEnabled(bodyAreaButtons_[HeadNeck], available(1));
    // Only package 2: what package 3 holds is not settled, and Chest always chooses area 2.
    SetEnabled(bodyAreaButtons_[Chest], available(2));
    // Abdomen and Pelvis share one package per sex, 4 for male and 6 for female. With only package
    // 4 present, both stay disabled for a female choice.
    const bool lowerBody = (available(4) && sex == WizardSex::Male) || (available(6) && sex == WizardSex::Female);
    SetEnabled(bodyAreaButtons_[Abdomen], lowerBody);
    SetEnabled(bodyAreaButtons_[Pelvis], lowerBody);
    // Brain has two packages and either one is enough; BodyAreaOfButton decides which is used.
    SetEnabled(bodyAreaButtons_[Brain], available(5) || available(7));
}

// Translates a button into the area number that goToSelection and the tumor records use. A control
// that is not a body area button gives the end position, 5, and so -1.
int32_t BodyAreaSelectionForm::BodyAreaOfButton(Control* button) {
    const auto found = std::find(bodyAreaButtons_.begin(), bodyAreaButtons_.end(), button);
    switch (found - bodyAreaButtons_.begin()) {
    case Brain:
        // Area 5 is preferred. Area 7 is taken only when the callable exists and reports 5 absent
        // and 7 present.
        return calls_.isBodyAreaAvailable && !calls_.isBodyAreaAvailable(5) && calls_.isBodyAreaAvailable(7) ? 7 : 5;
    case HeadNeck:
        return 1;
    case Chest:
        return 2;
    case Abdomen:
    case Pelvis:
        return GetSex() == WizardSex::Male ? 4 : 6;
    default:
        return -1;
    }
}

// Reads the list and boxes, lets ComputeTumorChoices work out their next state, and writes that
// back. sex and bodyArea_ are inputs too, so both must be up to date before the call.
void BodyAreaSelectionForm::RefreshTumorChoices() {
    TumorChoices choices;
    choices.tumor = ReadBox(*tumorList_);
    choices.side = ReadBox(*sideBox_);
    choices.cellType = ReadBox(*cellTypeBox_);
    choices.tStage = ReadBox(*tBox_);
    choices.nStage = ReadBox(*nBox_);
    // Computed from the complete snapshot before anything is written, so no control's update can
    // influence the result for another.
    const TumorChoices next = ComputeTumorChoices(TumorList(), GetSex(), bodyArea_, choices);
    WriteBox(*tumorList_, next.tumor);
    WriteBox(*sideBox_, next.side);
    WriteBox(*cellTypeBox_, next.cellType);
    WriteBox(*tBox_, next.tStage);
    WriteBox(*nBox_, next.nStage);
}

// Handles each click by its sender. The branches for sex and body area finish by clicking Next, so
// one click both chooses and moves on.
void BodyAreaSelectionForm::EventOccured(Control* sender) {
    if (sender == nullptr)
        return;
    if (sender == reset_) {
        ResetAction();
    } else if (sender == back_) {
        --step_;
        ShowStep(false);
    } else if (sender == next_) {
        ++step_;
        if (step_ == 1) {
            // step_ is already 1 here, so this reset keeps the sex. A body area still checked
            // after going Back is left in place.
            const bool anyBodyArea = std::any_of(bodyAreaButtons_.begin(), bodyAreaButtons_.end(),
                                                 [](PictureToggleButton* button) { return button->IsChecked(); });
            if (!anyBodyArea)
                ResetAction();
            EnableAvailableBodyAreas();
        } else if (step_ == 2) {
            // Selections from an earlier visit to the tumor page are dropped, and the list is
            // rebuilt for the current sex and body area.
            EmptyTumorChoices();
            RefreshTumorChoices();
        }
        ShowStep(false);
    } else if (sender == finish_) {
        // The selection in the tumor list decides, not the step, as Finish can be pressed on the
        // body area page as well.
        if (!tumorList_->GetSelectedText().empty())
            GoTumorSelected();
        else
            GoBodyAreaOnly();
        // The form is hidden by now, so none of its controls should remain the hovered one.
        SetHoverControl(nullptr);
    } else if (sender == restart_) {
        Restart();
    } else if (sender == male_ || sender == female_) {
        // ShowStep has to come first: it enables Next for the new choice before Next is clicked.
        ShowStep(false);
        next_->PerformClick();
    } else if (std::find(bodyAreaButtons_.begin(), bodyAreaButtons_.end(), sender) != bodyAreaButtons_.end()) {
        // Stays -1 if the click left no button checked. It is set before the refresh below, which
        // filters the tumors by it.
        bodyArea_ = -1;
        for (PictureToggleButton* button : bodyAreaButtons_) {
            if (button->IsChecked()) {
                bodyArea_ = BodyAreaOfButton(button);
                break;
            }
        }
        ShowStep(false);
        EmptyTumorChoices();
        RefreshTumorChoices();
        next_->PerformClick();
    } else if (sender == tumorList_) {
        // Another tumor makes all four detail picks void, so every box is emptied.
        EmptyBoxesAfter(nullptr);
    } else if (sender == sideBox_ || sender == cellTypeBox_ || sender == tBox_ || sender == nBox_) {
        // A later box depends on the earlier ones, so a change of cell type discards T and N but
        // keeps the side.
        EmptyBoxesAfter(static_cast<DropDownBox*>(sender));
    } else if (sender == tumorInformation_) {
        const std::string tumor = tumorList_->GetSelectedText();
        if (tumor.empty()) {
            ShowMessage("Please select a tumor before requesting lookup information for it.", "Tumor Selection Error");
            return;
        }
        // Only the name is compared, and the first record that bears it supplies the structure to
        // open. Without a navigatePage hook nothing is opened.
        for (const auto& record : TumorList()) {
            if (record && record->text1 == tumor) {
                if (const auto& navigate = GetAtlasHooks().navigatePage)
                    navigate(record->targetStructureId);
                break;
            }
        }
    }
}

// step_ goes to 0 first, because ResetAction clears only from the current step on; called at step
// 2 it would leave sex and body area checked.
void BodyAreaSelectionForm::Restart() {
    step_ = 0;
    ResetAction();
    ShowStep(false);
}

// The common end of both Finish paths, run after goToSelection has returned.
void BodyAreaSelectionForm::FinishGoing() {
    Hide();
    HoverTime.store(GuiClockSeconds());
    SetMouseCursor(0);
}

// Finish without a tumor: target, orientation and risk are passed as -1, and SelectedTumorIndex is
// set to -1 so that no earlier tumor remains selected.
void BodyAreaSelectionForm::GoBodyAreaOnly() {
    LogEnter("Go Button (Only Body Area)");
    SelectedTumorIndex = -1;
    if (calls_.goToSelection)
        calls_.goToSelection(bodyArea_, GetSex() == WizardSex::Male ? 0 : 1, -1, -1, -1);
    FinishGoing();
    LogLeave("Go Button (Only Body Area) (BodyArea=" + std::to_string(bodyArea_) + ")");
}

// Finds the record that matches all the picks and passes its structures on. bodyArea_ and the sex
// go along unchanged.
void BodyAreaSelectionForm::GoTumorSelected() {
    LogEnter("Go Button (Tumor Selected)");
    const auto& records = TumorList();
    Log("TumorListSize=" + std::to_string(records.size()));
    const WizardSex sex = GetSex();
    const std::string tumor = tumorList_->GetSelectedText();
    const std::string side = sideBox_->GetSelectedValue();
    // These values are passed on if no record matches: risk -1 and target 1.
    int32_t risk = -1;
    int32_t target = 1;
    for (size_t i = 0; i < records.size(); ++i) {
        const TumorRecord* record = records[i].get();
        // All conditions must hold, and the first such record wins. The side rules a record out
        // only when it is "Midline" and the record has no midline form; left and right share one
        // record.
        if (record == nullptr || !RecordAppliesToSex(*record, sex) || record->bodyArea != bodyArea_ ||
            record->text1 != tumor || (record->midline == 0 && side == "Midline") ||
            record->text2 != cellTypeBox_->GetSelectedText() || record->text3 != tBox_->GetSelectedText() ||
            record->text4 != nBox_->GetSelectedText())
            continue;
        risk = record->riskStructureId;
        target = record->targetStructureId;
        SelectedTumorIndex = static_cast<int32_t>(i);
        break;
    }
    // "Left" is 0: the side flags name screen halves, and the patient's left is on the right.
    const int32_t orientation = side == "Left" ? 0 : side == "Right" ? 1 : side == "Midline" ? 2 : -1;
    if (calls_.goToSelection)
        calls_.goToSelection(bodyArea_, sex == WizardSex::Male ? 0 : 1, target, orientation, risk);
    FinishGoing();
    LogLeave("Go Button (Tumor Selected)");
}
