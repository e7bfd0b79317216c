// The browser's disk list: "LoadPatients" ("Disc") asks for a folder and files every DICOM file
// below it into a new disk directory, on the folder dialog's worker, while the list fills.
#pragma once

#include <memory>
#include <string>

#include "scans/views/PatientSelectionPanel.h"

class FolderDialog;
class PictureButton;

class ImportPatientSelectionForm : public PatientSelectionPanel {
  public:
    ImportPatientSelectionForm(Control* parent, const std::string& name, PatientDirectories& dirs);
    ~ImportPatientSelectionForm() override;

    // "LoadPatients": drops the selection, empties the study page, then opens the folder dialog
    // unless it is busy, the button disabled at once so a second press cannot start another.
    void EventOccured(Control* sender) override;
    // The button stays disabled while the dialog is busy (browsing, then scanning).
    void OnUpdate() override;
    // The dialog's callback, on its worker: scans the chosen folder.
    void OnFolderChosen(std::string path);

    // The scan's control changes are posted to the main thread; the bar is reset at once.
    void OnScanBegin() override;
    void OnScanEnd() override;
    void OnOldDirectoryReleased() override;

    PictureButton* GetLoadButton() const { return loadButton_; }
    FolderDialog* GetFolderDialog() const { return dialog_.get(); }

  private:
    std::unique_ptr<FolderDialog> dialog_;
    PictureButton* loadButton_ = nullptr;
    // Posted tasks hold it weakly: a task that runs after the panel has gone does nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
