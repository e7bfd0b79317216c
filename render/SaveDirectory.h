// The program-wide folder for saved work (the root document's save folder), where the volume
// alignment files live. Empty until the shell sets it; any thread may read it.
#pragma once

#include <string>

void SetSaveDirectory(const std::string& folder);
std::string GetSaveDirectory();
