/*
 * Drives a diffusion import from the user's side. The installed handler creates a calculator for a
 * series and shows the form; from then on OnUpdate polls the calculator, starts stages whose
 * inputs have arrived and hands new images to the three views. The threshold of the B0 view feeds
 * the calculator's lower bound for the mask. Finish copies the results into the scene's volume
 * set, while Cancel drops them, and both let go of the calculator.
 */
#include "volume_tools/DTIImportForm.h"

#include <algorithm>

#include <itkMinimumMaximumImageCalculator.h>

#include "foundation/Log.h"
#include "gui/Button.h"
#include "gui/Layouts.h"
#include "gui/MessageBoxForm.h"
#include "gui/PictureButton.h"
#include "gui/Spacer.h"
#include "gui/ToolWindows.h"
#include "render/RGBVolume.h"
#include "render/SeriesVolume.h"
#include "render/VolumeTexture.h"
#include "scans/ImportDicomSeries.h"
#include "scans/views/ImagesView.h"
#include "scans/views/RGBAVolumeView.h"
#include "scans/views/ScanImportJobs.h"
#include "scans/views/ThresholdedVolumeView.h"
#include "scans/views/WindowedVolumeView.h"
#include "volume_tools/DTICalculator.h"

const char* const DiffusionImportFailed = "The diffusion series could not be imported. See the log for details.";

namespace {

const char* const NoBodyArea = "Please select a body area of interest before trying to import a volume.";

// Does nothing when no tool window has that name.
void ShowAndRaise(const char* name) {
    if (Form* form = FindToolForm(name)) {
        form->Show();
        form->BringToFront();
    }
}

} // namespace

DTIImportForm::DTIImportForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                             int32_t height)
    : Form(parent, name, top, left, width, height, true) {
    SetText("DTI Import");
    finish_ = new Button(this, "ButtonFinish", 0, 0, "Finish");
    cancel_ = new Button(this, "ButtonCancel", 0, 0, "Cancel");
    b0View_ = new ThresholdedVolumeView(this, "SeriesView", 0, 0, 100, 100);
    // This fraction also sets the first mask bound, as OnUpdate multiplies it by the maximum of
    // the B0.
    b0View_->SetThresholdFraction(0.03f);
    faView_ = new WindowedVolumeView(this, "SelectAnisotropy", 0, 0, 100, 100);
    colourView_ = new RGBAVolumeView(this, "PreviewDTI", 0, 0, 100, 100);
    for (Control* control : std::initializer_list<Control*>{finish_, cancel_, b0View_, faView_, colourView_})
        AddChild(control);

    contentLayout_ = new VerticalLayout();
    rowLayout_ = new HorizontalLayout();
    rowLayout_->AddControl(finish_);
    rowLayout_->AddControl(DefaultSpacer());
    rowLayout_->AddControl(cancel_);
    contentLayout_->AddLayout(rowLayout_);
    contentLayout_->AddLayout(new StretchLayout(StretchLayout::Vertically | StretchLayout::Horizontally,
                                                new QuadLayout(b0View_, faView_, colourView_)));
    SetResizable(true, true, true, true);
    Arrange(10, 10);

    // The handler captures a bare this, so it must not outlive the form. A second import replaces
    // the calculator: workers of the earlier one finish on their own reference, but their results
    // are no longer polled.
    SetDiffusionImportHandler([this](std::shared_ptr<ImportDicomSeries> series) {
        auto calculator = std::make_shared<DTICalculator>();
        calculator->StartImport(series);
        SetDTICalculator(calculator);
        Show();
        BringToFront();
        return true;
    });
}

DTIImportForm::~DTIImportForm() {
    // Removed first, so that no import can reach a form that is being destroyed.
    SetDiffusionImportHandler(nullptr);
    calculator_.reset();
}

void DTIImportForm::SetDTICalculator(std::shared_ptr<DTICalculator> calculator) {
    calculator_ = std::move(calculator);
    // Both flags belong to one calculator, so a new one takes its own bound and may announce its
    // own failure.
    boundTaken_ = false;
    failureShown_ = false;
}

