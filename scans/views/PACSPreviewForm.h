// The patient and study browser: a tool window with two pages. The patient page stacks the
// disk, received and archive lists (only the disk list in a thin-client session); the study
// page shows the studies of the patient whose View was pressed. The title counts the live
// records of all lists together.
#pragma once

#include <string>

#include "gui/Form.h"
#include "scans/PatientDirectories.h"

class ArchivePatientSelectionForm;
class ArchiveStudyForm;
class AutoLayout;
class ImportPatientSelectionForm;
class StorePatientSelectionForm;
class VerticalLayout;
class VisibleStudiesForm;

class PACSPreviewForm : public Form {
  public:
    // Makes the panels (recording each in its process-wide pointer), both pages, and shows
    // the patient page. Hidden, as every form starts. While it lives, a change of the live
    // record counts made off the main thread asks for a frame (SetRecordCountHook).
    PACSPreviewForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height,
                    PatientDirectories& dirs);
    ~PACSPreviewForm() override;

    // "Patients: p, Studies: s, Series: r, Images: i" from the live counters.
    void OnUpdate() override;
    // The close box hides the form; the study page's Back empties the study page and returns to
    // the patient page.
    void EventOccured(Control* sender) override;
    // Makes the page the form's content and arranges the form around it.
    void ShowPage(VerticalLayout* page);
    // Hands the patient to the study panel (which loads it on a worker), then shows the study
    // page for a patient, the patient page for none; acts on the one browser.
    static void ShowPatient(const std::shared_ptr<ImportDicomPatient>& patient);

    static std::string CountsTitle();

    VerticalLayout* GetPatientPage() const { return patientPage_; }
    VerticalLayout* GetStudyPage() const { return studyPage_; }
    bool IsPatientPageShown() const { return contentLayout_ == patientPage_; }
    ImportPatientSelectionForm* GetDiskPanel() const { return disk_; }
    StorePatientSelectionForm* GetReceivedPanel() const { return received_; }
    ArchivePatientSelectionForm* GetArchivePanel() const { return archive_; }
    ArchiveStudyForm* GetArchiveForm() const { return archiveForm_; }
    VisibleStudiesForm* GetStudyPanel() const { return studies_; }

  private:
    // Both are owned here; the form's content points at the one shown.
    VerticalLayout* patientPage_ = nullptr;
    VerticalLayout* studyPage_ = nullptr;
    ImportPatientSelectionForm* disk_ = nullptr;
    StorePatientSelectionForm* received_ = nullptr;
    ArchivePatientSelectionForm* archive_ = nullptr;
    // Made and deleted here, parented to the root document.
    ArchiveStudyForm* archiveForm_ = nullptr;
    VisibleStudiesForm* studies_ = nullptr;
};

// The process-wide pointers through which the rest of the system reaches the browser and its
// panels; null when not made. The browser's is set by whoever made it (the root document).
PACSPreviewForm* GetPACSPreviewForm();
void SetPACSPreviewForm(PACSPreviewForm* form);
ImportPatientSelectionForm* GetImportPatientSelectionForm();
StorePatientSelectionForm* GetStorePatientSelectionForm();
ArchivePatientSelectionForm* GetArchivePatientSelectionForm();
VisibleStudiesForm* GetVisibleStudiesForm();
