// One series of the patient tree: its tag texts, its images in filing order, the viewing state
// every view of the series shares, and the assembly of its images into one float volume.
#pragma once

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dctagkey.h>

#include <atomic>
#include <boost/signals2/signal.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/Locks.h"
#include "scans/FloatVolume.h"

class DcmDataset;
class ImportDicomImage;
class ImportDicomStudy;
class PendingSignals;

// Made only by std::make_shared: the record hands out shared pointers to itself.
class ImportDicomSeries : public std::enable_shared_from_this<ImportDicomSeries> {
  public:
    // The lowest 32-bit float: the window was never taken from a data set.
    static constexpr double WindowUnset = -3.4028234663852886e38;

    ImportDicomSeries();
    ~ImportDicomSeries();
    ImportDicomSeries(const ImportDicomSeries&) = delete;
    ImportDicomSeries& operator=(const ImportDicomSeries&) = delete;

    // Copies the series tags, registers the series under its UID, takes the window from the
    // first data set (centre 0, width 1000 when absent) and files that data set.
    void Init(const std::weak_ptr<ImportDicomStudy>& parent, const std::shared_ptr<DcmDataset>& dataset);
    void Init(const std::weak_ptr<ImportDicomStudy>& parent, const std::shared_ptr<DcmDataset>& dataset,
              PendingSignals& pending);
    // Archive records: the parent only.
    void SetParent(const std::weak_ptr<ImportDicomStudy>& parent) { parent_ = parent; }
    std::shared_ptr<ImportDicomStudy> GetParent() const { return parent_.lock(); }

    // Files one data set as a new image; a SOP instance the series already holds is dropped.
    void AddFile(const std::shared_ptr<DcmDataset>& dataset);
    void AddFile(const std::shared_ptr<DcmDataset>& dataset, PendingSignals& pending);
    void AddImage(const std::shared_ptr<ImportDicomImage>& image);
    void AddImage(const std::shared_ptr<ImportDicomImage>& image, PendingSignals& pending);
    // Appends all under one hold of the lock, then announces each in order.
    void AddImages(const std::vector<std::shared_ptr<ImportDicomImage>>& images);

    std::vector<std::shared_ptr<ImportDicomImage>> GetImages();
    // Empty when the index is out of range.
    std::shared_ptr<ImportDicomImage> GetImage(int32_t index);
    // Stable sort of the image list by CompareImages.
    void SortImages();
    // True when every image has more than one frame; an empty series gives true.
    bool IsMultiFrame();
    // DCMTK's photometric interpretation of the image at CurrentImage; 0 when there is none.
    int32_t GetPhotometricInterpretation();
    void UpdateImageFlags();

    std::string GetTag(const DcmTagKey& tag);
    void SetTag(const DcmTagKey& tag, const std::string& text);

    // One float volume of the images (modality values, patient coordinates); empty on failure.
    // Sorts the series' own image list as a side effect. Each image's first frame is decoded
    // straight into its slice (a bounded pool of threads); the data sets keep their pixel
    // representation, and a DicomImage made for an image only DicomImage decodes is released
    // once copied. Images whose pixel data cannot hold their declared sizes are left out, and
    // only images with pixel data decide the grid, so no allocation exceeds what the files hold.
    FloatVolumePointer LoadImageVolume();
    // The multi-frame object at that image index as one volume (dose grids scaled by
    // DoseGridScaling); empty on failure.
    FloatVolumePointer LoadMultiFrameVolume(int32_t imageIndex = 0);

    // The VOI window every view of the series shares. Image views drag it on the main thread
    // while their rebuilds (on GL workers too) and volume jobs read it: only these touch it,
    // each under the window lock.
    struct Window {
        double center = WindowUnset;
        double width = WindowUnset;
        bool IsUnset() const { return center == WindowUnset || width == WindowUnset; }
    };
    Window GetWindow();
    void SetWindow(double center, double width);
    // Reads, changes and writes the window in one hold of its lock; returns the new window.
    Window ChangeWindow(const std::function<void(Window&)>& change);
    bool IsWindowUnset() { return GetWindow().IsUnset(); }

    // Viewing state shared by every view of the series. The index is stepped on the main thread
    // and opened by a view's SetSeries on its caller's thread; the two modes are never changed.
    std::atomic<int32_t> CurrentImage{-1}; // -1: none
    int32_t VoiMode = 2;                   // 2 applies the window; any other value no VOI transformation
    int32_t PresentationLutShape = 0;
    bool IsDTI = false;
    bool IsMonochrome = true;

    boost::signals2::signal<void(std::shared_ptr<ImportDicomImage>)> ImageAdded;

  private:
    void AnnounceImage(const std::shared_ptr<ImportDicomImage>& image, PendingSignals& pending);

    std::weak_ptr<ImportDicomStudy> parent_;
    CriticalSection windowLock_;
    Window window_; // under windowLock_
    CriticalSection tagLock_;
    std::map<DcmTagKey, std::string> tags_;
    CriticalSection childLock_;
    std::vector<std::shared_ptr<ImportDicomImage>> images_;
    std::set<std::string> sopInstanceUids_; // of filed data sets, to drop re-sent instances
};
