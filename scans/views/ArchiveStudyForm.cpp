/*
 * Builds and runs the modal dialog that collects the two texts for archiving a study. The
 * constructor makes the controls, nests them in layouts and then registers the form in a
 * process-wide pointer that GetArchiveStudyForm returns. Open prepares the boxes and swaps the
 * signal's slot; a later button press arrives in EventOccured, which raises the signal or just
 * hides the form. The form is hidden, not destroyed, so its controls serve the next Open.
 */
#include "scans/views/ArchiveStudyForm.h"

#include <atomic>

#include "gui/Button.h"
#include "gui/CharacterFilters.h"
#include "gui/DisplayState.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/Spacer.h"
#include "gui/TextBox.h"

namespace {

constexpr int32_t FormWidth = 400;
constexpr int32_t FormHeight = 200;
constexpr int32_t BoxWidth = 200;

constexpr const char* CaptionText =
    "Please enter a Patient ID and a Description for this study; this information will be used to lookup the study "
    "later.  It's important not to use any patient-identifying information to remain HIPAA Compliant.  (For example, "
    "use a description along the lines of 'Left Occipital Lobe GBM PostOp')";

std::atomic<ArchiveStudyForm*> archivalForm{nullptr};

HorizontalLayout* Row(std::initializer_list<Control*> controls) {
    auto* row = new HorizontalLayout();
    for (Control* control : controls)
        row->AddControl(control);
    return row;
}

} // namespace

// Hands out a plain pointer with no share in the form's life; the atomic covers the pointer, not
// the object behind it.
ArchiveStudyForm* GetArchiveStudyForm() {
    return archivalForm.load();
}

ArchiveStudyForm::ArchiveStudyForm(Control* parent, const std::string& name)
    : Form(parent, name, 0, 0, FormWidth, FormHeight, true) {
    SetText("Study Archival");
    SetModal(true);
    caption_ = new Label(this, "LabelCaption", 0, 0, FormWidth - 20, CaptionText, LabelAlignLeft);
    patientIdLabel_ = new Label(this, "LabelPatientID", 0, 0, 0, "Patient ID: ", LabelAlignLeft);
    patientId_ = new TextBox(this, "TextPatientID", 0, 0, BoxWidth, false, false, 0);
    patientId_->SetCharacterFilter(IsAsciiLetterOrDigit);
    descriptionLabel_ = new Label(this, "LabelPatientDescription", 0, 0, 0, "Description: ", LabelAlignLeft);
    description_ = new TextBox(this, "TextPatientDescription", 0, 0, BoxWidth, false, false, 0);
    // The description takes a different filter from the ID box, one for characters allowed in file
    // names.
    description_->SetCharacterFilter(IsFileNameCharacter);
    archive_ = new Button(this, "ButtonArchive", 0, 0, "Archive");
    cancel_ = new Button(this, "ButtonCancel", 0, 0, "Cancel");

    contentLayout_ = new VerticalLayout();
    contentLayout_->AddLayout(new StretchLayout(StretchLayout::Horizontally, caption_));
    contentLayout_->AddControl(DoubleSpacer());
    contentLayout_->AddLayout(
        new StretchLayout(StretchLayout::Horizontally, Row({patientIdLabel_, DefaultSpacer(), patientId_})));
    contentLayout_->AddControl(DefaultSpacer());
    contentLayout_->AddLayout(
        new StretchLayout(StretchLayout::Horizontally, Row({descriptionLabel_, DefaultSpacer(), description_})));
    contentLayout_->AddControl(DoubleSpacer());
    contentLayout_->AddLayout(new AlignLayout(
        AlignLayout::CentreHorizontally, Row({DefaultSpacer(), archive_, DefaultSpacer(), cancel_, DefaultSpacer()})));
    contentLayout_->AttachItems();
    Arrange(10, 10);
    Arrange(10, 10);
    // Registered last, so that the pointer does not lead to a form whose controls are still
    // unmade.
    archivalForm.store(this);
}

ArchiveStudyForm::~ArchiveStudyForm() {
    ArchiveStudyForm* self = this;
    // Clears the registration if it still names this form; a form registered later stays. A failed
    // exchange overwrites its first argument, hence the local copy of this.
    archivalForm.compare_exchange_strong(self, nullptr);
    ArchiveRequested.disconnect_all_slots();
}

void ArchiveStudyForm::Open(const std::string& patientId, std::function<void(std::string, std::string)> callable) {
    patientId_->SetText(patientId);
    description_->SetText("");
    // The previous caller's slot has to go before the new one is connected, or both would receive
    // the next answer.
    ArchiveRequested.disconnect_all_slots();
    // With an empty callable nothing is connected, and "Archive" then just hides the form.
    if (callable)
        ArchiveRequested.connect(std::move(callable));
    // Worked out at each opening, so it follows the current screen and form size: a form 400 wide
    // on a screen 1920 wide gets left = (1920 - 400) / 2 = 760.
    SetTop((GuiSize.height - GetHeight()) / 2);
    SetLeft((GuiSize.width - GetWidth()) / 2);
    Show();
    BringToFront();
}

void ArchiveStudyForm::EventOccured(Control* sender) {
    if (!sender)
        return;
    if (sender == archive_) {
        const std::string patientId = patientId_->GetText();
        const std::string description = description_->GetText();
        // The slots run inside this call with copies of the texts, so the form stays visible until
        // they have returned.
        ArchiveRequested(patientId, description);
        Hide();
    } else if (sender == cancel_ || sender == GetCloseBox()) {
        Hide();
    }
}
