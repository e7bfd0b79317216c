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

// A signals2 disconnect does not wait for a slot already running on a filing thread. The slot
// therefore reaches the sink through a gate of this connection, counting the calls it runs;
// DisconnectAndWait returns only once no call of any of this connection's gates runs on
// another thread, so the sink may go after it. Disconnect alone only stops new calls: the jobs
// that reconnect a list use it, and a call may be waiting on them.
class PatientListConnection {
  public:
    PatientListConnection();
    ~PatientListConnection();
    PatientListConnection(const PatientListConnection&) = delete;
    PatientListConnection& operator=(const PatientListConnection&) = delete;

    // Connects the sink to the directory now in the slot; patients already there get no call.
    // The sink must stay until DisconnectAndWait (or the destructor) has returned.
    void Connect(PatientDirectories& directories, DirectoryKind kind, PatientListSink& sink);
    // No call into the sink starts any more; calls already running go on.
    void Disconnect();
    // Disconnect, then wait for the calls still running on other threads (calls the waiting
    // thread is itself inside are not waited for).
    void DisconnectAndWait();

  private:
    struct Calls;
    struct Gate;

    std::mutex mutex_;
    boost::signals2::scoped_connection connection_;
    std::shared_ptr<Calls> calls_;
    std::shared_ptr<Gate> gate_;
};
