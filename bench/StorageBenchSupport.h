// Helpers of the benchmarks that receive over the network: our storage service started with the
// root document's wiring on a free loopback port, and storescu processes pushing files to a port.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PatientDirectories;
class StoreSCP;

namespace bench {

// A port that was free on 127.0.0.1 a moment ago.
uint16_t FreeLoopbackPort();

// StartStorageService with programFolder + "/StoreSCP.cfg" naming a free port; up to 5 tries.
// Null (port 0) when none listens.
std::shared_ptr<StoreSCP> StartBenchStorageService(PatientDirectories& directories, const std::string& programFolder,
                                                   uint16_t& port);

// Sends the files with `peers` storescu processes at once, each an equal share; false when one
// fails.
bool SendWithStorescu(uint16_t port, const std::vector<std::string>& files, size_t peers);

} // namespace bench
