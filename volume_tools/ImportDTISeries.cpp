/*
 * Turns a diffusion-weighted DICOM series into a tensor volume and a smoothed B0 volume, or
 * reloads both from the NRRD files of an earlier run. ImportUntilStopped derives a key from the
 * image UIDs, and ReadCache accepts the files only when both carry it. Otherwise Compute groups
 * the images by gradient, checks the groups, smooths each volume, runs ITK's reconstruction and
 * saves the results. Failures travel as exceptions up to ImportUntilStopped, which turns them into
 * a log line, a reason and an empty result. One stop generation is handed down through all these
 * steps, so a stop request can end the work.
 */
#include "volume_tools/ImportDTISeries.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <itkDiffusionTensor3DReconstructionImageFilter.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <itkMetaDataObject.h>
#include <itkNrrdImageIO.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <tuple>

#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Sha.h"
#include "gui/ProgressBarForm.h"
#include "scans/ImportDicomSeries.h"
#include "scans/StudyArchive.h"
#include "scans/views/ScanImportJobs.h"
#include "volume_tools/DiffusionFilters.h"

namespace {

namespace fs = std::filesystem;

using Reconstruction = itk::DiffusionTensor3DReconstructionImageFilter<float, float, double>;

// Thrown by Fail and caught in ImportUntilStopped. It does not derive from std::exception, so a
// handler for that type would let it pass.
struct ImportFailure {
    std::string reason;
};

// Takes the bare message; what() would put the ITK source file and line in front of it.
std::string ItkText(const itk::ExceptionObject& error) {
    return error.GetDescription();
}

// Writes under a temporary name beside the target and renames at the end, so a reader finds the
// previous file or a complete new one, not a half-written one. Returns false for a null image and,
// after logging, for a failed write.
template <typename Image>
bool WriteNrrd(const itk::SmartPointer<Image>& image, const std::string& path, const std::string& key) {
    if (!image)
        return false;
    // The process id separates two running programs and the counter separates calls within one, as
    // in "B0.x.nrrd.part-4711-0.nrrd". The name still ends in .nrrd because ITK's NRRD writer goes
    // by the extension.
    static std::atomic<uint32_t> counter{0};
    const std::string temporary =
        path + ".part-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".nrrd";
    std::error_code ignored;
    try {
        // A folder that cannot be created is not reported here: the writer then fails to open its
        // file, and that failure is logged.
        fs::create_directories(fs::path(path).parent_path(), ignored);
        // A graft shares the voxels: the key goes into the copy's dictionary, not the caller's.
        auto copy = Image::New();
        copy->Graft(image);
        itk::MetaDataDictionary dictionary;
        // With an empty key the file gets no such entry, and ReadNrrd later hands back an empty
        // key.
        if (!key.empty())
            itk::EncapsulateMetaData<std::string>(dictionary, DiffusionSeriesKeyName, key);
        copy->SetMetaDataDictionary(dictionary);
        auto io = itk::NrrdImageIO::New();
        io->SetFileType(itk::IOFileEnum::Binary);
        io->SetUseCompression(true);
        auto writer = itk::ImageFileWriter<Image>::New();
        writer->SetImageIO(io);
        // The writer hands its own flag to the IO: without this the file goes out raw.
        writer->UseCompressionOn();
        writer->SetInput(copy);
        writer->SetFileName(temporary);
        writer->Update();
        fs::rename(temporary, path);
        return true;
    } catch (const itk::ExceptionObject& error) {
        Log("DTI cache: cannot write " + path + ": " + ItkText(error));
    } catch (const std::exception& error) {
        Log("DTI cache: cannot write " + path + ": " + error.what());
    }
    // Reached only after an exception. The temporary file may not exist by then, so the result of
    // the removal is ignored.
    fs::remove(temporary, ignored);
    return false;
}

// The key is cleared first, so it comes back empty when the file has none or cannot be read. A
// missing or empty file gives null without a log line; a file ITK fails on is logged.
template <typename Image> itk::SmartPointer<Image> ReadNrrd(const std::string& path, std::string* key) {
    if (key)
        key->clear();
    if (GetFileLength(path) <= 0)
        return nullptr;
    try {
        auto io = itk::NrrdImageIO::New();
        io->SetFileType(itk::IOFileEnum::Binary);
        auto reader = itk::ImageFileReader<Image>::New();
        reader->SetImageIO(io);
        reader->SetFileName(path);
        reader->Update();
        itk::SmartPointer<Image> image = reader->GetOutput();
        // Cuts the image off from the reader, so a later update of the image does not try to read
        // the file again.
        image->DisconnectPipeline();
        if (key)
            itk::ExposeMetaData<std::string>(image->GetMetaDataDictionary(), DiffusionSeriesKeyName, *key);
        return image;
    } catch (const itk::ExceptionObject& error) {
        Log("DTI cache: cannot read " + path + ": " + ItkText(error));
    } catch (const std::exception& error) {
        Log("DTI cache: cannot read " + path + ": " + error.what());
    }
    return nullptr;
}

// Compares exactly with zero: the smallest component counts as a direction.
bool HasDirection(const ImportDiffusionParameters& p) {
    return p.gradientX != 0.0 || p.gradientY != 0.0 || p.gradientZ != 0.0;
}

std::string Describe(const ImportDiffusionParameters& p) {
    return "(" + std::to_string(p.gradientX) + ", " + std::to_string(p.gradientY) + ", " + std::to_string(p.gradientZ) +
           ") at b " + std::to_string(p.bValue);
}

// The reconstruction combines the volumes voxel by voxel, so they must lie on one grid. Size has
// to match exactly; spacing and origin may differ by a ten-thousandth of the x spacing, but of no
// less than 1: 0.0002 at a spacing of 2, and 0.0001 at 0.5.
bool SameGeometry(const DiffusionScalarImage& a, const DiffusionScalarImage& b) {
    if (a.GetLargestPossibleRegion().GetSize() != b.GetLargestPossibleRegion().GetSize())
        return false;
    const double tolerance = 1e-4 * std::max(1.0, static_cast<double>(a.GetSpacing()[0]));
    for (unsigned i = 0; i < 3; ++i) {
        if (std::abs(a.GetSpacing()[i] - b.GetSpacing()[i]) > tolerance ||
            std::abs(a.GetOrigin()[i] - b.GetOrigin()[i]) > tolerance)
            return false;
        for (unsigned j = 0; j < 3; ++j)
            if (std::abs(a.GetDirection()[i][j] - b.GetDirection()[i][j]) > 1e-6)
                return false;
    }
    return true;
}

// Does not return, so the code after a failed check in Compute can rely on what was checked.
void Fail(const std::string& reason) {
    throw ImportFailure{reason};
}

// Releases the progress form whichever way the import ends.
std::shared_ptr<ProgressBarForm> OpenProgress(const char* name, const std::string& text, int32_t steps) {
    auto form = OpenJobProgressForm(name, text);
    form->GetBar()->Reset(steps);
    return form;
}

// A temporary series is used because ImportDicomSeries is what assembles images into a volume.
// Null means they could not be assembled; the generation lets a stop request reach the smoothing.
DiffusionScalarPointer LoadSmoothedVolumeUntilStopped(const ImageList& images, uint64_t generation) {
    auto temporary = std::make_shared<ImportDicomSeries>();
    temporary->AddImages(images);
    FloatVolumePointer volume = temporary->LoadImageVolume();
    if (!volume)
        return nullptr;
    return diffusion::Smooth(volume, generation);
}

// An empty pair means "compute again" and is not an error. Both files must carry the key, since
// each is written separately and one could stem from another set of images.
DiffusionImportResult ReadCache(const DiffusionCachePaths& paths, const std::string& key, uint64_t generation) {
    std::string tensorKey;
    std::string b0Key;
    // Checked before the progress form opens, so no loading form appears when there is nothing to
    // load.
    if (GetFileLength(paths.tensors) <= 0 || GetFileLength(paths.b0) <= 0)
        return {};
    auto progress = OpenProgress("DoCalculateMaskProgressBar", "Loading Previously Calculated Tensors...", 4);
    DiffusionTensorPointer tensors = LoadNrrdTensors(paths.tensors, &tensorKey);
    progress->GetBar()->Increment();
    if (!tensors || tensorKey != key) {
        if (tensors)
            Log("DTI cache: " + paths.tensors + " belongs to other images; computing again");
        return {};
    }
    DiffusionScalarPointer b0 = LoadNrrdImage(paths.b0, &b0Key);
    progress->GetBar()->Increment();
    if (!b0 || b0Key != key) {
        if (b0)
            Log("DTI cache: " + paths.b0 + " belongs to other images; computing again");
        return {};
    }
    if (diffusion::StopRequested(generation))
        return {};
    return {tensors, b0};
}

// Each failed check leaves through Fail. A result is returned only after both cache files have
// been written.
DiffusionImportResult Compute(const std::shared_ptr<ImportDicomSeries>& series, const DiffusionCachePaths& paths,
                              const std::string& key, uint64_t generation) {
    const ImageList images = series->GetImages();
    auto progress = OpenProgress("DTISeriesProgressBar", "Loading Images", static_cast<int32_t>(2 * images.size()));
    ProgressBarControl* bar = progress->GetBar();

    ImageList b0Images;
    GradientGroups groups;
    std::string reason;
    if (!GroupDiffusionImages(series, b0Images, groups, progress.get(), &reason))
        Fail(reason);
    progress->SetText("Analyzing Gradients");
    bar->Increment();
    if (!ValidateGradientGroups(groups, &reason))
        Fail(reason);
    // Needs its own check, because ValidateGradientGroups sees only the weighted images.
    if (b0Images.empty())
        Fail("the series has no B0 image");
    bar->Increment();

    auto filter = Reconstruction::New();
    // ITK leaves the tensor at zero where the reference is below this threshold; 0 lets every
    // positive reference value through.
    filter->SetThreshold(0.0f);
    filter->SetNumberOfWorkUnits(diffusion::WorkUnits());
    // Attached before Update, so that a stop request can reach the filter while it runs;
    // ImportUntilStopped reports an aborted filter as "stopped".
    diffusion::WatchStop(filter, generation);

    progress->SetText("Analyzing B0");
    bar->Increment();
    // The B0 comes first because the volume of each direction is compared with its geometry below.
    DiffusionScalarPointer b0 = LoadSmoothedVolumeUntilStopped(b0Images, generation);
    if (!b0)
        Fail("the B0 images cannot be assembled into one volume");
    filter->SetReferenceImage(b0);

    progress->SetText("Analyzing Gradients");
    bar->Increment();
    for (const auto& [parameters, groupImages] : groups) {
        DiffusionScalarPointer volume = LoadSmoothedVolumeUntilStopped(groupImages, generation);
        if (!volume)
            Fail("the images of direction " + Describe(parameters) + " cannot be assembled into one volume");
        if (!SameGeometry(*volume, *b0))
            Fail("the volume of direction " + Describe(parameters) + " has another geometry than the B0");
        Reconstruction::GradientDirectionType direction;
        direction[0] = parameters.gradientX;
        direction[1] = parameters.gradientY;
        direction[2] = parameters.gradientZ;
        // ITK scales the direction to unit length, so it must not be a zero vector;
        // GroupDiffusionImages has kept those out of the groups.
        filter->AddGradientImage(direction, volume);
        // The filter has one b-value for all directions. Each pass sets the same number, because
        // ValidateGradientGroups has refused mixed values.
        filter->SetBValue(parameters.bValue);
        bar->Increment();
    }

    progress->SetText("Calculating Tensors...");
    bar->Increment();
    filter->Update();
    DiffusionTensorPointer tensors = filter->GetOutput();
    tensors->DisconnectPipeline();

    progress->SetText("Tensors Calculated, Saving to Disk...");
    bar->Increment();
    // Both files carry the key; the tensors go last, so a crash between the two leaves a cache
    // that counts as absent.
    if (!SaveNrrdImage(b0, paths.b0, key))
        Fail("the B0 cache file cannot be written: " + paths.b0);
    // A failed write fails the whole import: the tensors are not returned, although they are
    // complete in memory.
    if (!SaveNrrdTensors(tensors, paths.tensors, key))
        Fail("the tensor cache file cannot be written: " + paths.tensors);
    return {tensors, b0};
}

} // namespace

