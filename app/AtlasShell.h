// The shell's side of the atlas view: the factory of the accept row that makes the one
// DataSynk, the shell hooks that read it, and the stereo eye offsets on its settings.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class Control;
struct DrawSettings;

// Registers the atlas view's factory, installs the atlas view link and fills the shell's atlas
// hooks (start-up, once).
void InstallAtlasView();
// The atlas view in AtlasView, made on the first call.
Control* MakeAtlasView();

// Draws both eyes (drawEye(0), then drawEye(1)) with the eyes' offsets on the operation's own
// record, which shares the atlas view's settings once they exist; the remembered translations
// are restored afterwards.
void DrawStereoEyes(std::shared_ptr<DrawSettings>& targets, const std::function<void(int32_t eye)>& drawEye);
