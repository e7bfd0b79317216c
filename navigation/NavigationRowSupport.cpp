/*
 * Connects the rows and pages of the navigation window with the scene and the atlas view, builds
 * the common page layouts and runs loads on workers. Rows match scene objects by key, and their
 * colour and toggle follow the object found. StartRowLoad returns a worker handle that a
 * PageWorkers list can hold until it is joined.
 */
#include "navigation/NavigationRowSupport.h"

#include "foundation/TaskQueue.h"
#include "gui/ColorForm.h"
#include "gui/ControlLifetime.h"
#include "gui/DisplayState.h"
#include "gui/GLWorker.h"
#include "gui/Label.h"
#include "gui/Layouts.h"
#include "gui/Panel.h"
#include "gui/ProgressBarForm.h"
#include "gui/RootControl.h"
#include "gui/Spacer.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLForm.h"
#include "navigation/IGTLSet.h"
#include "render/AtlasViewLink.h"
#include "render/VolumeTextureObject.h"

namespace {

constexpr int32_t StretchWidth = StretchLayout::Horizontally;
constexpr int32_t StretchBoth = StretchLayout::Vertically | StretchLayout::Horizontally;

} // namespace

std::shared_ptr<IGTLSet> NavigationScene() {
    IGTLForm* window = FindNavigationWindow();
    return window ? window->GetSet() : nullptr;
}

bool AtlasViewShowsScene(const std::shared_ptr<AtlasViewLink>& link, const std::shared_ptr<IGTLSet>& scene) {
    if (!link || !scene)
        return false;
    // Compares addresses after converting the scene to the volume base class, so only this very
    // scene counts as shown.
    return link->GetVolume().get() == static_cast<VolumeTexture*>(scene.get());
}

void HandSceneToAtlasView(const std::shared_ptr<IGTLSet>& scene) {
    const std::shared_ptr<AtlasViewLink> link = GetAtlasViewLink();
    if (!link || !scene)
        return;
    const std::shared_ptr<VolumeTexture> current = link->GetVolume();
    if (current.get() == static_cast<VolumeTexture*>(scene.get()))
        return;
    // The scene takes over the transform of the volume it replaces, before the link receives it.
    if (current)
        scene->SetInverseTransform(current->GetInverseTransform());
    link->SetVolume(scene);
}

// The list is usable only while the atlas view shows this window's scene. If the window, the link
// or the list is missing, nothing changes.
void UpdateListEnabled(Control* list) {
    const std::shared_ptr<AtlasViewLink> link = GetAtlasViewLink();
    IGTLForm* window = FindNavigationWindow();
    if (!window || !link || !list)
        return;
    if (link->GetVolume().get() == static_cast<VolumeTexture*>(window->GetSet().get()))
        list->Enable();
    else
        list->Disable();
}

std::shared_ptr<ProgressBarForm> OpenLoadProgressForm(const std::string& name, const std::string& text) {
    const int32_t width = GuiSize.width;
    // The last argument places a form a quarter of the window wide in the middle: a width of 1600
    // gives 800 - 200 = 600.
    auto form = MakeSharedControl<ProgressBarForm>(RootControl::Instance(), name, GuiSize.height / 2,
                                                   width / 2 - (width / 4) / 2);
    form->Open(0);
    if (ProgressBarControl* bar = form->GetBar())
        bar->SetText(text);
    return form;
}

void SetToggleChecked(ToggleButton* toggle, bool checked) {
    // An inverted toggle stores the opposite value: checked on an inverted toggle writes false.
    if (toggle && toggle->GetFlag())
        *toggle->GetFlag() = checked != toggle->IsInverted();
}

void PageWorkers::Add(WorkerHandle handle) {
    ScopedLock lock(lock_);
    // Finished loads leave the list as new ones start.
    std::erase_if(handles_, [](WorkerHandle& old) {
        if (!old.IsFinished())
            return false;
        // This handle has finished, so the join does not hold the list lock for the length of a
        // load.
        old.Join();
        return true;
    });
    handles_.push_back(std::move(handle));
}

// The handles are swapped out under the lock and joined without it, so Add is not blocked
// meanwhile. A handle added after the swap is not waited for by this call.
void PageWorkers::JoinAll() {
    std::vector<WorkerHandle> handles;
    {
        ScopedLock lock(lock_);
        handles.swap(handles_);
    }
    for (WorkerHandle& handle : handles)
        handle.Join();
}

