// File transfer over 127.0.0.1: WinsockFile::Send to WinsockFile::Recv on another thread, beside
// a plain socket copy of the same bytes (64 KiB reads, sends, receives and writes), best of
// three; then the digest check of an unchanged file, which sends no contents.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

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
        double bestFile = 1e9, bestPlain = 1e9;
        bool ok = true;
        for (int round = 0; round < 3; ++round) {
            fs::remove(folder + "/copy.bin");
            bool fileOk = false, plainOk = false;
            bestFile = std::min(bestFile, TransferWithWinsockFile(source, folder, false, fileOk));
            bestPlain = std::min(bestPlain, TransferPlainCopy(source, folder + "/plain.bin", plainOk));
            ok = ok && fileOk && plainOk;
        }
        const double megabytes = static_cast<double>(size) / 1e6;
        std::printf("%4zu MiB  WinsockFile::Send/Recv %9.1f MB/s   plain socket copy %9.1f MB/s   ratio %.2f%s\n",
                    size >> 20, megabytes / bestFile, megabytes / bestPlain, bestPlain / bestFile,
                    ok ? "" : "   (TRANSFER FAILED)");
        if (!ok)
            status = 1;

        if (size == sizes[1]) {
            // copy.bin now holds the file: the digest check answers "No" and sends no contents.
            double bestCheck = 1e9;
            bool checkOk = true;
            for (int round = 0; round < 3; ++round) {
                bool roundOk = false;
                bestCheck = std::min(bestCheck, TransferWithWinsockFile(source, folder, true, roundOk));
                checkOk = checkOk && roundOk;
            }
            std::printf(
                "%4zu MiB  digest check of an unchanged file %7.3f s   plain socket copy %7.3f s   ratio %.2f%s\n",
                size >> 20, bestCheck, bestPlain, bestPlain / bestCheck, checkOk ? "" : "   (FAILED)");
            if (!checkOk)
                status = 1;
        }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return status;
}
