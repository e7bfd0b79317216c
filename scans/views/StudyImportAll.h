// "Import All" of a study row: every series of the study becomes a volume of the scene's volume
// set, the last one current and visible, on a worker with a GL context shared with the caller's.
#pragma once

#include <functional>
#include <memory>

class ImportDicomSeries;
class ImportDicomStudy;

// Whether any object of the series carries Pixel Data; structure sets, reports and
// presentation states carry none and are no volume.
bool SeriesHasPixelData(ImportDicomSeries& series);

// setButtonEnabled sets the row's "ButtonImportAll" enabled (true) or disabled (false).
//
// The job, run on the worker. Each series of the study in list order: a series without Pixel Data
// is skipped with a log line naming its UID; the others are assembled, named by their
// SeriesDescription and added to the scene's volume set with their window. The first series that
// cannot be assembled shows the message and ends the job, leaving the volumes added so far and
// posting nothing. A complete run posts one task to MainTaskQueue() that re-initialises the set
// (holding it alive). Never throws; setButtonEnabled(true) is called, on this thread, on every
// way out, so the caller makes it safe there (the disabled flag is atomic; a row that may be
// deleted meanwhile needs a liveness check).
void ImportAllStudySeries(const std::shared_ptr<ImportDicomStudy>& study,
                          const std::function<void(bool enabled)>& setButtonEnabled);

// The button's handler, on the main thread: disables the button at once (a press while it is
// disabled is the caller's to ignore, so two presses in one frame start one job), then starts the
// job under StartGLWorker. A worker that cannot be started enables the button again.
void StartImportAllSeries(std::shared_ptr<ImportDicomStudy> study, std::function<void(bool enabled)> setButtonEnabled);
