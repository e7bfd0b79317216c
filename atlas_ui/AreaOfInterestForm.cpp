/*
 * Runs the areas-of-interest tool bar and the list of slice previews beside it. Neither form keeps
 * the body area or the current settings by itself: both are fetched from AtlasView at each use, so
 * a replaced scene is picked up without notice. When areas change, the signal makes one form
 * rebuild the report and the other its previews. Visibility is kept in step by the update calls:
 * the tool bar shows the preview form, which hides itself once the tool bar is hidden or gone.
 */
#include "atlas_ui/AreaOfInterestForm.h"

#include <GL/glew.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>

#include "atlas/AtlasHooks.h"
#include "atlas/AtlasSwitches.h"
#include "atlas/BodyArea.h"
#include "atlas/BodyAreaSlice.h"
#include "atlas/DataSynk.h"
#include "atlas/ToolSignals.h"
#include "atlas_ui/DiagnosticForm.h"
#include "foundation/StringHelpers.h"
#include "gui/ArrowButtons.h"
#include "gui/AttribStack.h"
#include "gui/ColorForm.h"
#include "gui/ControlClips.h"
#include "gui/Font.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/Spacer.h"
#include "gui/SubView.h"
#include "gui/ToggleButton.h"
#include "gui/ToolWindows.h"
#include "render/DrawSettings.h"

namespace {

constexpr int32_t StretchBothWays = 3;

int32_t LineHeight() {
    const std::shared_ptr<Font> font = TextFont;
    return font ? font->lineHeight : 0;
}

// The returned pointer keeps the body area alive for the caller's whole operation; callers must
// handle null, which means there is no atlas view or it has no area.
std::shared_ptr<BodyArea> CurrentArea() {
    return AtlasView != nullptr ? AtlasView->GetBodyArea() : nullptr;
}

std::shared_ptr<DrawSettings> CurrentSettings() {
    return AtlasView != nullptr ? AtlasView->GetDrawSettings() : nullptr;
}

// The hoverText hook being set is taken as the sign that the root exists.
bool RootExists() {
    return static_cast<bool>(GetAtlasHooks().hoverText);
}

void HideForm(const char* name) {
    if (Form* form = FindToolForm(name))
        form->Hide();
}

// Two drawing switches the previews turn off, put back however the drawing ends.
class PreviewSwitches {
  public:
    // Holds the settings by shared pointer, so the destructor restores the very record that was
    // changed even if the view has switched to another. Without settings just the global switch is
    // saved and turned off.
    explicit PreviewSwitches(std::shared_ptr<DrawSettings> settings) : settings_(std::move(settings)) {
        if (settings_) {
            crosshairs_ = settings_->DrawCrosshairs;
            settings_->DrawCrosshairs = false;
        }
        hiddenHighlighted_ = DrawHiddenHighlighted;
        DrawHiddenHighlighted = false;
    }
    ~PreviewSwitches() {
        if (settings_)
            settings_->DrawCrosshairs = crosshairs_;
        DrawHiddenHighlighted = hiddenHighlighted_;
    }
    // A copy would write the saved values back a second time, at the end of its own life.
    PreviewSwitches(const PreviewSwitches&) = delete;
    PreviewSwitches& operator=(const PreviewSwitches&) = delete;

  private:
    std::shared_ptr<DrawSettings> settings_;
    bool crosshairs_ = false;
    bool hiddenHighlighted_ = false;
};

} // namespace

// --- AreaOfInterestForm ---

