// The main tool bar without GL: its controls and rows, the toggles bound to their forms, the
// buttons' actions, saved state, the structure names and the root document's joins.
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "ShellTestSupport.h"
#include "app/GLDocument.h"
#include "app/Globals.h"
#include "app/SearchForm.h"
#include "atlas/AtlasHooks.h"
#include "atlas/DataSynk.h"
#include "atlas/Selection.h"
#include "atlas/StructureNames.h"
#include "atlas_ui/SearchBox.h"
#include "foundation/ProgramSwitches.h"
#include "gui/Button.h"
#include "gui/ColorExample.h"
#include "gui/ColorForm.h"
#include "gui/DisplayState.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/Menu.h"
#include "gui/MessageBoxForm.h"
#include "gui/PictureButton.h"
#include "gui/Slider.h"
#include "gui/ToggleButton.h"
#include "gui/ToolWindows.h"
#include "platform/MainWindow.h"
#include "platform/Session.h"
#include "render/BasicVolumeTexture.h"
#include "render/VolumeTexture.h"
#include "tools/atlasgen/SampleAnatomy.h"
#include "tools/atlasgen/TableWriters.h"

namespace {

// A tool window that records the senders it is told about.
class RecordingForm : public Form {
  public:
    RecordingForm(Control* parent, const std::string& name, bool closeBox)
        : Form(parent, name, 100, 100, 200, 200, closeBox) {}
    // The name is taken before the event goes on to Form, so the record holds even if the handling
    // hides the form. A null sender is recorded as an empty string. The call to Form keeps the
    // normal handling, which the tests need because they also check the hidden state.
    void EventOccured(Control* sender) override {
        senders.push_back(sender ? sender->GetName() : std::string());
        Form::EventOccured(sender);
    }
    // Names in order of arrival. The tests compare the whole vector, so a second or unexpected
    // event fails them just as a missing one does.
    std::vector<std::string> senders;
};

// The overlay test only stores this object's address in CaptureDevice. What matters there is that
// the pointer is not null, so no picture source is needed.
class StandInCapture : public CaptureDeviceBase {
  public:
    bool Initialize() override { return true; }
};

// The names of a layout's controls, nested layouts flattened, spacers left out.
void CollectNames(AutoLayout* layout, std::vector<std::string>& names) {
    // Walks depth first in item order, so the controls of a nested layout appear at the place
    // where that layout sits in its parent.
    for (const AutoLayout::Item& item : layout->GetItems()) {
        if (!item.item)
            continue;
        // The kind is what makes the downcast valid, so it has to be tested before the item is
        // treated as a layout. Spacers are recognised by their name alone, wherever the word
        // stands in it.
        if (item.kind == AutoLayout::LayoutItem)
            CollectNames(static_cast<AutoLayout*>(item.item), names);
        else if (item.item->GetName().find("Spacer") == std::string::npos)
            names.push_back(item.item->GetName());
    }
}

// Uses at(), so asking for a row the bar does not have throws and fails the test instead of
// reading past the end.
std::vector<std::string> RowNames(SearchForm& bar, size_t row) {
    std::vector<std::string> names;
    CollectNames(bar.GetRows().at(row), names);
    return names;
}

// Builds a root document for each test and owns everything the test hangs below it. The bar is not
// made in SetUp because many tests must first set modes, forms or globals that its construction
// depends on.
class SearchFormTest : public ShellTest {
  protected:
    // Structure names and atlas hooks are shared by the whole process, so they are cleared before
    // anything is built. RootDocument is set before the core forms are created, so code that looks
    // the root up through the global finds this one.
    void SetUp() override {
        ShellTest::SetUp();
        ResetStructureNamesForTesting();
        GetAtlasHooks() = AtlasHooks{};
        root = std::make_unique<GLDocument>();
        RootDocument = root.get();
        root->CreateCoreForms();
    }
    // The bar and the forms were made with the root as their parent, so they go first, and the
    // global is cleared only after the root's destructor has run. The other lines put back globals
    // that single tests change, so that no value leaks into the next test.
    void TearDown() override {
        bar.reset();
        forms.clear();
        root.reset();
        RootDocument = nullptr;
        CaptureDevice.store(nullptr);
        StereoSeparation = 0.0f;
        GuiTheme.background = ThemeColor{0, 0, 0};
        ResetStructureNamesForTesting();
        ShellTest::TearDown();
    }

