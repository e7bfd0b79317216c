// The seam through which the navigation pages and the proximity form reach the page browser,
// the key form and the drill window, which live in higher folders. The shell and the tool
// windows fill these slots at start-up; an empty slot means its target does not exist and the
// step that would call it is skipped. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class Slider;

struct NavigationToolLinks {
    // Shows a structure's page in the page browser.
    std::function<void(int32_t id)> NavigateToStructure;
    // The key form's highlighted-structure text.
    std::function<void(const std::string& text)> SetKeyFormStructureText;

    // The drill window: exists when DrillExists is set and answers true.
    std::function<bool()> DrillExists;
    std::function<void()> ShowDrill;
    std::function<Slider*()> DrillRadiusSlider;
    std::function<void(double x, double y, double z)> SetDrillOrigin;
    std::function<void(double x, double y, double z)> SetDrillDestination;
};

// The process's links; never destroyed.
NavigationToolLinks& GetNavigationToolLinks();

// Through the links, doing nothing when a slot is empty.
void NavigateToStructure(int32_t id);
void SetKeyFormStructureText(const std::string& text);
bool DrillExists();
