/*
 * Shows one image of a series that several views may share. SetSeries stores the series and picks
 * a starting index, then RebuildTexture decodes the image at that index through the series' window
 * into 8-bit pixels and uploads them. Drags and the wheel change the index or window in the series
 * record, not in the view, and rebuild at once. OnUpdate compares the series' index with
 * lastShownIndex_, which is how a step made in another view reaches this one. The series pointer
 * and the caption template are guarded by lock_, since SetSeries may run on a worker.
 */
#include "scans/views/ImagesView.h"

#include <dcmtk/config/osconfig.h>

#include <GL/glew.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <algorithm>
#include <array>
#include <vector>

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "foundation/TaskQueue.h"
#include "gui/ControlLifetime.h"
#include "gui/Font.h"
#include "gui/GLWindow.h"
#include "gui/GuiState.h"
#include "gui/Menu.h"
#include "gui/MouseEventArgs.h"
#include "gui/PropertiesForm.h"
#include "scans/ImportDicomDataset.h"
#include "scans/ImportDicomImage.h"
#include "scans/ImportDicomSeries.h"
#include "scans/views/DicomSeriesPreviewForm.h"

ImagesView::ImagesView(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                       int32_t height, bool withPreview)
    : ImageViewBase(parent, name, top, left, width, height) {
    if (withPreview)
        contextMenu_->AddItem("Preview", [this](std::string, void*) { OpenPreview(); });
    contextMenu_->AddItem("Import Volume", [this](std::string, void*) { ImportVolume(); });
    contextMenu_->AddItem("Properties", [this](std::string, void*) { ShowProperties(); });
}

ImagesView::~ImagesView() {
    // Goes first, so a rebuild still waiting in the main task queue finds its weak pointer expired
    // and leaves the half-destroyed view alone.
    alive_.reset();
    DestroyControl(previewForm_);
    previewForm_ = nullptr;
    for (PropertiesForm* form : propertiesForms_)
        DestroyControl(form);
    propertiesForms_.clear();
    ScopedLock hold(lock_);
    series_.reset();
}

// Stores, sorts and loads under lock_, then rebuilds after the block has released it, because
// RebuildTexture takes lock_ again through GetSeries. A null series is stored and ends the call,
// so the last texture and caption template stay as they were.
void ImagesView::SetSeries(const std::shared_ptr<ImportDicomSeries>& series) {
    {
        ScopedLock hold(lock_);
        series_ = series;
        if (!series)
            return;
        series->SortImages();
        captionTemplate_ = series->GetTag(DCM_SeriesDescription) + "\t(%CurrentImage/%SeriesImageCount)\n" + "[" +
                           series->GetTag(DCM_SeriesNumber) + "] " + series->GetTag(DCM_SeriesDate) + " " +
                           series->GetTag(DCM_SeriesTime);
        const int32_t count = static_cast<int32_t>(series->GetImages().size());
        // An index outside the list starts at the middle: with 41 images, -1 or 41 becomes 20,
        // while 5 is kept. With no images it becomes 0.
        int32_t current = series->CurrentImage;
        // A view on the main thread may step the series meanwhile: its index is kept.
        if (current < 0 || current >= count)
            series->CurrentImage.compare_exchange_strong(current, count / 2);
        auto image = series->GetImage(series->CurrentImage);
        if (!image)
            return;
        image->Load();
    }
    if (GL::HasCurrentContext()) {
        RebuildTexture();
        return;
    }
    // Without a GL context on this thread the upload has to wait for the main thread. The weak
    // copy is taken now, while the view surely exists.
    std::weak_ptr<bool> alive = alive_;
    MainTaskQueue().Post([this, alive] {
        if (alive.lock())
            RebuildTexture();
    });
}

// Hands out a shared pointer of the caller's own, so the series stays alive through a rebuild or
// drag even if SetSeries replaces it meanwhile.
std::shared_ptr<ImportDicomSeries> ImagesView::GetSeries() {
    ScopedLock hold(lock_);
    return series_;
}