    // The form starts hidden and is registered under its name, which is how FindToolForm reaches
    // it. The fixture keeps ownership, so the returned pointer is good until TearDown and must not
    // be deleted by the test.
    RecordingForm* AddForm(const std::string& name, bool closeBox = true) {
        forms.push_back(std::make_unique<RecordingForm>(root.get(), name, closeBox));
        RecordingForm* form = forms.back().get();
        root->AddChild(form);
        form->Hide();
        SetToolForm(name, form);
        return form;
    }
    // A second call would construct the new bar before the assignment destroys the old one,
    // leaving both alive for a moment under the same root. Tests that need a fresh bar therefore
    // call bar.reset() first.
    SearchForm& MakeBar() {
        bar = std::make_unique<SearchForm>(root.get(), "SearchForm", 0, 0, GuiSize.width, 20);
        root->AddChild(bar.get());
        SetToolForm("SearchForm", bar.get());
        return *bar;
    }

    // Declared before the owners of its children. Members are destroyed in reverse order, so the
    // root would still go last if TearDown had not released them.
    std::unique_ptr<GLDocument> root;
    std::vector<std::unique_ptr<RecordingForm>> forms;
    std::unique_ptr<SearchForm> bar;
};

TEST_F(SearchFormTest, ControlsCarryTheirNamesTextsAndToolTips) {
    SearchForm& form = MakeBar();
    struct Case {
        Control* control;
        const char* name;
        const char* text;
        const char* toolTip;
    };
    // The pointers are taken from the live bar, so the table has to be built after MakeBar and is
    // valid only while that bar exists.
    const Case cases[] = {
        {form.GetSearchLabel(), "SearchLabel", "Search: ", ""},
        {form.GetSearchBox(), "Searchbox", "", ""},
        {form.GetSearchButton(), "GoButton", "Search", "Performs the search."},
        {form.GetResetButton(), "ResetButton", "Reset", "Resets the text in the search box."},
        {form.GetOnTopButton(), "OnTop", "On Top",
         "Enables/Disables the Korvane Oculent being the top-most application on the desktop."},
        {form.GetMinimizeButton(), "ButtonMinimum", "Minimize",
         "Minimizes the Application so the user can see the desktop."},
        {form.GetHomeButton(), "Home", "Home", "Returns to the body area selection screen."},
        {form.GetOverlayButton(), "CaptureButton", "Overlay", "Enables/Disables video overlay."},
        {form.GetLogicButton(), "LogicButton", "Logic", "Opens/Closes Korvane Intelligence."},
        {form.GetImportButton(), "PACSPreviewButton", "Import", "Opens/Closes the form for importing patient files."},
        {form.GetVolumesButton(), "VolumesButton", "Volumes",
         "Opens/Closes the form for arranging and viewing loaded volumes."},
        {form.GetNavigateButton(), "NavigationButton", "Navigate", "Opens/Closes the form for surgical navigation."},
        {form.GetScreenshotButton(), "ScreenshotScreenshotButton", "Screenshot",
         "Takes a screenshot of the current screen."},
        {form.GetStatusButton(), "NetworkButton", "Status", "Shows the current status for Updates and Text."},
        {form.GetQuitButton(), "QuitButton", "Quit", "Quits Korvane Oculent."},
        {form.GetOpacitySlider(), "TransparencySlider", "",
         "Changes the opacity of the windows inside Korvane Oculent."},
        {form.GetBackgroundSwatch(), "BackgroundColor", "", "Changes the Background Color of Korvane Oculent."},
        {form.GetReverseEyesButton(), "StereoReverseEyesToggle", "Reverse",
         "Reverses the eye separation in Stereo mode."},
        {form.GetRecenterButton(), "ButtonRecenterStereo", "Recenter",
         "Recenters the eye separation to make the image 2D again."},
        {form.GetStereoSlider(), "StereoSlider", "",
         "Changes the magnitude of the eye separation (which defines depth perception)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An assertion rather than an expectation, because the lines below dereference the
        // pointer. A missing control ends the whole test here, and the trace tells which one it
        // was.
        ASSERT_NE(c.control, nullptr);
        EXPECT_EQ(c.control->GetName(), c.name);
        EXPECT_EQ(c.control->GetText(), c.text);
        EXPECT_EQ(c.control->GetToolTip(), c.toolTip);
    }
    EXPECT_EQ(form.GetText(), "Search");
    // Four buttons stand for the picture buttons of the second row. Each must measure 4 * 16 = 64
    // by 3 * 16 = 48.
    for (Control* button : std::initializer_list<Control*>{form.GetHomeButton(), form.GetOverlayButton(),
                                                           form.GetLogicButton(), form.GetQuitButton()}) {
        EXPECT_EQ(button->GetWidth(), 4 * 16) << button->GetName();
        EXPECT_EQ(button->GetHeight(), 3 * 16) << button->GetName();
    }
    EXPECT_EQ(form.GetHomeButton()->GetContextMenu()->GetText(), "HomeMenu");
    EXPECT_EQ(form.GetOverlayButton()->GetContextMenu()->GetText(), "CaptureMenu");
    EXPECT_FALSE(form.IsHidden());
    EXPECT_FALSE(form.IsContextMenuEnabled());
    EXPECT_EQ(form.GetDockingEdge(), MinimalForm::EdgeTop) << "full screen slides up";
}

// The modes are read while the bar is built, so each case sets them first and then makes a new
// bar. Thin client mode drops OnTop and ButtonMinimum from the first row and CaptureButton and
// ScreenshotScreenshotButton from the second. A stereo mode other than 0 adds a third row.
TEST_F(SearchFormTest, RowsFollowThinClientAndStereoModes) {
    struct Case {
        bool thin;
        int32_t stereo;
        std::vector<std::string> first, second, third;
    };
    const std::vector<std::string> fullFirst = {"SearchLabel", "Searchbox", "GoButton",
                                                "ResetButton", "OnTop",     "ButtonMinimum"};
    const std::vector<std::string> fullSecond = {"Home",
                                                 "CaptureButton",
                                                 "LogicButton",
                                                 "PACSPreviewButton",
                                                 "VolumesButton",
                                                 "NavigationButton",
                                                 "ScreenshotScreenshotButton",
                                                 "NetworkButton",
                                                 "QuitButton",
                                                 "BackgroundColor"};
    const Case cases[] = {
        {false, 0, fullFirst, fullSecond, {}},
        {false, 1, fullFirst, fullSecond, {"StereoReverseEyesToggle", "ButtonRecenterStereo", "StereoSlider"}},
        {true,
         0,
         {"SearchLabel", "Searchbox", "GoButton", "ResetButton"},
         {"Home", "LogicButton", "PACSPreviewButton", "VolumesButton", "NavigationButton", "NetworkButton",
          "QuitButton", "BackgroundColor"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.thin) + " " + std::to_string(c.stereo));
        ThinClientEmulation = c.thin;
        // The thin client answer is cached, so the cache must be dropped after the switch changes.
        // Otherwise the third case could still be built with the answer of the second.
        ResetThinClientCache();
        StereoMode = c.stereo;
        SearchForm& form = MakeBar();
        // An empty third list stands for a bar with two rows. The size is asserted because
        // RowNames throws on a missing row.
        ASSERT_EQ(form.GetRows().size(), c.third.empty() ? 2u : 3u);
        EXPECT_EQ(RowNames(form, 0), c.first);
        EXPECT_EQ(RowNames(form, 1), c.second);
        if (!c.third.empty()) {
            EXPECT_EQ(RowNames(form, 2), c.third);
        }
        // Both sliders exist in every mode and their getters can be used, but existing is not the
        // same as being a child of the bar. Counting also catches a slider that was added twice,
        // which a plain search would miss.
        const auto children = form.GetChildren();
        EXPECT_EQ(std::count(children.begin(), children.end(), form.GetOpacitySlider()), 0) << "never shown";
        EXPECT_EQ(std::count(children.begin(), children.end(), form.GetStereoSlider()), c.stereo != 0 ? 1 : 0);
        bar.reset();
    }
}

TEST_F(SearchFormTest, TogglesOpenRaiseAndFollowTheirForms) {
    struct Case {
        const char* form;
        // A function instead of a pointer, because the table is written before the bar exists. The
        // forms are added in between, so they are already registered when the bar is made.
        std::function<PictureToggleButton*(SearchForm&)> button;
    };
    const Case cases[] = {
        {"LogicForm", [](SearchForm& f) { return f.GetLogicButton(); }},
        {"PACSPreviewForm", [](SearchForm& f) { return f.GetImportButton(); }},
        {"VolumeForm", [](SearchForm& f) { return f.GetVolumesButton(); }},
        {"IGTLForm", [](SearchForm& f) { return f.GetNavigateButton(); }},
        {"VuzodaRadForm", [](SearchForm& f) { return f.GetStatusButton(); }},
    };
    for (const Case& c : cases)
        AddForm(c.form);
    SearchForm& form = MakeBar();
    // A volume in the atlas view is not needed to toggle the volume list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        Form* target = FindToolForm(c.form);
        PictureToggleButton* button = c.button(form);
        button->Enable();
        form.OnUpdate();
        // OnUpdate can grey a button out again, as it does for the volume list when there is no
        // atlas view. The button is therefore enabled a second time, so that the click below
        // reaches it in all five cases.
        button->Enable();
        EXPECT_FALSE(button->IsChecked());
        button->PerformClick();
        EXPECT_FALSE(target->IsHidden());
        // The front of the child list is the topmost window, so this checks that the click also
        // raised the form. Showing it where it was would leave a later sibling in front.
        EXPECT_EQ(root->GetChildren().front(), target) << "shown in front";
        EXPECT_TRUE(button->IsChecked());
        button->PerformClick();
        EXPECT_TRUE(target->IsHidden());
        // Here the form is opened without its button, and the update lets the button notice.
        // Closing by the close box then also bypasses the button, so its state can only come from
        // the form itself.
        target->Show();
        form.OnUpdate();
        target->GetCloseBox()->PerformClick();
        form.OnUpdate();
        EXPECT_TRUE(target->IsHidden());
        EXPECT_FALSE(button->IsChecked()) << "closed by its close box";
    }
    // No OnUpdate comes between the store and the check, so the button has to follow the flag on
    // its own. The flag belongs to the root and disappears with it in TearDown.
    root->CaptureOverlayShown.store(true);
    EXPECT_TRUE(form.GetOverlayButton()->IsChecked());
}

TEST_F(SearchFormTest, ImportClosesTheDiffusionFormThroughButtonCancelAndTheAlignmentForm) {
    AddForm("PACSPreviewForm");
    RecordingForm* dti = AddForm("DTIImportForm");
    // The fixture does not own this button. The test takes it out of the form and deletes it at
    // the end, before TearDown destroys the form.
    auto* cancel = new Button(dti, "ButtonCancel", 10, 10, "Cancel");
    dti->AddChild(cancel);
    RecordingForm* align = AddForm("KeyAlignForm");
    RecordingForm* window = AddForm("WindowForm");
    // All three are shown first, since a form that is already hidden would give the import button
    // nothing to close.
    for (Form* form : std::initializer_list<Form*>{dti, align, window})
        form->Show();
    SearchForm& form = MakeBar();
    form.GetImportButton()->PerformClick();
    EXPECT_FALSE(FindToolForm("PACSPreviewForm")->IsHidden());
    // The recording form gives ButtonCancel no meaning of its own, so the test checks who was
    // named as the sender and not whether this form was hidden. The alignment form is told of its
    // close box and must really be hidden.
    EXPECT_EQ(dti->senders, (std::vector<std::string>{"ButtonCancel"}));
    EXPECT_EQ(align->senders, (std::vector<std::string>{"CloseBox"}));
    EXPECT_TRUE(align->IsHidden());
    EXPECT_TRUE(window->IsHidden());
    dti->RemoveChild(cancel);
    delete cancel;
}

TEST_F(SearchFormTest, VolumesIsGreyedOutWithoutAVolume) {
    AddForm("VolumeForm");
    SearchForm& form = MakeBar();
    form.OnUpdate();
    EXPECT_TRUE(form.GetVolumesButton()->IsDisabled()) << "no atlas view";

    // The view lives on the stack while AtlasView points at it, so the pointer is cleared further
    // down, before the test returns. That same step checks that the button is greyed out again
    // once the view is gone.
    DataSynk view;
    AtlasView = &view;
    auto set = std::make_shared<VolumeTexture>(nullptr, nullptr);
    // Setting the volume only leaves it pending, and adopting it makes it the view's current one.
    // The set is still empty at this point, so a set without volumes must count as no volume.
    view.SetVolume(set);
    view.AdoptPendingVolume();
    form.OnUpdate();
    EXPECT_TRUE(form.GetVolumesButton()->IsDisabled()) << "an empty volume set";
    set->AddVolume(std::make_shared<BasicVolumeTexture>());
    form.OnUpdate();
    EXPECT_FALSE(form.GetVolumesButton()->IsDisabled());
    AtlasView = nullptr;
    form.OnUpdate();
    EXPECT_TRUE(form.GetVolumesButton()->IsDisabled());
}

TEST_F(SearchFormTest, HomeAsksOnlyAfterASelectionAndQuitAlwaysAsks) {
    SearchForm& form = MakeBar();
    {
        // Each block has its own log, so a search finds only what this click wrote. With a single
        // log the second caption would spoil any check that a text is absent.
        testing_support::TestLog log;
        form.GetHomeButton()->PerformClick();
        EXPECT_NE(log.Text().find("Home Button Hit"), std::string::npos);
        EXPECT_EQ(log.Text().find("CAPTION = Home?"), std::string::npos);
    }
    {
        // The same click now asks first. The flag must still be set after the answer No, and
        // ResetSelection then clears it so that the next block starts without a selection.
        SelectionActive = true;
        testing_support::TestLog log;
        form.GetHomeButton()->PerformClick();
        EXPECT_NE(log.Text().find("CAPTION = Home?"), std::string::npos);
        EXPECT_NE(log.Text().find("MESSAGE = Are you sure you want to return to the home screen?  (Any unsaved "
                                  "progress will be permanently lost.)"),
                  std::string::npos)
            << log.Text();
        // The click on Home returned with the question still open, so the test answers by pressing
        // the button of the shared message form. The log must stay open until then, because the
        // cancel line is written only by the answer.
        SharedMessageForm()->GetButton(MessageBoxNo)->PerformClick();
        EXPECT_NE(log.Text().find("User Canceled Going Home"), std::string::npos);
        EXPECT_TRUE(SelectionActive);
        ResetSelection();
    }
    {
        testing_support::TestLog log;
        form.GetQuitButton()->PerformClick();
        EXPECT_NE(log.Text().find("Quit Button Hit"), std::string::npos);
        EXPECT_NE(log.Text().find("CAPTION = Quit?"), std::string::npos);
        // Opening the question must not stop the program yet. The flag drops only when Yes is
        // pressed.
        EXPECT_TRUE(RunningFlag.load());
        SharedMessageForm()->GetButton(MessageBoxYes)->PerformClick();
        EXPECT_FALSE(RunningFlag.load());
    }
}

TEST_F(SearchFormTest, RecenterAndTheStereoSlider) {
    StereoMode = 1;
    // A value other than zero before construction shows that making the bar writes the slider's
    // start value to the global. The range runs from -0.5 to 0.5, so its middle is 0.
    StereoSeparation = 0.3f;
    SearchForm& form = MakeBar();
    EXPECT_EQ(StereoSeparation, 0.0f) << "the slider starts in the middle";
    EXPECT_EQ(form.GetStereoSlider()->GetMinimum(), -0.5f);
    EXPECT_EQ(form.GetStereoSlider()->GetMaximum(), 0.5f);
    // The global is changed directly and the slider is not moved. Recenter must therefore write
    // the separation itself and cannot rely on the slider reporting a change of position.
    StereoSeparation = 0.3f;
    form.GetRecenterButton()->PerformClick();
    EXPECT_EQ(StereoSeparation, 0.0f);
}

TEST_F(SearchFormTest, BackgroundSwatchOpensThePickerAndFollowsIt) {
    // Three different channel values, so a swapped or unset channel shows. The picker must start
    // from red 10, the theme's colour, and not from a default of its own.
    GuiTheme.background = ThemeColor{10, 20, 30};
    SearchForm& form = MakeBar();
    form.GetBackgroundSwatch()->PerformClick();
    ColorForm* picker = SharedColorForm();
    ASSERT_NE(picker, nullptr);
    EXPECT_FALSE(picker->IsHidden());
    ASSERT_NE(picker->GetBoundColor(), nullptr);
    EXPECT_EQ(picker->GetBoundColor()->red, 10);
    picker->SetColor(ColorRGBA{200, 100, 50, 255});
    // The picked colour reaches the theme through the bar's update, so the checks come after it.
    // TearDown sets the theme back to black.
    form.OnUpdate();
    EXPECT_EQ(GuiTheme.background.red, 200);
    EXPECT_EQ(form.GetBackgroundSwatch()->color.green, 100);
}

TEST_F(SearchFormTest, WindowButtonsReachTheWindow) {
    std::vector<std::string> calls;
    // Both callbacks write to the local list and the table itself is local too. It is uninstalled
    // before the comparison, so no pointer to it remains once the test ends.
    MainWindowOps ops{[&](bool topMost) { calls.push_back(topMost ? "top" : "not top"); },
                      [&] { calls.push_back("minimize"); }};
    InstallMainWindowOps(&ops);
    SearchForm& form = MakeBar();
    form.GetOnTopButton()->PerformClick();
    form.GetOnTopButton()->PerformClick();
    form.GetMinimizeButton()->PerformClick();
    InstallMainWindowOps(nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"top", "not top", "minimize"}));
}