// The shared colour form can be bound to the address of this value, so it has to let go before the
// value is destroyed.
RowColor::~RowColor() {
    if (ColorForm* form = SharedColorForm())
        form->Release(&value_);
}

bool RowColor::IsPicking() const {
    ColorForm* form = SharedColorForm();
    return form && !form->IsHidden() && form->GetBoundColor() == &value_;
}

// The direction depends on the picker: while it is open on this row, the picked colour goes out to
// the source; otherwise the source colour comes in. Overwriting the value during picking would
// undo the user's choice.
void RowColor::Exchange(RGBAColor& source) {
    if (IsPicking()) {
        source = {value_.red, value_.green, value_.blue, value_.alpha};
    } else {
        value_ = ColorRGBA{source[0], source[1], source[2], source[3]};
    }
}

void SetArrangedLayout(Panel* panel, AutoLayout* layout) {
    panel->SetLayout(layout);
    layout->AttachItems();
    panel->ArrangeDefault();
    panel->ArrangeDefault();
}

PageHeadingList AddHeadingAndList(Panel* page, const std::string& headingName, const std::string& headingText,
                                  const std::string& listName) {
    PageHeadingList parts;
    parts.heading = new Label(page, headingName, 0, 0, 100, headingText, LabelAlignRight);
    parts.list = new SubView(page, listName, 0, 0, 300, 200, false, 0, 0);
    auto* headingRow = new HorizontalLayout();
    headingRow->AddControl(parts.heading);
    headingRow->AddControl(DefaultSpacer());
    auto* layout = new VerticalLayout();
    layout->AddLayout(new StretchLayout(StretchWidth, headingRow));
    layout->AddControl(DefaultSpacer());
    // The list stretches both ways and takes the remaining height, while the heading row stretches
    // only in width.
    layout->AddLayout(new StretchLayout(StretchBoth, parts.list));
    SetArrangedLayout(page, layout);
    return parts;
}

void ReleasePageList(Panel* page, SubView* list) {
    list->DeleteChildren();
    if (AutoLayout* layout = page->GetLayout())
        layout->ReleaseItems(true);
}

void SetSpacedRow(Panel* panel, const std::vector<Control*>& controls) {
    auto* row = new HorizontalLayout();
    for (size_t i = 0; i < controls.size(); ++i) {
        // Spacers stand only between controls: three controls get two, a single one gets none.
        if (i > 0)
            row->AddControl(DoubleSpacer());
        row->AddControl(controls[i]);
    }
    SetArrangedLayout(panel, row);
}

// Leaves the row alone while the atlas view shows another volume. Otherwise the scene object
// supplies colour and visibility; a record without an object uses its own colour and shows as
// unchecked.
void FollowSceneObject(const std::string& key, RowColor& color, RGBAColor& recordColor, ToggleButton* toggle) {
    const std::shared_ptr<IGTLSet> scene = NavigationScene();
    if (!AtlasViewShowsScene(GetAtlasViewLink(), scene))
        return;
    if (const auto object = scene->FindObjectByName(key)) {
        color.Exchange(object->color);
        SetToggleChecked(toggle, !object->hidden);
    } else {
        color.Exchange(recordColor);
        SetToggleChecked(toggle, false);
    }
}

void TakePickedColor(const std::string& key, RowColor& color, RGBAColor& recordColor) {
    const std::shared_ptr<IGTLSet> scene = NavigationScene();
    const auto object = scene ? scene->FindObjectByName(key) : nullptr;
    if (!object)
        return;
    // The exchange has to come first: during picking it puts the new colour into the object, from
    // which the record then copies it.
    color.Exchange(object->color);
    recordColor = object->color;
}

WorkerHandle StartRowLoad(const std::string& name, ToggleButton* toggle, bool& loading,
                          const std::shared_ptr<int>& alive, std::function<void()> load) {
    toggle->Disable();
    SetToggleChecked(toggle, true);
    loading = true;
    // A weak pointer lets the queued task notice that the row is gone, without the worker
    // prolonging the token's life.
    std::weak_ptr<int> token = alive;
    return StartGLWorker(name, [load = std::move(load), token, toggle, flag = &loading] {
        load();
        // The toggle and the flag are raw addresses inside the row, so the worker itself does not
        // touch them; they are used only in this posted task, after the token check.
        MainTaskQueue().Post([token, toggle, flag] {
            // The row may have gone with a session load meanwhile.
            if (token.expired())
                return;
            *flag = false;
            toggle->Enable();
        });
    });
}
