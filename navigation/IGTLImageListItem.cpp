/*
 * Shows one received image as a row and ties its toggle to the volume of the same name in the
 * scene. OnUpdate copies the scene's state to the toggle, while EventOccured goes the other way,
 * hiding or showing an existing volume or starting a loader if there is none. The menu actions set
 * the toggle and call EventOccured, so they take the same path as a click.
 */
#include "navigation/IGTLImageListItem.h"

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "gui/AutoLayout.h"
#include "gui/GuiState.h"
#include "gui/Label.h"
#include "gui/Menu.h"
#include "gui/ProgressBarForm.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLImageForm.h"
#include "navigation/IGTLSet.h"
#include "navigation/NavigationImage.h"
#include "navigation/NavigationPages.h"
#include "navigation/NavigationRowSupport.h"
#include "render/AtlasViewLink.h"
#include "render/BasicVolumeTexture.h"

IGTLImageListItem::IGTLImageListItem(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                                     int32_t height, const NavigationImageMeta& meta)
    : Panel(parent, name, top, left, width, height), meta_(meta) {
    SetDrawBorder(false);
    toggle_ = new ToggleButton(this, "ImageVisible", 0, 0, "Visible");
    nameLabel_ = new Label(this, "ImageName", 0, 0, 400, meta_.Name, LabelAlignLeft);
    modalityLabel_ = new Label(this, "ImageModality", 0, 0, 50, meta_.Modality, LabelAlignLeft);
    sizeLabel_ = new Label(this, "ImageDimensions", 0, 0, 125,
                           FormatString("(%u, %u, %u)", static_cast<unsigned>(meta_.Size[0]),
                                        static_cast<unsigned>(meta_.Size[1]), static_cast<unsigned>(meta_.Size[2])),
                           LabelAlignLeft);

    SetSpacedRow(this, {toggle_, nameLabel_, modalityLabel_, sizeLabel_});

    menu_ = new Menu(this, "BezierObjectContextMenu");
    menu_->SetName("BezierObjectContextMenu");
    menu_->AddItem("Make Visible", this, &IGTLImageListItem::OnMenuMakeVisible);
    menu_->AddItem("Switch Endianness", this, &IGTLImageListItem::OnMenuSwitchEndianness);
}

IGTLImageListItem::~IGTLImageListItem() {
    alive_.reset();
    // An open menu is the capture control: it must not outlive its row as one.
    if (ModalCaptureControl.load() == menu_)
        SetModalCaptureControl(nullptr);
    delete menu_;
    if (layout_)
        layout_->ReleaseItems(true);
    image_.reset();
}

// A volume that is missing or hidden shows as unchecked. When the atlas view shows another scene,
// the toggle is left alone.
void IGTLImageListItem::OnUpdate() {
    if (!ImagePage.load() || !toggle_)
        return;
    const std::shared_ptr<IGTLSet> scene = NavigationScene();
    if (!AtlasViewShowsScene(GetAtlasViewLink(), scene))
        return;
    const auto volume = scene->FindVolumeByName(meta_.Name);
    SetToggleChecked(toggle_, volume && !volume->hidden);
}

void IGTLImageListItem::EventOccured(Control* sender) {
    if (sender != toggle_ || !GetAtlasViewLink() || !image_)
        return;
    const std::shared_ptr<IGTLSet> scene = NavigationScene();
    if (!scene)
        return;
    if (const auto volume = scene->FindVolumeByName(meta_.Name)) {
        // An image already in the scene is not loaded again; its flag alone changes.
        volume->hidden = !toggle_->IsChecked();
        return;
    }
    if (toggle_->IsChecked())
        StartLoad(scene);
}

// The task captures copies of the scene and image pointers and the meta data, not the row, so
// deleting the row during a load does not take them away. The page keeps the handle to join it
// later.
void IGTLImageListItem::StartLoad(const std::shared_ptr<IGTLSet>& scene) {
    WorkerHandle handle = StartRowLoad("IGTLImageListItem", toggle_, loading_, alive_,
                                       [scene, image = image_, meta = meta_] { LoadIntoScene(scene, image, meta); });
    if (IGTLImageForm* page = ImagePage.load())
        page->AddWorker(std::move(handle));
}

// Runs on the loader's thread. The progress form stays referenced through both steps, and a failed
// load is logged but the scene still goes to the atlas view.
void IGTLImageListItem::LoadIntoScene(const std::shared_ptr<IGTLSet>& scene,
                                      const std::shared_ptr<NavigationImage>& image, const NavigationImageMeta& meta) {
    std::shared_ptr<ProgressBarForm> progress = OpenLoadProgressForm("ImageProgressBarForm", "Loading Image...");
    if (!scene->LoadScan(image))
        Log("Unable to load image " + meta.Name + "(" + meta.GetKey() + ")");
    HandSceneToAtlasView(scene);
    progress.reset();
}

void IGTLImageListItem::OnRightClick(MouseEventArgs& event) {
    if (event.handled)
        return;
    menu_->SetParent(this);
    // Menus are placed in the window: the root's pointer, not the event in the parent's units.
    menu_->OpenAtMouse(CurrentMouseEvent, nullptr);
    event.handled = true;
}

// Swaps the bytes in place, so a second call restores the first order. Any volume built from the
// old order is removed, which makes EventOccured find none and load the image again.
void IGTLImageListItem::SwitchEndianness() {
    // The loader converts these very bytes while it runs.
    if (!image_ || loading_)
        return;
    image_->SwapEndianness();
    const std::shared_ptr<IGTLSet> scene = NavigationScene();
    if (!scene)
        return;
    if (auto volume = scene->FindVolumeByName(meta_.Name)) {
        volume->hidden = true;
        scene->RemoveVolume(volume);
    }
    SetToggleChecked(toggle_, true);
    EventOccured(toggle_);
}

// The check keeps a second loader from starting while one runs. For a volume already in the scene
// this just clears its hidden flag.
void IGTLImageListItem::MakeVisible() {
    if (loading_)
        return;
    SetToggleChecked(toggle_, true);
    EventOccured(toggle_);
}

void IGTLImageListItem::OnMenuMakeVisible(std::string, void*) {
    MakeVisible();
}

void IGTLImageListItem::OnMenuSwitchEndianness(std::string, void*) {
    SwitchEndianness();
}
