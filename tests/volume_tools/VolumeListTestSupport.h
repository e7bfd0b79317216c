// The volume list's tests: volumes and objects with names of their own in a set the test's
// atlas view holds, the shared message and colour forms, and what a list shows, read the way
// the main thread reads it (under GuiTreeLock) after running the main task queue.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "VolumeToolFormTestSupport.h"
#include "foundation/TaskQueue.h"
#include "gui/AutoLayout.h"
#include "gui/ColorForm.h"
#include "gui/MessageBoxForm.h"
#include "gui/Spacer.h"
#include "render/VolumeTextureObject.h"
#include "volume_tools/ObjectVolumeTextureInfo.h"
#include "volume_tools/ScanVolumeTextureInfo.h"
#include "volume_tools/VolumeList.h"

class VolumeListTest : public VolumeToolFormTest {
  protected:
    void SetUp() override {
        VolumeToolFormTest::SetUp();
        messages_ = std::make_unique<MessageBoxForm>(nullptr, "MessageBox", 0, 0, 300, 100);
        SetSharedMessageForm(messages_.get());
        picker_ = std::make_unique<ColorForm>(nullptr, "ColorForm", 20, 20);
        SetSharedColorForm(picker_.get());
        CurrentVolumeIndex = -1;
        CurrentObjectIndex = -1;
    }
    void TearDown() override {
        MainTaskQueue().RunAll();
        SetSharedColorForm(nullptr);
        SetSharedMessageForm(nullptr);
        picker_.reset();
        messages_.reset();
        ObjectVolumeTextureInfo::PickerObject().reset();
        MainTaskQueue().RunAll();
        VolumeToolFormTest::TearDown();
    }

    static std::shared_ptr<volume_set_testing::HeadlessVolume> Volume(const std::string& name, int32_t kind = 0) {
        auto volume = volume_set_testing::MakeHeadlessVolume({4, 3, 2}, {2, 1.5, 1});
        volume->name = name;
        volume->SetKind(kind);
        return volume;
    }
    static std::shared_ptr<VolumeTextureObject> Object(const std::string& name) {
        auto object = std::make_shared<VolumeTextureObject>();
        object->displayName = name;
        object->description = "Region of Interest";
        object->color = {10, 20, 30, 255};
        return object;
    }
    // A set of the view's camera and settings with those volumes and objects, handed to the
    // view; all shown, nothing current.
    std::shared_ptr<VolumeTexture> HandOver(const std::vector<std::shared_ptr<BasicVolumeTexture>>& volumes,
                                            const std::vector<std::shared_ptr<VolumeTextureObject>>& objects = {}) {
        auto set = std::make_shared<VolumeTexture>(view_->GetCamera(), view_->GetDrawSettings());
        for (const auto& volume : volumes)
            set->AddVolume(volume);
        // Each addition hides the volumes before it; the tests start with all shown.
        set->ShowVolumes();
        for (const auto& object : objects)
            set->AddObject(object);
        view_->SetVolume(set);
        view_->AdoptPendingVolume();
        CurrentVolumeIndex = -1;
        CurrentObjectIndex = -1;
        return set;
    }

    // What the list shows, top to bottom: a volume row by its volume's name, an object row by
    // its object's, "-" for the rule and "_" for a spacer; "?" for a row whose item is gone.
    static std::vector<std::string> Shown(VolumeList& list) {
        ScopedLock lock(GuiTreeLock);
        std::vector<std::string> shown;
        for (const AutoLayout::Item& entry : list.GetContentLayout()->GetItems()) {
            Control* control = entry.item;
            if (auto* scan = dynamic_cast<ScanVolumeTextureInfo*>(control)) {
                const auto volume = scan->GetVolume();
                shown.push_back(volume ? volume->name : "?");
            } else if (auto* object = dynamic_cast<ObjectVolumeTextureInfo*>(control)) {
                const auto item = object->GetObject();
                shown.push_back(item ? item->displayName : "?");
            } else if (control && control->GetName() == "HR") {
                shown.push_back("-");
            } else if (control == QuadSpacer()) {
                shown.push_back("_");
            } else {
                shown.push_back("unexpected " + (control ? control->GetName() : std::string("null")));
            }
        }
        return shown;
    }
    template <class Row> static std::vector<Row*> Rows(VolumeList& list) {
        ScopedLock lock(GuiTreeLock);
        std::vector<Row*> rows;
        for (const AutoLayout::Item& entry : list.GetContentLayout()->GetItems())
            if (auto* row = dynamic_cast<Row*>(entry.item))
                rows.push_back(row);
        return rows;
    }

    // One frame as the root document runs it: the main queue (rows the worker dropped are
    // destroyed there), then the update under the tree lock.
    static void Frame(Control& top) {
        MainTaskQueue().RunAll();
        ScopedLock lock(GuiTreeLock);
        top.Update();
    }
    // Frames until the condition holds; only a hang reaches the time-out.
    static bool FramesUntil(Control& top, const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            Frame(top);
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    static bool ShowsSoon(VolumeList& list, const std::vector<std::string>& expected) {
        return FramesUntil(list, [&] { return Shown(list) == expected; });
    }

    std::unique_ptr<MessageBoxForm> messages_;
    std::unique_ptr<ColorForm> picker_;
};

// Print a list's rows in failure messages.
inline std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items)
        text += item + " ";
    return text;
}
