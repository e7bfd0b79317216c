/*
 * Lets the user choose a folder and scans it into the patient directories without blocking the
 * window. The button opens the folder dialog, whose worker calls OnFolderChosen and runs the scan
 * there, with this panel receiving the scan's notices. Those notices arrive off the main thread,
 * so their changes to the button and the progress form are posted through PostWhileAlive. Once a
 * frame OnUpdate matches the button to the dialog's busy state.
 */
#include "scans/views/ImportPatientSelectionForm.h"

#include "foundation/FolderDialog.h"
#include "foundation/TaskQueue.h"
#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/ProgressBarForm.h"
#include "gui/Spacer.h"
#include "scans/DirectoryJobs.h"
#include "scans/views/PACSPreviewForm.h"

namespace {

constexpr int32_t DiscPicture = 176;

// Before a font is loaded a line counts as 16 pixels, which makes the 4 by 3 line button 64 by 48.
int32_t TextLineHeight() {
    return TextFont ? TextFont->lineHeight : 16;
}

// Runs the change on the main thread while the panel still exists.
void PostWhileAlive(const std::shared_ptr<int>& alive, std::function<void()> change) {
    MainTaskQueue().Post([token = std::weak_ptr<int>(alive), change = std::move(change)] {
        if (token.lock())
            change();
    });
}

} // namespace

ImportPatientSelectionForm::ImportPatientSelectionForm(Control* parent, const std::string& name,
                                                       PatientDirectories& dirs)
    : PatientSelectionPanel(parent, name, dirs, DirectoryKind::Disk) {
    dialog_ = std::make_unique<FolderDialog>(this, &ImportPatientSelectionForm::OnFolderChosen);
    const int32_t line = TextLineHeight();
    loadButton_ = new PictureButton(this, "LoadPatients", 0, 0, 4 * line, 3 * line, DiscPicture, DiscPicture, "Disc");
    auto* buttons = new HorizontalLayout();
    buttons->AddControl(loadButton_);
    auto* header = new HorizontalLayout();
    header->AddControl(label_);
    header->AddControl(DefaultSpacer());
    header->AddLayout(new AlignLayout(AlignLayout::Right, buttons));
    Finish(header);
}

// The reset has to be explicit. Members are destroyed in reverse order, so alive_ would go before
// dialog_, and a worker still posting would read a dead pointer.
ImportPatientSelectionForm::~ImportPatientSelectionForm() {
    // The dialog's worker may be scanning into this panel: it ends before the panel goes.
    dialog_.reset();
}

void ImportPatientSelectionForm::EventOccured(Control* sender) {
    if (sender != loadButton_) {
        PatientSelectionPanel::EventOccured(sender);
        return;
    }
    // Cleared even if the dialog is busy, so the browser returns to its patient lists on every
    // press.
    SetSelectedPatient({});
    if (GetPACSPreviewForm())
        PACSPreviewForm::ShowPatient(GetSelectedPatient());
    if (dialog_ && !dialog_->IsBusy()) {
        loadButton_->Disable();
        FolderDialog::ShowAsync(dialog_.get());
    }
}

// Needs no notice from the dialog: if the user cancels, the button comes back on the first update
// after it stops being busy.
void ImportPatientSelectionForm::OnUpdate() {
    if (!dialog_)
        return;
    if (dialog_->IsBusy())
        loadButton_->Disable();
    else
        loadButton_->Enable();
}

void ImportPatientSelectionForm::OnFolderChosen(std::string path) {
    ScanFolder(path, dirs_, connection_, *this);
}

void ImportPatientSelectionForm::OnScanBegin() {
    if (ProgressBarControl* bar = progressForm_->GetBar())
        bar->Reset(0);
    // Posted tasks capture the raw this, so PostWhileAlive's check of the token must come before
    // the change runs.
    PostWhileAlive(alive_, [this] {
        loadButton_->Disable();
        progressForm_->BringToFront();
        progressForm_->Show();
    });
}

void ImportPatientSelectionForm::OnScanEnd() {
    PostWhileAlive(alive_, [this] { progressForm_->Hide(); });
}

void ImportPatientSelectionForm::OnOldDirectoryReleased() {
    // The next frame disables it again while the dialog is still busy.
    PostWhileAlive(alive_, [this] { loadButton_->Enable(); });
}
