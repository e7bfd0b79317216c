// The storage service in a process of its own with a small file-size limit, for the full-disk
// test: `storage_service_host <port> <scratch folder>`. Prints "listening" once it listens (or
// "failed"), then "stored <path>" for every FileStored; runs until it is ended.
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "scans/dicom/storescp/StoreSCP.h"

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    // Writes past the limit then fail with EFBIG instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 256 * 1024;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 3;

    StoreSCPSettings settings;
    settings.port = std::stoi(argv[1]);
    settings.associationTimeout = 10;
    settings.dimseTimeout = 10;
    auto service = std::make_shared<StoreSCP>(settings);
    service->SetStorageDirectory(argv[2]);
    service->FileStored.connect([](const std::shared_ptr<StoreSCP>&, const std::string& path) {
        std::printf("stored %s\n", path.c_str());
        std::fflush(stdout);
    });
    service->Start();
    std::printf(service->WaitForListener(60000) ? "listening\n" : "failed\n");
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}
