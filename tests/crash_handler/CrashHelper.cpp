// Crashes as its argument says, inside the folder it was started in (the program folder), with
// the crash handler installed the way start-up installs it.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

#include "foundation/DebugConsole.h"
#include "foundation/Log.h"
#include "foundation/LogWriter.h"
#include "foundation/Paths.h"
#include "platform/MiniDumper.h"

volatile int zero = 0;
volatile int* volatile nowhere = nullptr;

__attribute__((noinline)) void CrashByNullWrite() {
    *nowhere = 1;
}
// Through a pointer, so the return address stays inside this function (abort never returns).
void (*volatile abortCall)() = &std::abort;
__attribute__((noinline)) void CrashByAbort() {
    abortCall();
    Log("after abort");
}
__attribute__((noinline)) int CrashByDivision() {
    return 7 / zero;
}
__attribute__((noinline)) int CrashByRecursion(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (zero == 0) // always: the compiler cannot see that it never ends
        return CrashByRecursion(depth + 1) + frame[0];
    return frame[0];
}

void CrashOnWorker(bool openLog, void (*crash)()) {
    std::thread worker([&] {
        if (openLog)
            OpenThreadLog("Worker", "Oculent/");
        crash();
    });
    worker.join();
}

void RecurseForever() {
    CrashByRecursion(0);
}

void CrashTwoThreadsAtOnce() {
    std::atomic<int> ready{0};
    auto crash = [&] {
        ++ready;
        while (ready.load() < 2) {
        }
        CrashByNullWrite();
    };
    std::thread first(crash), second(crash);
    first.join();
    second.join();
}

// Made before main, so its destructor runs after the log writer stopped at exit.
struct LogsAfterExit {
    bool armed = false;
    ~LogsAfterExit() {
        if (armed)
            Log("logged after the writer stopped");
    }
} logsAfterExit;

constexpr int QueuedLines = 20000;

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    if (mode == "console" || mode == "no-console") {
        if (mode == "console")
            OpenDebugConsole(150);
        std::printf("console text");
        ::_exit(0);
    }
    GetWorkingDirectory();
    StartMiniDumper(mode == "debugger");
    if (mode == "second") {
        MiniDumper another;
        return 0;
    }
    if (mode != "no-log")
        OpenThreadLog("View", "Oculent/");
    Log("started " + mode);

    if (mode == "queued-lines") {
        // Every line stays queued until the crash handler drains them.
        HoldLogWriterForTesting(true);
        for (int i = 0; i < QueuedLines; ++i)
            Log("queued line " + std::to_string(i));
        CrashByNullWrite();
    }
    if (mode == "shared-log") {
        // Another process appends to the same file at the same time.
        const std::string me = std::to_string(::getpid());
        for (int i = 0; i < QueuedLines; ++i)
            QueueLogText("../shared.log", "process " + me + " line " + std::to_string(i) + "\n");
        return 0;
    }
    if (mode == "exit-lines") {
        logsAfterExit.armed = true;
        for (int i = 0; i < QueuedLines; ++i)
            Log("queued line " + std::to_string(i));
        return 0;
    }

    if (mode == "null" || mode == "no-log" || mode == "debugger" || mode == "unwritable")
        CrashByNullWrite();
    else if (mode == "abort")
        CrashByAbort();
    else if (mode == "divide")
        CrashByDivision();
    else if (mode == "overflow")
        RecurseForever();
    else if (mode == "worker-overflow")
        CrashOnWorker(true, &RecurseForever);
    else if (mode == "worker-without-log")
        CrashOnWorker(false, &CrashByNullWrite);
    else if (mode == "two-threads")
        CrashTwoThreadsAtOnce();
    return 3;
}
