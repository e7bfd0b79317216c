/*
 * Builds the received and archive patient lists on one shared panel, differing in the directory
 * kind passed down the constructors. The archive list also owns a folder load, started last and
 * joined first.
 */
#include "scans/views/StorePatientSelectionForm.h"

#include "foundation/Paths.h"
#include "scans/DirectoryJobs.h"

StorePatientSelectionForm::StorePatientSelectionForm(Control* parent, const std::string& name, PatientDirectories& dirs)
    : StorePatientSelectionForm(parent, name, dirs, DirectoryKind::Received) {}

StorePatientSelectionForm::StorePatientSelectionForm(Control* parent, const std::string& name, PatientDirectories& dirs,
                                                     DirectoryKind kind)
    : PatientSelectionPanel(parent, name, dirs, kind) {
    Finish(nullptr);
}

ArchivePatientSelectionForm::ArchivePatientSelectionForm(Control* parent, const std::string& name,
                                                         PatientDirectories& dirs)
    : StorePatientSelectionForm(parent, name, dirs, DirectoryKind::Archive) {
    load_ = StartArchiveFolderLoad(dirs_, GetWorkingDirectory());
}

ArchivePatientSelectionForm::~ArchivePatientSelectionForm() {
    // Joined here because the load was given dirs_, and the base parts are destroyed after this
    // body.
    load_.Join();
}