// The window is applied only in VoiMode 2; in other modes a monochrome image is shown with no VOI
// transformation. A width of 0, which DCMTK would refuse, becomes 1000 in the shared record, so
// other views of the series get it too. Refused settings are logged and rendering goes on.
void ImagesView::ApplyWindow(DicomImage& image) {
    auto series = GetSeries();
    if (!series)
        return;
    const ImportDicomSeries::Window window = series->ChangeWindow([](ImportDicomSeries::Window& shared) {
        if (shared.width == 0)
            shared.width = 1000;
    });
    const bool monochrome = image.isMonochrome();
    if (series->VoiMode == 2) {
        if (!image.setWindow(window.center, window.width))
            Log("cannot set VOI window center=" + ToString(window.center) + " width=" + ToString(window.width));
    } else if (monochrome && !image.setNoVoiTransformation()) {
        Log("cannot ignore VOI window");
    }
    if (monochrome)
        image.setPresentationLutShape(static_cast<ES_PresentationLut>(series->PresentationLutShape));
}

void ImagesView::RebuildTexture() {
    auto series = GetSeries();
    if (!series)
        return;
    // Read once: another view may step the series during the rebuild, and the picture and
    // lastShownIndex_ must speak of the same image.
    const int32_t index = series->CurrentImage;
    // Recorded before the image is looked up, so an index without an image does not make OnUpdate
    // try again on every frame.
    lastShownIndex_ = index;
    auto image = series->GetImage(index);
    if (!image)
        return;
    auto dataset = image->GetDataset();
    // A negative width means the window has not been set yet. It is tested again inside
    // ChangeWindow because another view may have filled it in since. Tags of 40 and 400 give the
    // window {40, 400}, and later images of the series keep it whatever their own tags say.
    if (dataset && series->GetWindow().width < 0) {
        const double center = dataset->GetFloat(DCM_WindowCenter, 0);
        const double width = dataset->GetFloat(DCM_WindowWidth, 0);
        series->ChangeWindow([&](ImportDicomSeries::Window& window) {
            if (window.width < 0)
                window = {center, width};
        });
    }
    // Rendered into a buffer of the view's own under the image's render lock, then uploaded
    // without it.
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
    // Stays false for an interpretation other than monochrome or RGB, and the old texture is then
    // kept. If only the output fails, shown is true and pixels is empty: the upload is skipped but
    // the steps after it still run.
    bool shown = false, rgb = false;
    image->RenderDicomImage([&](DicomImage& decoded) {
        const EP_Interpretation photometric = decoded.getPhotometricInterpretation();
        if (photometric != EPI_Monochrome1 && photometric != EPI_Monochrome2 && photometric != EPI_RGB)
            return;
        shown = true;
        double minimum = 0, maximum = 0;
        // Mode 0 asks DCMTK for the values that occur in the image, not those its bit depth
        // allows. They set the scale of the window drags.
        decoded.getMinMaxValues(minimum, maximum, 0);
        SetValueRange(static_cast<float>(minimum), static_cast<float>(maximum));
        rgb = photometric == EPI_RGB;
        if (!rgb)
            ApplyWindow(decoded);
        // Room for one frame at 8 bits a sample: 512 x 512 takes 262144 bytes in monochrome and
        // 786432 in RGB. The last argument below picks frame 0, so a multi-frame image shows its
        // first frame.
        pixels.resize(decoded.getOutputDataSize(8));
        if (pixels.empty() || !decoded.getOutputData(pixels.data(), pixels.size(), 8, 0)) {
            pixels.clear();
            return;
        }
        width = static_cast<int32_t>(decoded.getWidth());
        height = static_cast<int32_t>(decoded.getHeight());
    });
    if (!shown)
        return;
    if (!pixels.empty()) {
        // Pixel Spacing gives the picture its physical aspect; without it the pixels are square.
        PictureSpacing spacing;
        // The first spacing is the distance between columns, the second between rows. A 256 x 256
        // image with 0.5 and 1.0 measures 128 x 256 mm and is drawn twice as tall as wide.
        if (image->ReadGeometry()) {
            const std::array<double, 3> geometry = image->GetSpacing();
            spacing = {geometry[0], geometry[1]};
        }
        if (rgb)
            UploadPicture(pixels.data(), width, height, GL_UNSIGNED_BYTE, GL_RGB, GL_RGB8, spacing);
        else
            UploadPicture(pixels.data(), width, height, GL_UNSIGNED_BYTE, GL_LUMINANCE, GL_LUMINANCE8, spacing);
    }
    if (dataset)
        dataset->RemoveAllButCurrentRepresentations();
    // A filing thread may be arranging the thumbnail's strip, and so this parent, meanwhile.
    ScopedLock tree(GuiTreeLock);
    if (Control* parent = GetParent())
        parent->ArrangeDefault();
}

