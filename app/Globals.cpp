/*
 * Defines the shell's process-wide variables with their start values. The capture factory and the
 * atlas hooks are function-local statics instead, built at first use, so a call made during static
 * initialisation already finds them constructed.
 */
#include "app/Globals.h"

#include "gui/DisplayState.h"
#include "platform/Session.h"

std::atomic<bool> RunningFlag{true};
std::atomic<bool> WaitMode{false};
std::string ExecutablePath;
uint8_t InitialOpacity = 255;
GLDocument* RootDocument = nullptr;
std::string LocalAddressText;
std::string LocalHostText;
std::atomic<CaptureDeviceBase*> CaptureDevice{nullptr};

namespace {

CaptureDeviceFactory& Factory() {
    static CaptureDeviceFactory factory;
    return factory;
}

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