TEST_F(SearchFormTest, RestoredStateAppliesTheGuiAlpha) {
    SearchForm& form = MakeBar();
    TiXmlElement state("State");
    // Saving first gives a complete tree, in which only the slider's position is then changed. The
    // restore below thus runs on the layout that the bar itself writes.
    ASSERT_TRUE(form.SerializeState(true, 0, &state));
    TiXmlElement* slider = state.FirstChildElement("MasterForm")->FirstChildElement("TransparencySlider");
    ASSERT_NE(slider, nullptr);
    // The position is stored as a fraction of the slider's range and not as the alpha. The value
    // 0.138889 must come back as an alpha of 100, both in the saved setting and in the theme.
    slider->SetAttribute("Position", "0.138889");
    testing_support::TestLog log;
    ASSERT_TRUE(form.SerializeState(false, 0, &state));
    EXPECT_EQ(InitialOpacity, 100);
    EXPECT_EQ(GuiTheme.guiAlpha, 100);
    EXPECT_NE(log.Text().find("Transparency Slider (100)"), std::string::npos);
    EXPECT_FALSE(form.SerializeState(false, 0, nullptr));
}

TEST_F(SearchFormTest, SaveAndRestoreKeepGeometryTextAndAlpha) {
    SearchForm& form = MakeBar();
    // Top, left, text and opacity all differ from what a new bar starts with, so the checks after
    // the restore cannot pass by default.
    form.SetTop(7);
    form.SetLeft(3);
    form.GetSearchBox()->SetText("lung");
    form.GetOpacitySlider()->ChooseValue(165.0f);
    TiXmlElement state("State");
    ASSERT_TRUE(form.SerializeState(true, 0, &state));
    bar.reset();
    // The opacity is a global that outlives the bar. Without this line the value 165 from the
    // first bar would still be there and the last check would prove nothing.
    InitialOpacity = 255;
    SearchForm& restored = MakeBar();
    ASSERT_TRUE(restored.SerializeState(false, 0, &state));
    EXPECT_EQ(restored.GetTop(), 7);
    EXPECT_EQ(restored.GetLeft(), 3);
    EXPECT_EQ(restored.GetSearchBox()->GetText(), "lung");
    EXPECT_EQ(InitialOpacity, 165);
}

