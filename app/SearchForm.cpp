/*
 * Builds the main tool bar: a search row, a row of picture buttons and, in stereo mode, a row of
 * eye-separation controls. The constructor creates every control first, then BuildLayouts places
 * them and BindToggles ties the toggles to the windows they open. Clicks arrive in EventOccured,
 * while OnUpdate keeps bindings, the background colour and the Volumes button in step with the
 * program. Other windows are looked up by name at each use, so one that does not exist is skipped.
 * SerializeState saves and restores the bar together with the GUI opacity.
 */
#include "app/SearchForm.h"

#include <tinyxml.h>

#include "app/GLDocument.h"
#include "app/Globals.h"
#include "app/main/MainLoop.h"
#include "atlas/DataSynk.h"
#include "atlas/Element.h"
#include "atlas/Selection.h"
#include "atlas_ui/SearchBox.h"
#include "foundation/Log.h"
#include "foundation/ProgramSwitches.h"
#include "foundation/StringHelpers.h"
#include "gui/Button.h"
#include "gui/ColorExample.h"
#include "gui/ColorForm.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/Menu.h"
#include "gui/MessageBoxForm.h"
#include "gui/PictureButton.h"
#include "gui/Slider.h"
#include "gui/Spacer.h"
#include "gui/ToggleButton.h"
#include "gui/ToolWindows.h"
#include "platform/MainWindow.h"
#include "platform/Session.h"
#include "remote/Screenshot.h"
#include "render/DrawSettings.h"
#include "render/VolumeTexture.h"

namespace {

constexpr int32_t StretchHorizontally = 2;
// Message-box mask bits of Yes and No.
constexpr int32_t YesNoButtons = (1 << MessageBoxYes) | (1 << MessageBoxNo);
constexpr float OpacityMinimum = 75.0f;
constexpr float OpacityMaximum = 255.0f;

// Button sizes are multiples of this, so they come out as 0 when the form is built before TextFont
// is set.
int32_t LineHeight() {
    return TextFont ? TextFont->lineHeight : 0;
}

// The first descendant of that name, depth first.
Control* FindDescendant(Control* control, const std::string& name) {
    for (Control* child : control->GetChildren()) {
        if (!child)
            continue;
        if (child->GetName() == name)
            return child;
        if (Control* found = FindDescendant(child, name))
            return found;
    }
    return nullptr;
}

// False both for a hidden form and for one that does not exist, so a true result also means
// FindToolForm returned a form.
bool IsShown(const char* formName) {
    Form* form = FindToolForm(formName);
    return form && !form->IsHidden();
}

// A context-menu item that shows and hides a tool window by name.
void AddVisibilityItem(Menu* menu, const std::string& text, const std::string& formName) {
    // The check runs once, while the menu is built: a form that does not exist yet gets no item.
    // The handler keeps the name rather than the pointer and looks the form up again on each
    // click.
    if (!FindToolForm(formName))
        return;
    menu->AddItem(text, [formName](std::string, void*) {
        if (Form* form = FindToolForm(formName))
            form->IsHidden() ? form->Show() : form->Hide();
    });
}

} // namespace

