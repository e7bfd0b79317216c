// The program's start and idle cost: (a) process spawn to its first swapped frame (the
// "first-frame" stamp of its control map), median of 7 starts, beside a plain SDL + GL window;
// (b) CPU time while the agreement waits for an answer, measured over 5 s from 5 s after the
// first frame, in % of one core, beside that plain window waiting in SDL_WaitEvent.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "BenchSummary.h"
#include "WindowStartSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr int Rounds = 7;
constexpr int IdleSettleSeconds = 5;
constexpr int IdleMeasureSeconds = 5;

pid_t Spawn(const std::vector<std::string>& arguments, bool quiet) {
    const pid_t child = fork();
    if (child == 0) {
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// A program folder of its own for each start: config.cfg 1024 x 768, a free-ish storage port.
struct ProgramFolder {
    ProgramFolder() {
        char pattern[] = "/tmp/oculent-bench-XXXXXX";
        path = mkdtemp(pattern);
        std::ofstream(path + "/config.cfg") << "1024\n768\n100\n";
        std::ofstream(path + "/StoreSCP.cfg") << "<Port Value=\"" << 20000 + getpid() % 20000 << "\" />\n";
        setenv("OCULENT_HOME", path.c_str(), 1);
        setenv("OCULENT_HEADLESS", "1", 1);
        setenv("OCULENT_REMOTE_SESSION", "0", 1);
        setenv("OCULENT_INSTANCE_LOCK", (path + "/instance.lock").c_str(), 1);
        setenv("OCULENT_CONTROL_MAP", (path + "/controls.map").c_str(), 1);
    }
    ~ProgramFolder() {
        std::error_code error;
        fs::remove_all(path, error);
    }
    // The first-frame stamp, or 0 while there is none.
    int64_t FirstFrame() const {
        std::ifstream map(path + "/controls.map");
        std::string word;
        long long stamp = 0;
        if (map >> word >> stamp && word == "first-frame")
            return stamp;
        return 0;
    }
    std::string path;
};

// Starts oculent and waits for its first frame; the pid, and the milliseconds since the spawn.
pid_t StartOculent(const ProgramFolder& folder, double& milliseconds) {
    const int64_t start = MonotonicNanoseconds();
    const pid_t child = Spawn({OCULENT_EXECUTABLE, "--windowed"}, true);
    int64_t stamp = 0;
    for (int i = 0; i < 60000 && (stamp = folder.FirstFrame()) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    milliseconds = stamp ? static_cast<double>(stamp - start) / 1e6 : -1;
    return child;
}

void Stop(pid_t child) {
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
}

// User plus system CPU seconds the process has used so far.
double CpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
    std::istringstream fields(content.substr(content.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14)
            user = std::stoull(field);
        if (index == 15)
            system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double IdlePercent(pid_t pid) {
    std::this_thread::sleep_for(std::chrono::seconds(IdleSettleSeconds));
    const double before = CpuSeconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(IdleMeasureSeconds));
    return (CpuSeconds(pid) - before) * 100.0 / IdleMeasureSeconds;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--plain") == 0)
        return RunPlainWindow(false);
    if (argc == 2 && std::strcmp(argv[1], "--plain-idle") == 0)
        return RunPlainWindow(true);

    std::vector<double> oculent, plain;
    for (int round = 0; round < Rounds; ++round) {
        ProgramFolder folder;
        double started = -1;
        const pid_t child = StartOculent(folder, started);
        Stop(child);
        const double window = MeasureChild({"/proc/self/exe", "--plain"});
        if (started < 0 || window < 0) {
            std::fprintf(stderr, "app_start: a window could not be opened\n");
            return 1;
        }
        oculent.push_back(started);
        plain.push_back(window);
    }
    std::printf("app_start: spawn to first swapped frame, median of %d\n", Rounds);
    std::printf("  oculent (agreement shown):          %8.1f ms\n", Median(oculent));
    std::printf("  plain SDL2 window + GL context:     %8.1f ms\n", Median(plain));
    PrintSummaryRow("spawn to first frame", SummaryText("%.0f ms", Median(oculent)),
                    SummaryText("plain SDL2 window + GL context %.0f ms", Median(plain)),
                    Median(oculent) / Median(plain), "<= 2.00", Median(oculent) <= 2.0 * Median(plain));

    ProgramFolder folder;
    double ignored = 0;
    const pid_t idleOculent = StartOculent(folder, ignored);
    const double oculentIdle = IdlePercent(idleOculent);
    Stop(idleOculent);
    const pid_t idlePlain = Spawn({"/proc/self/exe", "--plain-idle"}, true);
    const double plainIdle = IdlePercent(idlePlain);
    Stop(idlePlain);
    std::printf("app_start: idle CPU over %d s, %d s after the first frame (goal <= 1 %%)\n", IdleMeasureSeconds,
                IdleSettleSeconds);
    std::printf("  oculent (agreement waiting):        %8.2f %% of a core\n", oculentIdle);
    std::printf("  plain SDL2 window in SDL_WaitEvent: %8.2f %% of a core\n", plainIdle);
    PrintSummaryRow("idle CPU with the agreement waiting", SummaryText("%.2f %% of a core", oculentIdle),
                    SummaryText("SDL_WaitEvent %.2f %%", plainIdle), oculentIdle / std::max(plainIdle, 0.01),
                    "<= 1 % of a core", oculentIdle <= 1.0);
    return 0;
}