AreaOfInterestForm::AreaOfInterestForm(Control* parent, const std::string& name, int32_t top, int32_t left,
                                       int32_t width, int32_t height)
    : Form(parent, name, top, left, width, height, true) {
    // Sizes follow the text font: a line height of 16 gives buttons of 64 by 48 and arrows of 8 by
    // 7, the second arrow starting at 9.
    const int32_t h = LineHeight() / 2;
    const int32_t buttonWidth = 4 * LineHeight();
    const int32_t buttonHeight = 3 * LineHeight();
    label_ = new Label(this, "LabelCurrentSlice", 0, 0, 0, "", LabelAlignLeft);
    up_ = new UpButton(this, "Up", 0, 0, h, h - 1);
    down_ = new DownButton(this, "Down", h + 1, 0, h, h - 1);
    auto toggle = [&](const char* controlName, const char* text, uint16_t rest, uint16_t checked, const char* tip) {
        auto* made = new PictureToggleButton(this, controlName, 0, 0, buttonWidth, buttonHeight, rest, checked, text);
        made->SetToolTip(tip);
        return made;
    };
    auto button = [&](const char* controlName, const char* text, uint16_t picture, const char* tip) {
        auto* made = new PictureButton(this, controlName, 0, 0, buttonWidth, buttonHeight, picture, picture, text);
        made->SetToolTip(tip);
        return made;
    };
    enable_ = toggle("ButtonEnable", "Enable", 195, 194, "Enables drawing areas of interest.");
    clear_ = button("ClearArea", "New", 175, "Clear all Regions of Interest");
    submit_ = button("SubmitButton", "Report", 169, "Recreate KAR Report");
    triple_ = toggle("Triple", "Triple", 141, 141, "Draw three Slices at a time");
    onTop_ = toggle("DrawOnTop", "Layers", 136, 137, "Place Regions of Interest below the anatomy");
    color_ = button("ButtonChangeColor", "Color", 128, "Change the color of the Regions of Interest");

    auto* arrows = new VerticalLayout();
    arrows->AddControls({up_, TinySpacer(), down_});
    auto* row = new HorizontalLayout();
    row->AddControls({label_, DefaultSpacer()});
    row->AddLayout(arrows);
    row->AddControls({QuadSpacer(), DoubleSpacer(), enable_, QuadSpacer(), DoubleSpacer(), clear_, DefaultSpacer(),
                      submit_, DefaultSpacer(), triple_, DefaultSpacer(), onTop_, DefaultSpacer(), color_, QuadSpacer(),
                      DoubleSpacer()});
    auto* content = new VerticalLayout();
    content->AddLayout(row);
    contentLayout_ = content;
    contentLayout_->AttachItems();
    SetText("Areas of Interest");
    Arrange(horizontalMargin_, verticalMargin_);
    Control::Hide();
    changed_ = AreasOfInterestChanged().connect([this] { RecreateReport(); });
}

AreaOfInterestForm::~AreaOfInterestForm() {
    // Disconnected first, so no change signal can reach a form that is being torn down. The picker
    // is then released because it holds the address of DrawColor and a callback that captures this
    // form.
    changed_.disconnect();
    if (ColorForm* picker = SharedColorForm(); picker != nullptr && colorSettings_)
        picker->Release(&colorSettings_->DrawColor);
}

// The buttons hold raw pointers into the settings record. Running on every update, this moves them
// to the current record, and boundSettings_ lets go of the old one only after all three have been
// rebound.
void AreaOfInterestForm::BindSwitches() {
    std::shared_ptr<DrawSettings> settings = CurrentSettings();
    if (!settings) {
        enable_->BindValue(nullptr, false);
        triple_->BindValue(nullptr, false);
        onTop_->BindValue(nullptr, false);
        boundSettings_.reset();
        return;
    }
    enable_->BindValue(&settings->AreaOfInterestEnabled, false);
    triple_->BindValue(&settings->AreaOfInterestTriple, false);
    onTop_->BindValue(&settings->AreaOfInterestOnTop, false);
    boundSettings_ = std::move(settings);
}

void AreaOfInterestForm::OnUpdate() {
    if (Form* preview = FindToolForm("AreaOfInterestPreviewForm"); preview != nullptr && preview->IsHidden())
        preview->Show();
    BindSwitches();
    if (std::shared_ptr<BodyArea> area = CurrentArea()) {
        const int32_t before = label_->GetWidth();
        label_->SetText(FormatString("%ld", static_cast<long>(area->GetSliceAtDepth(area->CursorPoint.z))));
        // The label starts empty: a number that widens it moves the arrows aside, not under it.
        if (label_->GetWidth() != before)
            Arrange(horizontalMargin_, verticalMargin_);
    }
}

