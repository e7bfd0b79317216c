/*
 * Registers two factories with the shell, one for the capture device and one for the screenshot
 * window. The lambda given to the device reads RootDocument and its overlay flag when it is
 * called, not when it is registered, and answers false while there is no root document.
 */
#include "app/CaptureRows.h"

#include "app/GLDocument.h"
#include "app/Globals.h"
#include "app/SelectionHelpers.h"
#include "gui/ToolWindows.h"
#include "remote/CaptureRGB.h"
#include "remote/ScreenshotForm.h"

void RegisterCaptureRows() {
    SetCaptureDeviceFactory([]() -> CaptureDeviceBase* {
        return new CaptureRGB([] { return RootDocument && RootDocument->CaptureOverlayShown.load(); });
    });
    // A series shot reads the back buffer before the swap: after it the buffer is undefined.
    RegisterToolForm("ScreenShotForm",
                     [](Control* parent, const std::string& name, int32_t top, int32_t left, int32_t width,
                        int32_t height) -> Form* {
                         return new ScreenshotForm(
                             parent, name, top, left, width, height,
                             [](std::function<void()> beforeSwap) { RedrawNow(std::move(beforeSwap)); });
                     });
}