// Compares all four numbers exactly, the b-value last. (1, 0, 0) at b 1000 therefore sorts before
// (1, 0, 0) at b 2000, and the two form separate groups.
bool DiffusionParametersOrder::operator()(const ImportDiffusionParameters& a,
                                          const ImportDiffusionParameters& b) const {
    return std::tie(a.gradientX, a.gradientY, a.gradientZ, a.bValue) <
           std::tie(b.gradientX, b.gradientY, b.gradientZ, b.bValue);
}

// The names depend on the series alone, so importing the series again with other images replaces
// its files; the key stored inside tells the two states apart.
DiffusionCachePaths DiffusionCacheFiles(const std::string& programFolder, const std::string& seriesInstanceUid) {
    const std::string folder = programFolder + "/Images/DTI/";
    const std::string name = ArchivePathComponent(seriesInstanceUid);
    return {folder + "Tensors." + name + ".nrrd", folder + "B0." + name + ".nrrd"};
}

// Hashes the image count and the sorted instance UIDs, so the order of the images does not matter
// but adding or removing one changes the key. The UIDs 1.9 and 1.2 give the text "2\1.2\1.9"; a
// null image counts as an empty UID.
std::string DiffusionSeriesKey(ImportDicomSeries& series) {
    const ImageList images = series.GetImages();
    std::vector<std::string> uids;
    for (const auto& image : images)
        uids.push_back(image ? image->GetTagString(DCM_SOPInstanceUID) : std::string());
    std::sort(uids.begin(), uids.end());
    std::string text = std::to_string(images.size());
    for (const std::string& uid : uids)
        text += "\\" + uid;
    return GetSha1Hex(text);
}

