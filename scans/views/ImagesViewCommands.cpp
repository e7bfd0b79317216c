// The image view's context-menu commands: "Preview", "Import Volume" and "Properties".
#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmimgle/diutils.h>

#include "gui/MessageBoxForm.h"
#include "gui/PropertiesForm.h"
#include "gui/ToolWindows.h"
#include "render/AtlasViewLink.h"
#include "scans/ImportDicomImage.h"
#include "scans/ImportDicomSeries.h"
#include "scans/ImportDicomStudy.h"
#include "scans/views/DicomSeriesPreviewForm.h"
#include "scans/views/ImagesView.h"
#include "scans/views/RTForm.h"
#include "scans/views/ScanImportJobs.h"

namespace {

constexpr const char* NoBodyArea = "Please select a body area of interest before trying to import a volume.";

// Main thread only, like the commands that use it.
DiffusionImportHandler& InstalledDiffusionImport() {
    // Built on the first call, so a handler can be installed during static initialisation without
    // depending on the order in which source files are initialised.
    static DiffusionImportHandler handler;
    return handler;
}

// False when there is no atlas view link or it has no volume. The RT and image volume imports need
// one; the diffusion import is tried without it.
bool HasSceneVolume() {
    auto link = GetAtlasViewLink();
    return link && link->GetVolume();
}

struct PropertyRow {
    const char* label;
    DcmTagKey tag;
};

// ShowProperties adds its rows in this order, so a further attribute needs only an entry here.
const PropertyRow PropertyRows[] = {
    {"Image Type", DCM_ImageType},
    {"SOP Class UID", DCM_SOPClassUID},
    {"SOP Instance UID", DCM_SOPInstanceUID},
    {"Acquisition Date", DCM_AcquisitionDate},
    {"Acquisition Time", DCM_AcquisitionTime},
    {"Acquisition Number", DCM_AcquisitionNumber},
    {"Patient Position", DCM_PatientPosition},
    {"Patient Orientation", DCM_PatientOrientation},
    {"Image Position Patient", DCM_ImagePositionPatient},
    {"Image Orientation Patient", DCM_ImageOrientationPatient},
    {"Instance Number", DCM_InstanceNumber},
    {"Photometric Interpretation", DCM_PhotometricInterpretation},
    {"Pixel Spacing", DCM_PixelSpacing},
    {"Slice Thickness", DCM_SliceThickness},
    {"Rows", DCM_Rows},
    {"Columns", DCM_Columns},
    {"Bits Allocated", DCM_BitsAllocated},
    {"Bits Stored", DCM_BitsStored},
    {"High Bit", DCM_HighBit},
    {"Pixel Representation", DCM_PixelRepresentation},
    {"Smallest Image Pixel Value", DCM_SmallestImagePixelValue},
    {"Largest Image Pixel Value", DCM_LargestImagePixelValue},
    {"Window Center", DCM_WindowCenter},
    {"Window Width", DCM_WindowWidth},
    {"Rescale Slope", DCM_RescaleSlope},
    {"Rescale Intercept", DCM_RescaleIntercept},
};

} // namespace

std::atomic<uint32_t> ImagesView::previewCounter_{0};

void SetDiffusionImportHandler(DiffusionImportHandler handler) {
    InstalledDiffusionImport() = std::move(handler);
}

void ImagesView::OpenPreview() {
    // Counted before the series is tested, so a use on an empty view takes a number too. The form
    // keeps the number of the use that made it: two uses in one view and then one in another give
    // forms 1 and 3.
    const uint32_t number = ++previewCounter_;
    auto series = GetSeries();
    if (!series)
        return;
    if (!previewForm_)
        previewForm_ = new DicomSeriesPreviewForm("DicomSeriesPreviewForm" + std::to_string(number), 0, 300, 550, 550);
    previewForm_->SetSeries(series);
    previewForm_->Show();
    previewForm_->BringToFront();
}

// Tries the diffusion import, the RT study job and the image volume job in that order, and the
// first that applies ends the call. A diffusion handler that answers false lets the series go on
// to the later tests, as does a busy RT form. Finding no scene volume ends the call with a message
// and does not try the next route.
void ImagesView::ImportVolume() {
    auto series = GetSeries();
    if (!series)
        return;
    series->UpdateImageFlags();
    auto study = series->GetParent();

    // Called through a copy, so a handler that replaces or removes the installed one while it runs
    // does not destroy the function being executed.
    const DiffusionImportHandler diffusion = InstalledDiffusionImport();
    if (series->IsDTI && diffusion && diffusion(series)) {
        if (Form* browser = FindToolForm("PACSPreviewForm"))
            browser->Hide();
        return;
    }

    auto* rt = dynamic_cast<RTForm*>(FindToolForm("RTForm"));
    // The tool form may not exist and the series may have no parent study, so both pointers are
    // tested before either is used.
    if (rt && study && (study->HasRTStruct.load() || study->HasRTDose.load()) && !rt->IsBusy()) {
        if (!HasSceneVolume()) {
            ShowMessage(NoBodyArea, "Error");
            return;
        }
        StartRTStudyJob(study);
        return;
    }

    // The flag starts set and is never cleared, so a colour series would be assembled as
    // monochrome values: a colour interpretation of the image shown rules it out.
    const bool monochrome = series->IsMonochrome && series->GetPhotometricInterpretation() <= EPI_Monochrome2;
    // DCMTK's enumeration lists unknown and missing before the two monochrome values, so a series
    // with no known interpretation also passes. Palette colour and RGB come after them and end at
    // the message below.
    if (monochrome) {
        if (!HasSceneVolume()) {
            ShowMessageBox(1, NoBodyArea, nullptr, "Error");
            return;
        }
        StartImageVolumeJob(series);
        return;
    }

    ShowMessageBox(1,
                   "Unable to Import this specific Series Type.  It may be an unrecognized type or a custom input "
                   "method might not be defined.",
                   nullptr, "Import Error");
}

void ImagesView::ShowProperties() {
    auto series = GetSeries();
    if (!series)
        return;
    // Takes the series' current index at the moment of the command. The rows are filled once, so
    // stepping the series later leaves an open window on the image it was made for.
    auto image = series->GetImage(series->CurrentImage);
    if (!image)
        return;
    // Every window made is kept (a later use adds one) and deleted with the view.
    auto* form = new PropertiesForm("ImageSubPropertiesForm", 50, 50);
    propertiesForms_.push_back(form);
    for (const PropertyRow& row : PropertyRows)
        form->AddRow(row.label, image->GetTagString(row.tag));
    // Called after the last row is added, so the form is fitted to all of them.
    form->FitAndShow();
}
