// The root of a patient tree: files DICOM data sets into patient, study, series and image
// records and rebuilds archived studies from their index files.
//
// Lock order: the filing lock, then the patient-list lock, then the records' locks parent
// before child (patient, study, series, image, data-set holder).
#pragma once

#include <atomic>
#include <boost/signals2/signal.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Locks.h"

class DcmDataset;
class DcmFileFormat;
class ImportDicomPatient;
class ImportDicomSeries;
class ImportDicomStudy;
class PendingSignals;

// Live DicomDirectory records.
extern std::atomic<int32_t> LiveDirectoryCount;

// Made only by std::make_shared: the directory hands out weak pointers to itself.
class DicomDirectory : public std::enable_shared_from_this<DicomDirectory> {
  public:
    // Registers the codecs and the diffusion dictionary entries (once per process).
    DicomDirectory();
    ~DicomDirectory();
    DicomDirectory(const DicomDirectory&) = delete;
    DicomDirectory& operator=(const DicomDirectory&) = delete;

    // Files one data set. Safe from any thread: filing into one directory is serialised, and
    // the new records' signals are raised after the lock is released, on this thread, from the
    // image up to the patient.
    void AddFile(const std::shared_ptr<DcmDataset>& dataset);
    // The data set of a loaded file; the file object is kept alive with it.
    void AddFile(const std::shared_ptr<DcmFileFormat>& file);
    // Appends an already built patient and announces it; no duplicate check (archive reader).
    void AddPatient(const std::shared_ptr<ImportDicomPatient>& patient);

    std::vector<std::shared_ptr<ImportDicomPatient>> GetPatients();
    // Exact byte comparison of PatientID, then PatientName; the first match wins.
    std::shared_ptr<ImportDicomPatient> FindPatient(const std::string& patientId, const std::string& patientName);
    std::shared_ptr<ImportDicomStudy> FindStudy(const std::string& studyInstanceUid);
    std::shared_ptr<ImportDicomSeries> FindSeries(const std::string& seriesInstanceUid);

    // Reads one archive index (written by ArchiveStudy) into the directory; the images read
    // their files on first use. False for an unreadable or malformed index.
    bool LoadArchive(const std::string& archiveFolder, const std::string& indexPath);

    // Releases the patients in list order and empties the list.
    void Clear();

    boost::signals2::signal<void(std::shared_ptr<ImportDicomPatient>)> PatientAdded;

  private:
    void AppendPatient(const std::shared_ptr<ImportDicomPatient>& patient, PendingSignals& pending);
    bool ReadArchiveIndex(const std::string& archiveFolder, const std::string& indexPath, PendingSignals& pending);

    // Covers find-or-create and append at every level, so two threads filing the first data
    // sets of one new patient never make two records.
    CriticalSection filingLock_;
    CriticalSection lock_; // guards patients_
    std::vector<std::shared_ptr<ImportDicomPatient>> patients_;
};
