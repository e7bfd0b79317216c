// The clip-plane form's preview: the unit box coloured by position, drawn as the ray caster
// will cut it, turning with the atlas view's 3-D rotation. A left click or drag on it turns
// the atlas 3-D view itself. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/Control.h"
#include "gui/DisplayList.h"

class Camera;
struct DrawSettings;

class ClipPreview : public Control {
  public:
    ClipPreview(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~ClipPreview() override;

    void OnUpdate() override;
    void DrawContent() override;
    void OnLeftClick(MouseEventArgs& event) override;
    void OnLeftDrag(MouseEventArgs& event) override;
    int32_t GetFixedWidth() override { return GetWidth(); }
    int32_t GetFixedHeight() override { return GetHeight(); }

    DrawSettings& GetDrawSettings() const { return *settings_; }
    const glDisplayListSimple& GetBoxList() const { return boxList_; }

  private:
    // The atlas view's 2-D and 3-D switches and 3-D rotation into the preview's settings.
    void FollowAtlasView();

    glDisplayListSimple boxList_;
    std::shared_ptr<DrawSettings> settings_;
    std::unique_ptr<Camera> camera_;
};
