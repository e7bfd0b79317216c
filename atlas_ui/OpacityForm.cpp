/*
 * Builds the "Controls" window at the bottom of the screen and ties its sliders and buttons to the
 * draw settings of the atlas view. The constructor makes the controls, then the menus, then the
 * layout, but binds only the rotation; the rest is bound in OnUpdate, which points the controls at
 * the current settings and the tool buttons at their forms' hidden flags. A control then writes
 * its field directly, and EventOccured adds what one field cannot express, such as linked
 * stretching or closing the other tools. The settings are looked up afresh for each use and may be
 * null.
 */
#include "atlas_ui/OpacityForm.h"

#include <algorithm>

#include "atlas/AtlasSwitches.h"
#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "atlas/Element.h"
#include "foundation/StringHelpers.h"
#include "gui/CheckBox.h"
#include "gui/ColorForm.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/Menu.h"
#include "gui/Slider.h"
#include "gui/Spacer.h"
#include "gui/ToggleButton.h"
#include "gui/ToolWindows.h"
#include "platform/Session.h"
#include "render/Camera.h"
#include "render/DrawSettings.h"

namespace {

constexpr int32_t StretchHorizontally = 2;
constexpr int32_t SliderHeight = 16;
const ColorRGBA EnabledLabel{0, 255, 0, 255};
const ColorRGBA DisabledLabel{128, 128, 128, 255};
const char* const ThreeDViewForm = "BodyAreaTextureForm";

int32_t LineHeight() {
    // Without a font a height of 16 is used, so button sizes do not collapse to zero.
    return TextFont ? TextFont->lineHeight : 16;
}

std::shared_ptr<DrawSettings> CurrentSettings() {
    return AtlasView != nullptr ? AtlasView->GetDrawSettings() : nullptr;
}

bool IsShown(const char* name) {
    Form* form = FindToolForm(name);
    return form != nullptr && !form->IsHidden();
}

void HideForm(const char* name) {
    if (Form* form = FindToolForm(name))
        form->Hide();
}

void SetEnabled(Control* control, bool enabled) {
    if (enabled)
        control->Enable();
    else
        control->Disable();
}

// A menu item that flips one field of the atlas view's record.
void AddSwitchItem(Menu* menu, const std::string& text, bool DrawSettings::*field) {
    // The record is looked up at the click, not when the menu is built, so the item acts on the
    // settings in force then and does nothing without them.
    menu->AddItem(text, [field](std::string, void*) {
        if (const auto settings = CurrentSettings())
            settings.get()->*field = !(settings.get()->*field);
    });
}

void AddColorItem(Menu* menu, const std::string& text, ColorRGBA* color) {
    // Just the address is captured and handed to the picker, so the colour must outlive the menu
    // and the picker's use of it.
    menu->AddItem(text, [color](std::string, void*) {
        if (ColorForm* picker = SharedColorForm())
            picker->Open(color, nullptr, nullptr);
    });
}

void AddResetViewItem(Menu* menu) {
    menu->AddItem("Reset View", [](std::string, void*) {
        if (AtlasView == nullptr)
            return;
        if (const auto area = AtlasView->GetBodyArea())
            area->ResetView();
    });
}

// The "3D View" form is hidden: the 3-D display goes on first.
void Enable3DForHiddenView() {
    const auto settings = CurrentSettings();
    Form* view = FindToolForm(ThreeDViewForm);
    if (settings && (view == nullptr || view->IsHidden()))
        settings->Enabled3D = true;
}

} // namespace

