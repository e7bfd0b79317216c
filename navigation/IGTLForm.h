// The "Navigation" tool window: a row of eight toggles over eight pages (connection, images,
// voxel objects, points, trajectories, tracking, proximity, log), of which one shows at a
// time. It holds the process-wide navigation client and makes the navigation scene in its
// first visible frame in which the atlas view offers its draw settings and camera.
//
// Main thread, except GetSet and SetSet (any thread, under the scene lock).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Locks.h"
#include "gui/Form.h"

class HorizontalLayout;
class IGTLInterface;
class IGTLSet;
class StretchLayout;
class ToggleButton;
class VerticalLayout;

class IGTLForm : public Form {
  public:
    static constexpr int PageCount = 8;

    IGTLForm(Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width, int32_t height);
    ~IGTLForm() override;

    void EventOccured(Control* sender) override;
    void OnUpdate() override;
    void ShowPage(Control* toggle);

    std::shared_ptr<IGTLSet> GetSet();
    void SetSet(std::shared_ptr<IGTLSet> set);

    ToggleButton* GetToggle(int index) const { return toggles_[index]; }
    Control* GetPage(int index) const { return pages_[index]; }
    // The index of the page shown, -1 for none.
    int ShownPage() const;

  private:
    std::shared_ptr<IGTLInterface> interface_;
    std::array<VerticalLayout*, PageCount> pageLayouts_{};
    CriticalSection sceneLock_;
    std::shared_ptr<IGTLSet> scene_;
    std::array<ToggleButton*, PageCount> toggles_{};
    // Owned here, with the layout pieces; in table order.
    std::array<Control*, PageCount> pages_{};
    std::array<StretchLayout*, PageCount> pageStretches_{};
    HorizontalLayout* toggleRow_ = nullptr;
};

// The navigation window when it exists.
IGTLForm* FindNavigationWindow();
