// The "Objects" page of the navigation window: one row per voxel (label) object the session
// delivers, each row loading its object into the navigation scene. The list takes input only
// while the atlas view shows the navigation scene (or both are empty).
//
// Threads: AddObject and Clear run on any thread; the loaders are owned workers that the
// destructor joins, holding no GUI lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/Panel.h"
#include "navigation/NavigationRowSupport.h"

class Label;
class NavigationObject;
class NavigationObjectMeta;
class SubView;

class IGTLObjectForm : public Panel {
  public:
    IGTLObjectForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~IGTLObjectForm() override;

    static void ObjectCallback(void* context, std::shared_ptr<NavigationObject> object);
    static void ObjectMetaCallback(void* context, std::vector<NavigationObjectMeta> metas);

    void AddObject(std::shared_ptr<NavigationObject> object);
    void Clear();
    void OnUpdate() override;

    SubView* GetList() const { return list_; }
    void AddWorker(WorkerHandle handle) { workers_.Add(std::move(handle)); }

  private:
    Label* heading_ = nullptr;
    SubView* list_ = nullptr;
    PageWorkers workers_;
};