OpacityForm::OpacityForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                         int32_t height)
    : MinimalForm(parent, name, top, left, width, height) {
    // Both divisions drop a remainder: a width of 430 gives fade sliders of 200 and stretch
    // sliders of 177. The larger allowance of 75 leaves room for the link column between the
    // stretch sliders.
    const int32_t fadeWidth = (width - 30) / 2;
    const int32_t stretchWidth = (width - 75) / 2;
    // Returns the pointer in its own type, so it can go straight into the typed member while own_
    // keeps it for FindOwnControl.
    auto slider = [&](auto* made, const char* tip) {
        made->SetToolTip(tip);
        own_.push_back(made);
        return made;
    };
    auto label = [&](const char* labelName, const char* caption, int32_t labelWidth, const char* tip) {
        auto* made = new Label(this, labelName, 0, 0, labelWidth, caption, LabelAlignCentre);
        if (tip != nullptr)
            made->SetToolTip(tip);
        made->SetTextColor(EnabledLabel);
        own_.push_back(made);
        return made;
    };
    leftSlider_ = slider(new IncrementalSlider(this, "LeftSlider", 0, 0, fadeWidth, SliderHeight, true),
                         "Fades the template on the left side.");
    rightSlider_ = slider(new IncrementalSlider(this, "RightSlider", 0, 0, fadeWidth, SliderHeight, true),
                          "Fades the template on the right side.");
    leftScanSlider_ = slider(new IncrementalSlider(this, "LeftScanSlider", 0, 0, fadeWidth, SliderHeight, true),
                             "Fades the scans on the left side.");
    rightScanSlider_ = slider(new IncrementalSlider(this, "RightScanSlider", 0, 0, fadeWidth, SliderHeight, true),
                              "Fades the scans on the right side.");
    // The labels name the patient's halves, the sliders the screen's.
    leftLabel_ = label("LeftSliderLabel", "2D Right Half", fadeWidth, nullptr);
    rightLabel_ = label("RightSliderLabel", "2D Left Half", fadeWidth, nullptr);

    rotationSlider_ =
        slider(new Slider(this, "RotationSlider", 0, 0, 100, SliderHeight, true), "Rotates the axial slice.");
    // Rotation goes through the member rotation_ instead of the settings, so it can be bound here
    // before an atlas view exists; EventOccured copies it to Rotate2DDegrees.
    rotationSlider_->BindValue(&rotation_, 0.0f, -180.0f, 180.0f);
    rotationLabel_ = label("RotationLabel", "2D Rotate", 0, "Rotates the axial slice.");

    scrollButton_ =
        MakeToggle("ButtonUseMouseWheel", "Scroll", 205, "Enables/Disables using the Mouse Wheel to change slices.");
    karButton_ = MakeToggle("ButtonAOI", "KAR", 182, "Turns the KAR Tool for the axial view On/Off.");
    wireButton_ = MakeToggle("ButtonWireframe", "Wire", 183, "Turns the wireframe view for the axial slices On/Off.");
    button2D_ = MakeToggle("Button2D", "2D", 184, "Turns the axial view On/Off.");
    button3D_ = MakeToggle("Button3D", "3D", 185, "Turns the 3D view On/Off.");
    drawButton_ = MakeToggle("ButtonDraw", "Draw", 186, "Turns the draw mode for the axial view On/Off.");
    drillButton_ = MakeToggle("ButtonDrill", "Drill", 187, "Opens and closes the Drill Tool.");
    proximityButton_ = MakeToggle("ButtonProximity", "Proximity", 188, "Opens and closes the Proximity Tool.");
    deformButton_ = MakeToggle("ButtonDeform", "Deform", 189, "Opens and closes the Deformation Tool.");
    proneButton_ = MakeToggle("ButtonProne", "Prone", 190, "Turns Prone View of the axial slices On/Off.");
    // Each pair joins a button to the form it opens. OnUpdate, HideOtherTools and the loop below
    // all work from this table, so a new tool form needs an entry here.
    tools_ = {{karButton_, "AreaOfInterestForm"},
              {drawButton_, "DrawToolsForm"},
              {drillButton_, "DrillForm"},
              {proximityButton_, "ProximityForm"},
              {deformButton_, "DisplacementForm"}};
    for (const ToolToggle& tool : tools_) {
        PictureToggleButton* button = tool.button;
        const char* formName = tool.formName;
        // Runs after the click flipped the bound hidden flag, before EventOccured.
        button->OnChange().connect([button, formName](Control*) {
            // The button's state is already the new one, so checked means show; without the form
            // the click changes nothing here.
            if (Form* form = FindToolForm(formName))
                button->IsChecked() ? form->Show() : form->Hide();
        });
    }

    horizontalSlider_ = slider(new IncrementalSlider(this, "HorizontalSlider", 0, 0, stretchWidth, SliderHeight, true),
                               "Stretches the template horizontally.");
    verticalSlider_ = slider(new IncrementalSlider(this, "VerticalSlider", 0, 0, stretchWidth, SliderHeight, true),
                             "Stretches the template vertically.");
    horizontalLabel_ =
        label("HorizontalSliderLabel", "2D Horizontal", stretchWidth, "Stretches the template horizontally.");
    verticalLabel_ = label("VerticalSliderLabel", "2D Vertical", stretchWidth, "Stretches the template vertically.");
    linkLabel_ = label("LinkedLabel", "Link", 0, "Links the horizontal and vertical stretching.");
    linkBox_ = new CheckBox(this, "Linked", 0, 0, nullptr, false, false);
    linkBox_->SetToolTip("Links the horizontal and vertical stretching.");
    own_.push_back(linkBox_);

    distanceSlider_ = slider(new Slider(this, "CenterDistanceSlider", 0, 0, 100, SliderHeight, true),
                             "Changes the distance to the template in 3D.");
    distanceLabel_ = label("CenterDistanceLabel", "3D Distance", 0, "Changes the distance to the template in 3D.");
    rollSlider_ =
        slider(new Slider(this, "SliderRoll", 0, 0, 100, SliderHeight, true), "Changes the roll for the view in 3D.");
    rollLabel_ = label("LabelRoll", "3D Roll", 0, "Changes the roll for the view in 3D.");
    opacity3DBezier_ = slider(new IncrementalSlider(this, "Opacity3DBezier", 0, 0, 100, SliderHeight, true),
                              "Changes the opacity of the template in 3D.");
    opacity3DBezierLabel_ =
        label("Opacity3DBezierLabel", "3D Brightness", 0, "Changes the opacity of the template in 3D.");
    opacity3DScan_ = slider(new IncrementalSlider(this, "Opacity3DScan", 0, 0, 100, SliderHeight, true),
                            "Changes the opacity of the scans in 3D.");
    opacity3DScanLabel_ = label("Opacity3DScanLabel", "3D Scans", 0, "Changes the opacity of the scans in 3D.");

    // The menus attach to the 2D and 3D buttons and the layout places the controls, so both come
    // after the controls are made.
    BuildMenus();
    BuildLayout();
    SetText("Controls");
    SetAutoHide(EdgeBottom, true);
    // Centred on the bottom edge: in a 1920 by 1080 GUI, a form of 600 by 300 lands at left 660,
    // top 780.
    SetLeft((GuiSize.width - GetWidth()) / 2);
    SetTop(GuiSize.height - GetHeight());
    Arrange(10, 10);
}

