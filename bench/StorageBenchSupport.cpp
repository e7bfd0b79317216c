/*
 * Starts a storage service on a port the system has just handed out, and pushes files at a port
 * with parallel storescu processes. The port reaches the service through its configuration file,
 * which is rewritten for each attempt before the service starts. Another process can take the port
 * between the probe's close and the service's listen, hence the retries.
 */
#include "StorageBenchSupport.h"

#include <algorithm>
#include <fstream>
#include <thread>

#include "platform/Sockets.h"
#include "scans/StorageService.h"
#include "scans/dicom/storescp/StoreSCP.h"
#include "tools/dicom_fixtures/RunProgram.h"

namespace bench {

uint16_t FreeLoopbackPort() {
    uint16_t port = 0;
    TcpSocket socket = ListenLoopback(0, port, 1000);
    Close(socket);
    return port;
}

std::shared_ptr<StoreSCP> StartBenchStorageService(PatientDirectories& directories, const std::string& programFolder,
                                                   uint16_t& port) {
    port = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const uint16_t candidate = FreeLoopbackPort();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the service starts.
        std::ofstream(programFolder + "/StoreSCP.cfg") << "<Port Value=\"" << candidate << "\" />\n";
        std::shared_ptr<StoreSCP> service = StartStorageService(directories, programFolder);
        if (service->WaitForListener(60000)) {
            port = candidate;
            return service;
        }
        StopStorageService(service);
    }
    return nullptr;
}

bool SendWithStorescu(uint16_t port, const std::vector<std::string>& files, size_t peers) {
    std::vector<int> statuses(peers, -1);
    std::vector<std::thread> threads;
    // Rounded up so no file is left over: 10 files for 4 peers give shares of 3, 3, 3 and 1. peers
    // must be at least 1.
    const size_t share = (files.size() + peers - 1) / peers;
    for (size_t peer = 0; peer < peers; ++peer) {
        // peer is captured by value because the loop goes on changing it; each thread writes only
        // its own status slot, so no lock is needed.
        threads.emplace_back([&, peer] {
            std::vector<std::string> command = {"storescu", "127.0.0.1", std::to_string(port)};
            for (size_t i = peer * share; i < std::min(files.size(), (peer + 1) * share); ++i)
                command.push_back(files[i]);
            statuses[peer] = dicom_fixtures::RunProgram(command);
        });
    }
    for (auto& thread : threads)
        thread.join();
    return std::all_of(statuses.begin(), statuses.end(), [](int status) { return status == 0; });
}

} // namespace bench