SearchForm::SearchForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                       int32_t height)
    : MinimalForm(parent, name, top, left, width, height) {
    searchLabel_ = new Label(this, "SearchLabel", 0, 0, 0, "Search: ", 0);
    resetButton_ = new Button(this, "ResetButton", 0, 0, "Reset");
    resetButton_->SetToolTip("Resets the text in the search box.");
    searchButton_ = new Button(this, "GoButton", 0, 0, "Search");
    searchButton_->SetToolTip("Performs the search.");
    searchBox_ = new SearchBox(this, "Searchbox", 0, 0, 200);
    minimizeButton_ = new Button(this, "ButtonMinimum", 0, 0, "Minimize");
    minimizeButton_->SetToolTip("Minimizes the Application so the user can see the desktop.");
    onTopButton_ = new ToggleButton(this, "OnTop", 0, 0, "On Top");
    // The toggle writes onTop_ directly; EventOccured then reads it to set the window's state.
    onTopButton_->BindValue(&onTop_, false);
    onTopButton_->SetToolTip("Enables/Disables the Korvane Oculent being the top-most application on the desktop.");
    SetText("Search");

    homeButton_ = MakePictureButton("Home", "Home", 225, "Returns to the body area selection screen.");
    Menu* homeMenu = new Menu(this, "HomeMenu");
    AddVisibilityItem(homeMenu, "Window Settings", "ConfigForm");
    homeButton_->SetContextMenu(homeMenu);

    overlayButton_ =
        new PictureToggleButton(this, "CaptureButton", 0, 0, 4 * LineHeight(), 3 * LineHeight(), 230, 231, "Overlay");
    overlayButton_->SetToolTip("Enables/Disables video overlay.");
    Menu* captureMenu = new Menu(this, "CaptureMenu");
    captureMenu->AddItem("Capture Mode", [](std::string, void*) {
        if (RootDocument)
            RootDocument->EnterCaptureMode();
    });
    AddVisibilityItem(captureMenu, "Overlay Import", "OverlayImportForm");
    AddVisibilityItem(captureMenu, "Overlay Settings", "CaptureForm");
    overlayButton_->SetContextMenu(captureMenu);

    logicButton_ = MakeFormToggle("LogicButton", "Logic", 235, 236, "Opens/Closes Korvane Intelligence.", "LogicForm");
    importButton_ = MakeFormToggle("PACSPreviewButton", "Import", 240, 240,
                                   "Opens/Closes the form for importing patient files.", "PACSPreviewForm");
    volumesButton_ = MakeFormToggle("VolumesButton", "Volumes", 245, 245,
                                    "Opens/Closes the form for arranging and viewing loaded volumes.", "VolumeForm");
    Menu* volumesMenu = new Menu(this, "VolumesMenu");
    AddVisibilityItem(volumesMenu, "Volume Rendering Window", "WindowForm");
    volumesButton_->SetContextMenu(volumesMenu);
    // Kept so that the destructor can delete the menus.
    menus_ = {homeMenu, captureMenu, volumesMenu};
    navigateButton_ = MakeFormToggle("NavigationButton", "Navigate", 250, 250,
                                     "Opens/Closes the form for surgical navigation.", "IGTLForm");
    screenshotButton_ =
        MakePictureButton("ScreenshotScreenshotButton", "Screenshot", 255, "Takes a screenshot of the current screen.");
    statusButton_ = MakeFormToggle("NetworkButton", "Status", 260, 260,
                                   "Shows the current status for Updates and Text.", "VuzodaRadForm");
    quitButton_ = new PictureButton(this, "QuitButton", 0, 0, 4 * LineHeight(), 3 * LineHeight(), 265, 266, "Quit");
    quitButton_->SetToolTip("Quits Korvane Oculent.");

    // The slider works on a float copy of InitialOpacity; EventOccured writes the value back as a
    // whole number. The lower limit of 75 keeps the windows from being faded out completely.
    opacity_ = static_cast<float>(InitialOpacity);
    opacitySlider_ = new IncrementalSlider(this, "TransparencySlider", 0, 0, 100, 16, true);
    opacitySlider_->BindValue(&opacity_, OpacityMaximum, OpacityMinimum, OpacityMaximum);
    opacitySlider_->SetToolTip("Changes the opacity of the windows inside Korvane Oculent.");
    const ThemeColor& theme = GuiTheme.background;
    background_ = ColorRGBA{theme.red, theme.green, theme.blue, 255};
    backgroundSwatch_ = new ColorExample(this, "BackgroundColor", 0, 0, 3 * LineHeight(), 3 * LineHeight(), background_,
                                         "Changes the Background Color of Korvane Oculent.");
    reverseEyesButton_ = new ToggleButton(this, "StereoReverseEyesToggle", 0, 0, "Reverse");
    reverseEyesButton_->SetToolTip("Reverses the eye separation in Stereo mode.");
    recenterButton_ = new Button(this, "ButtonRecenterStereo", 0, 0, "Recenter");
    recenterButton_->SetToolTip("Recenters the eye separation to make the image 2D again.");
    stereoSlider_ = new Slider(this, "StereoSlider", 0, 0, 100, 16, true);
    stereoSlider_->BindValue(&StereoSeparation, 0.0f, -0.5f, 0.5f);
    stereoSlider_->MoveTo(0.5f);
    stereoSlider_->SetToolTip("Changes the magnitude of the eye separation (which defines depth perception).");

    if (!NoAutoComplete)
        Element::LoadStructureNames();
    // Needs every control above to exist, since it stores their pointers in the layouts or in
    // unplaced_. BindToggles likewise uses the finished buttons.
    BuildLayouts();
    BindToggles();

    Show();
    SetContextMenuEnabled(false);
    // The bar hides itself at the top edge only in full-screen mode; in a window it is attached to
    // no edge.
    SetAutoHide(FullScreen ? EdgeTop : EdgeNone, false);
}

