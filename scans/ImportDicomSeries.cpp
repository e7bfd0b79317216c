/*
 * Turns data sets into the images of one series, drops repeated SOP instances and keeps the VOI
 * window that the views share. Init copies the tags, registers the UID, settles the window and
 * then files the first data set; later ones come straight to AddFile. Window, tags and image list
 * each have their own lock, and the tag lock may be taken inside the list lock. ImageAdded is
 * raised after the list lock is released, mostly through a PendingSignals queue.
 */
#include "scans/ImportDicomSeries.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <algorithm>

#include "foundation/Log.h"
#include "scans/DatasetTags.h"
#include "scans/DicomRegistry.h"
#include "scans/ImportDicomImage.h"
#include "scans/PendingSignals.h"

namespace {

// DCM_SeriesInstanceUID has to stay in this list: registration, the destructor and the study's
// search all read it back through GetTag.
const DcmTagKey SeriesTags[] = {DCM_SeriesInstanceUID, DCM_SeriesNumber, DCM_SeriesDate,        DCM_SeriesTime,
                                DCM_Modality,          DCM_Laterality,   DCM_SeriesDescription, DCM_PatientPosition};

} // namespace

ImportDicomSeries::ImportDicomSeries() {
    // Room for the first 64 images without moving the list; it is no limit.
    images_.reserve(64);
}

ImportDicomSeries::~ImportDicomSeries() {
    // The UID is looked up again here, so the tag must still hold the text Init registered.
    UnregisterSeries(GetTag(DCM_SeriesInstanceUID));
    ScopedLock lock(childLock_);
    for (auto& image : images_)
        image.reset();
    images_.clear();
}

void ImportDicomSeries::Init(const std::weak_ptr<ImportDicomStudy>& parent,
                             const std::shared_ptr<DcmDataset>& dataset) {
    PendingSignals pending;
    Init(parent, dataset, pending);
    pending.RaiseAll();
}

void ImportDicomSeries::Init(const std::weak_ptr<ImportDicomStudy>& parent, const std::shared_ptr<DcmDataset>& dataset,
                             PendingSignals& pending) {
    parent_ = parent;
    {
        ScopedLock lock(tagLock_);
        for (const DcmTagKey& tag : SeriesTags)
            tags_[tag] = GetDatasetTagText(dataset, tag);
    }
    // Comes after the tags are filled, because the UID is read from them, and before the first
    // image is filed.
    RegisterSeries(GetTag(DCM_SeriesInstanceUID), weak_from_this());
    ChangeWindow([&](Window& window) {
        // A window set before Init is kept. Otherwise each value falls back by itself: a data set
        // with centre 40 and no width gives 40 and 1000, and a null data set gives 0 and 1000.
        if (window.center != WindowUnset)
            return;
        Float64 center = 0.0;
        Float64 width = 0.0;
        window.center = dataset && dataset->findAndGetFloat64(DCM_WindowCenter, center).good() ? center : 0.0;
        window.width = dataset && dataset->findAndGetFloat64(DCM_WindowWidth, width).good() ? width : 1000.0;
    });
    AddFile(dataset, pending);
}

ImportDicomSeries::Window ImportDicomSeries::GetWindow() {
    ScopedLock lock(windowLock_);
    return window_;
}

void ImportDicomSeries::SetWindow(double center, double width) {
    ScopedLock lock(windowLock_);
    window_ = {center, width};
}

// The returned copy is taken in the same hold as the change, so a caller gets its own result and
// not that of a later writer.
ImportDicomSeries::Window ImportDicomSeries::ChangeWindow(const std::function<void(Window&)>& change) {
    ScopedLock lock(windowLock_);
    change(window_);
    return window_;
}

void ImportDicomSeries::AddFile(const std::shared_ptr<DcmDataset>& dataset) {
    PendingSignals pending;
    AddFile(dataset, pending);
    pending.RaiseAll();
}

void ImportDicomSeries::AddFile(const std::shared_ptr<DcmDataset>& dataset, PendingSignals& pending) {
    // Modalities re-send instances and folders hold copies; a second copy would add a slice
    // at a repeated position and spoil the volume's spacing.
    const std::string sopInstanceUid = GetDatasetTagText(dataset, DCM_SOPInstanceUID);
    // Must run under childLock_, which guards the UID set. An empty UID never counts as a
    // duplicate, so data sets without one each get an image.
    auto isDuplicate = [&] {
        if (sopInstanceUid.empty() || sopInstanceUids_.count(sopInstanceUid) == 0)
            return false;
        Log("Series " + GetTag(DCM_SeriesInstanceUID) + ": SOP instance " + sopInstanceUid +
            " is already filed; the copy is dropped");
        return true;
    };
    {
        ScopedLock lock(childLock_);
        if (isDuplicate())
            return;
    }
    // Made with the lock free, because Init reads the geometry and would keep readers of the list
    // waiting.
    auto image = std::make_shared<ImportDicomImage>();
    image->Init(weak_from_this(), dataset, false);
    {
        ScopedLock lock(childLock_);
        // Asked again because another thread may have filed the same instance while the image was
        // made; this image is then discarded unannounced.
        if (isDuplicate())
            return;
        if (!sopInstanceUid.empty())
            sopInstanceUids_.insert(sopInstanceUid);
        images_.push_back(image);
    }
    // After the push: a frame asked for when the image was made may have drawn the older count.
    RecordCountChanged();
    AnnounceImage(image, pending);
}

