/*
 * Keeps one image of a series: where its data set comes from, its position in space and its
 * decoded pixels, each obtained on demand. Init or InitFromFile comes first; GetDataset then opens
 * the file when it is needed, ReadGeometry fills the geometry fields and Decode builds the
 * DicomImage that later calls share. fileLock_ guards the path, data set and decoded image,
 * geometryLock_ the geometry, and renderLock_ lets one render run at a time. Where they nest, the
 * order is renderLock_, fileLock_, geometryLock_, and new code has to keep to it.
 */
#include "scans/ImportDicomImage.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "scans/DatasetTags.h"
#include "scans/Deidentification.h"
#include "scans/DicomRegistry.h"
#include "scans/ImportDicomDataset.h"

// Counts the records alive across all series. It is atomic because records can be created and
// destroyed on different threads.
std::atomic<int32_t> LiveImageCount{0};

ImportDicomImage::ImportDicomImage() {
    // The count changes before the notification, here and in the destructor, so code reached from
    // RecordCountChanged sees the new number.
    ++LiveImageCount;
    RecordCountChanged();
}

ImportDicomImage::~ImportDicomImage() {
    --LiveImageCount;
    RecordCountChanged();
}

void ImportDicomImage::Init(const std::weak_ptr<ImportDicomSeries>& parent, std::shared_ptr<DcmDataset> dataset,
                            bool load) {
    parent_ = parent;
    SetDataset(std::make_shared<ImportDicomDataset>(std::move(dataset)));
    {
        ScopedLock lock(geometryLock_);
        size_ = {};
        position_ = {};
        direction_ = {};
        spacing_ = {};
    }
    // Load reaches ReadGeometry through Decode, so only the branch without decoding calls it
    // directly. Load also uses shared_from_this, so the record must already be owned by a
    // shared_ptr when load is true.
    if (load)
        Load();
    else
        ReadGeometry();
}

// Only remembers the path; the file is opened by the first GetDataset call.
void ImportDicomImage::InitFromFile(const std::weak_ptr<ImportDicomSeries>& parent, const std::string& path) {
    parent_ = parent;
    ScopedLock lock(fileLock_);
    filePath_ = path;
}

std::string ImportDicomImage::GetFilePath() {
    ScopedLock lock(fileLock_);
    return filePath_;
}

// The file is read under the lock, so threads asking at the same time share one holder. Null means
// there is neither a data set nor a path. A file that could not be read still gives a holder, one
// without a data set, and is not tried again.
std::shared_ptr<ImportDicomDataset> ImportDicomImage::GetDataset() {
    ScopedLock lock(fileLock_);
    if (!dataset_ && !filePath_.empty())
        dataset_ = std::make_shared<ImportDicomDataset>(filePath_);
    return dataset_;
}

void ImportDicomImage::SetDataset(std::shared_ptr<ImportDicomDataset> dataset) {
    ScopedLock lock(fileLock_);
    dataset_ = std::move(dataset);
}

// An image set here is what Decode returns from then on, without decoding. Setting null makes the
// next request decode again.
void ImportDicomImage::SetDicomImage(std::shared_ptr<DicomImage> image) {
    ScopedLock lock(fileLock_);
    decodedImage_ = std::move(image);
}

std::string ImportDicomImage::GetTagString(const DcmTagKey& tag) {
    std::shared_ptr<ImportDicomDataset> dataset = GetDataset();
    return dataset ? dataset->GetString(tag) : std::string();
}

bool ImportDicomImage::ReadGeometry() {
    try {
        return ReadGeometryOnce();
    } catch (const std::exception& error) {
        Log(std::string("ImportDicomImage::ReadGeometry: ") + error.what());
    }
    return false;
}

