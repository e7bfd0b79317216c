// File transfer over 127.0.0.1: WinsockFile::Send to WinsockFile::Recv on another thread, beside
// a plain socket copy of the same bytes (64 KiB reads, sends, receives and writes), best of
// three (of 25 at 1 MiB, where a round takes a millisecond and one scheduler slice or first
// touch of a buffer would decide the best of three), with the peak memory of the 256 MiB rounds; the 1 MiB transfer again with the two
// processors it runs on shared with busy threads (a per-piece yield or wake-up shows there); then
// the digest check of an unchanged file, which sends no contents, beside reading the file once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "BenchSummary.h"
#include "platform/Sockets.h"
#include "remote/WinsockFile.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t TimeoutMs = 120000;

struct Loopback {
    TcpSocket listener;
    uint16_t port = 0;
};

Loopback Listen() {
    Loopback loopback;
    loopback.listener = ListenLoopback(0, loopback.port, TimeoutMs);
    if (!loopback.listener.IsValid()) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        std::exit(1);
    }
    return loopback;
}

void WriteRandomFile(const std::string& path, size_t size, uint64_t seed) {
    std::mt19937_64 generator(seed);
    std::vector<uint64_t> words(size / 8 + 1);
    for (uint64_t& word : words)
        word = generator();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(words.data(), 1, size, file) != size) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::fclose(file);
}

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// One WinsockFile transfer; the time from the first send to the stored file and the answer.
double TransferWithWinsockFile(const std::string& source, const std::string& folder, bool digestCheck, bool& ok) {
    Loopback loopback = Listen();
    bool received = false;
    std::thread receiver([&] {
        TcpSocket socket = Accept(loopback.listener, TimeoutMs);
        WinsockFile file;
        received = file.Recv(socket, digestCheck, {folder, folder});
        Close(socket);
    });
    TcpSocket socket = ConnectTcp("127.0.0.1", loopback.port, TimeoutMs);
    const Clock::time_point start = Clock::now();
    WinsockFile file;
    const bool sent = file.Send(
        socket, digestCheck, [](const std::string&, const std::string&, const std::string&) { return "copy.bin"; },
        source, "", "");
    receiver.join();
    const double seconds = Seconds(Clock::now() - start);
    Close(socket);
    Close(loopback.listener);
    ok = sent && received;
    return seconds;
}

// The plain copy: read 64 KiB from the file, send it; receive 64 KiB, write it.
double TransferPlainCopy(const std::string& source, const std::string& target, bool& ok) {
    Loopback loopback = Listen();
    bool received = true;
    std::thread receiver([&] {
        TcpSocket socket = Accept(loopback.listener, TimeoutMs);
        int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::vector<char> buffer(65536);
        for (;;) {
            int64_t count = Recv(socket, buffer.data(), buffer.size());
            if (count <= 0)
                break;
            if (::write(out, buffer.data(), static_cast<size_t>(count)) != count)
                received = false;
        }
        ::close(out);
        Close(socket);
    });
    TcpSocket socket = ConnectTcp("127.0.0.1", loopback.port, TimeoutMs);
    const Clock::time_point start = Clock::now();
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(65536);
    bool sent = in >= 0;
    for (ssize_t count; sent && (count = ::read(in, buffer.data(), buffer.size())) > 0;) {
        for (ssize_t done = 0; done < count;) {
            int64_t piece = Send(socket, buffer.data() + done, static_cast<size_t>(count - done));
            if (piece < 0) {
                sent = false;
                break;
            }
            done += piece;
        }
    }
    ::close(in);
    ShutdownSend(socket);
    receiver.join();
    const double seconds = Seconds(Clock::now() - start);
    Close(socket);
    Close(loopback.listener);
    ok = sent && received;
    return seconds;
}

// The time to read the file once in 1 MiB pieces (the floor of any digest of it).
double ReadOnce(const std::string& path) {
    const Clock::time_point start = Clock::now();
    int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(1 << 20);
    while (in >= 0 && ::read(in, buffer.data(), buffer.size()) > 0) {
    }
    ::close(in);
    return Seconds(Clock::now() - start);
}

// Resident memory in MiB from /proc/self/status: "VmRSS:" now, "VmHWM:" the peak since the last
// reset; 0 when the kernel does not say.
double StatusMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
    }
    return 0;
}
void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// While it lives, the calling thread and every thread it starts run on two processors shared
// with three busy threads.
class SharedProcessors {
  public:
    SharedProcessors() {
        ::sched_getaffinity(0, sizeof previous_, &previous_);
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, chosen = 0; cpu < CPU_SETSIZE && chosen < 2; ++cpu) {
            if (CPU_ISSET(cpu, &previous_))
                CPU_SET(cpu, &two), ++chosen;
        }
        ::sched_setaffinity(0, sizeof two, &two);
        for (int i = 0; i < 3; ++i) {
            busy_.emplace_back([this] {
                volatile uint64_t spin = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
        }
    }
    ~SharedProcessors() {
        stop_ = true;
        for (std::thread& thread : busy_)
            thread.join();
        ::sched_setaffinity(0, sizeof previous_, &previous_);
    }

  private:
    cpu_set_t previous_{};
    std::atomic<bool> stop_{false};
    std::vector<std::thread> busy_;
};

} // namespace