void ImportDicomSeries::AddImage(const std::shared_ptr<ImportDicomImage>& image) {
    PendingSignals pending;
    AddImage(image, pending);
    pending.RaiseAll();
}

// Neither checks nor records a SOP instance UID; the duplicate test in AddFile knows only
// instances that AddFile filed.
void ImportDicomSeries::AddImage(const std::shared_ptr<ImportDicomImage>& image, PendingSignals& pending) {
    {
        ScopedLock lock(childLock_);
        images_.push_back(image);
    }
    RecordCountChanged();
    AnnounceImage(image, pending);
}

void ImportDicomSeries::AddImages(const std::vector<std::shared_ptr<ImportDicomImage>>& images) {
    {
        ScopedLock lock(childLock_);
        images_.insert(images_.end(), images.begin(), images.end());
    }
    RecordCountChanged();
    // Raised directly on the calling thread, not queued. The whole batch is in the list before the
    // first slot runs.
    for (const auto& image : images)
        ImageAdded(image);
}

void ImportDicomSeries::AnnounceImage(const std::shared_ptr<ImportDicomImage>& image, PendingSignals& pending) {
    // Capturing self keeps the series, and with it the signal, alive until the queued call has
    // run.
    std::shared_ptr<ImportDicomSeries> self = shared_from_this();
    pending.Add([self, image] { self->ImageAdded(image); });
}

std::vector<std::shared_ptr<ImportDicomImage>> ImportDicomSeries::GetImages() {
    ScopedLock lock(childLock_);
    return images_;
}

std::shared_ptr<ImportDicomImage> ImportDicomSeries::GetImage(int32_t index) {
    ScopedLock lock(childLock_);
    if (index < 0 || static_cast<size_t>(index) >= images_.size())
        return {};
    return images_[static_cast<size_t>(index)];
}

// Images that compare equal keep their filing order. An index taken before the sort, CurrentImage
// included, may name another image afterwards.
void ImportDicomSeries::SortImages() {
    ScopedLock lock(childLock_);
    std::stable_sort(images_.begin(), images_.end(), CompareImages);
}

bool ImportDicomSeries::IsMultiFrame() {
    ScopedLock lock(childLock_);
    return std::all_of(images_.begin(), images_.end(),
                       [](const std::shared_ptr<ImportDicomImage>& image) { return image->GetNumberOfFrames() > 1; });
}

int32_t ImportDicomSeries::GetPhotometricInterpretation() {
    ScopedLock lock(childLock_);
    // Read once, so the range check and the access use the same index even if a view steps it
    // meanwhile.
    const int32_t current = CurrentImage;
    if (current < 0 || static_cast<size_t>(current) >= images_.size())
        return 0;
    // May decode the pixels while childLock_ is held, so other users of the image list wait for
    // it.
    std::shared_ptr<DicomImage> decoded = images_[static_cast<size_t>(current)]->GetDicomImage();
    return decoded ? static_cast<int32_t>(decoded->getPhotometricInterpretation()) : 0;
}

// GetPhotometricInterpretation takes childLock_ again on this thread, so the lock has to be
// re-entrant. The DTI test is a case-sensitive substring search: "DTI_64" matches, "dti" does not.
void ImportDicomSeries::UpdateImageFlags() {
    ScopedLock lock(childLock_);
    IsDTI = GetTag(DCM_SeriesDescription).find("DTI") != std::string::npos;
    const int32_t interpretation = GetPhotometricInterpretation();
    if (interpretation == EPI_Monochrome1 || interpretation == EPI_Monochrome2)
        IsMonochrome = true;
}

std::string ImportDicomSeries::GetTag(const DcmTagKey& tag) {
    ScopedLock lock(tagLock_);
    auto found = tags_.find(tag);
    return found == tags_.end() ? std::string() : found->second;
}

void ImportDicomSeries::SetTag(const DcmTagKey& tag, const std::string& text) {
    ScopedLock lock(tagLock_);
    tags_[tag] = text;
}
