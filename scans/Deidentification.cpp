/*
 * Removes listed, date, time and private elements from a DICOM data set and replaces the patient's
 * name and ID. ShouldRemove holds the rules, and DeidentifyItem applies them down through nested
 * sequences. DeidentifyDataset runs that first and then writes the new identity.
 * IsRemovedByDeidentification asks the same rules about a single tag, so a change to them reaches
 * both.
 */
#include "scans/Deidentification.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dctag.h>

#include <algorithm>
#include <memory>

namespace {

// Identifying elements removed at every depth.
const DcmTagKey RemovedEverywhere[] = {
    {0x0010, 0x1005}, // PatientBirthName
    {0x0010, 0x0030}, // PatientBirthDate
    {0x0010, 0x0032}, // PatientBirthTime
    {0x0010, 0x1020}, // PatientSize
    {0x0010, 0x1030}, // PatientWeight
    {0x0010, 0x2180}, // Occupation
    {0x0010, 0x1000}, // OtherPatientIDs
    {0x0010, 0x1001}, // OtherPatientNames
    {0x0010, 0x21B0}, // AdditionalPatientHistory
    {0x0008, 0x1080}, // AdmittingDiagnosesDescription
    {0x0038, 0x0020}, // AdmittingDate
    {0x0038, 0x0021}, // AdmittingTime
    {0x0010, 0x1090}, // MedicalRecordLocator
    {0x0010, 0x4000}, // PatientComments
    {0x0008, 0x0081}, // InstitutionAddress
    {0x0008, 0x1040}, // InstitutionalDepartmentName
    {0x0008, 0x0090}, // ReferringPhysicianName
    {0x0008, 0x0092}, // ReferringPhysicianAddress
    {0x0008, 0x0094}, // ReferringPhysicianTelephoneNumbers
    {0x0008, 0x1050}, // PerformingPhysicianName
    {0x0008, 0x1060}, // NameOfPhysiciansReadingStudy
    {0x0008, 0x1048}, // PhysiciansOfRecord
    {0x0008, 0x1010}, // StationName
    {0x0008, 0x1070}, // OperatorsName
    {0x0008, 0x2111}, // DerivationDescription
    {0x0018, 0x1000}, // DeviceSerialNumber
    {0x0008, 0x0080}, // InstitutionName
    {0x0010, 0x1040}, // PatientAddress
    {0x0010, 0x2154}, // PatientTelephoneNumbers
    {0x0010, 0x1002}, // OtherPatientIDsSequence
    {0x0008, 0x1120}, // ReferencedPatientSequence
    {0x0032, 0x1032}, // RequestingPhysician
    {0x0010, 0x0040}, // PatientSex
    {0x0010, 0x1010}, // PatientAge
    {0x0008, 0x0050}, // AccessionNumber
    {0x0020, 0x0010}, // StudyID
};

// References inside sequences are structure (like every UID there), so these go at the top only.
const DcmTagKey RemovedAtTopLevel[] = {
    {0x0008, 0x0014}, // InstanceCreatorUID
    {0x0008, 0x1155}, // ReferencedSOPInstanceUID
};

template <size_t N> bool Contains(const DcmTagKey (&tags)[N], const DcmTagKey& tag) {
    return std::find(std::begin(tags), std::end(tags), tag) != std::end(tags);
}

// Works by value representation, so dates and times that no list names, such as StudyDate, are
// caught too.
bool IsDateOrTime(DcmEVR vr) {
    return vr == EVR_DA || vr == EVR_DT || vr == EVR_TM;
}

// Matches the whole tag, so other elements of the same private group are not kept.
bool IsKeptPrivate(const DcmTagKey& tag) {
    const std::vector<DcmTagKey>& kept = KeptPrivateTags();
    return std::find(kept.begin(), kept.end(), tag) != kept.end();
}

// Private tags are settled first, so the later lists and the date test do not apply to them. At
// the top, PatientID gives false because it will be overwritten there; inside a sequence it gives
// true. A kept private tag likewise survives only at the top.
bool ShouldRemove(const DcmTagKey& tag, DcmEVR vr, bool topLevel) {
    if (tag.isPrivate())
        return !(topLevel && IsKeptPrivate(tag));
    if (Contains(RemovedEverywhere, tag) || IsDateOrTime(vr))
        return true;
    if (topLevel)
        return Contains(RemovedAtTopLevel, tag);
    // The new identity is written at the top only; copies inside sequences go.
    return tag == DCM_PatientName || tag == DCM_PatientID;
}

void DeidentifyItem(DcmItem& item, bool topLevel) {
    // Elements are collected first and deleted after the loop, because removing one during it
    // would shift the next into its index and skip it.
    std::vector<DcmElement*> doomed;
    for (unsigned long i = 0; i < item.card(); ++i) {
        DcmElement* element = item.getElement(i);
        if (element == nullptr)
            continue;
        const DcmTag& tag = element->getTag();
        if (ShouldRemove(tag, tag.getEVR(), topLevel)) {
            doomed.push_back(element);
            // A doomed sequence is not entered, since deleting it takes its items along.
            continue;
        }
        if (element->ident() == EVR_SQ) {
            auto* sequence = static_cast<DcmSequenceOfItems*>(element);
            for (unsigned long j = 0; j < sequence->card(); ++j) {
                // Every level below the top gets the nested rules, however deep it lies.
                if (DcmItem* nested = sequence->getItem(j))
                    DeidentifyItem(*nested, false);
            }
        }
    }
    // remove only detaches the element and hands over its ownership, so it must be deleted here.
    for (DcmElement* element : doomed)
        delete item.remove(element);
}

} // namespace

const std::vector<DcmTagKey>& KeptPrivateTags() {
    // Built on the first call and shared by reference afterwards. The entries with element 0x0010
    // are private creators, which reserve the elements 0x10xx of their group; without them a
    // reader could not tell whose elements the kept ones are. The creator of group 0x0019 is
    // listed once and serves both sets of entries there.
    static const std::vector<DcmTagKey> kept = {
        {0x0019, 0x0010}, {0x0019, 0x10BB}, {0x0019, 0x10BC}, {0x0019, 0x10BD}, // GE gradient
        {0x0043, 0x0010}, {0x0043, 0x1039},                                     // GE b-value
        {0x0019, 0x100C}, {0x0019, 0x100E},                                     // Siemens
        {0x2001, 0x0010}, {0x2001, 0x1003}, {0x2001, 0x1004},                   // Philips
        {0x2005, 0x0010}, {0x2005, 0x10B0}, {0x2005, 0x10B1}, {0x2005, 0x10B2}, // Philips gradient
    };
    return kept;
}

void DeidentifyDataset(DcmDataset& dataset, const std::string& newPatientId, const std::string& newPatientName) {
    // Name and ID pass through this step at the top level, so the checks below still see whether
    // the data set had them. Each is replaced only if present; an absent one is not added.
    DeidentifyItem(dataset, true);
    if (dataset.tagExists(DCM_PatientName, OFFalse))
        dataset.putAndInsertString(DCM_PatientName, newPatientName.c_str(), OFTrue);
    if (dataset.tagExists(DCM_PatientID, OFFalse))
        dataset.putAndInsertString(DCM_PatientID, newPatientId.c_str(), OFTrue);
}

bool IsRemovedByDeidentification(const DcmTagKey& tag) {
    // With no element at hand, the representation comes from DCMTK's data dictionary, which lets
    // the date and time rule work on a bare tag. PatientName and PatientID answer false, because
    // they are replaced rather than removed.
    const DcmTag withVr(tag);
    return ShouldRemove(tag, withVr.getEVR(), true);
}