OpacityForm::~OpacityForm() {
    // These are the scan sliders a thin client leaves out of the layout, so they are deleted here
    // by hand, as are the two menus.
    for (Control* control : unplaced_)
        delete control;
    delete menu2D_;
    delete menu3D_;
}

PictureToggleButton* OpacityForm::MakeToggle(const char* name, const char* caption, uint16_t picture, const char* tip) {
    const int32_t line = LineHeight();
    auto* button = new PictureToggleButton(this, name, 0, 0, 3 * line, 3 * line, picture, picture, caption);
    button->SetToolTip(tip);
    own_.push_back(button);
    return button;
}

Control* OpacityForm::FindOwnControl(const std::string& name) const {
    for (Control* control : own_)
        if (control->GetName() == name)
            return control;
    return nullptr;
}

// Gives the 2D and 3D buttons their context menus. Simple flags and colours use the shared
// helpers; items that touch the 3D form or the camera have their own handlers. The menus are
// deleted in the destructor.
void OpacityForm::BuildMenus() {
    menu2D_ = new Menu(this, "2DMenu");
    AddSwitchItem(menu2D_, "Name Toggle", &DrawSettings::DrawName);
    AddSwitchItem(menu2D_, "Crosshair Toggle", &DrawSettings::DrawCrosshairs);
    AddColorItem(menu2D_, "Change Crosshair Color", &CrosshairColor);
    AddSwitchItem(menu2D_, "Coordinates Toggle", &DrawSettings::ShowCoordinates);
    AddResetViewItem(menu2D_);
    button2D_->SetContextMenu(menu2D_);

    menu3D_ = new Menu(this, "3DMenu");
    AddSwitchItem(menu3D_, "Outline Toggle", &DrawSettings::DrawOutlines);
    AddColorItem(menu3D_, "Change Outline Color", &OutlineColor);
    AddSwitchItem(menu3D_, "Crosshair Toggle", &DrawSettings::DrawCrosshairs);
    AddColorItem(menu3D_, "Change Crosshair Color", &CrosshairColor);
    menu3D_->AddItem("Bounding Box Toggle", [](std::string, void*) {
        Enable3DForHiddenView();
        if (const auto settings = CurrentSettings())
            settings->ShowBoundingBox = !settings->ShowBoundingBox;
    });
    AddSwitchItem(menu3D_, "Clamp Rotation Toggle", &DrawSettings::ClampRotate3DVerticalDegrees);
    menu3D_->AddItem("Free Look Toggle", [](std::string, void*) {
        // Both the settings and the camera are needed, so nothing changes unless both exist. The
        // roll is zeroed before the matrix mode flips, and the view takes the focus.
        const auto settings = CurrentSettings();
        const auto camera = AtlasView != nullptr ? AtlasView->GetCamera() : nullptr;
        if (!settings || !camera)
            return;
        settings->Rotate3DRoll = 0.0f;
        camera->useStoredMatrices = !camera->useStoredMatrices;
        Control::SetFocus(AtlasView);
    });
    menu3D_->AddItem("3D Window Toggle", [](std::string, void*) {
        if (!CurrentSettings())
            return;
        // This must precede Show: BindSettings hides the form on the next update while Enabled3D
        // is false, and after Show the helper would see a visible form and leave the flag alone.
        // When the click closes the form, the call does nothing.
        Enable3DForHiddenView();
        if (Form* view = FindToolForm(ThreeDViewForm))
            view->IsHidden() ? view->Show() : view->Hide();
    });
    AddSwitchItem(menu3D_, "Spin Toggle", &DrawSettings::EnabledSpin);
    menu3D_->AddItem("Lighting Configuration", [](std::string, void*) {
        if (Form* lighting = FindToolForm("LightingForm"))
            lighting->Show();
    });
    menu3D_->AddItem("Contouring", [](std::string, void*) {
        if (Form* segments = FindToolForm("SegmentForm")) {
            segments->Show();
            segments->BringToFront();
        }
    });
    AddResetViewItem(menu3D_);
    button3D_->SetContextMenu(menu3D_);
}