int main() {
    SocketStartup();
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/oculent-bench-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const std::string folder = pattern;
    int status = 0;

    const size_t sizes[] = {size_t(1) << 20, size_t(256) << 20};
    for (size_t size : sizes) {
        const std::string source = folder + "/source.bin";
        WriteRandomFile(source, size, size);
        const double megabytes = static_cast<double>(size) / 1e6;
        auto transferRounds = [&](double& bestFile, double& bestPlain) {
            bestFile = 1e9, bestPlain = 1e9;
            bool ok = true;
            const int rounds = size < (size_t(16) << 20) ? 25 : 3;
            for (int round = 0; round < rounds; ++round) {
                fs::remove(folder + "/copy.bin");
                bool fileOk = false, plainOk = false;
                bestFile = std::min(bestFile, TransferWithWinsockFile(source, folder, false, fileOk));
                bestPlain = std::min(bestPlain, TransferPlainCopy(source, folder + "/plain.bin", plainOk));
                ok = ok && fileOk && plainOk;
            }
            return ok;
        };
        ResetPeakMemory();
        const double resident = StatusMiB("VmRSS:");
        double bestFile = 0, bestPlain = 0;
        bool ok = transferRounds(bestFile, bestPlain);
        const double peak = StatusMiB("VmHWM:") - resident; // what the transfers added
        const double ratio = bestPlain / bestFile;
        std::printf("%4zu MiB  WinsockFile::Send/Recv %9.1f MB/s   plain socket copy %9.1f MB/s   ratio %.2f%s\n",
                    size >> 20, megabytes / bestFile, megabytes / bestPlain, ratio, ok ? "" : "   (TRANSFER FAILED)");
        if (!ok)
            status = 1;
        const std::string figure = SummaryText("%zu MiB transfer", size >> 20);
        PrintSummaryRow(figure, SummaryText("%.0f MB/s", megabytes / bestFile),
                        SummaryText("plain socket copy %.0f MB/s", megabytes / bestPlain), ratio, ">= 0.80",
                        ok && ratio >= 0.8);

        if (size == sizes[0]) {
            double sharedFile = 0, sharedPlain = 0;
            bool sharedOk = false;
            {
                SharedProcessors shared;
                sharedOk = transferRounds(sharedFile, sharedPlain);
            }
            const double sharedRatio = sharedPlain / sharedFile;
            std::printf("%4zu MiB  on 2 processors shared with 3 busy threads: WinsockFile::Send/Recv %9.1f MB/s   "
                        "plain socket copy %9.1f MB/s   ratio %.2f%s\n",
                        size >> 20, megabytes / sharedFile, megabytes / sharedPlain, sharedRatio,
                        sharedOk ? "" : "   (TRANSFER FAILED)");
            if (!sharedOk)
                status = 1;
            PrintSummaryRow(figure + " on 2 busy processors", SummaryText("%.0f MB/s", megabytes / sharedFile),
                            SummaryText("plain socket copy %.0f MB/s", megabytes / sharedPlain), sharedRatio, ">= 0.80",
                            sharedOk && sharedRatio >= 0.8);
        }

        if (size == sizes[1]) {
            const double file = static_cast<double>(size) / (1 << 20);
            std::printf("%4zu MiB  peak memory of the transfers %.0f MiB = %.2f x the file\n", size >> 20, peak,
                        peak / file);
            PrintSummaryRow(figure + ": peak memory", SummaryText("%.0f MiB", peak), SummaryText("file %.0f MiB", file),
                            peak / file, "<= 2.00", peak > 0 && peak / file <= 2.0);

            // copy.bin now holds the file: the digest check answers "No" and sends no contents.
            double bestCheck = 1e9, bestRead = 1e9;
            bool checkOk = true;
            for (int round = 0; round < 3; ++round) {
                bool roundOk = false;
                bestCheck = std::min(bestCheck, TransferWithWinsockFile(source, folder, true, roundOk));
                bestRead = std::min(bestRead, ReadOnce(source));
                checkOk = checkOk && roundOk;
            }
            const double checkRatio = bestCheck / bestRead;
            std::printf("%4zu MiB  digest check of an unchanged file %7.3f s   plain socket copy %7.3f s   "
                        "reading the file once %7.3f s   check / read %.2f%s\n",
                        size >> 20, bestCheck, bestPlain, bestRead, checkRatio, checkOk ? "" : "   (FAILED)");
            if (!checkOk)
                status = 1;
            PrintSummaryRow(figure + ": digest check of an unchanged file", SummaryText("%.3f s", bestCheck),
                            SummaryText("reading it once %.3f s", bestRead), checkRatio, "<= 1.50",
                            checkOk && checkRatio <= 1.5);
        }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return status;
}
