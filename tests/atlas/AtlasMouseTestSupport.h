// The atlas view under the mouse: sample area 1 loaded into the test's view, the root's
// hover text captured, keys held through the real keyboard state, and the screen point
// (GUI units, y down) where the axial view draws a body point.
#pragma once

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "BodyAreaTestSupport.h"
#include "atlas/AtlasViewState.h"
#include "gui/DisplayState.h"
#include "gui/GuiState.h"
#include "platform/KeyState.h"
#include "render/DrawSettings.h"
#include "tools/atlasgen/SampleShapes.h"

namespace atlas_mouse {

constexpr int32_t SkinId = 100;
constexpr int32_t LarynxId = 1008;
constexpr int32_t MandibleId = 1004;
constexpr int32_t EyeId = 1002;
constexpr int32_t ShiftKey = 16, ControlKey = 17, AltKey = 18, CapsLockKey = 20;

// Exactly these keys held, as the window's key records would leave KeyState.
inline void HoldKeys(std::initializer_list<int32_t> keys) {
    ClearKeyboardState();
    for (int32_t key : keys)
        SetKeyDown(uint8_t(key), true);
    RefreshKeyState();
}

inline const sample_atlas::SampleArea& AreaOne() {
    return *sample_atlas::FindSampleArea(1);
}

inline std::vector<sample_atlas::SliceOutline> OutlinesOf(int32_t id, int32_t slice) {
    std::vector<sample_atlas::SliceOutline> found;
    for (const auto& outline : sample_atlas::SampleSliceOutlines(AreaOne(), slice))
        if (outline.structureId == id)
            found.push_back(outline);
    return found;
}

// Where the axial view draws the body point (x, y) of the cursor's slice.
inline glm::dvec2 ScreenPoint(const DataSynk& view, double x, double y) {
    const BodyArea& area = *view.GetBodyArea();
    const DrawSettings& s = *view.GetDrawSettings();
    const glm::dmat4 frame = glm::translate(glm::dmat4(1.0), glm::dvec3(s.TranslateX2D, s.TranslateY2D, 0)) *
                             area.viewTransform2D * area.rotationTransform2D * area.bodyTransform;
    const glm::dvec4 p = frame * glm::dvec4(x, y, 0.0, 1.0);
    return {p.x, p.y};
}

// A 1280 x 1024 canvas and configured height while it lives; the sizes before it come back after.
class GuiSizeScope {
  public:
    GuiSizeScope() : viewport_(ViewportSize), gui_(GuiSize) {
        ViewportSize = GuiSize = PixelSize{1280, 1024};
        ConfiguredHeight = 1024;
    }
    ~GuiSizeScope() {
        ViewportSize = viewport_;
        GuiSize = gui_;
        ConfiguredHeight = 0;
    }
    GuiSizeScope(const GuiSizeScope&) = delete;
    GuiSizeScope& operator=(const GuiSizeScope&) = delete;

  private:
    PixelSize viewport_;
    PixelSize gui_;
};

class AtlasMouseTest : public AtlasViewTest {
  protected:
    void SetUp() override {
        AtlasViewTest::SetUp();
        GetAtlasHooks().hoverText = [this](const std::string& text) { hoverText = text; };
        ClearKeyboardState();
        RefreshKeyState();
    }
    void TearDown() override {
        ClearKeyboardState();
        RefreshKeyState();
        SetModalCaptureControl(nullptr);
        Control::SetFocus(nullptr);
        SetElementContextMenu(nullptr);
        AtlasViewTest::TearDown();
    }

    // Sample area 1 at the slice, every structure off, the view matrices current.
    void LoadArea(int32_t slice = 11) {
        UseSampleAtlas();
        view_->LoadScene(1);
        Area().ResetView();
        Area().GoToSlice(slice);
        Element::ResetAll();
        Update();
    }
    // Twice: the view matrix follows the transforms of the update before.
    void Update() {
        view_->OnUpdate();
        view_->OnUpdate();
    }
    DrawSettings& Settings() const { return *view_->GetDrawSettings(); }
    Element* Structure(int32_t id) const { return Element::Lookup(id, false); }
    void Show(int32_t id) {
        Element* element = Structure(id);
        ASSERT_NE(element, nullptr) << id;
        element->shownLeft = element->shownRight = true;
    }
    // A point inside the structure's first outline on the slice, on the screen.
    glm::dvec2 ScreenOf(int32_t id, int32_t slice) const {
        const auto outlines = OutlinesOf(id, slice);
        EXPECT_FALSE(outlines.empty()) << id;
        if (outlines.empty())
            return {};
        return ScreenPoint(*view_, outlines.front().inside.x, outlines.front().inside.y);
    }
    // An event at a screen point, as the root hands it on.
    static MouseEventArgs EventAt(glm::dvec2 at) {
        MouseEventArgs event;
        event.x = at.x;
        event.y = at.y;
        return event;
    }

    std::string hoverText;
};

} // namespace atlas_mouse