// Deletes only what BuildLayouts left out of the layouts, plus the menus. A control added to a
// layout must therefore not be listed in unplaced_ as well.
SearchForm::~SearchForm() {
    for (Control* control : unplaced_)
        delete control;
    for (Menu* menu : menus_)
        delete menu;
}

// Makes a toggle whose checked state means that the named form is visible. The binding to the
// form's hidden flag is made separately in BindToggles, because the form may not exist yet.
PictureToggleButton* SearchForm::MakeFormToggle(const std::string& name, const std::string& text, uint16_t rest,
                                                uint16_t checked, const std::string& toolTip,
                                                const std::string& formName) {
    auto* button = new PictureToggleButton(this, name, 0, 0, 4 * LineHeight(), 3 * LineHeight(), rest, checked, text);
    button->SetToolTip(toolTip);
    // Runs after the click flipped the bound hidden flag.
    button->OnChange().connect([button, formName](Control*) {
        if (Form* form = FindToolForm(formName))
            button->IsChecked() ? form->Show() : form->Hide();
    });
    return button;
}

// Passes one picture number for both states. The button gets no handler of its own, so its click
// has to be handled by a branch in EventOccured.
PictureButton* SearchForm::MakePictureButton(const std::string& name, const std::string& text, uint16_t picture,
                                             const std::string& toolTip) {
    auto* button = new PictureButton(this, name, 0, 0, 4 * LineHeight(), 3 * LineHeight(), picture, picture, text);
    button->SetToolTip(toolTip);
    return button;
}

// Sorts each control either into a row or into unplaced_, depending on thin-client and stereo
// mode. Both modes are read only here, so a later change does not rearrange the bar. A new
// optional control needs both branches: one that places it and one that records it as unplaced.
void SearchForm::BuildLayouts() {
    const bool thin = IsThinClient();
    // One spacer object is added at many places in the rows, so it must not be treated as
    // belonging to any single position.
    Spacer* spacer = DefaultSpacer();

    auto* searchPair = new HorizontalLayout();
    searchPair->AddControl(searchLabel_);
    searchPair->AddLayout(new StretchLayout(StretchHorizontally, searchBox_));
    auto* first = new HorizontalLayout();
    first->AddLayout(new StretchLayout(StretchHorizontally, searchPair));
    first->AddControls({spacer, searchButton_, spacer, resetButton_});
    if (!thin)
        first->AddControls({spacer, onTopButton_, spacer, minimizeButton_});
    // The buttons take their widths from the right end; the search pair fills what is left.
    first->SetAlignToEnd(true);

    auto* second = new HorizontalLayout();
    second->AddControls({homeButton_, spacer});
    if (!thin)
        second->AddControls({overlayButton_, spacer});
    second->AddControls({logicButton_, spacer, importButton_, spacer, volumesButton_, spacer, navigateButton_, spacer});
    if (!thin)
        second->AddControls({screenshotButton_, spacer});
    second->AddControls({statusButton_, spacer, quitButton_, spacer});
    auto* swatch = new AlignLayout(AlignLayout::Right, nullptr);
    swatch->AddControl(backgroundSwatch_);
    second->AddLayout(swatch);

    auto* content = new VerticalLayout();
    content->AddLayout(new StretchLayout(StretchHorizontally, first));
    content->AddControl(spacer);
    content->AddLayout(new StretchLayout(StretchHorizontally, second));
    rows_ = {first, second};
    // Example: a thin client without stereo leaves 3 + 4 + 1 = 8 controls unplaced, while a full
    // client with stereo leaves only the opacity slider.
    if (StereoMode != 0) {
        auto* third = new HorizontalLayout();
        third->AddControls({reverseEyesButton_, spacer, recenterButton_, spacer});
        third->AddLayout(new StretchLayout(StretchHorizontally, stereoSlider_));
        content->AddControl(spacer);
        content->AddLayout(third);
        rows_.push_back(third);
    } else {
        unplaced_.insert(unplaced_.end(), {reverseEyesButton_, recenterButton_, stereoSlider_});
    }
    if (thin)
        unplaced_.insert(unplaced_.end(), {onTopButton_, minimizeButton_, overlayButton_, screenshotButton_});
    // Never laid out: it only carries the GUI alpha through the saved state.
    unplaced_.push_back(opacitySlider_);

    contentLayout_ = content;
    // The items are attached once the whole tree is complete, and only then arranged.
    contentLayout_->AttachItems();
    Arrange(10, 10);
}

