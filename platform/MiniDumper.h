// The crash handler: a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) writes a text dump
// beside the logs, "Oculent/Logs/<log file name>.<stamp>.dmp", and ends the process with
// 128 + the signal number, so a crash never reads as success to a script.
#pragma once

class MiniDumper {
  public:
    // One per process: a second one writes "!s_pMiniDumper" to stderr and aborts. Installs the
    // handler, gives this thread (and every thread that later opens a log) an alternate signal
    // stack, and fixes the dump folder and the UTC offset of the stamps.
    MiniDumper();
    ~MiniDumper();
    MiniDumper(const MiniDumper&) = delete;
    MiniDumper& operator=(const MiniDumper&) = delete;
};

// Start-up: makes the process's MiniDumper unless a debugger is attached (it owns the signals
// then). Pass IsDebuggerAttached(); null when nothing was installed.
MiniDumper* StartMiniDumper(bool debuggerAttached);

// Gives the calling thread a 64 KiB alternate signal stack (kept until the thread ends), so a
// stack overflow still reaches the handler. Harmless when it has one.
void GiveThreadSignalStack();
