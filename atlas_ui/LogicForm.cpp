/*
 * Builds a window whose two pages, a list of elements and a list of results, sit under one shared
 * header. The constructor creates the controls, wraps them in nested layouts and selects the first
 * tab; from then on SelectTab swaps contentLayout_ between elementsPage_ and resultsPage_. Because
 * header_ belongs to both pages, the form keeps every layout it makes in ownedLayouts_ and takes
 * them apart itself in the destructor. The two global page pointers follow the lifetime of the
 * form's pages.
 */
#include "atlas_ui/LogicForm.h"

#include "atlas_ui/LogicEngine.h"
#include "atlas_ui/LogicResultForm.h"
#include "atlas_ui/LogicSearchBox.h"
#include "atlas_ui/LogicUIDForm.h"
#include "gui/Button.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/Spacer.h"
#include "gui/ToggleButton.h"

LogicUIDForm* LogicUIDPage = nullptr;
LogicResultForm* LogicResultPage = nullptr;

namespace {

constexpr int32_t StretchBoth = StretchLayout::Vertically | StretchLayout::Horizontally;

// An inverted toggle counts as checked when its flag is false, so checking one stores true !=
// true, which is false.
void SetChecked(ToggleButton* toggle, bool checked) {
    *toggle->GetFlag() = checked != toggle->IsInverted();
}

} // namespace

LogicForm::LogicForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height)
    : Form(parent, name, top, left, width, height, true) {
    SetText("Intelligence");
    StartLogicLoader();

    uidForm_ = new LogicUIDForm(this, "LogicUIDForm", 0, 0, 400, 400);
    resultForm_ = new LogicResultForm(this, "LogicResultForm", 0, 0, 400, 400);
    LogicUIDPage = uidForm_;
    LogicResultPage = resultForm_;
    AddChild(uidForm_);
    AddChild(resultForm_);

    labelSearch_ = new Label(this, "LabelSearch", 0, 0, 0, "Search: ", LabelAlignLeft);
    textSearch_ = new LogicSearchBox(this, "TextSearch");
    buttonAdd_ = new Button(this, "ButtonAdd", 0, 0, "Add");
    buttonUIDs_ = new ToggleButton(this, "ButtonUIDs", 0, 0, "Elements");
    buttonResults_ = new ToggleButton(this, "ButtonResults", 0, 0, "Results");
    for (Control* control : std::vector<Control*>{labelSearch_, textSearch_, buttonAdd_, buttonUIDs_, buttonResults_})
        AddChild(control);

    // Records each layout for the destructor and returns it with its concrete type, so that calls
    // can be nested.
    const auto own = [this](auto* layout) {
        ownedLayouts_.push_back(layout);
        return layout;
    };
    auto* tabs = own(new HorizontalLayout());
    tabs->AddControls({buttonUIDs_, TinySpacer(), buttonResults_});
    auto* boxRow = own(new HorizontalLayout());
    boxRow->AddLayout(own(new StretchLayout(StretchLayout::Horizontally, textSearch_)));
    boxRow->AddControl(buttonAdd_);
    // Add takes its width from the right end and the box fills what is left; stretched from
    // the left, the box would take the whole row and push Add out of the form.
    boxRow->SetAlignToEnd(true);
    auto* searchRow = own(new HorizontalLayout());
    searchRow->AddControl(labelSearch_);
    searchRow->AddLayout(own(new StretchLayout(StretchLayout::Horizontally, boxRow)));
    header_ = static_cast<VerticalLayout*>(own(new VerticalLayout()));
    header_->AddLayout(tabs);
    header_->AddLayout(own(new StretchLayout(StretchLayout::Horizontally, searchRow)));

    elementsPage_ = static_cast<VerticalLayout*>(own(new VerticalLayout()));
    elementsPage_->AddLayout(header_);
    elementsPage_->AddLayout(own(new StretchLayout(StretchBoth, uidForm_)));
    resultsPage_ = static_cast<VerticalLayout*>(own(new VerticalLayout()));
    resultsPage_->AddLayout(header_);
    resultsPage_->AddLayout(own(new StretchLayout(StretchBoth, resultForm_)));

    // Gives the form content for this first Arrange; SelectTab then hides the other page and sets
    // the tab buttons.
    contentLayout_ = elementsPage_;
    Arrange(10, 10);
    SelectTab(buttonUIDs_);
}

LogicForm::~LogicForm() {
    // Cleared only while it still points to this form's page, so a form made later keeps its own
    // pointer.
    if (LogicUIDPage == uidForm_)
        LogicUIDPage = nullptr;
    if (LogicResultPage == resultForm_)
        LogicResultPage = nullptr;
    // The pages share the header: take the layouts apart here instead of letting the form
    // delete its content with every control it holds.
    contentLayout_ = nullptr;
    // Every layout lets go of its entries before the first one is deleted, since they refer to
    // each other and header_ is entered in two of them.
    for (AutoLayout* layout : ownedLayouts_)
        layout->Clear();
    for (AutoLayout* layout : ownedLayouts_)
        delete layout;
    for (Control* control : std::vector<Control*>{labelSearch_, textSearch_, buttonAdd_, buttonUIDs_, buttonResults_,
                                                  uidForm_, resultForm_})
        delete control;
}

void LogicForm::OnUpdate() {
    if (!LogicStatementsLoaded())
        Hide();
}

void LogicForm::EventOccured(Control* sender) {
    if (sender == buttonUIDs_ || sender == buttonResults_) {
        SelectTab(sender);
        return;
    }
    // The null check keeps a null sender from matching a missing close box.
    if (sender && sender == static_cast<Control*>(GetCloseBox()))
        Form::EventOccured(sender);
}

// A control that is neither tab unchecks both buttons and leaves the current page as the content.
void LogicForm::SelectTab(Control* tab) {
    // Both pages are hidden before one is shown. Hiding the other page afterwards could take the
    // shared header with it.
    elementsPage_->Hide();
    resultsPage_->Hide();
    const std::pair<ToggleButton*, VerticalLayout*> pages[] = {{buttonUIDs_, elementsPage_},
                                                               {buttonResults_, resultsPage_}};
    for (const auto& [button, page] : pages) {
        if (button == tab) {
            contentLayout_ = page;
            // Set even when the tab was already active, so a second click on it cannot leave it
            // unchecked.
            SetChecked(button, true);
        } else {
            SetChecked(button, false);
        }
    }
    if (contentLayout_)
        contentLayout_->Show();
    Arrange(10, 10);
}
