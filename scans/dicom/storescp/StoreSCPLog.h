// DCMTK's log for the storage service: "dcmtk.apps.storescp" (information and above) and the
// rest of "dcmtk" (warnings and above) go to the system's Log as
// "storescp " + level letter + ": " + message.
#pragma once

#include <dcmtk/config/osconfig.h>

#include <dcmtk/oflog/oflog.h>

// The service's logger, its appenders installed on first use (once per process).
OFLogger& StoreSCPLogger();
