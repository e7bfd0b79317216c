// A row of the "Objects" page: the voxel object's colour, name, size and label, and a
// "Visible" toggle that loads the object into the navigation scene on a worker the first time
// and afterwards shows and hides its scene object. The colour field recolours the scene object
// once it is loaded.
//
// Main thread, except construction (any thread). A loader never touches its row (copies and a
// token the row's destructor expires; the toggle's enabling is posted).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/Panel.h"
#include "navigation/NavigationObjectMeta.h"
#include "navigation/NavigationRowSupport.h"

class ColorSelector;
class IGTLSet;
class Label;
class NavigationObject;
class ToggleButton;

class IGTLObjectListItem : public Panel {
  public:
    IGTLObjectListItem(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                       int32_t height, const NavigationObjectMeta& meta);
    ~IGTLObjectListItem() override;

    void SetObject(std::shared_ptr<NavigationObject> object) { object_ = std::move(object); }
    const NavigationObjectMeta& GetMeta() const { return meta_; }

    void EventOccured(Control* sender) override;
    void OnUpdate() override;
    int32_t GetWidth() override { return GetFixedWidth(); }
    bool IsLoading() const { return loading_; }

    ToggleButton* GetToggle() const { return toggle_; }
    ColorSelector* GetColorSelector() const { return colorSelector_; }
    Label* GetNameLabel() const { return nameLabel_; }
    Label* GetLabelLabel() const { return labelLabel_; }
    Label* GetSizeLabel() const { return sizeLabel_; }
    ColorRGBA GetColor() { return *color_.Value(); }

    // sessionCount: the scene's session count when the load was asked for.
    static void LoadIntoScene(const std::shared_ptr<IGTLSet>& scene, const std::shared_ptr<NavigationObject>& object,
                              const NavigationObjectMeta& meta, uint64_t sessionCount);

  private:
    void StartLoad(const std::shared_ptr<IGTLSet>& scene);

    NavigationObjectMeta meta_;
    std::shared_ptr<NavigationObject> object_;
    ToggleButton* toggle_ = nullptr;
    ColorSelector* colorSelector_ = nullptr;
    Label* nameLabel_ = nullptr;
    Label* labelLabel_ = nullptr;
    Label* sizeLabel_ = nullptr;
    // What the colour field shows and the picker writes; see RowColor.
    RowColor color_;
    bool loading_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
