// A movable tool window showing one DICOM series in a large ImagesView, its title kept up to
// date with the series' description, the position of the image shown and the series' number,
// date and time. An image view's "Preview" makes one per view and reuses it; the close box
// hides the form and lets go of the series.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Locks.h"
#include "gui/Form.h"

class ImagesView;
class ImportDicomSeries;

class DicomSeriesPreviewForm : public Form {
  public:
    // Under the root, placed at (top, left) plus the process-wide cascade offsets, which then
    // step by one line of the default font and restart at 0 near the screen's edges. Main thread.
    DicomSeriesPreviewForm(const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~DicomSeriesPreviewForm() override;

    // Keeps the series (may be empty) and hands it to the view.
    void SetSeries(const std::shared_ptr<ImportDicomSeries>& series);
    std::shared_ptr<ImportDicomSeries> GetSeries();

    // The close box hides the form and empties it; other senders are ignored.
    void EventOccured(Control* sender) override;
    // Keeps the title: description, tab, "(index + 1/count)", newline, "[number] date time".
    void OnUpdate() override;

    ImagesView* GetView() const { return view_; }

    // The cascade offsets (horizontal, vertical) the next form adds.
    static int32_t CascadeLeft();
    static int32_t CascadeTop();
    static void ResetCascade();

  private:
    CriticalSection lock_;
    std::shared_ptr<ImportDicomSeries> series_; // under lock_
    // Owned through the content layout.
    ImagesView* view_ = nullptr;
};