void ImagesView::OnUpdate() {
    ImageViewBase::OnUpdate();
    auto series = GetSeries();
    if (!series)
        return;
    // Rebuilds before the caption is made, so the number in the caption belongs to the picture now
    // shown.
    if (lastShownIndex_ != series->CurrentImage)
        RebuildTexture();
    std::string caption;
    {
        // SetSeries writes the template on its own thread.
        ScopedLock hold(lock_);
        caption = captionTemplate_;
    }
    const std::string count = std::to_string(series->GetImages().size());
    // ReplaceAll takes the new text, the pattern and then the string to change. Index 4 of 40
    // images turns "(%CurrentImage/%SeriesImageCount)" into "(5/40)".
    SetToolTip(ReplaceAll(count, "%SeriesImageCount",
                          ReplaceAll(std::to_string(lastShownIndex_ + 1), "%CurrentImage", caption)));
}

void ImagesView::DrawContent() {
    ImageViewBase::DrawContent();
    if (HoverControl.load() == this || !GetSeries() || !TextFont)
        return;
    std::vector<std::string> lines;
    size_t start = 0;
    const std::string& text = GetToolTip();
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // The rest after the last line break is a line too, so a text without any break gives one line
    // and no overlay is drawn.
    lines.push_back(text.substr(start));
    if (lines.size() < 2)
        return;
    const ThemeColor& color = GuiTheme.text;
    glColor4ub(color.red, color.green, color.blue, 255);
    TextFont->DrawText(lines[0], 5, 5);
    // Placed from the bottom edge: a view 200 high with 16-pixel lines puts it at 179.
    TextFont->DrawText(lines[1], 5, GetHeight() - TextFont->lineHeight - 5);
}

void ImagesView::OnRightClick(MouseEventArgs& event) {
    if (event.handled || !contextMenu_)
        return;
    contextMenu_->OpenAtMouse(CurrentMouseEvent, nullptr);
    BringToFront();
    event.handled = true;
}

// Moving across changes the width and moving up or down the centre, each unit by 0.5% of the
// image's value range. With values from -1000 to 3000, a dy of 10 adds 200 to the centre. The
// rebuild is called here because OnUpdate watches only the index.
void ImagesView::OnLeftDrag(MouseEventArgs& event) {
    auto series = GetSeries();
    if (!series || event.handled)
        return;
    const ValueRange values = GetValueRange();
    const double range = static_cast<double>(values.maximum) - values.minimum;
    // Negative centres (CT lung, -600) stay reachable; DCMTK's smallest window is 1 wide.
    series->ChangeWindow([&](ImportDicomSeries::Window& window) {
        window.center = std::clamp(window.center + range * event.dy * 0.005, static_cast<double>(values.minimum),
                                   static_cast<double>(values.maximum));
        window.width = std::max(window.width + range * event.dx * 0.005, 1.0);
    });
    RebuildTexture();
    event.handled = true;
}

// Moves the shared index by one and stops at both ends. An index below 0 steps forward to 0, and
// one past the end lands on the last image: 50 in a list of 40 becomes 39 either way. The event is
// passed on through EventOccured and marked handled even when the index did not move.
void ImagesView::StepImage(MouseEventArgs& event, bool forward, bool back) {
    auto series = GetSeries();
    if (!series || event.handled)
        return;
    series->SortImages();
    const int32_t count = static_cast<int32_t>(series->GetImages().size());
    const int32_t before = series->CurrentImage;
    if (count > 0) {
        if (forward)
            series->CurrentImage = before < 0 ? 0 : std::min(before + 1, count - 1);
        else if (back && before > 0)
            series->CurrentImage = std::min(before - 1, count - 1);
    }
    if (series->CurrentImage != before)
        RebuildTexture();
    EventOccured(this);
    event.handled = true;
}

void ImagesView::OnRightDrag(MouseEventArgs& event) {
    // A purely sideways drag has a dy of 0 and steps in neither direction.
    StepImage(event, event.dy<0, event.dy> 0);
}

void ImagesView::OnMouseWheel(MouseEventArgs& event) {
    StepImage(event, event.wheel > 0, event.wheel <= 0);
}
