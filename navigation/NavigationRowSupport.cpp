#include "navigation/NavigationRowSupport.h"

#include "gui/ColorForm.h"
#include "gui/ControlLifetime.h"
#include "gui/DisplayState.h"
#include "gui/ProgressBarForm.h"
#include "gui/RootControl.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLForm.h"
#include "navigation/IGTLSet.h"
#include "render/AtlasViewLink.h"

std::shared_ptr<IGTLSet> NavigationScene() {
    IGTLForm* window = FindNavigationWindow();
    return window ? window->GetSet() : nullptr;
}

bool AtlasViewShowsScene(const std::shared_ptr<AtlasViewLink>& link, const std::shared_ptr<IGTLSet>& scene) {
    if (!link || !scene)
        return false;
    return link->GetVolume().get() == static_cast<VolumeTexture*>(scene.get());
}

void HandSceneToAtlasView(const std::shared_ptr<IGTLSet>& scene) {
    const std::shared_ptr<AtlasViewLink> link = GetAtlasViewLink();
    if (!link || !scene)
        return;
    const std::shared_ptr<VolumeTexture> current = link->GetVolume();
    if (current.get() == static_cast<VolumeTexture*>(scene.get()))
        return;
    if (current)
        scene->SetInverseTransform(current->GetInverseTransform());
    link->SetVolume(scene);
}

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
    auto form = MakeSharedControl<ProgressBarForm>(RootControl::Instance(), name, GuiSize.height / 2,
                                                   width / 2 - (width / 4) / 2);
    form->Open(0);
    if (ProgressBarControl* bar = form->GetBar())
        bar->SetText(text);
    return form;
}

void SetToggleChecked(ToggleButton* toggle, bool checked) {
    if (toggle && toggle->GetFlag())
        *toggle->GetFlag() = checked != toggle->IsInverted();
}

void PageWorkers::Add(WorkerHandle handle) {
    ScopedLock lock(lock_);
    // Finished loads leave the list as new ones start.
    std::erase_if(handles_, [](WorkerHandle& old) {
        if (!old.IsFinished())
            return false;
        old.Join();
        return true;
    });
    handles_.push_back(std::move(handle));
}

void PageWorkers::JoinAll() {
    std::vector<WorkerHandle> handles;
    {
        ScopedLock lock(lock_);
        handles.swap(handles_);
    }
    for (WorkerHandle& handle : handles)
        handle.Join();
}

RowColor::~RowColor() {
    if (ColorForm* form = SharedColorForm())
        form->Release(&value_);
}

bool RowColor::IsPicking() const {
    ColorForm* form = SharedColorForm();
    return form && !form->IsHidden() && form->GetBoundColor() == &value_;
}

void RowColor::Exchange(RGBAColor& source) {
    if (IsPicking()) {
        source = {value_.red, value_.green, value_.blue, value_.alpha};
    } else {
        value_ = ColorRGBA{source[0], source[1], source[2], source[3]};
    }
}