// Reads all tags into local variables first and takes geometryLock_ only to store them, so the
// getters do not wait for file access.
bool ImportDicomImage::ReadGeometryOnce() {
    {
        ScopedLock lock(geometryLock_);
        // A slice location other than 0 marks the geometry as read. A slice lying exactly at 0 is
        // read again on each call, with the same result as long as its tags are unchanged.
        if (sliceLocation_ != 0.0f)
            return true;
    }
    std::shared_ptr<ImportDicomDataset> dataset = GetDataset();
    if (!dataset)
        return false;

    const auto acquisitionNumber = static_cast<int32_t>(dataset->GetLongInt(DCM_AcquisitionNumber));
    const auto instanceNumber = static_cast<int32_t>(dataset->GetLongInt(DCM_InstanceNumber));
    const std::array<int32_t, 3> size = {dataset->GetUint16(DCM_Columns), dataset->GetUint16(DCM_Rows), 1};

    std::array<double, 3> position{};
    // A missing component reads as 0, so an image without a position ends up at the origin.
    for (uint32_t i = 0; i < 3; ++i)
        position[i] = dataset->GetFloat(DCM_ImagePositionPatient, i);
    RoundToFourDecimals(position);

    // Column 0 holds the row direction, column 1 the column direction.
    std::array<double, 9> direction{};
    for (uint32_t i = 0; i < 3; ++i) {
        direction[i * 3 + 0] = RoundToFourDecimals(dataset->GetFloat(DCM_ImageOrientationPatient, i));
        direction[i * 3 + 1] = RoundToFourDecimals(dataset->GetFloat(DCM_ImageOrientationPatient, i + 3));
    }
    const double rx = direction[0], ry = direction[3], rz = direction[6];
    const double cx = direction[1], cy = direction[4], cz = direction[7];
    // The third column is the cross product of the first two, the slice normal. Row direction
    // (1,0,0) and column direction (0,1,0) give (0,0,1). A missing orientation gives zeros in all
    // three columns.
    direction[2] = ry * cz - rz * cy;
    direction[5] = rz * cx - rx * cz;
    direction[8] = rx * cy - ry * cx;

    // Pixel Spacing is row spacing (between rows, along y) then column spacing (along x).
    std::array<double, 3> spacing = {dataset->GetFloat(DCM_PixelSpacing, 1), dataset->GetFloat(DCM_PixelSpacing, 0),
                                     dataset->GetFloat(DCM_SliceThickness, 0)};
    if (spacing[2] <= 0.0) {
        const std::vector<std::string> offsets = SplitString(dataset->GetString(DCM_GridFrameOffsetVector), '\\');
        // For offsets "0\2.5\5" the slice spacing becomes 2.5. With fewer than two offsets, or a
        // first one that is not a number, the value from SliceThickness stays.
        if (offsets.size() >= 2 && IsNumber(offsets[0])) {
            // Dose grids without SliceThickness: the step between the first two frame offsets.
            const float first = ToFloat(offsets[0]);
            const float second = IsNumber(offsets[1]) ? ToFloat(offsets[1]) : 0.0f;
            spacing[2] = static_cast<double>(second) - static_cast<double>(first);
        }
    }
    RoundToFourDecimals(spacing);

    float sliceLocation = 0.0f;
    // Projects the position onto the normal, which orders slices along their own stacking
    // direction even when they are tilted. With normal (0,0,1), position (-120,-120,45.5) gives
    // 45.5.
    sliceLocation = static_cast<float>(sliceLocation + position[0] * direction[2]);
    sliceLocation = static_cast<float>(sliceLocation + position[1] * direction[5]);
    sliceLocation = static_cast<float>(sliceLocation + position[2] * direction[8]);

    int32_t frameCount = static_cast<int32_t>(dataset->GetLongInt(DCM_NumberOfFrames));
    if (frameCount <= 0)
        frameCount = 1;

    ScopedLock lock(geometryLock_);
    acquisitionNumber_ = acquisitionNumber;
    instanceNumber_ = instanceNumber;
    size_ = size;
    position_ = position;
    direction_ = direction;
    spacing_ = spacing;
    sliceLocation_ = sliceLocation;
    frameCount_ = frameCount;
    return true;
}

bool ImportDicomImage::Load() {
    std::shared_ptr<DicomImage> decoded;
    try {
        decoded = Decode();
    } catch (const std::exception& error) {
        Log(std::string("ImportDicomImage::Load: ") + error.what());
    }
    if (!decoded)
        return false;
    // Sent after Decode has released fileLock_, so a listener on another thread can use this
    // record meanwhile. Every successful Load sends it, also when the image had been decoded
    // before.
    LoadedSignal(shared_from_this());
    return true;
}

