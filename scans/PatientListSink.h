// The seam between the patient directories' jobs and the browser's patient lists: a list
// receives its directory's new patients (and the resets and scans that empty it) through a
// PatientListSink, connected to the directory currently in its slot by a PatientListConnection.
#pragma once

#include <boost/signals2/connection.hpp>
#include <memory>
#include <mutex>

#include "scans/PatientDirectories.h"

class PatientListSink {
  public:
    virtual ~PatientListSink() = default;
    // A new patient of the connected directory, on the thread that filed it; an empty pointer
    // asks to delete every row.
    virtual void OnPatientAdded(std::shared_ptr<ImportDicomPatient> patient) = 0;
    // A folder scan starts (the list's button is disabled, its progress form shown) and ends
    // (the progress form is hidden); on the scanning thread.
    virtual void OnScanBegin() {}
    virtual void OnScanEnd() {}
    // The scan's previous directory has been released, on the freeing worker.
    virtual void OnOldDirectoryReleased() {}
};

class PatientListConnection {
  public:
    PatientListConnection() = default;
    PatientListConnection(const PatientListConnection&) = delete;
    PatientListConnection& operator=(const PatientListConnection&) = delete;

    // Connects the sink to the directory now in the slot; patients already there get no call.
    // The sink must outlive the connection.
    void Connect(PatientDirectories& directories, DirectoryKind kind, PatientListSink& sink);
    void Disconnect();

  private:
    std::mutex mutex_;
    boost::signals2::scoped_connection connection_;
};
