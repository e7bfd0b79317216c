// The navigation window without a program around it: the GUI sizes and fonts it lays out with,
// and an atlas view that gives it settings and a camera for its scene.
#pragma once

#include <memory>

#include "gui/DisplayState.h"
#include "gui/Font.h"
#include "gui/GuiState.h"
#include "render/AtlasViewLink.h"
#include "render/Camera.h"
#include "render/DrawSettings.h"

namespace bench {

class BenchAtlasView : public AtlasViewLink {
  public:
    std::shared_ptr<DrawSettings> GetDrawSettings() override { return settings_; }
    std::shared_ptr<Camera> GetCamera() override { return camera_; }

  private:
    std::shared_ptr<DrawSettings> settings_ = std::make_shared<DrawSettings>();
    std::shared_ptr<Camera> camera_ = std::make_shared<Camera>();
};

inline void SetUpNavigationWindowState() {
    ViewportSize = PixelSize{1280, 1024};
    GuiSize = PixelSize{1280, 1024};
    TextFont = Font::FromMetrics(1, 16, 10, 8, 2);
    FixedFont = Font::FromMetrics(1, 14, 10, 8, 2);
    SetAtlasViewLink(std::make_shared<BenchAtlasView>());
}

} // namespace bench
