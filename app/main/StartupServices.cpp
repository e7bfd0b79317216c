#include "app/main/StartupServices.h"

StartupServices& GetStartupServices() {
    // The crash handler, the debug console and the platform file chooser join here when their
    // parts exist; until then start-up goes on without them.
    static StartupServices services;
    return services;
}
