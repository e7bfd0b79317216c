/*
 * Files data sets into the series of one study, matched by series instance UID, and notes whether
 * the study holds RT structures or doses. Init fills the tags, registers the UID and files the
 * first data set; AddFile then either hands a data set to a known series or builds a new one.
 * Announcements are queued in a PendingSignals and raised by whoever made the queue, after the
 * list lock is released. Filing needs a record already owned by a shared_ptr.
 */
#include "scans/ImportDicomStudy.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include "scans/DatasetTags.h"
#include "scans/DicomRegistry.h"
#include "scans/ImportDicomSeries.h"
#include "scans/PendingSignals.h"

namespace {

// DCM_StudyInstanceUID has to stay in this list: registration, the destructor and the patient's
// search for a study read it through GetTag.
const DcmTagKey StudyTags[] = {DCM_StudyInstanceUID, DCM_StudyDate, DCM_StudyTime,
                               DCM_StudyDescription, DCM_StudyID,   DCM_AccessionNumber};

} // namespace

ImportDicomStudy::~ImportDicomStudy() {
    // Uses the UID text as it is now, so it must still be the one given to RegisterStudy. A series
    // held elsewhere outlives the study, with an empty parent.
    UnregisterStudy(GetTag(DCM_StudyInstanceUID));
    ScopedLock lock(childLock_);
    for (auto& series : series_)
        series.reset();
    series_.clear();
}

void ImportDicomStudy::Init(const std::weak_ptr<ImportDicomPatient>& parent,
                            const std::shared_ptr<DcmDataset>& dataset) {
    PendingSignals pending;
    Init(parent, dataset, pending);
    pending.RaiseAll();
}

void ImportDicomStudy::Init(const std::weak_ptr<ImportDicomPatient>& parent, const std::shared_ptr<DcmDataset>& dataset,
                            PendingSignals& pending) {
    parent_ = parent;
    {
        ScopedLock lock(tagLock_);
        for (const DcmTagKey& tag : StudyTags)
            tags_[tag] = GetDatasetTagText(dataset, tag);
    }
    // The tags must be filled first, since the UID comes from them. The study can be registered
    // before its patient lists it, because the patient appends it only after Init returns.
    RegisterStudy(GetTag(DCM_StudyInstanceUID), weak_from_this());
    AddFile(dataset, pending);
}

void ImportDicomStudy::AddFile(const std::shared_ptr<DcmDataset>& dataset) {
    PendingSignals pending;
    AddFile(dataset, pending);
    pending.RaiseAll();
}

void ImportDicomStudy::AddFile(const std::shared_ptr<DcmDataset>& dataset, PendingSignals& pending) {
    const std::string seriesInstanceUid = GetDatasetTagText(dataset, DCM_SeriesInstanceUID);
    if (std::shared_ptr<ImportDicomSeries> series = FindSeries(seriesInstanceUid)) {
        series->AddFile(dataset, pending);
        return;
    }
    auto series = std::make_shared<ImportDicomSeries>();
    // Init files the data set too, so the series joins the list with its first image and
    // ImageAdded is queued before SeriesAdded.
    series->Init(weak_from_this(), dataset, pending);
    {
        ScopedLock lock(childLock_);
        series_.push_back(series);
    }
    std::shared_ptr<ImportDicomStudy> self = shared_from_this();
    pending.Add([self, series] { self->SeriesAdded(series); });
    // Needed only for a new series, because filing into a known one leaves its modality tag alone.
    // It runs before the one-argument AddFile raises its signals, so SeriesAdded slots see the
    // flags up to date.
    UpdateRTFlags();
}

bool ImportDicomStudy::AddSeries(const std::shared_ptr<ImportDicomSeries>& series) {
    PendingSignals pending;
    const bool added = AddSeries(series, pending);
    pending.RaiseAll();
    return added;
}

bool ImportDicomStudy::AddSeries(const std::shared_ptr<ImportDicomSeries>& series, PendingSignals& pending) {
    {
        ScopedLock lock(childLock_);
        // Checked in the same hold as the append, so one UID cannot be added twice by two callers;
        // a refused series is not announced.
        if (FindSeriesLocked(series->GetTag(DCM_SeriesInstanceUID)))
            return false;
        series_.push_back(series);
    }
    std::shared_ptr<ImportDicomStudy> self = shared_from_this();
    pending.Add([self, series] { self->SeriesAdded(series); });
    return true;
}

std::vector<std::shared_ptr<ImportDicomSeries>> ImportDicomStudy::GetSeries() {
    ScopedLock lock(childLock_);
    return series_;
}

size_t ImportDicomStudy::GetSeriesCount() {
    ScopedLock lock(childLock_);
    return series_.size();
}

std::shared_ptr<ImportDicomSeries> ImportDicomStudy::FindSeries(const std::string& seriesInstanceUid) {
    ScopedLock lock(childLock_);
    return FindSeriesLocked(seriesInstanceUid);
}

// The caller must hold childLock_. The first match in filing order wins, and an empty UID matches
// a series whose UID is absent or empty.
std::shared_ptr<ImportDicomSeries> ImportDicomStudy::FindSeriesLocked(const std::string& seriesInstanceUid) {
    for (const auto& series : series_) {
        if (series->GetTag(DCM_SeriesInstanceUID) == seriesInstanceUid)
            return series;
    }
    return {};
}

void ImportDicomStudy::UpdateRTFlags() {
    ScopedLock lock(childLock_);
    for (const auto& series : series_) {
        // The match is exact: a study with CT and RTDOSE series sets HasRTDose and leaves
        // HasRTStruct as it was.
        const std::string modality = series->GetTag(DCM_Modality);
        if (modality == "RTSTRUCT")
            HasRTStruct = true;
        else if (modality == "RTDOSE")
            HasRTDose = true;
    }
}

std::string ImportDicomStudy::GetTag(const DcmTagKey& tag) {
    ScopedLock lock(tagLock_);
    auto found = tags_.find(tag);
    return found == tags_.end() ? std::string() : found->second;
}

void ImportDicomStudy::SetTag(const DcmTagKey& tag, const std::string& text) {
    ScopedLock lock(tagLock_);
    tags_[tag] = text;
}