// Adds to b0Images and groups without clearing them, and leaves them partly filled on failure, so
// callers should pass empty ones. Both progress and reason may be null. One image that cannot be
// read, or has no diffusion parameters, fails the whole series.
bool GroupDiffusionImages(const std::shared_ptr<ImportDicomSeries>& series, ImageList& b0Images, GradientGroups& groups,
                          ProgressBarForm* progress, std::string* reason) {
    auto fail = [&](const std::string& why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (!series)
        return fail("no series");
    const ImageList images = series->GetImages();
    const size_t n = images.size();
    size_t traceImages = 0;
    for (size_t i = 0; i < n; ++i) {
        if (progress)
            progress->GetBar()->SetText("Loading Images (" + std::to_string(i + 1) + " of " + std::to_string(n) + ")");
        const auto& image = images[i];
        if (!image || !image->Load())
            return fail("image " + std::to_string(i + 1) + " of " + std::to_string(n) + " cannot be read");
        ImportDiffusionParameters parameters;
        if (!image->GetDiffusionParameters(parameters))
            return fail("image " + std::to_string(i + 1) + " of " + std::to_string(n) + " has no diffusion parameters");
        // The b-value is tested first, so an image with b = 0 counts as B0 even when it names a
        // direction.
        if (parameters.bValue == 0.0)
            b0Images.push_back(image);
        else if (!HasDirection(parameters))
            ++traceImages;
        else
            groups[parameters].push_back(image);
        if (progress)
            progress->GetBar()->Increment();
    }
    if (traceImages > 0)
        Log("DTI import: " + std::to_string(traceImages) +
            " images weighted without a gradient direction (a trace volume) are left out");
    return true;
}

bool ValidateGradientGroups(const GradientGroups& groups, std::string* reason) {
    auto fail = [&](const std::string& why) {
        if (reason)
            *reason = why;
        return false;
    };
    // A symmetric tensor has six independent components, hence the minimum. Three directions at
    // two b-values also make six groups and pass here, but the b-value check below refuses them.
    // The test also ensures that begin() is valid.
    if (groups.size() < 6)
        return fail("the series has " + std::to_string(groups.size()) +
                    " gradient directions; the tensors need at least 6");
    // The first group sets the measure for the rest: with 60 images in it, a group of 59 is
    // refused, and so is b 1005 beside b 1000, as the comparison is exact.
    const size_t count = groups.begin()->second.size();
    const double b = groups.begin()->first.bValue;
    for (const auto& [parameters, images] : groups) {
        if (images.size() != count)
            return fail("direction " + Describe(parameters) + " has " + std::to_string(images.size()) +
                        " images, others " + std::to_string(count));
        if (parameters.bValue != b)
            return fail("the series mixes b-values " + std::to_string(b) + " and " + std::to_string(parameters.bValue) +
                        "; one shell is needed");
    }
    return true;
}

// Reads the stop generation at the moment of the call, so the caller need not carry one.
DiffusionScalarPointer LoadSmoothedVolume(const ImageList& images) {
    return LoadSmoothedVolumeUntilStopped(images, diffusion::StopGeneration());
}

DiffusionScalarPointer SmoothImage(const DiffusionScalarPointer& image) {
    if (!image)
        return nullptr;
    return diffusion::Smooth(image, diffusion::StopGeneration());
}

bool SaveNrrdImage(const DiffusionScalarPointer& image, const std::string& path, const std::string& key) {
    return WriteNrrd(image, path, key);
}

bool SaveNrrdTensors(const DiffusionTensorPointer& tensors, const std::string& path, const std::string& key) {
    return WriteNrrd(tensors, path, key);
}

DiffusionScalarPointer LoadNrrdImage(const std::string& path, std::string* key) {
    return ReadNrrd<DiffusionScalarImage>(path, key);
}

DiffusionTensorPointer LoadNrrdTensors(const std::string& path, std::string* key) {
    return ReadNrrd<DiffusionTensorImage>(path, key);
}

DiffusionImportResult ImportDTISeries(const std::shared_ptr<ImportDicomSeries>& series,
                                      const std::string& programFolder, std::string* reason) {
    return diffusion::ImportUntilStopped(series, programFolder, diffusion::StopGeneration(), reason);
}

// Leaves reason untouched on success and fills it, when given, on failure. Callers recognise a
// failure by the null pointers in the pair.
DiffusionImportResult diffusion::ImportUntilStopped(const std::shared_ptr<ImportDicomSeries>& series,
                                                    const std::string& programFolder, uint64_t generation,
                                                    std::string* reason) {
    if (!series) {
        if (reason)
            *reason = "no series";
        return {};
    }
    const std::string uid = series->GetTag(DCM_SeriesInstanceUID);
    const DiffusionCachePaths paths = DiffusionCacheFiles(programFolder, uid);
    try {
        const std::string key = DiffusionSeriesKey(*series);
        DiffusionImportResult cached = ReadCache(paths, key, generation);
        if (cached.first && cached.second)
            return cached;
        return Compute(series, paths, key, generation);
    } catch (const ImportFailure& failure) {
        Log("DTI import of series " + uid + " failed: " + failure.reason);
        if (reason)
            *reason = failure.reason;
    } catch (const itk::ProcessAborted&) {
        // This handler has to stay ahead of the next two: ProcessAborted derives from
        // ExceptionObject, and that from std::exception, so a broader handler placed first would
        // report a stop as a failure.
        Log("DTI import of series " + uid + " stopped");
        if (reason)
            *reason = "stopped";
    } catch (const itk::ExceptionObject& error) {
        Log("DTI import of series " + uid + " failed: " + ItkText(error));
        if (reason)
            *reason = ItkText(error);
    } catch (const std::exception& error) {
        Log("DTI import of series " + uid + " failed: " + error.what());
        if (reason)
            *reason = error.what();
    }
    return {};
}