// Safe to repeat is not assumed elsewhere: the constructor calls this once and OnUpdate calls it
// again, so a form created after this bar gets its toggle bound on a later update.
void SearchForm::BindToggles() {
    const struct {
        PictureToggleButton* button;
        const char* form;
    } toggles[] = {{statusButton_, "VuzodaRadForm"},
                   {logicButton_, "LogicForm"},
                   {importButton_, "PACSPreviewForm"},
                   {volumesButton_, "VolumeForm"},
                   {navigateButton_, "IGTLForm"}};
    for (const auto& toggle : toggles) {
        // The flag is true while the form is hidden, the opposite of the button's checked state,
        // hence the true argument here and false for the overlay flag below.
        if (Form* form = FindToolForm(toggle.form))
            toggle.button->BindValue(form->HiddenFlag(), true);
    }
    if (RootDocument)
        overlayButton_->BindValue(&RootDocument->CaptureOverlayShown, false);
}

// Clears other windows out of the way when the browser is showing; a click that leaves it hidden
// changes nothing.
void SearchForm::OnImportClicked() {
    if (!IsShown("PACSPreviewForm"))
        return;
    if (IsShown("DTIImportForm")) {
        // Clicks the form's own cancel button instead of hiding the form, so that its cancel
        // handling runs. The alignment form is closed through its close box in the same way, while
        // the volume window is simply hidden.
        if (Control* cancel = FindDescendant(FindToolForm("DTIImportForm"), "ButtonCancel"))
            cancel->PerformClick();
    }
    if (IsShown("KeyAlignForm")) {
        if (Control* close = FindToolForm("KeyAlignForm")->GetCloseBox())
            close->PerformClick();
    }
    if (IsShown("WindowForm"))
        FindToolForm("WindowForm")->Hide();
}

// Compares the sender with the stored control pointers; anything not recognised goes to
// MinimalForm. The form toggles do their showing and hiding in the handler from MakeFormToggle, so
// a branch here holds only extra work.
void SearchForm::EventOccured(Control* sender) {
    if (sender == backgroundSwatch_) {
        ColorForm* picker = SharedColorForm();
        if (RootDocument && picker) {
            // The picker edits background_ in place, so it is loaded with the current theme colour
            // before opening. OnUpdate carries the edits back to the theme.
            const ThemeColor& theme = GuiTheme.background;
            background_ = ColorRGBA{theme.red, theme.green, theme.blue, 255};
            picker->Open(&background_, nullptr, nullptr);
        }
    } else if (sender == resetButton_) {
        SearchBox::ClearMatches(*searchBox_);
    } else if (sender == searchButton_) {
        SearchBox::SubmitSearch(*searchBox_);
    } else if (sender == onTopButton_) {
        SetMainWindowTopMost(onTop_);
    } else if (sender == minimizeButton_) {
        MinimizeMainWindow();
    } else if (sender == homeButton_) {
        Log("Home Button Hit");
        // Asks only when there is a selection to lose. The answer goes to
        // GLDocument::OnGoHomeAnswer, so nothing is reset here.
        if (RootDocument && SelectionActive)
            ShowMessageBox(YesNoButtons,
                           "Are you sure you want to return to the home screen?  (Any unsaved progress will be "
                           "permanently lost.)",
                           nullptr, "Home?", RootDocument, &GLDocument::OnGoHomeAnswer);
    } else if (sender == screenshotButton_) {
        SaveScreenshot(nullptr, GuiSize.width, GuiSize.height);
    } else if (sender == statusButton_) {
        Log("Network Button Hit");
    } else if (sender == importButton_) {
        OnImportClicked();
    } else if (sender == quitButton_) {
        Log("Quit Button Hit");
        ShowMessageBox(YesNoButtons, "Are you sure you want to quit?", nullptr, "Quit?", OnQuitAnswer);
    } else if (sender == opacitySlider_) {
        // Truncated, as the alpha always was: a restored position may come back one lower.
        const int32_t alpha = static_cast<int32_t>(opacity_);
        // The slider's range of 75 to 255 fits a uint8_t. Example: 180.6 becomes 180, which is
        // stored both as the start value for this form and as the alpha in the theme.
        InitialOpacity = static_cast<uint8_t>(alpha);
        GuiTheme.guiAlpha = InitialOpacity;
        Log("Transparency Slider (" + FormatString("%ld", static_cast<long>(alpha)) + ")");
    } else if (sender == recenterButton_) {
        StereoSeparation = 0.0f;
    } else {
        MinimalForm::EventOccured(sender);
    }
}