// A button whose conditions fail, such as Up without a body area, falls through to Form's
// handling. The colour button is the exception: it is consumed here whatever the state.
void AreaOfInterestForm::EventOccured(Control* sender) {
    if (sender == nullptr)
        return;
    const std::shared_ptr<BodyArea> area = CurrentArea();
    if (sender == up_ && area) {
        area->SliceUp();
    } else if (sender == down_ && area) {
        area->SliceDown();
    } else if (sender == submit_ && RootExists() && FindToolForm("DiagnosticForm") != nullptr && area) {
        RecreateReport();
    } else if (sender == clear_ && area) {
        area->ClearAreasOfInterest();
        // RecreateReport never touches HTMLForm, so it has to be hidden here.
        HideForm("HTMLForm");
        HideForm("DiagnosticForm");
    } else if (sender == color_) {
        ColorForm* picker = SharedColorForm();
        std::shared_ptr<DrawSettings> settings = CurrentSettings();
        if (settings && RootExists()) {
            if (picker != nullptr && picker->IsHidden()) {
                // Stored before Open, since the picker receives a pointer into this record and
                // must not outlive it. The button works as a toggle: a click while the picker is
                // visible hides it.
                colorSettings_ = std::move(settings);
                picker->Open(&colorSettings_->DrawColor, this,
                             [this](Control*, ColorRGBA* color) { OnColorPicked(color); });
            } else if (picker != nullptr) {
                picker->Hide();
            }
        } else if (RootExists() && picker != nullptr) {
            // Without settings there is no colour to edit, so an open picker is closed.
            picker->Hide();
        }
    } else {
        Form::EventOccured(sender);
    }
}

void AreaOfInterestForm::RecreateReport() {
    // The cast yields null both for a missing form and for one of another type. Without a body
    // area the report stays as it is; with an area that yields no entries it is hidden.
    auto* report = dynamic_cast<DiagnosticForm*>(FindToolForm("DiagnosticForm"));
    if (!RootExists() || report == nullptr)
        return;
    const std::shared_ptr<BodyArea> area = CurrentArea();
    if (!area)
        return;
    std::vector<ReportEntry> entries = area->CollectAreaOfInterestStructures();
    if (!entries.empty())
        report->CreateReport(entries);
    else
        report->Hide();
}

void AreaOfInterestForm::OnColorPicked(ColorRGBA* color) {
    if (color == nullptr)
        return;
    // The picker was given the settings' DrawColor; the body area is told of the colour separately
    // here.
    if (const std::shared_ptr<BodyArea> area = CurrentArea())
        area->SetAreaOfInterestColor(*color);
}

// --- AreaOfInterestPreviewForm ---

AreaOfInterestPreviewForm::AreaOfInterestPreviewForm(Control* parent, const std::string& name, int32_t top,
                                                     int32_t left, int32_t width, int32_t height)
    : Form(parent, name, top, left, width, height, true) {
    // A form of 300 by 240 gives a view of 280 by 200; smaller forms stop at 0 instead of going
    // negative.
    view_ = new SubView(this, "PreviewControl", 0, 0, std::max(width - 20, 0), std::max(height - 40, 0), false, 0, 0);
    auto* row = new HorizontalLayout();
    row->AddLayout(new StretchLayout(StretchBothWays, view_));
    auto* content = new VerticalLayout();
    content->AddLayout(new StretchLayout(StretchBothWays, row));
    contentLayout_ = content;
    contentLayout_->AttachItems();
    SetText("Preview");
    Arrange(10, 10);
    SetResizable(true, true, true, true);
    Control::Hide();
    // The scoped connection ends with the form, so no explicit disconnect is needed.
    changed_ = AreasOfInterestChanged().connect([this] { RefreshList(); });
}

void AreaOfInterestPreviewForm::OnUpdate() {
    Form* areas = FindToolForm("AreaOfInterestForm");
    if (areas == nullptr || areas->IsHidden())
        Hide();
    // Keeps the preview items, made at the form's width less 20, at 30 or more.
    if (GetWidth() < 50)
        SetWidth(50);
}

// Without a body area the old items stay. Otherwise all are deleted and made anew, so pointers to
// earlier items must not be kept across a change signal.
void AreaOfInterestPreviewForm::RefreshList() {
    const std::shared_ptr<BodyArea> area = CurrentArea();
    if (!area)
        return;
    std::vector<int32_t> indexes;
    area->GetAreaSliceIndexes(indexes);
    view_->DeleteChildren();
    for (int32_t index : indexes) {
        auto* item = new AreaOfInterestPreviewItem(this, FormatString("AreaOfInterestPreviewItem %ld", long(index)),
                                                   GetWidth() - 20);
        // The index is a position in slices, while the item needs that slice's own number for
        // drawing and for going to it. An index outside the list gives -1.
        item->sliceNumber = index >= 0 && static_cast<size_t>(index) < area->slices.size()
                                ? area->slices[static_cast<size_t>(index)]->sliceNumber
                                : -1;
        view_->AddControl(item);
    }
    view_->ArrangeDefault();
}

