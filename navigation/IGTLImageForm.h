// The "Images" page of the navigation window: one row per image the session delivers (from the
// receive thread or a session load), each row loading its image into the navigation scene.
//
// Threads: AddImage and Clear run on any thread (rows are built there and join the list under
// the GUI tree lock; deleted rows are destroyed on the main thread). The loaders are owned
// workers that the destructor joins; it must run holding no GUI lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/Panel.h"
#include "navigation/NavigationRowSupport.h"

class Label;
class NavigationImage;
class NavigationImageMeta;
class SubView;

class IGTLImageForm : public Panel {
  public:
    IGTLImageForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~IGTLImageForm() override;

    static void ImageCallback(void* context, std::shared_ptr<NavigationImage> image);
    static void ImageMetaCallback(void* context, std::vector<NavigationImageMeta> metas);

    void AddImage(std::shared_ptr<NavigationImage> image);
    void Clear();

    SubView* GetList() const { return list_; }
    // A row's loader joins the page's workers.
    void AddWorker(WorkerHandle handle) { workers_.Add(std::move(handle)); }

  private:
    Label* heading_ = nullptr;
    SubView* list_ = nullptr;
    PageWorkers workers_;
};