std::shared_ptr<DicomImage> ImportDicomImage::Decode() {
    // The file lock makes the decode happen once when several threads load one image.
    ScopedLock lock(fileLock_);
    // GetDataset takes fileLock_ again on the same thread, so the lock has to be re-entrant. When
    // CreateDicomImage gives nothing, decodedImage_ stays empty and the next call tries again.
    if (!decodedImage_) {
        std::shared_ptr<ImportDicomDataset> dataset = GetDataset();
        if (!dataset || !ReadGeometry())
            return {};
        decodedImage_ = dataset->CreateDicomImage();
    }
    return decodedImage_;
}

// The first lock is released before Load, so that Load does not signal with fileLock_ held; the
// image is then read again under a new lock.
std::shared_ptr<DicomImage> ImportDicomImage::GetDicomImage() {
    {
        ScopedLock lock(fileLock_);
        if (decodedImage_)
            return decodedImage_;
    }
    if (!Load())
        return {};
    ScopedLock lock(fileLock_);
    return decodedImage_;
}

// Rendering can change settings inside the shared DicomImage, so renders take turns. Code that
// uses the pointer from GetDicomImage directly is not covered by this lock.
bool ImportDicomImage::RenderDicomImage(const std::function<void(DicomImage&)>& render) {
    ScopedLock lock(renderLock_);
    std::shared_ptr<DicomImage> decoded = GetDicomImage();
    if (!decoded)
        return false;
    render(*decoded);
    return true;
}

// This getter and those below return copies of what was last stored; none of them reads the data
// set, so ReadGeometry has to run first.
std::array<int32_t, 3> ImportDicomImage::GetSize() {
    ScopedLock lock(geometryLock_);
    return size_;
}

std::array<double, 3> ImportDicomImage::GetPosition() {
    ScopedLock lock(geometryLock_);
    return position_;
}

std::array<double, 9> ImportDicomImage::GetDirection() {
    ScopedLock lock(geometryLock_);
    return direction_;
}

std::array<double, 3> ImportDicomImage::GetSpacing() {
    ScopedLock lock(geometryLock_);
    return spacing_;
}

float ImportDicomImage::GetSliceLocation() {
    ScopedLock lock(geometryLock_);
    return sliceLocation_;
}

int32_t ImportDicomImage::GetNumberOfFrames() {
    ScopedLock lock(geometryLock_);
    return frameCount_;
}

int32_t ImportDicomImage::GetAcquisitionNumber() {
    ScopedLock lock(geometryLock_);
    return acquisitionNumber_;
}

int32_t ImportDicomImage::GetInstanceNumber() {
    ScopedLock lock(geometryLock_);
    return instanceNumber_;
}

// Changes a deep copy, so the held data set keeps its original patient data. The copy is private
// to this call and needs no lock. Empty when there is no data set to copy.
std::shared_ptr<DcmDataset> ImportDicomImage::Anonymise(const std::string& newPatientId,
                                                        const std::string& newPatientName) {
    std::shared_ptr<ImportDicomDataset> dataset = GetDataset();
    if (!dataset)
        return {};
    std::shared_ptr<DcmDataset> copy = dataset->CopyDataset();
    if (copy)
        DeidentifyDataset(*copy, newPatientId, newPatientName);
    return copy;
}

bool ImportDicomImage::SaveFile(const std::string& path) {
    std::shared_ptr<ImportDicomDataset> dataset = GetDataset();
    return dataset && dataset->SaveFile(path).good();
}

// Sort order for slices: location first, then acquisition number. The instance number decides only
// when both acquisition numbers are negative: -1 and -1 with instances 3 and 7 put instance 3
// first. Neither pointer may be null, and the geometry must have been read before sorting.
bool CompareImages(const std::shared_ptr<ImportDicomImage>& a, const std::shared_ptr<ImportDicomImage>& b) {
    const float locationA = a->GetSliceLocation();
    const float locationB = b->GetSliceLocation();
    if (locationA != locationB)
        return locationA < locationB;
    const int32_t acquisitionA = a->GetAcquisitionNumber();
    const int32_t acquisitionB = b->GetAcquisitionNumber();
    if (acquisitionA < 0 && acquisitionB < 0)
        return a->GetInstanceNumber() < b->GetInstanceNumber();
    return acquisitionA < acquisitionB;
}
