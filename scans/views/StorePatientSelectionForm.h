// The browser's received list (objects pushed to the storage service) and, with the same shape,
// its archive list, which reads the archive folder when it is made.
#pragma once

#include "scans/views/PatientSelectionPanel.h"

class StorePatientSelectionForm : public PatientSelectionPanel {
  public:
    StorePatientSelectionForm(Control* parent, const std::string& name, PatientDirectories& dirs);

  protected:
    StorePatientSelectionForm(Control* parent, const std::string& name, PatientDirectories& dirs, DirectoryKind kind);
};

class ArchivePatientSelectionForm : public StorePatientSelectionForm {
  public:
    // Connects, then loads every archive index of the program folder's "Archive" on a worker.
    ArchivePatientSelectionForm(Control* parent, const std::string& name, PatientDirectories& dirs);
    ~ArchivePatientSelectionForm() override;

    // Waits for the archive folder load (tests).
    void JoinLoad() { load_.Join(); }

  private:
    WorkerHandle load_;
};
