/*
 * Keeps one directory's patient list and routes each data set to the patient with its ID and name,
 * creating that patient when none matches. Changes are made under the locks while their signals
 * collect in a PendingSignals, which is raised after the locks are released, so slots do not run
 * inside them. Look-ups walk a copy of the list and hold the list lock only while copying.
 */
#include "scans/DicomDirectory.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "scans/DatasetTags.h"
#include "scans/DicomCodecs.h"
#include "scans/ImportDicomPatient.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "scans/PendingSignals.h"

std::atomic<int32_t> LiveDirectoryCount{0};

DicomDirectory::DicomDirectory() {
    ++LiveDirectoryCount;
    PrepareDicomParsing();
}

DicomDirectory::~DicomDirectory() {
    Clear();
    --LiveDirectoryCount;
}

void DicomDirectory::AddFile(const std::shared_ptr<DcmDataset>& dataset) {
    if (!dataset)
        return;
    // Declared outside the locked block so the collected signals outlive the filing lock.
    PendingSignals pending;
    {
        ScopedLock filing(filingLock_);
        const std::string patientId = GetDatasetTagText(dataset, DCM_PatientID);
        const std::string patientName = GetDatasetTagText(dataset, DCM_PatientName);
        if (std::shared_ptr<ImportDicomPatient> patient = FindPatient(patientId, patientName)) {
            patient->AddFile(dataset, pending);
        } else {
            patient = std::make_shared<ImportDicomPatient>();
            // The patient gets a weak pointer to its directory, as a shared one would form a cycle
            // through patients_ and keep both alive. Init comes before the append, so look-ups
            // never meet a half-built patient and PatientAdded is queued after the signals Init
            // collects.
            patient->Init(weak_from_this(), dataset, pending);
            AppendPatient(patient, pending);
        }
    }
    pending.RaiseAll();
}

void DicomDirectory::AddFile(const std::shared_ptr<DcmFileFormat>& file) {
    if (!file || !file->getDataset())
        return;
    // Shares ownership of the file object but points at the data set inside it. A separate owner
    // for the raw pointer would delete the data set a second time.
    AddFile(std::shared_ptr<DcmDataset>(file, file->getDataset()));
}

void DicomDirectory::AddPatient(const std::shared_ptr<ImportDicomPatient>& patient) {
    PendingSignals pending;
    AppendPatient(patient, pending);
    pending.RaiseAll();
}

void DicomDirectory::AppendPatient(const std::shared_ptr<ImportDicomPatient>& patient, PendingSignals& pending) {
    {
        ScopedLock lock(lock_);
        patients_.push_back(patient);
    }
    // The directory outlives the filing call that raises this.
    pending.Add([this, patient] { PatientAdded(patient); });
}

std::vector<std::shared_ptr<ImportDicomPatient>> DicomDirectory::GetPatients() {
    // The copied pointers keep the patients alive for the caller even if Clear runs meanwhile.
    ScopedLock lock(lock_);
    return patients_;
}

std::shared_ptr<ImportDicomPatient> DicomDirectory::FindPatient(const std::string& patientId,
                                                                const std::string& patientName) {
    for (const auto& patient : GetPatients()) {
        if (patient->GetTag(DCM_PatientID) == patientId && patient->GetTag(DCM_PatientName) == patientName)
            return patient;
    }
    return {};
}

std::shared_ptr<ImportDicomStudy> DicomDirectory::FindStudy(const std::string& studyInstanceUid) {
    for (const auto& patient : GetPatients()) {
        if (std::shared_ptr<ImportDicomStudy> study = patient->FindStudy(studyInstanceUid))
            return study;
    }
    return {};
}

std::shared_ptr<ImportDicomSeries> DicomDirectory::FindSeries(const std::string& seriesInstanceUid) {
    for (const auto& patient : GetPatients()) {
        if (std::shared_ptr<ImportDicomSeries> series = patient->FindSeries(seriesInstanceUid))
            return series;
    }
    return {};
}

bool DicomDirectory::LoadArchive(const std::string& archiveFolder, const std::string& indexPath) {
    PendingSignals pending;
    bool read = false;
    {
        ScopedLock filing(filingLock_);
        read = ReadArchiveIndex(archiveFolder, indexPath, pending);
    }
    // Raised even when reading fails, so signals queued before the failure still go out.
    pending.RaiseAll();
    return read;
}

void DicomDirectory::Clear() {
    ScopedLock lock(lock_);
    // Reset one by one because the order in which a vector destroys its elements is not specified.
    // A patient still held elsewhere lives on.
    for (auto& patient : patients_)
        patient.reset();
    patients_.clear();
}
