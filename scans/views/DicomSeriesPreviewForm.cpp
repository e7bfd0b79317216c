/*
 * Shows one DICOM series in a resizable window and keeps its title in step with the image on view.
 * SetSeries stores the series and passes it to the inner view under one lock; OnUpdate takes its
 * own reference and rebuilds the title from it. The close box hides the form and empties it, after
 * which updates leave the title alone until a new series is set. File-level offsets stagger the
 * places of successive forms.
 */
#include "scans/views/DicomSeriesPreviewForm.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>

#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/Layouts.h"
#include "gui/PictureButton.h"
#include "gui/RootControl.h"
#include "scans/ImportDicomSeries.h"
#include "scans/views/ImagesView.h"

namespace {

// Touched on the main thread only, where every preview form is made.
int32_t cascadeLeft = 0;
int32_t cascadeTop = 0;

} // namespace

int32_t DicomSeriesPreviewForm::CascadeLeft() {
    return cascadeLeft;
}

int32_t DicomSeriesPreviewForm::CascadeTop() {
    return cascadeTop;
}

void DicomSeriesPreviewForm::ResetCascade() {
    cascadeLeft = 0;
    cascadeTop = 0;
}

// The base class is given the offsets before they step, so the first form lands exactly at (top,
// left) and the next one a line further down and right.
DicomSeriesPreviewForm::DicomSeriesPreviewForm(const std::string& name, int32_t top, int32_t left, int32_t width,
                                               int32_t height)
    : Form(RootControl::Instance(), name, top + cascadeTop, left + cascadeLeft, width, height, true) {
    const std::shared_ptr<Font> font = TextFont;
    const int32_t step = font ? font->lineHeight : 16;
    cascadeLeft += step;
    cascadeTop += step;
    // The two directions restart independently. With a step of 16, a screen 1920 wide and a form
    // 600 wide, the limit is 1320: offset 1312 is still used, 1328 becomes 0.
    if (cascadeLeft > GuiSize.width - width)
        cascadeLeft = 0;
    if (cascadeTop > GuiSize.height - height)
        cascadeTop = 0;

    view_ = new ImagesView(this, "ImagePreview", 0, 0, width - 20, height - 20, false);
    AddChild(view_);
    contentLayout_ = new VerticalLayout();
    contentLayout_->AddLayout(new StretchLayout(StretchLayout::Vertically | StretchLayout::Horizontally, view_));
    SetResizable(true, true, true, true);
    Form::Arrange(10, 10);
}

DicomSeriesPreviewForm::~DicomSeriesPreviewForm() {
    // The view goes with the content layout (the Form part); it lets go of the series first.
    SetSeries(nullptr);
}

void DicomSeriesPreviewForm::SetSeries(const std::shared_ptr<ImportDicomSeries>& series) {
    // The lock spans both assignments, so two callers cannot leave the field and the view with
    // different series.
    ScopedLock hold(lock_);
    series_ = series;
    if (view_)
        view_->SetSeries(series);
}

std::shared_ptr<ImportDicomSeries> DicomSeriesPreviewForm::GetSeries() {
    ScopedLock hold(lock_);
    return series_;
}

void DicomSeriesPreviewForm::EventOccured(Control* sender) {
    if (!sender || sender != GetCloseBox())
        return;
    Hide();
    SetSeries(nullptr);
}

void DicomSeriesPreviewForm::OnUpdate() {
    Form::OnUpdate();
    // This copy keeps the series alive while the title is built, even if SetSeries drops it
    // meanwhile.
    auto series = GetSeries();
    if (!view_ || !series)
        return;
    const size_t count = series->GetImages().size();
    // CurrentImage counts from 0: index 4 of 120 images shows as "(5/120)".
    SetText(series->GetTag(DCM_SeriesDescription) + "\t(" + std::to_string(series->CurrentImage + 1) + "/" +
            std::to_string(count) + ")\n" + "[" + series->GetTag(DCM_SeriesNumber) + "] " +
            series->GetTag(DCM_SeriesDate) + " " + series->GetTag(DCM_SeriesTime));
}
