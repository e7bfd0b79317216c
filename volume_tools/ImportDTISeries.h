// A diffusion-weighted series turned into its tensors and B0 volume, through the series' NRRD
// cache in the program folder's "Images/DTI": sorting the images into the B0 list and gradient
// groups, checking the groups, assembling and smoothing one volume per group, reconstructing the
// tensors and writing both files. Runs on the calculator's import worker.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rt/DiffusionImages.h"
#include "scans/ImportDicomImage.h"

class ImportDicomSeries;
class ProgressBarForm;

// Gradient groups in lexicographic order of (x, y, z, b-value).
struct DiffusionParametersOrder {
    bool operator()(const ImportDiffusionParameters& a, const ImportDiffusionParameters& b) const;
};
using ImageList = std::vector<std::shared_ptr<ImportDicomImage>>;
using GradientGroups = std::map<ImportDiffusionParameters, ImageList, DiffusionParametersOrder>;

using DiffusionImportResult = std::pair<DiffusionTensorPointer, DiffusionScalarPointer>;

// The tensors and the smoothed B0 of the series, read from the cache when both files hold the
// series' key, else computed and written. The empty pair on any failure, with the reason logged
// (and in *reason when given). programFolder is read by the caller (WorkingDirectory at start).
DiffusionImportResult ImportDTISeries(const std::shared_ptr<ImportDicomSeries>& series,
                                      const std::string& programFolder, std::string* reason = nullptr);

// The two cache files of a series: programFolder + "/Images/DTI/Tensors." / "B0." + the UID's
// archive path component + ".nrrd".
struct DiffusionCachePaths {
    std::string tensors;
    std::string b0;
};
DiffusionCachePaths DiffusionCacheFiles(const std::string& programFolder, const std::string& seriesInstanceUid);
// GetSha1Hex of the image count and the sorted SOP Instance UIDs, joined by "\": a series received
// again with other images gets another key.
std::string DiffusionSeriesKey(ImportDicomSeries& series);
// The NRRD key that carries it.
constexpr const char* DiffusionSeriesKeyName = "OculentSeriesKey";

// Reads every image's diffusion parameters: b = 0 into the B0 list, others into their group.
// Images with b > 0 and no direction (trace volumes) are left out and logged. False (and the
// reason) when an image cannot be read or has no parameters.
bool GroupDiffusionImages(const std::shared_ptr<ImportDicomSeries>& series, ImageList& b0Images, GradientGroups& groups,
                          ProgressBarForm* progress, std::string* reason = nullptr);
// At least 6 groups, all of one size and one b-value.
bool ValidateGradientGroups(const GradientGroups& groups, std::string* reason = nullptr);
// One smoothed float volume of the images; empty when they cannot be assembled.
DiffusionScalarPointer LoadSmoothedVolume(const ImageList& images);
DiffusionScalarPointer SmoothImage(const DiffusionScalarPointer& image);
// Writes the image (binary, gzip, the key when not empty) into a temporary file beside the path,
// then renames it over the path; folders are made. False for an empty image or any failure,
// leaving no temporary file.
bool SaveNrrdImage(const DiffusionScalarPointer& image, const std::string& path, const std::string& key = "");
bool SaveNrrdTensors(const DiffusionTensorPointer& tensors, const std::string& path, const std::string& key);
// The image read; empty (logged) when the file is missing or unreadable. *key gets its series key
// (empty without one).
DiffusionScalarPointer LoadNrrdImage(const std::string& path, std::string* key = nullptr);
DiffusionTensorPointer LoadNrrdTensors(const std::string& path, std::string* key = nullptr);