TEST_F(SearchFormTest, StructureNamesLoadUnlessSwitchedOff) {
    // The bytes are held in a local because both iterators must come from the same container. The
    // file has to be in place before a bar is made, since making the bar is what loads the names.
    testing_support::WriteFileBytes(folder_.Path() + "/Oculent/Tess/snames2.tss", [] {
        const auto bytes = sample_atlas::WriteStructureNames(sample_atlas::SampleStructureNames());
        return std::string(bytes.begin(), bytes.end());
    }());
    NoAutoComplete = true;
    {
        SearchForm& form = MakeBar();
        EXPECT_TRUE(StructureNameRecords().empty());
        form.GetSearchBox()->SetText("lu");
        // Setting the text alone does not open the list, the box's update does. The same two calls
        // are made in both halves, so only the switch can explain the different outcome.
        form.GetSearchBox()->OnUpdate();
        EXPECT_FALSE(form.GetSearchBox()->IsListOpen());
        bar.reset();
    }
    NoAutoComplete = false;
    MakeBar();
    const size_t loaded = StructureNameRecords().size();
    EXPECT_EQ(loaded, sample_atlas::SampleStructureNames().size());
    bar.reset();
    MakeBar();
    // The names are shared and not kept per bar. If the second bar loaded the file again and
    // appended its records, the count would double.
    EXPECT_EQ(StructureNameRecords().size(), loaded) << "loaded once";
    bar->GetSearchBox()->SetText("lu");
    bar->GetSearchBox()->OnUpdate();
    EXPECT_TRUE(bar->GetSearchBox()->IsListOpen());
}