void OpacityForm::BuildLayout() {
    const bool thin = IsThinClient();
    Spacer* spacer = DefaultSpacer();

    auto* leftColumn = new VerticalLayout();
    leftColumn->AddControls({leftSlider_, leftLabel_});
    auto* rightColumn = new VerticalLayout();
    rightColumn->AddControls({rightSlider_, rightLabel_});
    // A thin client gets no scan sliders on screen. They still exist, because BindSettings uses
    // them without a null test.
    if (thin) {
        unplaced_.insert(unplaced_.end(), {leftScanSlider_, rightScanSlider_});
    } else {
        leftColumn->AddControl(leftScanSlider_);
        rightColumn->AddControl(rightScanSlider_);
    }
    auto* fades = new HorizontalLayout();
    fades->AddLayout(leftColumn);
    fades->AddControl(DoubleSpacer());
    fades->AddLayout(rightColumn);

    auto* buttons = new HorizontalLayout();
    for (Control* button :
         std::initializer_list<Control*>{scrollButton_, karButton_, wireButton_, button2D_, button3D_, drawButton_,
                                         drillButton_, proximityButton_, deformButton_, proneButton_}) {
        if (!buttons->GetItems().empty())
            buttons->AddControl(spacer);
        buttons->AddControl(button);
    }

    auto* horizontalColumn = new VerticalLayout();
    horizontalColumn->AddControls({horizontalLabel_, horizontalSlider_});
    auto* linkColumn = new VerticalLayout();
    linkColumn->AddControls({linkLabel_, linkBox_});
    auto* verticalColumn = new VerticalLayout();
    verticalColumn->AddControls({verticalLabel_, verticalSlider_});
    auto* stretches = new HorizontalLayout();
    stretches->AddLayout(horizontalColumn);
    stretches->AddControl(spacer);
    stretches->AddLayout(linkColumn);
    stretches->AddControl(spacer);
    stretches->AddLayout(verticalColumn);

    auto* content = new VerticalLayout();
    content->AddLayout(new AlignLayout(AlignLayout::CentreHorizontally, fades));
    content->AddControl(spacer);
    content->AddLayout(new AlignLayout(AlignLayout::CentreHorizontally, buttons));
    content->AddControl(spacer);
    content->AddLayout(new AlignLayout(AlignLayout::CentreHorizontally, stretches));

    const std::pair<Label*, Slider*> rows[] = {{rotationLabel_, rotationSlider_},
                                               {distanceLabel_, distanceSlider_},
                                               {rollLabel_, rollSlider_},
                                               {opacity3DBezierLabel_, opacity3DBezier_},
                                               {opacity3DScanLabel_, opacity3DScan_}};
    // The labels share one width so that the sliders start at the same place: measured widths of
    // 50, 72 and 64 make each label 72 + 8 = 80.
    int32_t labelWidth = 0;
    for (const auto& row : rows)
        labelWidth = std::max(labelWidth, row.first->GetMeasuredWidth());
    for (const auto& row : rows) {
        row.first->SetWidth(labelWidth + 8);
        row.first->SetAlignment(LabelAlignLeft);
        row.first->SetText(row.first->GetText());
        auto* line = new HorizontalLayout();
        line->AddControl(row.first);
        line->AddLayout(new StretchLayout(StretchHorizontally, row.second));
        content->AddControl(spacer);
        content->AddLayout(new StretchLayout(StretchHorizontally, line));
    }
    contentLayout_ = content;
    contentLayout_->AttachItems();
}

