/*
 * Builds the import browser from two pages, the stacked patient lists and the studies of one
 * patient, and shows one at a time. ShowPatient is the way in from other code: it gives the study
 * panel its patient and switches the page, and a null patient leads back to the lists.
 * Process-wide atomic pointers let code elsewhere find the browser and its panels. The constructor
 * publishes the panels, SetPACSPreviewForm publishes the browser itself, and the destructor
 * withdraws them all before the pages are deleted.
 */
#include "scans/views/PACSPreviewForm.h"

#include <atomic>

#include "gui/ControlLifetime.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/RootControl.h"
#include "platform/Session.h"
#include "scans/DicomRegistry.h"
#include "scans/ImportDicomImage.h"
#include "scans/ImportDicomPatient.h"
#include "scans/views/ArchiveStudyForm.h"
#include "scans/views/ImportPatientSelectionForm.h"
#include "scans/views/StorePatientSelectionForm.h"
#include "scans/views/VisibleStudiesForm.h"

namespace {

constexpr int32_t StretchBoth = StretchLayout::Vertically | StretchLayout::Horizontally;

std::atomic<PACSPreviewForm*> browser{nullptr};
std::atomic<ImportPatientSelectionForm*> diskPanel{nullptr};
std::atomic<StorePatientSelectionForm*> receivedPanel{nullptr};
std::atomic<ArchivePatientSelectionForm*> archivePanel{nullptr};
std::atomic<VisibleStudiesForm*> studyPanel{nullptr};

// Clears the pointer only if it still names this panel, so one published since by another browser
// survives. The panel is passed by value because a failed exchange writes the pointer's present
// value into it.
template <class T> void Forget(std::atomic<T*>& pointer, T* panel) {
    pointer.compare_exchange_strong(panel, nullptr);
}

void DeletePage(VerticalLayout* page) {
    if (!page)
        return;
    page->ReleaseItems(true);
    delete page;
}

} // namespace

PACSPreviewForm* GetPACSPreviewForm() {
    return browser.load();
}

// The constructor does not call this, so ShowPatient does nothing until whoever made the form has
// registered it.
void SetPACSPreviewForm(PACSPreviewForm* form) {
    browser.store(form);
}

ImportPatientSelectionForm* GetImportPatientSelectionForm() {
    return diskPanel.load();
}

StorePatientSelectionForm* GetStorePatientSelectionForm() {
    return receivedPanel.load();
}

ArchivePatientSelectionForm* GetArchivePatientSelectionForm() {
    return archivePanel.load();
}

VisibleStudiesForm* GetVisibleStudiesForm() {
    return studyPanel.load();
}

PACSPreviewForm::PACSPreviewForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                                 int32_t height, PatientDirectories& dirs)
    : Form(parent, name, top, left, width, height, true) {
    SetText("Import");
    auto* panels = new EqualSizedLayout();
    panels->SetFlags(EqualSizedLayout::Stacked);
    disk_ = new ImportPatientSelectionForm(this, "ImportPatientSelectionForm", dirs);
    diskPanel.store(disk_);
    panels->AddControl(disk_);
    // On a thin client neither panel is made and the getters for them go on returning null, so
    // their callers have to test the result.
    if (!IsThinClient()) {
        received_ = new StorePatientSelectionForm(this, "StorePatientSelectionForm", dirs);
        receivedPanel.store(received_);
        archive_ = new ArchivePatientSelectionForm(this, "ArchivePatientSelectionForm", dirs);
        archivePanel.store(archive_);
        panels->AddControl(received_);
        panels->AddControl(archive_);
    }
    patientPage_ = new VerticalLayout();
    patientPage_->AddLayout(new StretchLayout(StretchBoth, panels));
    patientPage_->AttachItems();

    studies_ = new VisibleStudiesForm(this, "VisibleStudiesForm", 0, 0, 0, 0, dirs);
    studyPanel.store(studies_);
    auto* studies = new HorizontalLayout();
    studies->AddLayout(new StretchLayout(StretchBoth, studies_));
    studyPage_ = new VerticalLayout();
    studyPage_->AddLayout(studies);
    studyPage_->AttachItems();

    // A window of its own: the root document is its parent.
    archiveForm_ = new ArchiveStudyForm(RootControl::Instance(), "ArchiveStudyForm");

    SetResizable(true, true, true, true);
    // Each page is shown and arranged once here; the second call leaves the patient lists in view.
    ShowPage(studyPage_);
    ShowPage(patientPage_);
    // The title shows the live counts, which filing and releasing threads change.
    SetRecordCountHook(RequestRedrawFromWorker);
}

PACSPreviewForm::~PACSPreviewForm() {
    // Withdrawn first, so a change in the record counts no longer asks for redraws on behalf of a
    // browser being taken down.
    SetRecordCountHook(nullptr);
    // The exchange needs a variable it can write to, which this is not. A browser registered since
    // stays in place.
    PACSPreviewForm* self = this;
    browser.compare_exchange_strong(self, nullptr);
    Forget(diskPanel, disk_);
    Forget(receivedPanel, received_);
    Forget(archivePanel, archive_);
    Forget(studyPanel, studies_);
    // Not a child of the browser: deleted here unless its parent took it along already (its
    // destructor then cleared the process-wide pointer). It leaves the root's list before its
    // destructors run: a load's worker raising its progress form walks that list meanwhile.
    if (archiveForm_ && GetArchiveStudyForm() == archiveForm_)
        DestroyControl(archiveForm_);
    // Points at one of the two pages deleted below, so it is cleared before it can dangle during
    // the rest of the destruction.
    contentLayout_ = nullptr;
    // The study panel goes first: its destructor waits for a running load.
    DeletePage(studyPage_);
    DeletePage(patientPage_);
}

// The four counts are read one after another while other threads may be filing, so a title can mix
// moments, for example a new study counted before its images. The next update puts it right.
std::string PACSPreviewForm::CountsTitle() {
    return "Patients: " + std::to_string(LivePatientCount.load()) +
           ", Studies: " + std::to_string(RegisteredStudyCount()) +
           ", Series: " + std::to_string(RegisteredSeriesCount()) +
           ", Images: " + std::to_string(LiveImageCount.load());
}

void PACSPreviewForm::OnUpdate() {
    SetText(CountsTitle());
}

void PACSPreviewForm::EventOccured(Control* sender) {
    // The null test keeps an event without a sender from matching a button that does not exist.
    // Closing only hides the form, so its lists and any running work remain.
    if (sender && sender == GetCloseBox())
        Hide();
    else if (sender && sender == studies_->GetBackButton())
        ShowPatient({});
}

// Hides both pages first, so it works whichever was shown, even the same one again. contentLayout_
// is switched before the form is arranged, so that the arranging works on the new page.
void PACSPreviewForm::ShowPage(VerticalLayout* page) {
    patientPage_->Hide();
    studyPage_->Hide();
    contentLayout_ = page;
    page->Show();
    Form::Arrange(10, 10);
    Form::Arrange(10, 10);
}

// The study panel gets its patient before the page appears, so it does not come up with the
// previous one. A null patient is passed on as well, and the patient page is then shown.
void PACSPreviewForm::ShowPatient(const std::shared_ptr<ImportDicomPatient>& patient) {
    PACSPreviewForm* form = GetPACSPreviewForm();
    if (!form)
        return;
    if (VisibleStudiesForm* studies = GetVisibleStudiesForm())
        studies->SetPatient(patient);
    form->ShowPage(patient ? form->studyPage_ : form->patientPage_);
}
