// The view controls on the sample atlas loaded by a real atlas view, without GL; the tool
// windows are plain forms recorded by name. Slider defaults and links, the 2-D and 3-D
// switches' enablement and colours, the tool buttons' one-at-a-time forms, the wire counter,
// the coordinates title, thin clients, a missing atlas view or area, and the menus.
#include "atlas_ui/OpacityForm.h"
#include "KeyTestSupport.h"
#include "gui/CheckBox.h"
#include "gui/Form.h"
#include "gui/Label.h"
#include "gui/Menu.h"
#include "gui/PictureButton.h"
#include "gui/Slider.h"
#include "gui/ToggleButton.h"
#include "gui/ToolWindows.h"
#include "platform/Session.h"
#include "render/Camera.h"
#include "tests/gui/TestRoot.h"

namespace {

// Drives the view-control form through clicks, slider choices and menu rows, then checks the draw
// settings, the tool forms and the form's own controls. The fixture registers a plain form under
// each name below, so a button that opens a tool has a window to show or hide. A test normally
// loads the sample area, makes the form and then acts. Clicks write their settings at once, while
// enablement, label colours, linked sliders and the modes of closed tools settle in the form's
// next Update, so the order of clicks, updates and checks matters.
const char* const ToolNames[] = {"KeyAlignForm",     "AreaOfInterestForm",  "AreaOfInterestPreviewForm",
                                 "DrawToolsForm",    "DrillForm",           "ProximityForm",
                                 "DisplacementForm", "BodyAreaTextureForm", "LightingForm"};

// SetUp leaves form_ empty, so a test can first load an area or switch on thin-client emulation
// and only then call MakeForm.
class OpacityFormTest : public KeyTest {
  protected:
    void SetUp() override {
        KeyTest::SetUp();
        root_ = std::make_unique<TestRoot>(1280, 1024);
        for (const char* name : ToolNames) {
            // The map owns the form and SetToolForm receives a raw pointer, so the entry must
            // outlive its registration.
            tools_[name] = std::make_unique<Form>(nullptr, name, 0, 0, 100, 100, true);
            SetToolForm(name, tools_[name].get());
        }
    }
    // Takes things down in dependency order: the form under test first, then the registered names,
    // then the tool forms. Clearing the map before the names would leave the registry pointing at
    // destroyed forms.
    void TearDown() override {
        form_.reset();
        for (const char* name : ToolNames)
            SetToolForm(name, nullptr);
        tools_.clear();
        // These are globals that outlive the fixture. The cached thin-client answer has to be
        // dropped along with the switch, or the next test would still see the old one.
        ThinClientEmulation = false;
        ResetThinClientCache();
        SetModalCaptureControl(nullptr);
        root_.reset();
        KeyTest::TearDown();
    }
    void MakeForm() {
        form_ = std::make_unique<OpacityForm>(nullptr, "OpacityForm", 800, 400, 400, 100);
        form_->Show();
    }
    // Finds a control by name and casts it to the asked type. A wrong name or type records a
    // failure but still returns null, and callers use the result unchecked.
    template <class T = Control> T* Own(const std::string& name) const {
        auto* control = dynamic_cast<T*>(form_->FindOwnControl(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    Form& Tool(const char* name) { return *tools_[name]; }
    // A click on the menu's row, as the root delivers it.
    void ChooseItem(Menu* menu, const std::string& text) {
        const auto& items = menu->GetItems();
        // The first row with the text wins, and its index gives the click position below.
        for (size_t row = 0; row < items.size(); ++row) {
            if (items[row]->GetText() != text)
                continue;
            menu->OpenAt(root_.get(), 300, 300, nullptr);
            // Aims five pixels into the row: with a line height of 16, row 2 is clicked at the
            // menu's top + 37. This counts on rows being one line high and starting at the menu's
            // top.
            const int32_t y = menu->GetTop() + TextFont->lineHeight * int32_t(row) + 5;
            root_->Move(menu->GetLeft() + 5, y);
            root_->Click(menu->GetLeft() + 5, y);
            return;
        }
        // Reached when no row has the text. The failure does not stop the test, so the checks
        // after the call still run.
        ADD_FAILURE() << text;
    }

    std::unique_ptr<TestRoot> root_;
    std::map<std::string, std::unique_ptr<Form>> tools_;
    std::unique_ptr<OpacityForm> form_;
};

// Covers the route from a slider's default value back into its settings field, with a freshly
// constructed DrawSettings as the reference rather than numbers copied into the test.
TEST_F(OpacityFormTest, SetDefaultGivesEachSliderTheRecordsDefault) {
    LoadArea();
    MakeForm();
    DrawSettings& s = Settings();
    const struct {
        const char* name;
        float* field;
    } sliders[] = {{"LeftSlider", &s.Opacity2DBezierLeft},           {"RightSlider", &s.Opacity2DBezierRight},
                   {"LeftScanSlider", &s.Opacity2DScanLeft},         {"RightScanSlider", &s.Opacity2DScanRight},
                   {"HorizontalSlider", &s.Zoom2DHorizontalStretch}, {"VerticalSlider", &s.Zoom2DVerticalStretch},
                   {"CenterDistanceSlider", &s.TranslateZ3D},        {"SliderRoll", &s.Rotate3DRoll},
                   {"Opacity3DBezier", &s.Opacity3DBezier},          {"Opacity3DScan", &s.Opacity3DScan}};
    const DrawSettings defaults;
    // Moves the fields off their defaults first, so a slider that fails to write its field is
    // noticed.
    for (const auto& slider : sliders)
        *slider.field = 0.3f;
    form_->Update();
    for (const auto& slider : sliders) {
        Slider* control = Own<Slider>(slider.name);
        control->ChooseValue(control->GetDefaultValue());
        // Reads the same member from the defaults by its byte offset within s. This works only
        // while the pointers in the table point at float members of s itself.
        const float expected =
            *reinterpret_cast<const float*>(reinterpret_cast<const char*>(&defaults) +
                                            (reinterpret_cast<char*>(slider.field) - reinterpret_cast<char*>(&s)));
        EXPECT_FLOAT_EQ(*slider.field, expected) << slider.name;
    }
    // Rotation is handled apart from the table because its field is a double, and because the form
    // keeps a rotation of its own.
    Slider* rotation = Own<Slider>("RotationSlider");
    rotation->ChooseValue(90.0f);
    EXPECT_DOUBLE_EQ(s.Rotate2DDegrees, 90.0);
    rotation->ChooseValue(rotation->GetDefaultValue());
    EXPECT_EQ(s.Rotate2DDegrees, 0.0);
    // A change made elsewhere does not move the form's own rotation.
    s.Rotate2DDegrees = 45.0;
    form_->Update();
    EXPECT_EQ(form_->GetRotation(), 0.0f);
}

// The link has no fixed master: the slider moved last leads, and the other takes its position in
// the next Update.
TEST_F(OpacityFormTest, LinkedStretchesFollowEachOtherOnTheNextFrame) {
    LoadArea();
    MakeForm();
    form_->Update();
    auto* horizontal = Own<Slider>("HorizontalSlider");
    auto* vertical = Own<Slider>("VerticalSlider");
    horizontal->ChooseValue(0.8f);
    form_->Update();
    // Moving one slider while unlinked leaves the other at 0.5.
    EXPECT_FLOAT_EQ(vertical->GetPosition(), 0.5f) << "unlinked";
    Own<CheckBox>("Linked")->PerformClick();
    EXPECT_TRUE(Settings().Zoom2DLinked);
    vertical->ChooseValue(0.2f);
    form_->Update();
    EXPECT_FLOAT_EQ(horizontal->GetPosition(), 0.2f);
    horizontal->ChooseValue(0.7f);
    form_->Update();
    EXPECT_FLOAT_EQ(vertical->GetPosition(), 0.7f);
}

// The 2-D switch is worked through its button and the 3-D switch through its setting; both show on
// the controls only after an Update.
TEST_F(OpacityFormTest, TwoDAndThreeDSwitchesEnableTheirControlsAndColourTheirLabels) {
    LoadArea();
    MakeForm();
    const char* twoD[] = {"ButtonUseMouseWheel", "ButtonAOI",      "ButtonDraw",     "ButtonProne",
                          "LeftSlider",          "RightSlider",    "LeftScanSlider", "RightScanSlider",
                          "HorizontalSlider",    "VerticalSlider", "Linked",         "RotationSlider"};
    const char* twoDLabels[] = {"RotationLabel",         "LeftSliderLabel",     "RightSliderLabel",
                                "HorizontalSliderLabel", "VerticalSliderLabel", "LinkedLabel"};
    const ColorRGBA grey{128, 128, 128, 255}, green{0, 255, 0, 255};
    auto same = [](const ColorRGBA& a, const ColorRGBA& b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
    };
    form_->Update();
    for (bool on : {false, true}) {
        // Clicks only when the setting differs, so both passes work whichever state the settings
        // start in. If 2-D starts on, the first pass clicks it off and the second clicks it on
        // again.
        if (Settings().Enabled2D != on)
            Own<PictureToggleButton>("Button2D")->PerformClick();
        EXPECT_EQ(Settings().Enabled2D, on);
        form_->Update();
        for (const char* name : twoD)
            EXPECT_EQ(Own(name)->IsDisabled(), !on) << name;
        for (const char* name : twoDLabels)
            EXPECT_TRUE(same(Own<Label>(name)->GetTextColor(), on ? green : grey)) << name;
        // Checked in both passes: this slider sets TranslateZ3D, so the 2-D switch must leave it
        // alone.
        EXPECT_FALSE(Own("CenterDistanceSlider")->IsDisabled());
    }
    // Shown first, so that finding it hidden after the update proves that turning 3-D off closes
    // the window.
    Tool("BodyAreaTextureForm").Show();
    Settings().Enabled3D = false;
    form_->Update();
    EXPECT_TRUE(Tool("BodyAreaTextureForm").IsHidden());
    EXPECT_TRUE(Own("Opacity3DBezier")->IsDisabled());
    EXPECT_TRUE(Own("Opacity3DScan")->IsDisabled());
    EXPECT_TRUE(same(Own<Label>("Opacity3DScanLabel")->GetTextColor(), grey));
    EXPECT_FALSE(Own("SliderRoll")->IsDisabled());
    Settings().Enabled3D = true;
    form_->Update();
    EXPECT_FALSE(Own("Opacity3DScan")->IsDisabled());

    // While the Key form is open, neither view can be switched.
    Tool("KeyAlignForm").Show();
    form_->Update();
    EXPECT_TRUE(Own("Button2D")->IsDisabled());
    EXPECT_TRUE(Own("Button3D")->IsDisabled());
}

// Opening a tool hides the previous tool's form at once, but the previous tool's mode flag is
// cleared only by the next Update. The checks on both sides of the updates pin down that delay.
TEST_F(OpacityFormTest, ToolButtonsOpenOneToolFormAtATime) {
    LoadArea();
    MakeForm();
    Tool("AreaOfInterestForm").Show();
    Settings().AreaOfInterestEnabled = true;
    form_->Update();
    EXPECT_TRUE(Own<CheckBox>("ButtonAOI")->IsChecked());

    Own<PictureToggleButton>("ButtonDrill")->PerformClick();
    EXPECT_TRUE(Tool("AreaOfInterestForm").IsHidden());
    EXPECT_FALSE(Tool("DrillForm").IsHidden());
    EXPECT_TRUE(Settings().WheelStepsSlices);
    // Still set although the form is already hidden; the update below clears it.
    EXPECT_TRUE(Settings().AreaOfInterestEnabled);
    form_->Update();
    EXPECT_FALSE(Settings().AreaOfInterestEnabled);
    EXPECT_FALSE(Own<CheckBox>("ButtonAOI")->IsChecked());

    // A second click on the same button closes its form and ends the slice stepping that the first
    // click began.
    Own<PictureToggleButton>("ButtonDrill")->PerformClick();
    EXPECT_TRUE(Tool("DrillForm").IsHidden());
    EXPECT_FALSE(Settings().WheelStepsSlices);

    // Set by hand because closing the drill form has just cleared it; otherwise the check after
    // the draw click would prove nothing.
    Settings().WheelStepsSlices = true;
    Own<PictureToggleButton>("ButtonDraw")->PerformClick();
    EXPECT_FALSE(Tool("DrawToolsForm").IsHidden());
    EXPECT_TRUE(Settings().DrawModeEnabled);
    EXPECT_TRUE(Settings().WheelStepsSlices) << "drawing leaves the slicing";

    // The same control is read as a CheckBox above and clicked as a PictureToggleButton here, so
    // its class has to satisfy both casts.
    Own<PictureToggleButton>("ButtonAOI")->PerformClick();
    EXPECT_TRUE(Tool("DrawToolsForm").IsHidden());
    EXPECT_FALSE(Tool("AreaOfInterestForm").IsHidden());
    EXPECT_FALSE(Tool("AreaOfInterestPreviewForm").IsHidden());
    EXPECT_TRUE(Settings().AreaOfInterestEnabled);
    form_->Update();
    EXPECT_FALSE(Settings().DrawModeEnabled);
}

TEST_F(OpacityFormTest, WireRaisesTheCutCounter) {
    LoadArea();
    MakeForm();
    form_->Update();
    // Read after the update, so the difference measures the click alone.
    const int32_t counter = HighlightCounter.load();
    Own<PictureToggleButton>("ButtonWireframe")->PerformClick();
    EXPECT_TRUE(Settings().DrawWireframe);
    EXPECT_EQ(HighlightCounter.load(), counter + 1);
}

TEST_F(OpacityFormTest, CoordinatesTitleFollowsTheMousePoint) {
    LoadArea();
    MakeForm();
    // Three different values, so a swapped axis would show in the title. The title stays plain
    // until the menu turns coordinates on, then prints five decimals.
    Area().MousePoint = {1.0, 2.0, 3.0};
    form_->Update();
    EXPECT_EQ(form_->GetText(), "Controls");
    ChooseItem(form_->Menu2D(), "Coordinates Toggle");
    EXPECT_TRUE(Settings().ShowCoordinates);
    form_->Update();
    EXPECT_EQ(form_->GetText(), "Controls - (1.00000, 2.00000, 3.00000)");
}

TEST_F(OpacityFormTest, ThinClientLeavesTheScanFadesOutButTheirFieldsWork) {
    // Must come before MakeForm, since the form decides which sliders to place for the client it
    // finds.
    ThinClientEmulation = true;
    ResetThinClientCache();
    LoadArea();
    MakeForm();
    form_->Update();
    auto* scan = Own<Slider>("LeftScanSlider");
    bool placed = false;
    // The slider is still found by name, so its absence from the children is what shows it was
    // left out of the layout.
    for (Control* child : form_->GetChildren())
        placed = placed || child == scan;
    EXPECT_FALSE(placed);
    scan->ChooseValue(0.25f);
    EXPECT_FLOAT_EQ(Settings().Opacity2DScanLeft, 0.25f);
}

TEST_F(OpacityFormTest, WithoutAtlasViewEventsAreIgnoredAndWithoutAreaTheFormHides) {
    MakeForm();
    // Floating gives the restore box something to undo, so an event that got through would be
    // visible as the form docking again.
    form_->MakeFloating("Movable", nullptr);
    AtlasView = nullptr;
    form_->EventOccured(form_->GetRestoreBox());
    EXPECT_TRUE(form_->IsFloating()) << "the restore box too is ignored";
    // The view is put back so that the second half tests the missing area and not the missing
    // view.
    AtlasView = view_;
    form_->Update();
    EXPECT_TRUE(form_->IsHidden()) << "no body area loaded";
}

TEST_F(OpacityFormTest, MenuItemsToggleTheirFieldsAndOpenTheirForms) {
    LoadArea();
    MakeForm();
    DrawSettings& s = Settings();
    // Member pointers let one loop cover both menus. Crosshair Toggle appears in each menu and
    // drives the same field, so its second row flips it back.
    const struct {
        bool is2D;
        const char* item;
        bool DrawSettings::*field;
    } toggles[] = {{true, "Name Toggle", &DrawSettings::DrawName},
                   {true, "Crosshair Toggle", &DrawSettings::DrawCrosshairs},
                   {false, "Outline Toggle", &DrawSettings::DrawOutlines},
                   {false, "Crosshair Toggle", &DrawSettings::DrawCrosshairs},
                   {false, "Clamp Rotation Toggle", &DrawSettings::ClampRotate3DVerticalDegrees},
                   {false, "Spin Toggle", &DrawSettings::EnabledSpin}};
    for (const auto& t : toggles) {
        // Taken afresh for each row, so the test assumes no default and copes with the field
        // toggled twice.
        const bool before = s.*t.field;
        ChooseItem(t.is2D ? form_->Menu2D() : form_->Menu3D(), t.item);
        EXPECT_EQ(s.*t.field, !before) << t.item;
    }
    // Starts with the window hidden and the setting off, so one menu choice must change both,
    // without waiting for an Update.
    Tool("BodyAreaTextureForm").Hide();
    s.Enabled3D = false;
    ChooseItem(form_->Menu3D(), "3D Window Toggle");
    EXPECT_TRUE(s.Enabled3D);
    EXPECT_FALSE(Tool("BodyAreaTextureForm").IsHidden());
    ChooseItem(form_->Menu3D(), "Lighting Configuration");
    EXPECT_FALSE(Tool("LightingForm").IsHidden());
    // A roll other than zero makes the reset visible: free look flips the camera's stored
    // matrices, clears the roll and gives the view the focus.
    s.Rotate3DRoll = 20.0f;
    const bool freeLook = view_->GetCamera()->useStoredMatrices;
    ChooseItem(form_->Menu3D(), "Free Look Toggle");
    EXPECT_EQ(view_->GetCamera()->useStoredMatrices, !freeLook);
    EXPECT_EQ(s.Rotate3DRoll, 0.0f);
    EXPECT_EQ(FocusedControl.load(), view_);
}

} // namespace

namespace {

TEST_F(OpacityFormTest, ContouringShowsAndRaisesTheSegmentForm) {
    LoadArea();
    MakeForm();
    // Both forms are locals added to the root by pointer, so they have to be removed from it
    // before the test returns.
    Form segments(root_.get(), "SegmentForm", 0, 0, 100, 100, true);
    Form other(root_.get(), "Other", 0, 0, 100, 100, true);
    root_->AddChild(&segments);
    root_->AddChild(&other);
    // Puts the other form in front, so the segment form has to be raised and not merely shown.
    root_->MoveChildToFront(&other);
    segments.Hide();
    // This name is not in ToolNames, so TearDown does not clear it and the test must do so itself.
    SetToolForm("SegmentForm", &segments);
    ChooseItem(form_->Menu3D(), "Contouring");
    EXPECT_FALSE(segments.IsHidden());
    const auto children = root_->GetChildren();
    // The front child comes first in the list, so a smaller position means nearer the front.
    const auto at = [&children](const Control* c) { return std::find(children.begin(), children.end(), c); };
    EXPECT_LT(at(&segments), at(&other)) << "raised in front of the other form";
    SetToolForm("SegmentForm", nullptr);
    root_->RemoveChild(&segments);
    root_->RemoveChild(&other);
}

} // namespace
