// Receiving a 300-image 512 x 512 CT over the network: our storage service (store, handler and
// filing into the received directory) beside DCMTK's storescp writing into a folder on the
// same disk, with one storescu sending all files and with 4 storescu processes sending 75 each.
// Best of three runs; files/s, MB/s and our/peer ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSummary.h"
#include "DicomBenchSupport.h"
#include "StorageBenchSupport.h"
#include "platform/Process.h"
#include "scans/DicomDirectory.h"
#include "scans/PatientDirectories.h"
#include "scans/StorageService.h"
#include "scans/dicom/storescp/StoreSCP.h"
#include "tools/dicom_fixtures/RunProgram.h"

namespace fs = std::filesystem;

namespace {

// A successful C-ECHO shows that the server accepts associations, not just that the port is open.
// The option -to 2 limits a connection attempt to two seconds.
bool Echo(uint16_t port) {
    return dicom_fixtures::RunProgram({"echoscu", "-to", "2", "127.0.0.1", std::to_string(port)}) == 0;
}

// Best of three: seconds of one send of every file; `reset` runs before each timed send.
double BestSeconds(uint16_t port, const std::vector<std::string>& files, size_t peers,
                   const std::function<void()>& reset) {
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        // Runs before the clock starts, so clearing the receiver is not counted in the send.
        reset();
        const auto start = std::chrono::steady_clock::now();
        if (!bench::SendWithStorescu(port, files, peers)) {
            std::fprintf(stderr, "storescu failed\n");
            std::exit(1);
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Keeps the folder itself, since the running storescp has it as its output folder. Errors are
// ignored, and a missing folder counts as empty.
void EmptyFolder(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        fs::remove_all(entry.path(), error);
}

} // namespace

int main() {
    const std::string volume = bench::FixtureSet("bench-volume") + "/original";
    const std::vector<std::string> files = bench::FilesBelow(volume);
    double megabytes = 0;
    for (const std::string& file : files)
        megabytes += static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);
    // Two levels above "original" is the root of the fixture data, so "receive" lies beside the
    // sets and both receivers write below the same folder.
    const std::string work = fs::path(volume).parent_path().parent_path().string() + "/receive";
    // Removes what an interrupted run may have left, so both receivers start with empty folders.
    fs::remove_all(work);
    fs::create_directories(work + "/ours");
    fs::create_directories(work + "/peer");
    std::printf("DICOM receive: %zu files, %.1f MB, one storescu and 4 storescu processes, best of 3\n", files.size(),
                megabytes);

    // Ours: the root document's wiring, settings in the program folder.
    PatientDirectories directories;
    const std::string program = work + "/ours";
    uint16_t ourPort = 0;
    std::shared_ptr<StoreSCP> service = bench::StartBenchStorageService(directories, program, ourPort);
    // The peer: storescp on its own folder; --fork serves parallel associations.
    const std::string peerFolder = work + "/peer";
    // Starts storescp on a free port and waits until it answers an echo. Another process can take
    // the port between the search and the bind, so up to five ports are tried, each with 100
    // echoes and 100 ms pauses, at least 10 s. If the program cannot be started at all, another
    // port would not help and the loop ends.
    auto startPeer = [&](bool fork, ChildProcess& process, uint16_t& port) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            port = bench::FreeLoopbackPort();
            std::vector<std::string> command = {"storescp", "-od", peerFolder};
            if (fork)
                command.push_back("--fork");
            command.push_back(std::to_string(port));
            if (!process.Start(command, false))
                break;
            for (int wait = 0; wait < 100; ++wait) {
                if (Echo(port))
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            // The silent process must be gone before the same ChildProcess is started again on
            // another port.
            process.Kill();
        }
        return false;
    };
    // A port still at 0 means the service did not start listening.
    if (!ourPort) {
        std::fprintf(stderr, "our storage service does not listen\n");
        return 1;
    }

    std::printf("%-34s %10s %10s %10s\n", "", "files/s", "MB/s", "ours/peer");
    // Our service runs through both rounds, while storescp is started anew for each, because only
    // the round with 4 senders needs --fork.
    for (size_t peers : {size_t{1}, size_t{4}}) {
        // Each timed send files into a new received directory; otherwise the second and third
        // would meet the images of the first.
        const double ours = BestSeconds(ourPort, files, peers, [&] {
            directories.Replace(DirectoryKind::Received, std::make_shared<DicomDirectory>());
        });
        ChildProcess peerProcess;
        uint16_t peerPort = 0;
        if (!startPeer(peers > 1, peerProcess, peerPort)) {
            std::fprintf(stderr, "storescp does not listen\n");
            return 1;
        }
        const double peer = BestSeconds(peerPort, files, peers, [&] { EmptyFolder(peerFolder); });
        // Ended before the next round, so that it takes no time from our service there.
        peerProcess.Kill();
        const std::string label = std::to_string(peers) + (peers == 1 ? " storescu" : " storescu processes");
        // The ratio of throughputs is the inverse ratio of the seconds: 3 s for ours and 4.5 s for
        // the peer give 1.50, and above 1 ours is faster.
        std::printf("%-34s %10.1f %10.1f %10.2f\n", ("oculent StoreSCP, " + label).c_str(), files.size() / ours,
                    megabytes / ours, peer / ours);
        std::printf("%-34s %10.1f %10.1f\n", ("peer storescp -od, " + label).c_str(), files.size() / peer,
                    megabytes / peer);
        PrintSummaryRow(
            SummaryText("%zu x 512 KB CT, ", files.size()) + label, SummaryText("%.1f files/s", files.size() / ours),
            SummaryText("storescp -od %.1f files/s", files.size() / peer), peer / ours, ">= 1.00", peer >= ours);
    }
    // The service has its program folder inside the work folder, so it must stop before that is
    // removed.
    StopStorageService(service);
    fs::remove_all(work);
    return 0;
}
