// A row of the "Images" page: the image's name, modality and size, and a "Visible" toggle that
// loads the image into the navigation scene on a worker the first time and afterwards shows
// and hides its volume. Its menu swaps the received voxels' byte order and reloads them.
//
// Main thread, except construction (any thread). A loader never touches its row: it gets
// copies and a token that the row's destructor expires, and posts the toggle's enabling.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/Panel.h"
#include "navigation/NavigationImageMeta.h"

class IGTLSet;
class Label;
class Menu;
class NavigationImage;
class ToggleButton;

class IGTLImageListItem : public Panel {
  public:
    IGTLImageListItem(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                      int32_t height, const NavigationImageMeta& meta);
    ~IGTLImageListItem() override;

    void SetImage(std::shared_ptr<NavigationImage> image) { image_ = std::move(image); }
    const std::shared_ptr<NavigationImage>& GetImage() const { return image_; }
    const NavigationImageMeta& GetMeta() const { return meta_; }

    void EventOccured(Control* sender) override;
    void OnUpdate() override;
    void OnRightClick(MouseEventArgs& event) override;
    int32_t GetWidth() override { return GetFixedWidth(); }

    void SwitchEndianness();
    // Checks the toggle and reports it, as a user's check does.
    void MakeVisible();
    // A load started by this row has not ended yet.
    bool IsLoading() const { return loading_; }

    ToggleButton* GetToggle() const { return toggle_; }
    Label* GetNameLabel() const { return nameLabel_; }
    Label* GetModalityLabel() const { return modalityLabel_; }
    Label* GetSizeLabel() const { return sizeLabel_; }
    Menu* GetMenu() const { return menu_; }

    // The loader's work on its worker: progress form, scan, hand-over (not the row's toggle).
    static void LoadIntoScene(const std::shared_ptr<IGTLSet>& scene, const std::shared_ptr<NavigationImage>& image,
                              const NavigationImageMeta& meta);

  private:
    void StartLoad(const std::shared_ptr<IGTLSet>& scene);
    void OnMenuMakeVisible(std::string text, void* userData);
    void OnMenuSwitchEndianness(std::string text, void* userData);

    NavigationImageMeta meta_;
    std::shared_ptr<NavigationImage> image_;
    ToggleButton* toggle_ = nullptr;
    Label* nameLabel_ = nullptr;
    Label* modalityLabel_ = nullptr;
    Label* sizeLabel_ = nullptr;
    Menu* menu_ = nullptr;
    bool loading_ = false;
    // Expires with the row: a posted end of load acts only while it lives.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