void OpacityForm::Arrange(int32_t horizontalMargin, int32_t verticalMargin) {
    MinimalForm::Arrange(horizontalMargin, verticalMargin);
    // The column places the box under its label; this shifts it to the label's middle. A label at
    // 100 with width 40 and a box of 16 give 100 + 24 / 2 = 112. It runs after the base call,
    // which would otherwise overwrite the shift.
    if (linkLabel_ != nullptr && linkBox_ != nullptr)
        linkBox_->SetLeft(linkLabel_->GetLeft() + (linkLabel_->GetWidth() - linkBox_->GetWidth()) / 2);
}

// Points the controls at the fields of the current settings and sets which of them are usable.
// OnUpdate calls it repeatedly, so a view that comes up with another record is followed without
// further steps. Without settings the old bindings stay as they are.
void OpacityForm::BindSettings() {
    const auto settings = CurrentSettings();
    if (!settings)
        return;
    bound_ = settings;
    DrawSettings& s = *settings;
    leftSlider_->BindValue(&s.Opacity2DBezierLeft, 0.5f, 0.0f, 1.0f);
    rightSlider_->BindValue(&s.Opacity2DBezierRight, 0.5f, 0.0f, 1.0f);
    leftScanSlider_->BindValue(&s.Opacity2DScanLeft, 1.0f, 0.0f, 1.0f);
    rightScanSlider_->BindValue(&s.Opacity2DScanRight, 1.0f, 0.0f, 1.0f);
    horizontalSlider_->BindValue(&s.Zoom2DHorizontalStretch, 0.5f, 0.0f, 1.0f);
    verticalSlider_->BindValue(&s.Zoom2DVerticalStretch, 0.5f, 0.0f, 1.0f);
    distanceSlider_->BindValue(&s.TranslateZ3D, 1.0f, s.MinTranslateZ3D, s.MaxTranslateZ3D);
    rollSlider_->BindValue(&s.Rotate3DRoll, 0.0f, -180.0f, 180.0f);
    opacity3DBezier_->BindValue(&s.Opacity3DBezier, 0.75f, 0.0f, 1.0f);
    opacity3DScan_->BindValue(&s.Opacity3DScan, 0.04f, 0.0f, 1.0f);
    linkBox_->BindValue(&s.Zoom2DLinked, false);
    scrollButton_->BindValue(&s.WheelStepsSlices, false);
    button2D_->BindValue(&s.Enabled2D, false);
    button3D_->BindValue(&s.Enabled3D, false);
    wireButton_->BindValue(&s.DrawWireframe, false);
    proneButton_->BindValue(&s.DrawProne, false);

    // Runs on each bind, so turning 3D off, from whichever place, also closes the 3D view.
    if (!s.Enabled3D)
        HideForm(ThreeDViewForm);
    // With 2D off, the controls that act on the slices are disabled and their labels turn grey.
    // Wire, Drill, Proximity and Deform are not in the list and are left as they are.
    const bool on2D = s.Enabled2D;
    for (Control* control : std::initializer_list<Control*>{
             scrollButton_, karButton_, drawButton_, proneButton_, leftSlider_, rightSlider_, leftScanSlider_,
             rightScanSlider_, horizontalSlider_, verticalSlider_, linkBox_, rotationSlider_})
        SetEnabled(control, on2D);
    for (Label* label : {rotationLabel_, leftLabel_, rightLabel_, horizontalLabel_, verticalLabel_, linkLabel_})
        label->SetTextColor(on2D ? EnabledLabel : DisabledLabel);
    // The 2D and 3D buttons are locked while this form is open and freed on the first bind after
    // it is hidden.
    const bool aligning = IsShown("KeyAlignForm");
    SetEnabled(button2D_, !aligning);
    SetEnabled(button3D_, !aligning);
    const bool on3D = s.Enabled3D;
    SetEnabled(opacity3DBezier_, on3D);
    SetEnabled(opacity3DScan_, on3D);
    for (Label* label : {opacity3DBezierLabel_, opacity3DScanLabel_})
        label->SetTextColor(on3D ? EnabledLabel : DisabledLabel);
}

