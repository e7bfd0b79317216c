// One patient of the patient tree: its tag texts and its studies in filing order.
#pragma once

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dctagkey.h>

#include <atomic>
#include <boost/signals2/signal.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Locks.h"

class DcmDataset;
class DicomDirectory;
class ImportDicomSeries;
class ImportDicomStudy;
class PendingSignals;

// Live ImportDicomPatient records.
extern std::atomic<int32_t> LivePatientCount;

// Made only by std::make_shared: the record hands out shared pointers to itself.
class ImportDicomPatient : public std::enable_shared_from_this<ImportDicomPatient> {
  public:
    ImportDicomPatient();
    ~ImportDicomPatient();
    ImportDicomPatient(const ImportDicomPatient&) = delete;
    ImportDicomPatient& operator=(const ImportDicomPatient&) = delete;

    // Copies the patient tags and files the data set.
    void Init(const std::weak_ptr<DicomDirectory>& parent, const std::shared_ptr<DcmDataset>& dataset);
    void Init(const std::weak_ptr<DicomDirectory>& parent, const std::shared_ptr<DcmDataset>& dataset,
              PendingSignals& pending);
    // Archive records: the parent only.
    void SetParent(const std::weak_ptr<DicomDirectory>& parent) { parent_ = parent; }
    std::shared_ptr<DicomDirectory> GetParent() const { return parent_.lock(); }

    // Files the data set into its study, creating and announcing a new study when needed.
    void AddFile(const std::shared_ptr<DcmDataset>& dataset);
    void AddFile(const std::shared_ptr<DcmDataset>& dataset, PendingSignals& pending);
    // Archive reader: appends and announces unless a study with the same UID is there, in
    // which case the patient is left unchanged. True when appended.
    bool AddStudy(const std::shared_ptr<ImportDicomStudy>& study);
    bool AddStudy(const std::shared_ptr<ImportDicomStudy>& study, PendingSignals& pending);

    std::vector<std::shared_ptr<ImportDicomStudy>> GetStudies();
    // The length of the study list, without copying it (rows read it every frame).
    size_t GetStudyCount();
    std::shared_ptr<ImportDicomStudy> FindStudy(const std::string& studyInstanceUid);
    std::shared_ptr<ImportDicomSeries> FindSeries(const std::string& seriesInstanceUid);

    std::string GetTag(const DcmTagKey& tag);
    void SetTag(const DcmTagKey& tag, const std::string& text);

    boost::signals2::signal<void(std::shared_ptr<ImportDicomStudy>)> StudyAdded;

  private:
    std::shared_ptr<ImportDicomStudy> FindStudyLocked(const std::string& studyInstanceUid);

    std::weak_ptr<DicomDirectory> parent_;
    CriticalSection tagLock_;
    std::map<DcmTagKey, std::string> tags_;
    CriticalSection childLock_;
    std::vector<std::shared_ptr<ImportDicomStudy>> studies_;
};
