/*
 * Shows one of two logs in a single read-out box. The constructor builds the toggles and the box
 * and registers the page in LogPage; a click on one toggle sets the other to the opposite, and
 * OnUpdate copies the chosen log's text when its line count differs from the one last shown. Those
 * counts are kept outside the form and outlive it.
 */
#include "navigation/IGTLLogForm.h"

#include <atomic>

#include "gui/Font.h"
#include "gui/Layouts.h"
#include "gui/Spacer.h"
#include "gui/TextBox.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLForm.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLSet.h"
#include "navigation/NavigationGlobals.h"
#include "navigation/NavigationPages.h"

namespace {

constexpr int32_t StretchBoth = 3;

// The line counts of the two logs when their text was last put into the box.
std::atomic<int32_t> shownSessionLines{0};
std::atomic<int32_t> shownSceneLines{0};

// The log box draws with the GUI's fixed-width font.
class FixedFontTextBox : public TextBox {
  public:
    FixedFontTextBox(Control* parent, const std::string& name, int32_t width)
        : TextBox(parent, name, 0, 0, width, true, false, 0) {
        if (FixedFont)
            font_ = FixedFont;
    }
};

// An inverted toggle stores the opposite value: checked true on an inverted one writes false. Only
// the flag is written, so no event is sent and EventOccured does not call itself through it.
void SetChecked(ToggleButton* toggle, bool checked) {
    *toggle->GetFlag() = checked != toggle->IsInverted();
}

} // namespace

// A new page starts with an empty box while the counts live on. At 0 they make OnUpdate fill the
// box from a log that has lines.
void ResetShownLogCounts() {
    shownSessionLines.store(0);
    shownSceneLines.store(0);
}

IGTLLogForm::IGTLLogForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                         int32_t height)
    : Panel(parent, name, top, left, width, height) {
    sceneToggle_ = new ToggleButton(this, "ButtonShowSetLog", 0, 0, "Set");
    sessionToggle_ = new ToggleButton(this, "ButtonShowInterfaceLog", 0, 0, "Interface");
    SetChecked(sessionToggle_, true);
    logText_ = new FixedFontTextBox(this, "TextLog", 400);
    logText_->Disable();

    auto* toggles = new HorizontalLayout();
    toggles->AddControl(sceneToggle_);
    toggles->AddControl(DefaultSpacer());
    toggles->AddControl(sessionToggle_);
    auto* page = new VerticalLayout();
    page->AddLayout(toggles);
    page->AddControl(DefaultSpacer());
    page->AddLayout(new StretchLayout(StretchBoth, logText_));
    SetLayout(page);
    page->AttachItems();
    ArrangeDefault();
    ArrangeDefault();
    LogPage.store(this);
}

IGTLLogForm::~IGTLLogForm() {
    IGTLLogForm* self = this;
    // Clears the global only if it still points to this page, so a newer page that registered
    // meanwhile stays registered.
    LogPage.compare_exchange_strong(self, nullptr);
    if (layout_)
        layout_->ReleaseItems(true);
}

// Unchecking one toggle checks the other, so a click never leaves both off. Events of other
// controls go on to the parent.
void IGTLLogForm::EventOccured(Control* sender) {
    if (sender == sceneToggle_) {
        SetChecked(sessionToggle_, !sceneToggle_->IsChecked());
    } else if (sender == sessionToggle_) {
        SetChecked(sceneToggle_, !sessionToggle_->IsChecked());
    } else if (sender == logText_) {
        return;
    } else if (Control* parent = GetParent()) {
        parent->EventOccured(sender);
    }
}

void IGTLLogForm::OnUpdate() {
    const std::shared_ptr<IGTLInterface> session = GetIGTLInterface();
    if (!session)
        return;
    if (sessionToggle_->IsChecked()) {
        // The count is read before the text: a line added in between is shown now and causes one
        // more rewrite, whereas the other order could miss it.
        const int32_t lines = session->GetChangeCount();
        if (lines != shownSessionLines.load()) {
            shownSessionLines.store(lines);
            logText_->SetText(session->GetText());
        }
    } else if (sceneToggle_->IsChecked()) {
        IGTLForm* window = FindNavigationWindow();
        const std::shared_ptr<IGTLSet> scene = window ? window->GetSet() : nullptr;
        if (!scene)
            return;
        const int32_t lines = scene->GetChangeCount();
        if (lines != shownSceneLines.load()) {
            shownSceneLines.store(lines);
            logText_->SetText(scene->GetText());
        }
    }
}