void OpacityForm::UpdateTitle() {
    const auto settings = CurrentSettings();
    const auto area = AtlasView != nullptr ? AtlasView->GetBodyArea() : nullptr;
    if (!settings || !area)
        return;
    std::string title = "Controls";
    // With coordinates on, a point of (1.5, -2, 0.25) gives "Controls - (1.50000, -2.00000,
    // 0.25000)"; with them off, the title falls back to "Controls".
    if (settings->ShowCoordinates) {
        const glm::dvec3& p = area->MousePoint;
        title += " - (" + FormatString("%1.5f", p.x) + ", " + FormatString("%1.5f", p.y) + ", " +
                 FormatString("%1.5f", p.z) + ")";
    }
    if (title != GetText())
        SetText(title);
}

void OpacityForm::OnUpdate() {
    // Without a view or a body area there is nothing to control, so the form hides and skips the
    // rest, the base update included.
    if (AtlasView == nullptr || !AtlasView->GetBodyArea()) {
        Hide();
        return;
    }
    for (const ToolToggle& tool : tools_) {
        // The button is bound to the form's hidden flag, with true where the settings bindings
        // pass false, because checked means the form is not hidden. Rebinding each update also
        // picks up a form made later.
        if (Form* form = FindToolForm(tool.formName))
            tool.button->BindValue(form->HiddenFlag(), true);
    }
    if (const auto settings = CurrentSettings()) {
        // A tool form can be closed without its own button, for example by HideOtherTools, so the
        // mode is ended here from the hidden state. A missing form leaves the mode alone.
        Form* draw = FindToolForm("DrawToolsForm");
        if (draw != nullptr && draw->IsHidden())
            settings->DrawModeEnabled = false;
        Form* kar = FindToolForm("AreaOfInterestForm");
        if (kar != nullptr && kar->IsHidden())
            settings->AreaOfInterestEnabled = false;
    }
    if (FindToolForm("KeyAlignForm") != nullptr)
        BindSettings();
    UpdateTitle();
    MinimalForm::OnUpdate();
}

