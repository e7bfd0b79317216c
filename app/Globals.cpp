#include "app/Globals.h"

#include "gui/DisplayState.h"
#include "platform/Session.h"

std::atomic<bool> RunningFlag{true};
std::atomic<bool> WaitMode{false};
std::string ExecutablePath;
uint8_t InitialOpacity = 255;
GLDocument* RootDocument = nullptr;
std::atomic<CaptureDeviceBase*> CaptureDevice{nullptr};

namespace {

CaptureDeviceFactory& Factory() {
    static CaptureDeviceFactory factory;
    return factory;
}

// -1 unknown, else 0 or 1.
std::atomic<int> thinClient{-1};

} // namespace

void SetCaptureDeviceFactory(CaptureDeviceFactory factory) {
    Factory() = std::move(factory);
}

const CaptureDeviceFactory& GetCaptureDeviceFactory() {
    return Factory();
}

AtlasShellHooks& AtlasHooksOfShell() {
    static AtlasShellHooks hooks;
    return hooks;
}

bool IsThinClient() {
    int known = thinClient.load();
    if (known < 0) {
        known = (ThinClientEmulation || IsRemoteSession()) ? 1 : 0;
        thinClient.store(known);
    }
    return known == 1;
}

void ResetThinClientCache() {
    thinClient.store(-1);
}
