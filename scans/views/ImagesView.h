// One image of a DICOM series at a time, through the series' window: window/level by left
// drag, image steps by right drag and wheel, a two-line overlay. The index and window live in
// the series record, so every view of one series steps together.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Locks.h"
#include "scans/views/ImageViewBase.h"

class DicomImage;
class ImportDicomSeries;

class ImagesView : public ImageViewBase {
  public:
    ImagesView(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height,
               bool withPreview);
    ~ImagesView() override;

    // Any thread. With a current GL context the texture is rebuilt at once; otherwise the
    // rebuild is posted to the main task queue (and does nothing once the view is gone).
    void SetSeries(const std::shared_ptr<ImportDicomSeries>& series);
    std::shared_ptr<ImportDicomSeries> GetSeries();
    // The series' window and presentation settings on a decoded image.
    void ApplyWindow(DicomImage& image);

    void OnUpdate() override;
    void DrawContent() override;
    void OnRightClick(MouseEventArgs& event) override;
    void OnLeftDrag(MouseEventArgs& event) override;
    void OnRightDrag(MouseEventArgs& event) override;
    void OnMouseWheel(MouseEventArgs& event) override;
    void RebuildTexture() override;

    int32_t GetLastShownIndex() const { return lastShownIndex_; }

  private:
    void StepImage(MouseEventArgs& event, bool forward, bool back);

    CriticalSection lock_;
    std::shared_ptr<ImportDicomSeries> series_;
    // Written by a rebuild, which SetSeries may run on a worker with its own GL context.
    std::atomic<int32_t> lastShownIndex_{-1};
    // Reset in the destructor; posted rebuilds hold it weakly.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