// Keeps at most one of the tool forms open when a tool button is pressed. It runs when a tool is
// closed as well, which leaves all five hidden. The other buttons need no call, since they are
// bound to the hidden flags.
void OpacityForm::HideOtherTools(PictureToggleButton* sender) {
    for (const ToolToggle& tool : tools_)
        if (tool.button != sender)
            HideForm(tool.formName);
}

// Does the follow-up work for a control whose bound value has already changed. A sender without a
// case here goes to the base class; with no settings the event is dropped before that.
void OpacityForm::EventOccured(Control* sender) {
    const auto settings = CurrentSettings();
    if (!settings)
        return;
    DrawSettings& s = *settings;
    if (sender == horizontalSlider_) {
        // With the link on, the slider just moved is copied to the other: dragging horizontal to
        // 0.7 sets vertical to 0.7, and the reverse below.
        if (s.Zoom2DLinked)
            s.Zoom2DVerticalStretch = s.Zoom2DHorizontalStretch;
    } else if (sender == verticalSlider_) {
        if (s.Zoom2DLinked)
            s.Zoom2DHorizontalStretch = s.Zoom2DVerticalStretch;
    } else if (sender == rotationSlider_) {
        s.Rotate2DDegrees = rotation_;
    } else if (sender == karButton_) {
        HideOtherTools(karButton_);
        // The button's OnChange handler has already shown or hidden the form, so this reads the
        // new state.
        const bool shown = IsShown("AreaOfInterestForm");
        if (Form* preview = FindToolForm("AreaOfInterestPreviewForm"))
            shown ? preview->Show() : preview->Hide();
        // The wheel steps slices when the button opens the tool and stops when it closes it,
        // replacing what the Scroll button had set.
        s.WheelStepsSlices = shown;
        s.AreaOfInterestEnabled = karButton_->IsChecked();
    } else if (sender == drawButton_) {
        HideOtherTools(drawButton_);
        s.DrawModeEnabled = drawButton_->IsChecked();
    } else if (sender == drillButton_) {
        HideOtherTools(drillButton_);
        s.WheelStepsSlices = IsShown("DrillForm");
    } else if (sender == proximityButton_) {
        HideOtherTools(proximityButton_);
        s.WheelStepsSlices = IsShown("ProximityForm");
    } else if (sender == deformButton_) {
        HideOtherTools(deformButton_);
        s.WheelStepsSlices = IsShown("DisplacementForm");
    } else if (sender == wireButton_) {
        // The binding has already flipped DrawWireframe; raising the counter signals the change.
        // Relaxed order keeps the increment atomic but orders no other writes.
        HighlightCounter.fetch_add(1, std::memory_order_relaxed);
    } else {
        MinimalForm::EventOccured(sender);
    }
}