void DTIImportForm::Arrange(int32_t horizontalMargin, int32_t verticalMargin) {
    horizontalMargin_ = horizontalMargin;
    verticalMargin_ = verticalMargin;
    // The margins are kept even when there is no layout to place yet.
    if (!contentLayout_)
        return;
    // Twice: the quad layout measures its square from the bounds the first pass gave it.
    for (int pass = 0; pass < 2; ++pass)
        contentLayout_->SetBounds(verticalMargin + TitleBandHeight, horizontalMargin,
                                  std::max(GetWidth() - 2 * horizontalMargin, 0),
                                  std::max(GetHeight() - (2 * verticalMargin + TitleBandHeight), 0));
    if (PictureButton* close = GetCloseBox())
        close->SetLeft(GetWidth() - horizontalMargin - close->GetWidth());
}

void DTIImportForm::OnUpdate() {
    Form::OnUpdate();
    // A local copy keeps this calculator alive to the end of the update, even if something called
    // from here replaces or clears the member.
    const std::shared_ptr<DTICalculator> calculator = calculator_;
    if (!calculator)
        return;
    if (calculator->ImportFailed() && !failureShown_) {
        // Set before the message is shown, so that the failure is announced once and not on each
        // frame.
        failureShown_ = true;
        Log("DTI import failed; the form stays for Cancel");
        ShowMessage(DiffusionImportFailed, "DTI Import");
    }

    const DiffusionScalarPointer b0 = calculator->GetB0();
    // Comparing pointers limits the full scan for the extremes to new images. In a normal run that
    // happens twice, for the imported B0 and again for the masked one.
    if (b0 && b0 != b0View_->GetImage()) {
        auto extremes = itk::MinimumMaximumImageCalculator<DiffusionScalarImage>::New();
        extremes->SetImage(b0);
        extremes->Compute();
        b0View_->SetValueRange(extremes->GetMinimum(), extremes->GetMaximum());
        b0View_->SetImage(b0);
        if (!boundTaken_) {
            // Before the mask starts: the view's initial fraction of the B0's maximum.
            calculator->MaskLowerBound = b0View_->GetThresholdFraction() * extremes->GetMaximum();
            boundTaken_ = true;
        }
    }
    // Workers are started only once their inputs exist: a start per frame would be a thread per
    // frame while the import runs.
    if (b0 && boundTaken_ && !calculator->GetMask())
        calculator->StartBrainMask();
    // Catches the case where the mask was stored while an earlier colour stage still held the busy
    // flag, so that the start from SetMask was refused.
    if (calculator->GetMask() && calculator->GetTensors() && !calculator->GetRGB())
        calculator->StartColourImage();
    faView_->SetImage(calculator->GetFA());
    colourView_->SetImage(calculator->GetRGB());
}

void DTIImportForm::EventOccured(Control* sender) {
    if (!sender)
        return;
    // The view's fraction becomes an intensity for the mask stage. It counts only until that stage
    // sets up its region growing, since OnUpdate starts no further mask once one exists.
    if (sender == b0View_) {
        b0View_->SetThresholdFraction(b0View_->GetThresholdFraction());
        if (calculator_)
            calculator_->MaskLowerBound = b0View_->GetThresholdFraction() * b0View_->GetValueMaximum();
        return;
    }
    if (sender == cancel_ || sender == GetCloseBox()) {
        Cancel();
        return;
    }
    if (sender == finish_)
        Finish();
}

// Releasing the calculator does not abort it: a running stage holds its own reference and ends by
// itself.
void DTIImportForm::Cancel() {
    calculator_.reset();
    Hide();
    ShowAndRaise("PACSPreviewForm");
}

// Both checks come before ClearVolumes, so pressing Finish without a volume set or before the
// colour image exists leaves the scene's volumes untouched.
void DTIImportForm::Finish() {
    const std::shared_ptr<VolumeTexture> set = SceneVolumeSet();
    if (!set) {
        ShowMessage(NoBodyArea, "Error");
        return;
    }
    if (!calculator_ || !calculator_->GetRGB())
        return;
    set->ClearVolumes(false);
    auto b0 = std::make_shared<SeriesVolume>();
    // Not in place: the B0 view still shows this image.
    if (b0->SetImage("B0", calculator_->GetB0(), false)) {
        b0->SetKind(2);
        set->AddVolume(b0);
    }
    auto rgb = std::make_shared<RGBVolume>();
    // Each volume joins the set only if it accepted its image, so a failure of one does not keep
    // the other out.
    if (rgb->SetImage("RGB FA", calculator_->GetRGB())) {
        rgb->SetKind(2);
        set->AddVolume(rgb);
    }
    calculator_.reset();
    Hide();
    ShowAndRaise("KeyAlignForm");
}
