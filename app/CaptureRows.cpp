#include "app/CaptureRows.h"

#include "app/GLDocument.h"
#include "app/Globals.h"
#include "remote/CaptureRGB.h"

void RegisterCaptureRows() {
    SetCaptureDeviceFactory([]() -> CaptureDeviceBase* {
        return new CaptureRGB([] { return RootDocument && RootDocument->CaptureOverlayShown.load(); });
    });
}
