/*
 * Ties a list row to one object in the navigation scene, looked up by the key of its meta data.
 * Checking the toggle starts a load if the scene lacks the object; otherwise the toggle only sets
 * the object's hidden flag. The load runs on a worker owned by the page and uses copies, so it
 * does not depend on the row, and it takes its result back if the session changed meanwhile.
 */
#include "navigation/IGTLObjectListItem.h"

#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "gui/AutoLayout.h"
#include "gui/ColorSelector.h"
#include "gui/Label.h"
#include "gui/ProgressBarForm.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLObjectForm.h"
#include "navigation/IGTLSet.h"
#include "navigation/NavigationObject.h"
#include "navigation/NavigationPages.h"
#include "render/AtlasViewLink.h"
#include "render/VolumeTextureObject.h"

IGTLObjectListItem::IGTLObjectListItem(Control* parent, const std::string& name, int32_t top, int32_t left,
                                       int32_t width, int32_t height, const NavigationObjectMeta& meta)
    : Panel(parent, name, top, left, width, height), meta_(meta) {
    SetDrawBorder(false);
    color_.Set(meta_.RGBA);
    toggle_ = new ToggleButton(this, "ObjectVisible", 0, 0, "Visible");
    colorSelector_ = new ColorSelector(this, "ObjectColor", 0, 0, 20, 20, color_.Value());
    nameLabel_ = new Label(this, "ObjectName", 0, 0, 250, meta_.Name, LabelAlignLeft);
    labelLabel_ = new Label(this, "ObjectLabel", 0, 0, 50, meta_.Label, LabelAlignLeft);
    // The casts give %u exactly the type it expects, whatever the type of Size. A size of 256,
    // 256, 128 reads "(256, 256, 128)".
    sizeLabel_ = new Label(this, "ObjectDimensions", 0, 0, 125,
                           FormatString("(%u, %u, %u)", static_cast<unsigned>(meta_.Size[0]),
                                        static_cast<unsigned>(meta_.Size[1]), static_cast<unsigned>(meta_.Size[2])),
                           LabelAlignLeft);

    SetSpacedRow(this, {toggle_, colorSelector_, nameLabel_, sizeLabel_, labelLabel_});
}

IGTLObjectListItem::~IGTLObjectListItem() {
    // Expires before the controls are released, because the load was given this row's toggle_ and
    // loading_ and may end after the row has gone.
    alive_.reset();
    if (layout_)
        layout_->ReleaseItems(true);
    object_.reset();
}

void IGTLObjectListItem::OnUpdate() {
    if (!ObjectPage.load())
        return;
    FollowSceneObject(meta_.GetKey(), color_, meta_.RGBA, toggle_);
}

// Colour picks and toggles are handled here and nothing is passed on to the parent. A toggle is
// ignored without an atlas view, an object or a scene.
void IGTLObjectListItem::EventOccured(Control* sender) {
    if (sender == colorSelector_) {
        if (ObjectPage.load())
            TakePickedColor(meta_.GetKey(), color_, meta_.RGBA);
        return;
    }
    if (sender != toggle_ || !GetAtlasViewLink() || !object_)
        return;
    const std::shared_ptr<IGTLSet> scene = NavigationScene();
    if (!scene)
        return;
    // Once loaded, the object stays in the scene and is only shown or hidden, so a second check
    // does not load it again.
    if (const auto object = scene->FindObjectByName(meta_.GetKey())) {
        object->hidden = !toggle_->IsChecked();
        return;
    }
    if (toggle_->IsChecked())
        StartLoad(scene);
}

void IGTLObjectListItem::StartLoad(const std::shared_ptr<IGTLSet>& scene) {
    // The lambda holds copies and never the row. The session count is taken now, not on the
    // worker, so that a session opened before the worker gets going is noticed too.
    WorkerHandle handle = StartRowLoad("IGTLObjectListItem", toggle_, loading_, alive_,
                                       [scene, object = object_, meta = meta_, count = scene->GetSessionCount()] {
                                           LoadIntoScene(scene, object, meta, count);
                                       });
    if (IGTLObjectForm* page = ObjectPage.load())
        page->AddWorker(std::move(handle));
}

void IGTLObjectListItem::LoadIntoScene(const std::shared_ptr<IGTLSet>& scene,
                                       const std::shared_ptr<NavigationObject>& object,
                                       const NavigationObjectMeta& meta, uint64_t sessionCount) {
    std::shared_ptr<ProgressBarForm> progress =
        OpenLoadProgressForm("ObjectProgressBarForm", "Loading Voxel Object...");
    // A failed load is only logged; the steps after it still run.
    if (!scene->LoadVoxelObject(object))
        Log("Unable to load object " + meta.Name + "(" + meta.GetKey() + ")");
    // A session opened meanwhile took the row away (and what the scene held then): no row is
    // left to hide this mesh.
    if (scene->GetSessionCount() != sessionCount)
        scene->RemoveVoxelObject(meta.GetKey());
    HandSceneToAtlasView(scene);
    progress.reset();
}
