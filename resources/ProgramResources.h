// The resource table compiled from resources/manifest (pictures, the shader documents, and
// later the agreement text).
#pragma once

#include <vector>

#include "foundation/Resources.h"

// Every entry of the manifest, in manifest order; the bytes live as long as the program.
std::vector<ResourceEntry> ProgramResourceTable();
// Start-up: makes the table the process's resources (SetResourceTable).
void RegisterProgramResources();
