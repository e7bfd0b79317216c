// The archival job behind a study row's "Archive": the study's de-identified copy is written to
// the program's archive folder under the given patient ID and description, its index read into
// the archive list at once, and the user told the outcome. A progress form shows the steps.
#pragma once

#include <memory>
#include <string>

#include "scans/PatientDirectories.h"

class ImportDicomStudy;

// The job on the calling thread, with the archive folder of the current program folder. Reads
// the current directory: call it where nothing else may change it (the start-up thread), or use
// the overload below with a folder taken there.
void RunStudyArchival(const std::shared_ptr<ImportDicomStudy>& study, const std::string& patientId,
                      const std::string& description, PatientDirectories& dirs);
// The job on the calling thread: "ArchiveProgressBarForm" through "Anonymizing Study...",
// "Saving Archive to File..." and "Done!", the archive written (the live records keep their
// values), its index loaded into dirs' archive directory, and a message either way. A writer that
// throws counts as a failure.
void RunStudyArchival(const std::shared_ptr<ImportDicomStudy>& study, const std::string& patientId,
                      const std::string& description, PatientDirectories& dirs, const std::string& archiveFolder);

// Runs the job on an owned worker (no GL context), the archive folder taken here. dirs must
// outlive it (the shutdown joins every worker before the root document goes).
void StartStudyArchival(std::shared_ptr<ImportDicomStudy> study, std::string patientId, std::string description,
                        PatientDirectories& dirs);
