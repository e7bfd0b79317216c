/*
 * Files data sets into the studies of one patient, matched by study instance UID, and passes each
 * on for the study to file further down. The overloads without a PendingSignals make their own
 * queue and raise it when the filing is done; the others leave that to the caller, so slots run
 * with the list lock released. Tag texts and study list have a lock each. A shared_ptr must
 * already own the record when it files, since it passes out pointers to itself.
 */
#include "scans/ImportDicomPatient.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include "scans/DatasetTags.h"
#include "scans/DicomRegistry.h"
#include "scans/ImportDicomStudy.h"
#include "scans/PendingSignals.h"

namespace {

// The texts Init keeps. GetTag answers an empty string for a tag outside this list until SetTag
// stores one.
const DcmTagKey PatientTags[] = {DCM_PatientID, DCM_PatientName, DCM_PatientSex, DCM_PatientAge};

} // namespace

std::atomic<int32_t> LivePatientCount{0};

ImportDicomPatient::ImportDicomPatient() {
    ++LivePatientCount;
    RecordCountChanged();
}

// The studies are released before the count falls, so RecordCountChanged is called when both have
// happened. A study held elsewhere lives on, but its GetParent is then empty.
ImportDicomPatient::~ImportDicomPatient() {
    {
        ScopedLock lock(childLock_);
        for (auto& study : studies_)
            study.reset();
        studies_.clear();
    }
    --LivePatientCount;
    RecordCountChanged();
}

void ImportDicomPatient::Init(const std::weak_ptr<DicomDirectory>& parent, const std::shared_ptr<DcmDataset>& dataset) {
    PendingSignals pending;
    Init(parent, dataset, pending);
    pending.RaiseAll();
}

void ImportDicomPatient::Init(const std::weak_ptr<DicomDirectory>& parent, const std::shared_ptr<DcmDataset>& dataset,
                              PendingSignals& pending) {
    parent_ = parent;
    {
        ScopedLock lock(tagLock_);
        for (const DcmTagKey& tag : PatientTags)
            tags_[tag] = GetDatasetTagText(dataset, tag);
    }
    AddFile(dataset, pending);
}

void ImportDicomPatient::AddFile(const std::shared_ptr<DcmDataset>& dataset) {
    PendingSignals pending;
    AddFile(dataset, pending);
    pending.RaiseAll();
}

void ImportDicomPatient::AddFile(const std::shared_ptr<DcmDataset>& dataset, PendingSignals& pending) {
    const std::string studyInstanceUid = GetDatasetTagText(dataset, DCM_StudyInstanceUID);
    if (std::shared_ptr<ImportDicomStudy> study = FindStudy(studyInstanceUid)) {
        study->AddFile(dataset, pending);
        return;
    }
    // Filled before it joins the list, so a thread that finds it there sees its first series in
    // place. Its Init queues SeriesAdded ahead of the StudyAdded queued below.
    auto study = std::make_shared<ImportDicomStudy>();
    study->Init(weak_from_this(), dataset, pending);
    {
        ScopedLock lock(childLock_);
        studies_.push_back(study);
    }
    // The queued call owns the patient and the study, so both stay alive until it has run.
    std::shared_ptr<ImportDicomPatient> self = shared_from_this();
    pending.Add([self, study] { self->StudyAdded(study); });
}

bool ImportDicomPatient::AddStudy(const std::shared_ptr<ImportDicomStudy>& study) {
    PendingSignals pending;
    const bool added = AddStudy(study, pending);
    pending.RaiseAll();
    return added;
}

bool ImportDicomPatient::AddStudy(const std::shared_ptr<ImportDicomStudy>& study, PendingSignals& pending) {
    {
        // Search and append share one hold, so two threads adding the same UID cannot both
        // succeed.
        ScopedLock lock(childLock_);
        if (FindStudyLocked(study->GetTag(DCM_StudyInstanceUID)))
            return false;
        studies_.push_back(study);
    }
    std::shared_ptr<ImportDicomPatient> self = shared_from_this();
    pending.Add([self, study] { self->StudyAdded(study); });
    return true;
}

std::vector<std::shared_ptr<ImportDicomStudy>> ImportDicomPatient::GetStudies() {
    ScopedLock lock(childLock_);
    return studies_;
}

size_t ImportDicomPatient::GetStudyCount() {
    ScopedLock lock(childLock_);
    return studies_.size();
}

std::shared_ptr<ImportDicomStudy> ImportDicomPatient::FindStudy(const std::string& studyInstanceUid) {
    ScopedLock lock(childLock_);
    return FindStudyLocked(studyInstanceUid);
}

// The caller must hold childLock_; each study's tag lock is taken inside it. An absent tag reads
// as empty, so an empty UID matches the first study that has none.
std::shared_ptr<ImportDicomStudy> ImportDicomPatient::FindStudyLocked(const std::string& studyInstanceUid) {
    for (const auto& study : studies_) {
        if (study->GetTag(DCM_StudyInstanceUID) == studyInstanceUid)
            return study;
    }
    return {};
}

// Walks a copy of the list, so childLock_ is free while the studies search under their own locks.
std::shared_ptr<ImportDicomSeries> ImportDicomPatient::FindSeries(const std::string& seriesInstanceUid) {
    for (const auto& study : GetStudies()) {
        if (std::shared_ptr<ImportDicomSeries> series = study->FindSeries(seriesInstanceUid))
            return series;
    }
    return {};
}

std::string ImportDicomPatient::GetTag(const DcmTagKey& tag) {
    ScopedLock lock(tagLock_);
    auto found = tags_.find(tag);
    return found == tags_.end() ? std::string() : found->second;
}

void ImportDicomPatient::SetTag(const DcmTagKey& tag, const std::string& text) {
    ScopedLock lock(tagLock_);
    tags_[tag] = text;
}
