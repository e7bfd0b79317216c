// The study archive: each archived study is a de-identified copy of its DICOM files under
// A/U/Study/Series/SOP.dcm and one XML index A/U.<SHA-1 of the study UID>.xml, U being the
// SHA-1 of the new PatientID followed by the new PatientName. DicomDirectory::LoadArchive reads
// the index back.
#pragma once

#include <memory>
#include <string>

class ImportDicomStudy;

// Writes the study and its index; returns the index file name (without folder), or an empty
// text on failure, in which case the archive folder is left as it was. The study's records and
// data sets are not changed. Re-archiving a study under the same identity replaces it.
std::string ArchiveStudy(const std::shared_ptr<ImportDicomStudy>& study, const std::string& archiveFolder,
                         const std::string& newPatientId, const std::string& newPatientName);

// The folder or file name an instance UID gets in the archive: the UID itself when it is a
// valid UID (1 to 64 characters, digits and dots, no empty component), otherwise its SHA-1.
std::string ArchivePathComponent(const std::string& uid);

// The folder of a running archival inside the archive folder; skipped by every reader.
constexpr const char* ArchiveTemporaryPrefix = ".archive-";
