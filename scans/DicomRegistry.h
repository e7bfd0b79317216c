// Process-wide registries of live series and studies by instance UID, through which the
// scan-volume loader finds a series and the browser counts what is loaded.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class ImportDicomSeries;
class ImportDicomStudy;

// Records with the same UID (two directories holding one series) are all kept; a look-up gives
// the newest one still alive.
void RegisterSeries(const std::string& seriesInstanceUid, const std::weak_ptr<ImportDicomSeries>& series);
// Called by a dying series: forgets the records of the UID that have died, and the UID with
// them once none is left, so the first of two live records to die does not hide the other.
void UnregisterSeries(const std::string& seriesInstanceUid);
std::shared_ptr<ImportDicomSeries> FindRegisteredSeries(const std::string& seriesInstanceUid);
size_t RegisteredSeriesCount();

void RegisterStudy(const std::string& studyInstanceUid, const std::weak_ptr<ImportDicomStudy>& study);
void UnregisterStudy(const std::string& studyInstanceUid);
std::shared_ptr<ImportDicomStudy> FindRegisteredStudy(const std::string& studyInstanceUid);
size_t RegisteredStudyCount();

// Called on the changing thread after a count of live records changes (a patient or an image made
// or released, a study or a series registered or unregistered, an image joining a series): the
// browser, whose title and image views show the counts, asks for a frame through it, as this
// layer knows no GUI. Null for none.
void SetRecordCountHook(void (*hook)());
// Calls the hook, if any.
void RecordCountChanged();
