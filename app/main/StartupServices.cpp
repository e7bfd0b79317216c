#include "app/main/StartupServices.h"

#include "foundation/DebugConsole.h"
#include "platform/MiniDumper.h"
#include "platform/ProgramFileChooser.h"

StartupServices& GetStartupServices() {
    // Start-up asks IsDebuggerAttached() before it calls the crash handler's member.
    static StartupServices services{
        [] { StartMiniDumper(false); },
        [](int32_t lines) { OpenDebugConsole(lines); },
        [] { InstallPlatformDialogs(); },
    };
    return services;
}