// --- AreaOfInterestPreviewItem ---

AreaOfInterestPreviewItem::AreaOfInterestPreviewItem(Control* parent, const std::string& name, int32_t size)
    : Control(parent, name, 0, 0, size, size) {}

void AreaOfInterestPreviewItem::Arrange(int32_t, int32_t) {
    if (parent_ == nullptr)
        return;
    // The margins passed in are ignored: a parent 320 wide gives a side of 300, and one narrower
    // than 20 gives 0.
    const int32_t side = std::max(parent_->GetWidth() - 20, 0);
    SetWidth(side);
    SetHeight(side);
}

double AreaOfInterestPreviewItem::PreviewScale(int32_t width, int32_t height, double x, double y, double z) {
    // Guards the division below. For an item of 200 by 150 and extents 400, 300 and 100 the result
    // is 200 / 400 = 0.5.
    if (std::min({x, y, z}) <= 0.0)
        return 0.0;
    // The preview factor of the body area is 1.
    return static_cast<double>(std::max(width, height)) * 1.0 / std::max({x, y, z});
}

void AreaOfInterestPreviewItem::OnUpdate() {
    const std::shared_ptr<BodyArea> area = CurrentArea();
    if (IsHidden() || !area)
        return;
    const double s = PreviewScale(GetWidth(), GetHeight(), area->ScaleX, area->ScaleY, area->ScaleZ);
    // Points are scaled first and then moved, so the slice's origin lands in the middle of the
    // item; depth is left unscaled.
    transform = glm::scale(glm::translate(glm::dmat4(1.0), glm::dvec3(GetWidth() / 2.0, GetHeight() / 2.0, 0.0)),
                           glm::dvec3(s, s, 1.0));
}

void AreaOfInterestPreviewItem::DrawContent() {
    const std::shared_ptr<BodyArea> area = CurrentArea();
    if (!area)
        return;
    PreviewSwitches switches(CurrentSettings());
    {
        GL::PushAttrib(GL_ALL_ATTRIB_BITS);
        glPushMatrix();
        uint8_t guard = 0;
        PushScissor(*this, guard);
        // Declared after the pushes, so its destructor undoes them in reverse order, even when
        // drawing throws. The block closes before the number is drawn, which keeps the text free
        // of the slice's scaling and scissor.
        struct Restore {
            uint8_t& guard;
            ~Restore() {
                PopScissor(guard);
                glPopMatrix();
                GL::PopAttrib();
            }
        } restore{guard};
        glMultMatrixd(glm::value_ptr(transform));
        // Multiplied in last, so it acts on the points first, in the slice's own units before
        // scaling.
        glTranslated(area->textureTranslation.x, area->textureTranslation.y, 0.0);
        glColor4ub(255, 255, 255, GuiTheme.guiAlpha);
        area->DrawAxial(sliceNumber);
    }
    if (const std::shared_ptr<Font> font = TextFont) {
        // The number takes the highlight colour while the mouse is over this item, otherwise
        // white.
        const ColorRGBA color = HoverControl.load() == this ? highlightColor_ : ColorRGBA{255, 255, 255, 255};
        glColor4ub(color.red, color.green, color.blue, GuiTheme.guiAlpha);
        font->DrawText(FormatString("%ld", static_cast<long>(sliceNumber)), 0, 0);
    }
}

void AreaOfInterestPreviewItem::OnMouseMove(MouseEventArgs& event) {
    event.handled = true;
}

void AreaOfInterestPreviewItem::OnLeftClick(MouseEventArgs& event) {
    if (event.handled)
        return;
    // Without a body area the event stays unhandled. The right click and the drag come through
    // here too, so they follow the same rule.
    if (const std::shared_ptr<BodyArea> area = CurrentArea()) {
        area->GoToSlice(sliceNumber);
        event.handled = true;
    }
}

void AreaOfInterestPreviewItem::OnRightClick(MouseEventArgs& event) {
    OnLeftClick(event);
}

void AreaOfInterestPreviewItem::OnLeftDrag(MouseEventArgs& event) {
    if (!event.right)
        OnLeftClick(event);
}
