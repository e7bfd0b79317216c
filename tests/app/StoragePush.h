// A real peer pushing to the root's storage service: storescu sending one fixture file to the
// port of the program folder's StoreSCP.cfg.
#pragma once

#include <string>

// The first ".dcm" file of the fixture set written below the folder; empty (with a test
// failure) when none was written.
std::string WriteFirstFixtureFile(const std::string& set, const std::string& folder);
// storescu's exit status, -1 when it could not be run.
int PushWithStorescu(const std::string& programFolder, const std::string& file);
