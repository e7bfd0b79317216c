/*
 * Carries one study through archival: it shows a progress form, has the writer produce the files,
 * and lets the index name the writer returns decide between the success and the failure message.
 * StartStudyArchival resolves the archive folder on the calling thread and passes everything to a
 * worker, which runs the overload that takes a folder; the other overload resolves the folder
 * itself and forwards to the same body. After a success the new index is loaded into the archive
 * directory, if dirs has one.
 */
#include "scans/views/StudyArchival.h"

#include <exception>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Workers.h"
#include "gui/ControlLifetime.h"
#include "gui/DisplayState.h"
#include "gui/MessageBoxForm.h"
#include "gui/ProgressBarForm.h"
#include "gui/RootControl.h"
#include "scans/DicomDirectory.h"
#include "scans/DirectoryJobs.h"
#include "scans/StudyArchive.h"

namespace {

constexpr const char* ArchivedText = "The study has been archived for viewing next time the program runs.";
constexpr const char* FailedText = "The study has failed to be archived.  Possibly the study hasn't finished loading "
                                   "or some of the files are corrupt.";

// Each step is logged too, so a stopped archival shows where it stopped.
void ShowStep(ProgressBarForm& progress, const std::string& text) {
    Log("ArchiveProgressBarForm: " + text);
    // A form without a bar loses only the text on screen; the log line above is written either
    // way.
    if (ProgressBarControl* bar = progress.GetBar())
        bar->SetText(text);
}

// The index file name, or empty when the writer failed or threw.
std::string WriteArchive(const std::shared_ptr<ImportDicomStudy>& study, const std::string& archiveFolder,
                         const std::string& patientId, const std::string& description) {
    try {
        return ArchiveStudy(study, archiveFolder, patientId, description);
    } catch (const std::exception& error) {
        Log(std::string("Study archival: the writer failed: ") + error.what());
    }
    // Reached after a caught exception. The empty name puts a throw on the same path as a writer
    // that returned no index.
    return {};
}

} // namespace

void RunStudyArchival(const std::shared_ptr<ImportDicomStudy>& study, const std::string& patientId,
                      const std::string& description, PatientDirectories& dirs) {
    RunStudyArchival(study, patientId, description, dirs, ArchiveFolder(GetWorkingDirectory()));
}

void RunStudyArchival(const std::shared_ptr<ImportDicomStudy>& study, const std::string& patientId,
                      const std::string& description, PatientDirectories& dirs, const std::string& archiveFolder) {
    // With a GUI of 1600 x 900 the form is placed at 900 / 2 = 450 and 1600 / 2 - 1600 / 8 = 600.
    const int32_t width = GuiSize.width;
    const int32_t height = GuiSize.height;
    // Released when the job ends, which removes the form.
    auto progress = MakeSharedControl<ProgressBarForm>(RootControl::Instance(), "ArchiveProgressBarForm", height / 2,
                                                       width / 2 - width / 8);
    progress->Open(0);
    // The writer de-identifies copies of the data sets: the live records are not changed.
    ShowStep(*progress, "Anonymizing Study...");
    ShowStep(*progress, "Saving Archive to File...");
    // A null study never reaches the writer: its empty name leads to the failure message.
    const std::string index = study ? WriteArchive(study, archiveFolder, patientId, description) : std::string();
    if (!index.empty()) {
        ShowMessageBox(1, ArchivedText, nullptr, "Study Archived");
        // A missing archive directory or an index that cannot be read back does not turn the
        // success into a failure; the latter only adds a log line.
        if (std::shared_ptr<DicomDirectory> archive = dirs.Get(DirectoryKind::Archive)) {
            if (!archive->LoadArchive(archiveFolder, archiveFolder + "/" + index))
                Log("Study archival: the new index could not be read back: " + index);
        }
    } else {
        ShowMessageBox(1, FailedText, nullptr, "Study Archival Failed");
    }
    ShowStep(*progress, "Done!");
}

void StartStudyArchival(std::shared_ptr<ImportDicomStudy> study, std::string patientId, std::string description,
                        PatientDirectories& dirs) {
    // The current directory belongs to the whole process, so it is read before the worker exists:
    // read later, it could name another folder.
    std::string archiveFolder = ArchiveFolder(GetWorkingDirectory());
    // The closure owns the study, both texts and the folder, so the caller's own may go as soon as
    // this returns.
    StartWorker("Study archival",
                [study = std::move(study), patientId = std::move(patientId), description = std::move(description),
                 &dirs, archiveFolder = std::move(archiveFolder)] {
                    RunStudyArchival(study, patientId, description, dirs, archiveFolder);
                });
}
