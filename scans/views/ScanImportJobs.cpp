/*
 * Turns a DICOM series or an RT study into scene content on a worker. The Start functions pass a
 * shared pointer to a job body, which opens a progress form, finds its target (the RT form or the
 * atlas view's volume set) and runs the import. For a series, AddSeriesVolume loads the float
 * image, measures it, has MapSeriesWindow convert the display window with that range, and then
 * builds the volume. Exceptions from these steps end in the job bodies, which log them.
 */
#include "scans/views/ScanImportJobs.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <itkImage.h>
#include <itkMinimumMaximumImageCalculator.h>

#include <exception>

#include "foundation/Log.h"
#include "gui/ControlLifetime.h"
#include "gui/DisplayState.h"
#include "gui/GLWorker.h"
#include "gui/MessageBoxForm.h"
#include "gui/ProgressBarForm.h"
#include "gui/RootControl.h"
#include "gui/ToolWindows.h"
#include "render/AtlasViewLink.h"
#include "render/ItkGlobals.h"
#include "render/SeriesVolume.h"
#include "render/VolumeTexture.h"
#include "scans/ImportDicomDataset.h"
#include "scans/ImportDicomImage.h"
#include "scans/ImportDicomSeries.h"
#include "scans/views/RTForm.h"

const char* const VolumeLoadFailed =
    "Unable to load selected volume. Make sure the images are a properly formatted and aligned dicom image series.";

// Centred on the GUI, a quarter of its width left of the middle.
std::shared_ptr<ProgressBarForm> OpenJobProgressForm(const std::string& name, const std::string& text) {
    const int32_t width = GuiSize.width;
    const int32_t height = GuiSize.height;
    auto form = MakeSharedControl<ProgressBarForm>(RootControl::Instance(), name, height / 2, width / 2 - width / 8);
    form->Open(0);
    form->GetBar()->SetText(text);
    return form;
}

std::shared_ptr<VolumeTexture> SceneVolumeSet() {
    auto link = GetAtlasViewLink();
    return link ? link->GetVolume() : nullptr;
}

// Centre 40 and width 400 give the limits -160 and 240; for an image spanning -1024..3071 that is
// rescaled, they become 864 / 4095 = 0.211 and 1264 / 4095 = 0.309. The results are not clamped:
// centre 0 and width 5000 on the same image give -0.36 and 0.86.
SeriesVolumeWindow MapSeriesWindow(ImportDicomSeries& series, double imageMinimum, double imageMaximum) {
    // One copy: an image view may drag the window meanwhile.
    const ImportDicomSeries::Window window = series.GetWindow();
    double centre = window.center;
    double width = window.width;
    if (window.IsUnset()) {
        auto image = series.GetImage(0);
        auto dataset = image ? image->GetDataset() : nullptr;
        if (!dataset || !dataset->HasTag(DCM_WindowCenter) || !dataset->HasTag(DCM_WindowWidth))
            return {};
        centre = dataset->GetFloat(DCM_WindowCenter, 0);
        width = dataset->GetFloat(DCM_WindowWidth, 0);
    }
    // Written as a negated comparison so that a NaN width also falls back to the whole range.
    if (!(width > 0.0))
        return {};
    double low = centre - width / 2.0;
    double high = centre + width / 2.0;
    if (IsFloatRangeRescaled(imageMinimum, imageMaximum)) {
        const double span = imageMaximum - imageMinimum;
        // An image of one constant value has no span, and the divisions below would divide by
        // zero.
        if (!(span > 0.0))
            return {};
        low = (low - imageMinimum) / span;
        high = (high - imageMinimum) / span;
    }
    return {static_cast<float>(low), static_cast<float>(high)};
}

AddedSeriesVolume AddSeriesVolume(const std::shared_ptr<ImportDicomSeries>& series,
                                  const std::shared_ptr<VolumeTexture>& set, const std::string& name,
                                  ProgressBarForm* progress, const std::string& processingText) {
    // Volume jobs assemble on several workers at once.
    PrepareItkGlobals();
    AddedSeriesVolume added;
    if (!series)
        return added;
    FloatVolumePointer image = series->LoadImageVolume();
    if (!image)
        return added;
    // Set before the volume exists, so a caller can tell a series that gave no image (false) from
    // an image the volume did not take (true with a null volume).
    added.assembled = true;
    if (progress)
        progress->GetBar()->SetText(processingText);
    // The raw range, before SetImage rescales the image in place.
    auto calculator = itk::MinimumMaximumImageCalculator<FloatVolume>::New();
    calculator->SetImage(image);
    calculator->Compute();
    const SeriesVolumeWindow window = MapSeriesWindow(*series, calculator->GetMinimum(), calculator->GetMaximum());
    auto volume = std::make_shared<SeriesVolume>();
    if (!volume->SetImage(name, image, true))
        return added;
    added.volume = volume;
    // Without a set the caller gets the volume with its image, but the mapped window is not
    // applied to it.
    if (!set)
        return added;
    // Before the volume is prepared, which builds its table from the window; the window may
    // reach past the values the image holds, and the scene's grey follows it all the same.
    volume->SetWindow(window.minimum, window.maximum);
    set->AddVolume(volume);
    return added;
}

void LoadRTStudyJob(std::shared_ptr<ImportDicomStudy> study) {
    try {
        auto progress = OpenJobProgressForm("RTProgressBarForm", "Loading RT Structure Set...");
        // The cast gives null both for a missing form and for one of another type; the import is
        // then skipped, while the key form below is still shown.
        if (auto* rt = dynamic_cast<RTForm*>(FindToolForm("RTForm")))
            rt->LoadRTFolder(study, progress);
        if (Form* key = FindToolForm("KeyAlignForm")) {
            key->Show();
            key->BringToFront();
        }
    } catch (const std::exception& error) {
        Log(std::string("RT study not loaded: ") + error.what());
    } catch (...) {
        Log("RT study not loaded: unknown exception");
    }
}

void LoadImageVolumeJob(std::shared_ptr<ImportDicomSeries> series) {
    try {
        auto progress = OpenJobProgressForm("SeriesProgressBarForm", "Loading Image Volume...");
        const std::string name = series ? series->GetTag(DCM_SeriesDescription) : std::string();
        // Fetched once, so the set that receives the volume is the same one the log condition
        // tests below.
        const std::shared_ptr<VolumeTexture> set = SceneVolumeSet();
        const AddedSeriesVolume added = AddSeriesVolume(series, set, name, progress.get());
        if (!added.assembled)
            ShowMessageBox(1, VolumeLoadFailed, nullptr, "Error");
        else if (added.volume && set)
            Log("Volume added: " + name);
    } catch (const std::exception& error) {
        Log(std::string("Image volume not loaded: ") + error.what());
        ShowMessageBox(1, VolumeLoadFailed, nullptr, "Error");
    } catch (...) {
        Log("Image volume not loaded: unknown exception");
        ShowMessageBox(1, VolumeLoadFailed, nullptr, "Error");
    }
}

void StartRTStudyJob(const std::shared_ptr<ImportDicomStudy>& study) {
    // The lambda copies the shared pointer, which keeps the study alive after the caller's
    // reference is gone.
    StartGLWorker("RT study job", [study] { LoadRTStudyJob(study); });
}

void StartImageVolumeJob(const std::shared_ptr<ImportDicomSeries>& series) {
    StartGLWorker("Image volume job", [series] { LoadImageVolumeJob(series); });
}
