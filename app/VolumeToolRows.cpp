/*
 * Registers a factory for each volume tool and fills the shared navigation links with functions
 * that reach the drill window. Neither step needs a window to exist: factories run later, and the
 * links look the window up when they are called.
 */
#include "app/VolumeToolRows.h"

#include "gui/ToolWindows.h"
#include "navigation/NavigationToolLinks.h"
#include "volume_tools/ClipPlaneForm.h"
#include "volume_tools/DTIImportForm.h"
#include "volume_tools/DisplacementForm.h"
#include "volume_tools/DrillForm.h"
#include "volume_tools/LightingForm.h"
#include "volume_tools/SegmentForm.h"
#include "volume_tools/VolumeForm.h"
#include "volume_tools/VolumeRegistrationForm.h"
#include "volume_tools/WindowingForm.h"

namespace {

// The class comes from the template argument, so the lambda needs no captures; T must have the
// six-argument constructor.
template <class T> void RegisterRow(const char* name) {
    RegisterToolForm(name,
                     [](Control* parent, const std::string& formName, int32_t top, int32_t left, int32_t width,
                        int32_t height) -> Form* { return new T(parent, formName, top, left, width, height); });
}

// The drill window as the row made it; looked up at each call, so the links follow it.
DrillForm* Drill() {
    // Null both when no such window exists and when the form under that name has another class.
    return dynamic_cast<DrillForm*>(FindToolForm("DrillForm"));
}

void InstallDrillLinks() {
    NavigationToolLinks& links = GetNavigationToolLinks();
    // Without a drill window the show and set links do nothing and report nothing, so this is how
    // a caller can tell.
    links.DrillExists = [] { return Drill() != nullptr; };
    links.ShowDrill = [] {
        if (DrillForm* drill = Drill())
            drill->Show();
    };
    links.DrillRadiusSlider = []() -> Slider* {
        DrillForm* drill = Drill();
        // Callers have to handle a null slider when the window is absent.
        return drill ? drill->GetRadiusSlider() : nullptr;
    };
    links.SetDrillOrigin = [](double x, double y, double z) {
        if (DrillForm* drill = Drill())
            drill->SetOrigin(x, y, z);
    };
    links.SetDrillDestination = [](double x, double y, double z) {
        if (DrillForm* drill = Drill())
            drill->SetDestination(x, y, z);
    };
}

} // namespace

void RegisterVolumeToolRows() {
    RegisterRow<DTIImportForm>("DTIImportForm");
    RegisterRow<LightingForm>("LightingForm");
    // Registered as "WindowForm", unlike its class name; lookups have to use this exact text.
    RegisterRow<WindowingForm>("WindowForm");
    RegisterRow<ClipPlaneForm>("ClipPlaneForm");
    RegisterRow<VolumeForm>("VolumeForm");
    RegisterRow<VolumeRegistrationForm>("VolumeRegistrationForm");
    RegisterRow<DrillForm>("DrillForm");
    RegisterRow<DisplacementForm>("DisplacementForm");
    InstallDrillLinks();
    RegisterRow<SegmentForm>("SegmentForm");
}
