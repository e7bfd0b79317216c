/*
 * Shows a diagnostic report with tabs, foldable groups and two scroll bars. The constructor reads
 * the tab definitions, makes a button for each and hides the form; CreateReport later fills the
 * view and shows it. The entries live in view_, so changing the tab or loading the defaults
 * fetches them from there and rebuilds the report with a settings file. The tabs are owned here,
 * and view_ is told which one is current.
 */
#include "atlas_ui/DiagnosticForm.h"

#include <algorithm>

#include "atlas/DiagnosticInfo.h"
#include "atlas_ui/DiagnosticText.h"
#include "foundation/Log.h"
#include "gui/Button.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/Layouts.h"
#include "gui/Slider.h"
#include "gui/ToggleButton.h"

namespace {

constexpr int32_t StretchBothWays = 3;
constexpr int32_t ScrollbarWidth = 16;

// Holds its own reference to the font while reading it. Without a font the height is 0.
int32_t LineHeight() {
    const std::shared_ptr<Font> font = TextFont;
    return font ? font->lineHeight : 0;
}

} // namespace

// The tabs are read before any control is made, because each tab gets a button. The sizes given
// here are starting values that the layouts adjust.
DiagnosticForm::DiagnosticForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                               int32_t height)
    : Form(parent, name, top, left, width, height, true) {
    LoadDiagnosticInfo();
    ReadTabs();
    SetResizable(true, true, true, true);

    defaults_ = new Button(this, "LoadDefaults", 0, 0, "Defaults");
    defaults_->SetToolTip("Load the defaults for the KAR tool, to reset what is in the reports.");
    allOn_ = new Button(this, "AllOn", 0, 0, "All On");
    allOn_->SetToolTip("Expand all of the groups in the report.");
    allOff_ = new Button(this, "AllOff", 0, 0, "All Off");
    allOff_->SetToolTip("Collapse all of the groups in the report.");
    // Leaves room for both margins and the vertical bar: a form 600 wide with margins of 10 starts
    // with a report 564 wide.
    view_ = new DiagnosticText(this, "DiagText", 0, 0, width - 2 * horizontalMargin_ - ScrollbarWidth, height - 25);
    vertical_ = new Slider(this, "VerticalScrollbar", 0, 0, ScrollbarWidth, height - 28, false);
    horizontal_ = new Slider(this, "HorizontalScrollbar", 0, 0, width - 2 * horizontalMargin_, LineHeight(), true);
    vertical_->SetPosition(0.0f);
    horizontal_->SetPosition(0.0f);
    view_->SetScrollbars(vertical_, horizontal_);

    auto* buttons = new HorizontalLayout();
    buttons->AddControls({defaults_, allOn_, allOff_});
    auto* tabRow = new HorizontalLayout();
    // The first tab marked as default becomes current, and later ones so marked are ignored. If
    // none is marked the first tab is taken, which needs at least one definition.
    DiagnosticTab* current = nullptr;
    for (const auto& tab : tabs_) {
        tab->button = new ToggleButton(this, "TabButton", 0, 0, tab->definition.name);
        tab->button->SetToolTip(tab->definition.toolTip);
        tabRow->AddControl(tab->button);
        if (current == nullptr && tab->definition.isDefault)
            current = tab.get();
    }
    if (current == nullptr)
        current = tabs_.front().get();
    *current->button->GetFlag() = true;
    view_->SetCurrentTab(current);

    auto* reportRow = new HorizontalLayout();
    reportRow->AddLayout(new StretchLayout(StretchBothWays, view_));
    // Made form height - 28 high, the bar is taller than the row under the button and tab rows:
    // stretched, it takes the row's height.
    reportRow->AddLayout(new StretchLayout(StretchLayout::Vertically, vertical_));
    // The scroll bar takes its width from the right end and the report fills what is left;
    // stretched from the left, the report would take the whole row and push the bar out of the form.
    reportRow->SetAlignToEnd(true);
    auto* content = new VerticalLayout();
    content->AddLayout(buttons);
    content->AddLayout(tabRow);
    // Likewise the horizontal scroll bar takes its height from the bottom and the report row fills
    // what is left above it.
    auto* reportColumn = new VerticalLayout();
    reportColumn->AddLayout(new StretchLayout(StretchBothWays, reportRow));
    reportColumn->AddControl(horizontal_);
    reportColumn->SetAlignToEnd(true);
    content->AddLayout(new StretchLayout(StretchBothWays, reportColumn));
    contentLayout_ = content;
    contentLayout_->AttachItems();
    SetText("KAR");
    Arrange(10, 10);
    // The form stays hidden until CreateReport has something to show.
    Control::Hide();
}

