/*
 * Loads the series of a study one after another into the scene's volume set on a GL worker.
 * StartImportAllSeries disables the button and starts the worker; ImportAllStudySeries wraps the
 * job so that an exception becomes a message and the button comes back; RunImportAll finds the
 * set, opens the progress form and has AddStudySeries walk the series. Only a complete walk queues
 * the set's re-initialisation for the main thread.
 */
#include "scans/views/StudyImportAll.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>

#include <exception>
#include <string>
#include <utility>

#include "foundation/Log.h"
#include "foundation/TaskQueue.h"
#include "gui/GLWorker.h"
#include "gui/MessageBoxForm.h"
#include "gui/ProgressBarForm.h"
#include "render/AtlasViewLink.h"
#include "render/SeriesVolume.h"
#include "render/VolumeTexture.h"
#include "scans/ImportDicomDataset.h"
#include "scans/ImportDicomImage.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "scans/views/ScanImportJobs.h"

namespace {

// Loads the study's series into the set; false when a series could not be assembled.
bool AddStudySeries(ImportDicomStudy& study, const std::shared_ptr<VolumeTexture>& set, ProgressBarForm& progress) {
    for (const auto& series : study.GetSeries()) {
        if (!series)
            continue;
        if (!SeriesHasPixelData(*series)) {
            Log("Import All skips series " + series->GetTag(DCM_SeriesInstanceUID) + ": no Pixel Data");
            continue;
        }
        const std::string description = series->GetTag(DCM_SeriesDescription);
        progress.GetBar()->SetText("Loading '" + description + "'...");
        const AddedSeriesVolume added =
            AddSeriesVolume(series, set, description, &progress, "Processing '" + description + "'...");
        if (!added.assembled)
            return false;
        // A volume that could not take its image is dropped without a word.
    }
    return true;
}

void RunImportAll(const std::shared_ptr<ImportDicomStudy>& study) {
    // Both this exit and the one for a missing set come before the progress form opens, so nothing
    // is shown; the caller still enables the button.
    if (!study || !GetAtlasViewLink())
        return;
    std::shared_ptr<VolumeTexture> set = SceneVolumeSet();
    if (!set)
        return;
    auto progress = OpenJobProgressForm("LoadAllSeriesProgressBarForm", "Loading All Image Volumes...");
    if (!AddStudySeries(*study, set, *progress)) {
        ShowMessageBox(1, VolumeLoadFailed, nullptr, "Error");
        return;
    }
    // The set is re-initialised on the main thread; the task keeps it alive until then.
    MainTaskQueue().Post([set] { set->InitializeVolumes(); });
}

} // namespace

// One image with Pixel Data is enough: a series of three images where only the last has it counts
// as a volume. Null images and images without a data set are passed over, and an empty series
// gives false.
bool SeriesHasPixelData(ImportDicomSeries& series) {
    for (const auto& image : series.GetImages()) {
        auto dataset = image ? image->GetDataset() : nullptr;
        if (dataset && dataset->HasTag(DCM_PixelData))
            return true;
    }
    return false;
}

void ImportAllStudySeries(const std::shared_ptr<ImportDicomStudy>& study,
                          const std::function<void(bool enabled)>& setButtonEnabled) {
    // Both handlers end in the enabling below, so a failed job cannot leave the button disabled.
    // The second one takes whatever does not derive from std::exception.
    try {
        RunImportAll(study);
    } catch (const std::exception& error) {
        Log(std::string("Import All stopped: ") + error.what());
        ShowMessageBox(1, VolumeLoadFailed, nullptr, "Error");
    } catch (...) {
        Log("Import All stopped: unknown exception");
        ShowMessageBox(1, VolumeLoadFailed, nullptr, "Error");
    }
    if (setButtonEnabled)
        setButtonEnabled(true);
}

void StartImportAllSeries(std::shared_ptr<ImportDicomStudy> study, std::function<void(bool enabled)> setButtonEnabled) {
    if (setButtonEnabled)
        setButtonEnabled(false);
    try {
        // setButtonEnabled is copied into the job, not moved like the study: the handler below
        // still needs it when the start throws.
        StartGLWorker("Import All job",
                      [study = std::move(study), setButtonEnabled] { ImportAllStudySeries(study, setButtonEnabled); });
    } catch (const std::exception& error) {
        Log(std::string("Import All not started: ") + error.what());
        if (setButtonEnabled)
            setButtonEnabled(true);
    }
}