void SearchForm::OnUpdate() {
    ColorForm* picker = SharedColorForm();
    // The picker is shared, so its colour is taken only while it is open and bound to this form's
    // background_. Without the pointer test, a colour being picked for something else would
    // recolour the background.
    if (picker && !picker->IsHidden() && picker->GetBoundColor() == &background_)
        GuiTheme.background = background_.Rgb();
    const ThemeColor& theme = GuiTheme.background;
    backgroundSwatch_->color = ColorRGBA{theme.red, theme.green, theme.blue, 255};

    BindToggles();

    if (FindToolForm("VolumeForm")) {
        // Holding the shared_ptr keeps the volume alive during the check. With no view, no volume
        // or an empty list the button is disabled.
        std::shared_ptr<VolumeTexture> volume = AtlasView ? AtlasView->GetVolume() : nullptr;
        if (volume && !volume->GetVolumes().empty())
            volumesButton_->Enable();
        else
            volumesButton_->Disable();
    }

    // Repeated on each update so that the toggle follows the draw settings of the current view.
    if (StereoMode != 0 && AtlasView) {
        if (std::shared_ptr<DrawSettings> settings = AtlasView->GetDrawSettings())
            reverseEyesButton_->BindValue(&settings->ReverseEyes, false);
    }
    MinimalForm::OnUpdate();
}

// Uses one path for both directions: saving creates the two child elements, loading looks them up.
// An element absent on load is skipped and does not count as a failure, but a null node or a
// failing part returns false at once.
bool SearchForm::SerializeState(bool save, int32_t context, TiXmlNode* node) {
    if (!node)
        return false;
    auto element = [&](const std::string& name) -> TiXmlNode* {
        // LinkEndChild hands the new element to the parent node, which then owns it.
        if (save)
            return node->LinkEndChild(new TiXmlElement(name));
        return node->FirstChildElement(name);
    };
    if (TiXmlNode* own = element(GetName())) {
        if (!Form::SerializeState(save, context, own) || !searchBox_->SerializeState(save, context, own))
            return false;
    }
    // The form's own state goes into this second element too, next to the opacity; on load it is
    // read after the first one.
    if (TiXmlNode* master = element("MasterForm")) {
        if (!Form::SerializeState(save, context, master) || !opacitySlider_->SerializeState(save, context, master))
            return false;
    }
    // Restoring the slider does not by itself update the theme, so its event is raised by hand.
    // This also happens when the element was absent, and then the current opacity is applied
    // again.
    if (!save)
        EventOccured(opacitySlider_);
    return true;
}

void RegisterSearchFormRow() {
    RegisterToolForm("SearchForm",
                     [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                        int32_t height) -> Form* {
                         // The constructor ends by showing the form, so the hiding has to come
                         // after it.
                         auto* form = new SearchForm(parent, name, top, left, width, height);
                         // Hidden until the accepted agreement shows the tool bar.
                         form->Hide();
                         return form;
                     });
}
