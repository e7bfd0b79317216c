#include "scans/PatientListSink.h"

#include "scans/DicomDirectory.h"

void PatientListConnection::Connect(PatientDirectories& directories, DirectoryKind kind, PatientListSink& sink) {
    std::shared_ptr<DicomDirectory> directory = directories.Get(kind);
    boost::signals2::connection connection = directory->PatientAdded.connect(
        [&sink](std::shared_ptr<ImportDicomPatient> patient) { sink.OnPatientAdded(std::move(patient)); });
    std::lock_guard lock(mutex_);
    connection_ = connection;
}

void PatientListConnection::Disconnect() {
    std::lock_guard lock(mutex_);
    connection_.disconnect();
}