DiagnosticForm::~DiagnosticForm() = default;

// Each tab is an object of its own on the heap, so pointers to it stay valid when the vector
// grows.
void DiagnosticForm::ReadTabs() {
    tabs_.clear();
    for (DiagnosticTabDefinition& definition : ReadTabDefinitions(DiagnosticTabsPath())) {
        auto tab = std::make_unique<DiagnosticTab>();
        tab->definition = std::move(definition);
        tabs_.push_back(std::move(tab));
    }
}

// Moves a window back from the right and bottom edges, then from the left and top. On a screen
// 1080 high, top 900 with height 300 becomes 780. A height of 1200 gives -120 and then 0, so the
// upper left corner stays reachable.
void DiagnosticForm::KeepOnScreen(int32_t& top, int32_t& left, int32_t width, int32_t height, int32_t screenWidth,
                                  int32_t screenHeight) {
    if (top + height > screenHeight)
        top = screenHeight - height;
    if (left + width > screenWidth)
        left = screenWidth - width;
    top = std::max(top, 0);
    left = std::max(left, 0);
}

void DiagnosticForm::ScrollToStart() {
    vertical_->SetPosition(0.0f);
    horizontal_->SetPosition(0.0f);
}

// Builds the report with the custom settings, whereas the Defaults and tab buttons use the default
// ones. The position is corrected last, from the form's current size and that of the screen.
void DiagnosticForm::CreateReport(std::vector<ReportEntry>& entries) {
    view_->Rebuild(entries, CustomSettingsPath());
    BringToFront();
    ScrollToStart();
    Show();
    int32_t top = GetTop();
    int32_t left = GetLeft();
    KeepOnScreen(top, left, GetWidth(), GetHeight(), GuiSize.width, GuiSize.height);
    SetTop(top);
    SetLeft(left);
}

void DiagnosticForm::EventOccured(Control* sender) {
    if (sender == defaults_) {
        // Works on a copy, so Rebuild does not read from the list it is replacing.
        std::vector<ReportEntry> entries = view_->GetEntries();
        view_->Rebuild(entries, DefaultSettingsPath());
    } else if (sender == allOn_) {
        view_->AllOn();
    } else if (sender == allOff_) {
        view_->AllOff();
    } else if (sender != nullptr && sender->GetName() == "TabButton") {
        // All tab buttons have the same name, so the clicked one is found by its pointer. Its flag
        // is set even if it was already current, so a second click cannot switch it off.
        for (const auto& tab : tabs_) {
            if (tab->button == sender) {
                *tab->button->GetFlag() = true;
                // Set before the rebuild, so that the report is made for the new tab.
                view_->SetCurrentTab(tab.get());
                std::vector<ReportEntry> entries = view_->GetEntries();
                view_->Rebuild(entries, DefaultSettingsPath());
            } else {
                *tab->button->GetFlag() = false;
            }
        }
        ScrollToStart();
    } else {
        // Everything else, a null sender included, is left to the base form.
        Form::EventOccured(sender);
    }
}

// Without a node it returns false; with one it logs the call and returns true, leaving the node as
// it is.
bool DiagnosticForm::SerializeState(bool, int32_t, TiXmlNode* node) {
    if (node == nullptr)
        return false;
    Log("DiagnosticForm Save Load");
    return true;
}
