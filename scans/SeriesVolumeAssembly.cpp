// ImportDicomSeries::LoadImageVolume and LoadMultiFrameVolume: the images of a series as one
// ITK float volume in patient coordinates.
#include "scans/ImportDicomSeries.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <itkImage.h>
#include <itkMultiplyImageFilter.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <iostream>
#include <map>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "scans/DatasetTags.h"
#include "scans/ImportDicomDataset.h"
#include "scans/ImportDicomImage.h"
#include "scans/PixelConversion.h"

namespace {

using Direction = std::array<double, 9>;
using Vector3 = std::array<double, 3>;

constexpr Direction Identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

double Determinant(const Direction& d) {
    return d[0] * (d[4] * d[8] - d[5] * d[7]) - d[1] * (d[3] * d[8] - d[5] * d[6]) + d[2] * (d[3] * d[7] - d[4] * d[6]);
}

double Distance(const Vector3& a, const Vector3& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// ITK refuses zero spacings and singular directions; unreadable geometry gets a neutral value.
void MakeSpacingUsable(Vector3& spacing, const std::string& seriesUid) {
    static const char* const axes[] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        if (spacing[i] > 0.0)
            continue;
        Log("Series " + seriesUid + ": spacing " + axes[i] + " is " + ToString(spacing[i]) + "; 1.0 used");
        spacing[i] = 1.0;
    }
}

void MakeDirectionUsable(Direction& direction, const std::string& seriesUid) {
    if (std::fabs(Determinant(direction)) >= 1e-6)
        return;
    Log("Series " + seriesUid + ": the image orientation is missing or degenerate; identity used");
    direction = Identity;
}

// A zeroed volume, or one whose voxels the caller writes (every slice) when zeroed is false.
FloatVolumePointer MakeVolume(uint32_t columns, uint32_t rows, uint32_t slices, const Vector3& origin,
                              const Vector3& spacing, const Direction& direction, bool zeroed = true) {
    FloatVolumePointer volume = FloatVolume::New();
    FloatVolume::RegionType region;
    region.SetSize({{columns, rows, slices}});
    volume->SetRegions(region);
    FloatVolume::PointType itkOrigin;
    FloatVolume::SpacingType itkSpacing;
    FloatVolume::DirectionType itkDirection;
    for (unsigned int i = 0; i < 3; ++i) {
        itkOrigin[i] = origin[i];
        itkSpacing[i] = spacing[i];
        for (unsigned int j = 0; j < 3; ++j)
            itkDirection(i, j) = direction[i * 3 + j];
    }
    volume->SetOrigin(itkOrigin);
    volume->SetSpacing(itkSpacing);
    volume->SetDirection(itkDirection);
    volume->Allocate();
    if (zeroed)
        volume->FillBuffer(0.0f);
    return volume;
}

struct Rescale {
    bool exact = false;
    double slope = 1.0;
    double intercept = 0.0;
};

// DCMTK's intermediate data holds integers, so a fractional slope or intercept would be
// truncated; such images are rescaled here instead (a modality LUT stays DCMTK's).
Rescale ExactRescaleOf(ImportDicomDataset& dataset) {
    Rescale rescale;
    if (dataset.HasTag(DCM_ModalityLUTSequence))
        return rescale;
    if (!dataset.GetDouble(DCM_RescaleSlope, 0, rescale.slope))
        rescale.slope = 1.0;
    if (!dataset.GetDouble(DCM_RescaleIntercept, 0, rescale.intercept))
        rescale.intercept = 0.0;
    rescale.exact = rescale.slope != std::floor(rescale.slope) || rescale.intercept != std::floor(rescale.intercept);
    return rescale;
}

// Copies at most capacity decoded values of the image into the destination.
bool CopyPixels(ImportDicomImage& image, const DicomImage& decoded, float* destination, size_t capacity) {
    const DiPixel* pixels = decoded.getInterData();
    if (pixels == nullptr)
        return false;
    std::shared_ptr<ImportDicomDataset> dataset = image.GetDataset();
    const Rescale rescale = dataset ? ExactRescaleOf(*dataset) : Rescale();
    if (rescale.exact) {
        std::shared_ptr<DicomImage> stored = dataset->CreateDicomImage(CIF_IgnoreModalityTransformation);
        const DiPixel* raw = stored && stored->getStatus() == EIS_Normal ? stored->getInterData() : nullptr;
        if (raw != nullptr) {
            const size_t count = std::min<size_t>(raw->getCount(), capacity);
            return RescalePixelsToFloat(raw->getRepresentation(), raw->getData(), count, rescale.slope,
                                        rescale.intercept, destination);
        }
    }
    const size_t count = std::min<size_t>(pixels->getCount(), capacity);
    return ConvertPixelsToFloat(pixels->getRepresentation(), pixels->getData(), count, destination);
}

void ReportUndecodable(const DicomImage& decoded) {
    const std::string message =
        std::string("Error: cannot load DICOM image (") + DicomImage::getString(decoded.getStatus()) + ")";
    std::cerr << message << std::endl;
    Log(message);
}

// The orientation shared by most images; equal counts go to the lexicographically smallest
// matrix so the filing order never decides.
Direction ChooseDirection(const std::vector<std::shared_ptr<ImportDicomImage>>& images) {
    std::map<Direction, int> groups;
    for (const auto& image : images)
        ++groups[image->GetDirection()];
    Direction chosen{};
    int largest = 0;
    for (const auto& [direction, count] : groups) {
        if (count > largest) {
            chosen = direction;
            largest = count;
        }
    }
    return chosen;
}

// Keeps the images of the most common size among those with pixel data of that size (the
// first such image's on a tie); others would be copied into a grid that does not fit them, and
// a header without pixels never decides how large the grid is. Empty when no image has pixels.
std::vector<std::shared_ptr<ImportDicomImage>>
KeepCommonSize(const std::vector<std::shared_ptr<ImportDicomImage>>& images,
               const std::set<const ImportDicomImage*>& withPixels, const std::string& seriesUid) {
    std::map<std::array<int32_t, 3>, int> sizes;
    std::shared_ptr<ImportDicomImage> first;
    for (const auto& image : images) {
        if (withPixels.count(image.get()) == 0)
            continue;
        ++sizes[image->GetSize()];
        if (!first)
            first = image;
    }
    if (!first)
        return {};
    std::array<int32_t, 3> chosen = first->GetSize();
    int largest = sizes[chosen];
    for (const auto& [size, count] : sizes) {
        if (count > largest) {
            chosen = size;
            largest = count;
        }
    }
    std::vector<std::shared_ptr<ImportDicomImage>> kept;
    for (const auto& image : images) {
        const std::array<int32_t, 3> size = image->GetSize();
        if (size == chosen) {
            kept.push_back(image);
            continue;
        }
        Log("Series " + seriesUid + ": an image of " + std::to_string(size[0]) + "x" + std::to_string(size[1]) +
            " is left out of the " + std::to_string(chosen[0]) + "x" + std::to_string(chosen[1]) + " volume");
    }
    return kept;
}

// One averaged spacing only fits slices at even gaps; a missing slice or a repeated position
// would put every later slice at the wrong place.
bool HasEvenGaps(const std::vector<Vector3>& positions, double spacing, const std::string& seriesUid) {
    const double tolerance = std::max(0.01 * spacing, 0.001);
    double smallest = Distance(positions[0], positions[1]);
    double largest = smallest;
    for (size_t i = 1; i + 1 < positions.size(); ++i) {
        const double gap = Distance(positions[i], positions[i + 1]);
        smallest = std::min(smallest, gap);
        largest = std::max(largest, gap);
    }
    if (spacing - smallest <= tolerance && largest - spacing <= tolerance)
        return true;
    Log("Series " + seriesUid + ": slices are not evenly spaced (smallest gap " + ToString(smallest) +
        ", largest gap " + ToString(largest) + "); no volume is made");
    return false;
}

std::string ItkErrorText(const itk::ExceptionObject& error) {
    return std::string(error.GetLocation()) + "(" + std::to_string(error.GetLine()) + "): " + error.GetDescription();
}

// Leaves out images whose declared sizes need more bytes than their pixel data holds, before
// any grid of those sizes is made; each is logged with its sizes. Gives the images that have
// pixel data to measure.
std::set<const ImportDicomImage*> DropImagesWithoutTheirPixels(std::vector<std::shared_ptr<ImportDicomImage>>& images) {
    std::set<const ImportDicomImage*> withPixels;
    images.erase(std::remove_if(images.begin(), images.end(),
                                [&](const std::shared_ptr<ImportDicomImage>& image) {
                                    std::shared_ptr<ImportDicomDataset> dataset = image->GetDataset();
                                    const PixelDataExtent extent =
                                        dataset ? dataset->MeasurePixelData() : PixelDataExtent();
                                    if (!extent.fits)
                                        Log(extent.problem);
                                    else if (extent.measured)
                                        withPixels.insert(image.get());
                                    return !extent.fits;
                                }),
                 images.end());
    return withPixels;
}

// Decodes the first frame of every image straight into its slice, on a bounded pool of
// threads (the calling thread among them). Images only DicomImage handles, and failures, are
// left to the caller, which reports them on its own thread.
std::vector<FrameDecoding> DecodeSlices(const std::vector<std::shared_ptr<ImportDicomImage>>& images, float* volume,
                                        size_t sliceSize) {
    std::vector<FrameDecoding> results(images.size(), FrameDecoding::Failed);
    std::atomic<size_t> next{0};
    auto work = [&] {
        std::vector<uint8_t> scratch;
        for (size_t k = next++; k < images.size(); k = next++) {
            try {
                std::shared_ptr<ImportDicomDataset> dataset = images[k]->GetDataset();
                if (dataset)
                    results[k] = dataset->DecodeFirstFrameToFloat(volume + k * sliceSize, sliceSize, scratch);
            } catch (const std::exception&) {
                results[k] = FrameDecoding::Failed; // decoded again on the calling thread, which logs
            }
        }
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t helpers = std::min<size_t>(std::min(cores, 8u), images.size()) - 1;
    std::vector<std::thread> threads;
    try {
        for (size_t i = 0; i < helpers; ++i)
            threads.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads than asked: the ones started and this thread share the work.
    }
    work();
    for (std::thread& thread : threads)
        thread.join();
    return results;
}

} // namespace

FloatVolumePointer ImportDicomSeries::LoadImageVolume() {
    const std::string seriesUid = GetTag(DCM_SeriesInstanceUID);
    try {
        SortImages();
        std::vector<std::shared_ptr<ImportDicomImage>> images = GetImages();
        if (images.empty())
            return {};
        if (images.size() == 1) {
            // Archive images read their geometry on first use; the frame count decides the path.
            images.front()->ReadGeometry();
            if (IsMultiFrame())
                return LoadMultiFrameVolume(0);
        }
        // Geometry decides grouping and order; pixels are decoded once the grid is made.
        for (const auto& image : images)
            image->ReadGeometry();
        const std::set<const ImportDicomImage*> withPixels = DropImagesWithoutTheirPixels(images);
        if (withPixels.empty()) {
            Log("Series " + seriesUid + ": no image holds the pixels its header declares; no volume is made");
            return {};
        }

        Direction direction = ChooseDirection(images);
        images.erase(std::remove_if(images.begin(), images.end(),
                                    [&](const std::shared_ptr<ImportDicomImage>& image) {
                                        return image->GetDirection() != direction;
                                    }),
                     images.end());
        std::stable_sort(images.begin(), images.end(), CompareImages);
        images = KeepCommonSize(images, withPixels, seriesUid);
        if (images.empty()) {
            Log("Series " + seriesUid + ": no image of this orientation holds pixels; no volume is made");
            return {};
        }

        const std::array<int32_t, 3> size = images.front()->GetSize();
        if (size[0] <= 0 || size[1] <= 0) {
            Log("Series " + seriesUid + ": the images have no size; no volume is made");
            return {};
        }
        const size_t count = images.size();
        const Vector3 origin = images.front()->GetPosition();
        Vector3 spacing = images.front()->GetSpacing();
        if (count >= 2) {
            std::vector<Vector3> positions;
            for (const auto& image : images)
                positions.push_back(image->GetPosition());
            const double distance = Distance(positions.front(), positions.back());
            if (distance > 0.0) {
                spacing[2] = distance / static_cast<double>(count - 1);
                if (!HasEvenGaps(positions, spacing[2], seriesUid))
                    return {};
            }
        }
        MakeSpacingUsable(spacing, seriesUid);
        MakeDirectionUsable(direction, seriesUid);

        const auto columns = static_cast<uint32_t>(size[0]);
        const auto rows = static_cast<uint32_t>(size[1]);
        FloatVolumePointer volume =
            MakeVolume(columns, rows, static_cast<uint32_t>(count), origin, spacing, direction, false);
        const size_t sliceSize = static_cast<size_t>(columns) * rows;
        float* const voxels = volume->GetBufferPointer();
        const std::vector<FrameDecoding> results = DecodeSlices(images, voxels, sliceSize);
        size_t decodedSlices = 0;
        for (size_t k = 0; k < count; ++k) {
            if (results[k] == FrameDecoding::Decoded) {
                ++decodedSlices;
                continue;
            }
            float* const slice = voxels + k * sliceSize;
            std::fill(slice, slice + sliceSize, 0.0f);
            ImportDicomImage& image = *images[k];
            std::shared_ptr<DicomImage> decoded = image.GetDicomImage();
            if (decoded && decoded->getStatus() != EIS_Normal) {
                ReportUndecodable(*decoded);
            } else if (decoded && !decoded->isMonochrome()) {
                Log("Series " + seriesUid + " holds colour images; no volume is made");
                return {};
            } else if (decoded && CopyPixels(image, *decoded, slice, sliceSize)) {
                ++decodedSlices;
            }
            // The slice holds the pixels now: neither the decoded image nor the compressed copy
            // is needed again.
            image.SetDicomImage(nullptr);
            if (std::shared_ptr<ImportDicomDataset> dataset = image.GetDataset())
                dataset->RemoveAllButCurrentRepresentations();
        }
        if (decodedSlices == 0) {
            Log("Series " + seriesUid + ": no image could be decoded; no volume is made");
            return {};
        }
        return volume;
    } catch (const itk::ExceptionObject& error) {
        Log(ItkErrorText(error));
    } catch (const std::exception& error) {
        Log("Series " + seriesUid + ": LoadImageVolume: " + error.what());
    } catch (...) {
        Log("Unknown exception 2");
    }
    return {};
}

FloatVolumePointer ImportDicomSeries::LoadMultiFrameVolume(int32_t imageIndex) {
    const std::string seriesUid = GetTag(DCM_SeriesInstanceUID);
    try {
        std::shared_ptr<ImportDicomImage> image = GetImage(imageIndex);
        if (image)
            image->ReadGeometry();
        if (!image || image->GetNumberOfFrames() <= 1) {
            Log("Unable to load multi-frame image.");
            return {};
        }
        std::shared_ptr<DicomImage> decoded = image->GetDicomImage();
        if (!decoded || decoded->getStatus() != EIS_Normal) {
            Log("Unable to Load DicomImage for Multi-frame import");
            return {};
        }
        if (!decoded->isMonochrome()) {
            Log("Series " + seriesUid + " holds colour images; no volume is made");
            return {};
        }

        Vector3 spacing = image->GetSpacing();
        Direction direction = image->GetDirection();
        // Frames follow GridFrameOffsetVector along the normal; a descending vector runs
        // against the normal, which ITK can only express through the direction.
        const std::vector<std::string> offsets = SplitString(image->GetTagString(DCM_GridFrameOffsetVector), '\\');
        if (offsets.size() >= 2 && IsNumber(offsets[0]) && IsNumber(offsets[1])) {
            const double step = ToDouble(offsets[1]) - ToDouble(offsets[0]);
            for (size_t i = 2; i < offsets.size(); ++i) {
                const double gap = ToDouble(offsets[i]) - ToDouble(offsets[i - 1]);
                if (std::fabs(gap - step) > std::max(0.01 * std::fabs(step), 0.001)) {
                    Log("Series " + seriesUid + ": the frame offsets are not evenly spaced; the first step is used");
                    break;
                }
            }
            spacing[2] = RoundToFourDecimals(step);
        }
        if (spacing[2] < 0.0) {
            spacing[2] = -spacing[2];
            for (int row = 0; row < 3; ++row)
                direction[row * 3 + 2] = -direction[row * 3 + 2];
        }
        MakeSpacingUsable(spacing, seriesUid);
        MakeDirectionUsable(direction, seriesUid);

        const auto columns = static_cast<uint32_t>(decoded->getWidth());
        const auto rows = static_cast<uint32_t>(decoded->getHeight());
        const auto frames = static_cast<uint32_t>(decoded->getFrameCount());
        FloatVolumePointer volume = MakeVolume(columns, rows, frames, image->GetPosition(), spacing, direction);
        const size_t capacity = static_cast<size_t>(columns) * rows * frames;
        CopyPixels(*image, *decoded, volume->GetBufferPointer(), capacity);
        if (std::shared_ptr<ImportDicomDataset> dataset = image->GetDataset())
            dataset->RemoveAllButCurrentRepresentations();

        const std::string scalingText = image->GetTagString(DCM_DoseGridScaling);
        if (!scalingText.empty() && IsNumber(scalingText) && ToDouble(scalingText) > 0.0) {
            using Multiply = itk::MultiplyImageFilter<FloatVolume, FloatVolume, FloatVolume>;
            Multiply::Pointer multiply = Multiply::New();
            multiply->SetInput1(volume);
            multiply->SetConstant2(static_cast<float>(ToDouble(scalingText)));
            multiply->InPlaceOn();
            // One pass over a dose grid is quick; one work unit keeps it on the calling thread
            // instead of waking ITK's thread pool.
            multiply->SetNumberOfWorkUnits(1);
            multiply->Update();
            FloatVolumePointer scaled = multiply->GetOutput();
            scaled->DisconnectPipeline();
            return scaled;
        }
        return volume;
    } catch (const itk::ExceptionObject& error) {
        Log(ItkErrorText(error));
    } catch (const std::exception& error) {
        Log("Series " + seriesUid + ": LoadMultiFrameVolume: " + error.what());
    } catch (...) {
        Log("Unknown exception 2");
    }
    return {};
}
