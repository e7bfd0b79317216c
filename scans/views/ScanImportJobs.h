// The background jobs of an image view's "Import Volume": an RT study imported through the RT
// form, and one series turned into a SeriesVolume of the scene's volume set. Each job runs on a
// worker (StartGLWorker), shows its own progress form and catches everything at its top.
#pragma once

#include <memory>
#include <string>

class ImportDicomSeries;
class ImportDicomStudy;
class ProgressBarForm;
class SeriesVolume;
class VolumeTexture;

// The transfer-function window of a series volume, in the volume's 0..1 values.
struct SeriesVolumeWindow {
    float minimum = 0.0f;
    float maximum = 1.0f;
};

// The series' DICOM window (centre, width) as limits of a volume made from an image whose raw
// values span imageMinimum..imageMaximum: each limit x becomes (x - min) / (max - min) when
// SeriesVolume::SetImage rescales such an image, and stays x when it does not. A series whose
// window was never taken (archive records) reads it from its first image's data set; without a
// window there (or with a width that is not positive) the window is the whole range 0..1.
SeriesVolumeWindow MapSeriesWindow(ImportDicomSeries& series, double imageMinimum, double imageMaximum);

struct AddedSeriesVolume {
    // The series' images made a volume image.
    bool assembled = false;
    // The volume that took the image; added to the set when one was given.
    std::shared_ptr<SeriesVolume> volume;
};

// Assembles the series, gives the image to a new SeriesVolume named name (its SeriesDescription
// for the image view), adds it to the set (when not null; it becomes current and visible) and
// sets its window. The progress form, when given, reads processingText once the images are
// assembled. Any thread; throws what the steps throw.
AddedSeriesVolume AddSeriesVolume(const std::shared_ptr<ImportDicomSeries>& series,
                                  const std::shared_ptr<VolumeTexture>& set, const std::string& name,
                                  ProgressBarForm* progress = nullptr,
                                  const std::string& processingText = "Processing Image Volume...");

// The message of a series that cannot be assembled into a volume (caption "Error").
extern const char* const VolumeLoadFailed;
// A progress form of a volume job (parent the root document), shown with the text; the job's
// last reference hides it and the main thread deletes it.
std::shared_ptr<ProgressBarForm> OpenJobProgressForm(const std::string& name, const std::string& text);
// The volume set the atlas view shows; empty without an atlas view or a set.
std::shared_ptr<VolumeTexture> SceneVolumeSet();

// Job bodies, run on the worker. Neither throws.
void LoadRTStudyJob(std::shared_ptr<ImportDicomStudy> study);
void LoadImageVolumeJob(std::shared_ptr<ImportDicomSeries> series);

// Starts a job on an owned worker with a GL context shared with the caller's, when it has one.
void StartRTStudyJob(const std::shared_ptr<ImportDicomStudy>& study);
void StartImageVolumeJob(const std::shared_ptr<ImportDicomSeries>& series);
