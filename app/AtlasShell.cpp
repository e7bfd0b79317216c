/*
 * Ties the shell to the single DataSynk held in AtlasView: a factory makes it on first demand,
 * hooks look it up each time they run, and a stereo pass shifts its draw settings for each eye.
 * The hooks can be installed before the view exists, so they test for null and then do nothing or
 * answer false. The stereo pass changes a shared record and puts its translations back after the
 * second eye.
 */
#include "app/AtlasShell.h"

#include <glm/geometric.hpp>

#include "app/FormCreation.h"
#include "app/Globals.h"
#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "atlas/DataSynkViewLink.h"
#include "gui/DisplayState.h"
#include "render/DrawSettings.h"

namespace {

BodyArea* ShownBodyArea() {
    return AtlasView != nullptr ? AtlasView->GetBodyArea().get() : nullptr;
}

} // namespace

Control* MakeAtlasView() {
    if (AtlasView == nullptr)
        AtlasView = new DataSynk;
    return AtlasView;
}

void InstallAtlasView() {
    SetAtlasViewFactory(MakeAtlasView);
    // It answers "absent" until the agreement makes the view.
    SetAtlasViewLink(std::make_shared<DataSynkViewLink>());
    AtlasShellHooks& hooks = AtlasHooksOfShell();
    hooks.continuousDrawing = [] {
        const auto settings = AtlasView != nullptr ? AtlasView->GetDrawSettings() : nullptr;
        return settings != nullptr && settings->EnabledSpin;
    };
    hooks.sliceUp = [] {
        if (BodyArea* area = ShownBodyArea())
            area->SliceUp();
    };
    hooks.sliceDown = [] {
        if (BodyArea* area = ShownBodyArea())
            area->SliceDown();
    };
}

void DrawStereoEyes(std::shared_ptr<DrawSettings>& targets, const std::function<void(int32_t eye)>& drawEye) {
    if (targets == nullptr) {
        targets = std::make_shared<DrawSettings>();
        DrawSettings::SetDefaults(*targets);
    }
    // The caller's pointer is switched to the view's own record, so the offsets below are written
    // where the view keeps its settings.
    if (AtlasView != nullptr && AtlasView->GetDrawSettings() != nullptr)
        targets = AtlasView->GetDrawSettings();
    DrawSettings& settings = *targets;
    const double translate3D = settings.TranslateX3D;
    const double translate2D = settings.TranslateX2D;
    double offset3D = StereoSeparation;
    // Scales of 10, 0, 0 have length 10 and leave the separation as it is; 20, 0, 0 double it.
    if (const BodyArea* area = ShownBodyArea())
        offset3D *= glm::length(glm::dvec3(area->ScaleX, area->ScaleY, area->ScaleZ)) / 10.0;
    // A configured width of 1920 gives 48 times the separation.
    double offset2D = double(ConfiguredWidth.load()) * StereoSeparation / 40.0;
    if (settings.ReverseEyes) {
        offset3D = -offset3D;
        offset2D = -offset2D;
    }
    settings.StereoTranslateX3D = offset3D;
    settings.StereoTranslateX2D = offset2D;
    // Each eye starts from the saved translation, so the second offset replaces the first instead
    // of adding to it.
    for (int32_t eye = 0; eye < 2; ++eye) {
        const double sign = eye == 0 ? 1.0 : -1.0;
        EyeIndex.store(eye);
        settings.TranslateX3D = translate3D + sign * offset3D;
        settings.TranslateX2D = translate2D + sign * offset2D;
        drawEye(eye);
    }
    settings.TranslateX3D = translate3D;
    settings.TranslateX2D = translate2D;
    EyeIndex.store(0);
}