TEST_F(SearchFormTest, RootJoinsWidthAndOverlayEnabling) {
    SearchForm& form = MakeBar();
    // A width that differs from the window's, so that the root's arranging has to correct it. The
    // second arrange guards against a width computed from the previous one.
    form.SetWidth(300);
    root->Arrange(10, 10);
    EXPECT_EQ(form.GetWidth(), GuiSize.width);
    root->Arrange(10, 10);
    EXPECT_EQ(form.GetWidth(), GuiSize.width) << "arranging again does not grow it";
    // The search box fills the row left of the buttons.
    EXPECT_EQ(form.GetSearchBox()->GetLeft() + form.GetSearchBox()->GetWidth() + 4, form.GetSearchButton()->GetLeft());
    EXPECT_LE(form.GetMinimizeButton()->GetLeft() + form.GetMinimizeButton()->GetWidth(), GuiSize.width - 10);
    // The overlay button is switched by the root's update and not by the bar's own. It depends on
    // whether CaptureDevice holds a device.
    root->OnUpdate();
    EXPECT_TRUE(form.GetOverlayButton()->IsDisabled());
    StandInCapture device;
    CaptureDevice.store(&device);
    root->OnUpdate();
    EXPECT_FALSE(form.GetOverlayButton()->IsDisabled());
    // The device is a local that dies when this body ends, which is before TearDown runs, so the
    // global has to be cleared here.
    CaptureDevice.store(nullptr);
}

TEST_F(SearchFormTest, TheRowMakesTheToolBarHiddenUntilShown) {
    // The registered row supplies the factory used below. It is unregistered right after the call,
    // so the registration does not stay behind for other tests.
    RegisterSearchFormRow();
    Form* made = FindToolFormFactory("SearchForm")(root.get(), "SearchForm", 0, 0, GuiSize.width, 20);
    UnregisterToolForm("SearchForm");
    ASSERT_NE(dynamic_cast<SearchForm*>(made), nullptr);
    // A bar made directly by its constructor is visible, as the first test checks, so the hiding
    // has to come from the factory. The fixture does not own this bar and the test deletes it.
    EXPECT_TRUE(made->IsHidden());
    delete made;
}

} // namespace
