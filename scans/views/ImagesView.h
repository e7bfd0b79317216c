// One image of a DICOM series at a time, through the series' window: window/level by left
// drag, image steps by right drag and wheel, a two-line overlay. The index and window live in
// the series record, so every view of one series steps together.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Locks.h"
#include "scans/views/ImageViewBase.h"

class DicomImage;
class DicomSeriesPreviewForm;
class ImportDicomSeries;
class PropertiesForm;

// The diffusion import an image view's "Import Volume" hands a DTI series to; it answers false
// when it cannot take the series (its form does not exist). Null removes it. Main thread.
using DiffusionImportHandler = std::function<bool(std::shared_ptr<ImportDicomSeries>)>;
void SetDiffusionImportHandler(DiffusionImportHandler handler);

class ImagesView : public ImageViewBase {
  public:
    // The context menu offers "Preview" (only with withPreview), "Import Volume" and "Properties".
    ImagesView(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height,
               bool withPreview);
    // Deletes the preview form and every properties window the view made.
    ~ImagesView() override;

    // Any thread. With a current GL context the texture is rebuilt at once; otherwise the
    // rebuild is posted to the main task queue (and does nothing once the view is gone).
    void SetSeries(const std::shared_ptr<ImportDicomSeries>& series);
    std::shared_ptr<ImportDicomSeries> GetSeries();
    // The series' window and presentation settings on a decoded image (under its render lock).
    void ApplyWindow(DicomImage& image);

    void OnUpdate() override;
    void DrawContent() override;
    void OnRightClick(MouseEventArgs& event) override;
    void OnLeftDrag(MouseEventArgs& event) override;
    void OnRightDrag(MouseEventArgs& event) override;
    void OnMouseWheel(MouseEventArgs& event) override;
    void RebuildTexture() override;

    int32_t GetLastShownIndex() const { return lastShownIndex_; }

    // The context-menu commands (main thread). "Preview" opens (making it on first use) the
    // view's preview form on the series; "Import Volume" hands the series to the diffusion
    // import, the RT study job or the image volume job, or says why not; "Properties" opens a
    // window listing 26 attributes of the image shown.
    void OpenPreview();
    void ImportVolume();
    void ShowProperties();

    DicomSeriesPreviewForm* GetPreviewForm() const { return previewForm_; }
    const std::vector<PropertiesForm*>& GetPropertiesForms() const { return propertiesForms_; }
    // Uses of "Preview" in this process; the preview forms are numbered by it.
    static uint32_t PreviewCount() { return previewCounter_.load(); }

  private:
    void StepImage(MouseEventArgs& event, bool forward, bool back);

    CriticalSection lock_;
    std::shared_ptr<ImportDicomSeries> series_;
    // Written by a rebuild, which SetSeries may run on a worker with its own GL context.
    std::atomic<int32_t> lastShownIndex_{-1};
    // Owned; made by the commands on the main thread.
    DicomSeriesPreviewForm* previewForm_ = nullptr;
    std::vector<PropertiesForm*> propertiesForms_;
    static std::atomic<uint32_t> previewCounter_;
    // Reset in the destructor; posted rebuilds hold it weakly.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
