// One study of the patient tree: its tag texts, its series in filing order and its RT flags.
#pragma once

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dctagkey.h>

#include <atomic>
#include <boost/signals2/signal.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Locks.h"

class DcmDataset;
class ImportDicomPatient;
class ImportDicomSeries;
class PendingSignals;

// Made only by std::make_shared: the record hands out shared pointers to itself.
class ImportDicomStudy : public std::enable_shared_from_this<ImportDicomStudy> {
  public:
    ImportDicomStudy() = default;
    ~ImportDicomStudy();
    ImportDicomStudy(const ImportDicomStudy&) = delete;
    ImportDicomStudy& operator=(const ImportDicomStudy&) = delete;

    // Copies the study tags, registers the study under its UID and files the data set.
    void Init(const std::weak_ptr<ImportDicomPatient>& parent, const std::shared_ptr<DcmDataset>& dataset);
    void Init(const std::weak_ptr<ImportDicomPatient>& parent, const std::shared_ptr<DcmDataset>& dataset,
              PendingSignals& pending);
    // Archive records: the parent only.
    void SetParent(const std::weak_ptr<ImportDicomPatient>& parent) { parent_ = parent; }
    std::shared_ptr<ImportDicomPatient> GetParent() const { return parent_.lock(); }

    // Files the data set into its series, creating and announcing a new series when needed.
    void AddFile(const std::shared_ptr<DcmDataset>& dataset);
    void AddFile(const std::shared_ptr<DcmDataset>& dataset, PendingSignals& pending);
    // Archive reader: appends and announces unless a series with the same UID is there.
    // True when appended. The RT flags are not touched.
    bool AddSeries(const std::shared_ptr<ImportDicomSeries>& series);
    bool AddSeries(const std::shared_ptr<ImportDicomSeries>& series, PendingSignals& pending);

    std::vector<std::shared_ptr<ImportDicomSeries>> GetSeries();
    // The length of the series list, without copying it.
    size_t GetSeriesCount();
    std::shared_ptr<ImportDicomSeries> FindSeries(const std::string& seriesInstanceUid);
    // Sets HasRTStruct / HasRTDose from the series' modalities; never clears them.
    void UpdateRTFlags();

    std::string GetTag(const DcmTagKey& tag);
    void SetTag(const DcmTagKey& tag, const std::string& text);

    std::atomic<bool> HasRTStruct{false};
    std::atomic<bool> HasRTDose{false};

    boost::signals2::signal<void(std::shared_ptr<ImportDicomSeries>)> SeriesAdded;

  private:
    std::shared_ptr<ImportDicomSeries> FindSeriesLocked(const std::string& seriesInstanceUid);

    std::weak_ptr<ImportDicomPatient> parent_;
    CriticalSection tagLock_;
    std::map<DcmTagKey, std::string> tags_;
    CriticalSection childLock_;
    std::vector<std::shared_ptr<ImportDicomSeries>> series_;
};
