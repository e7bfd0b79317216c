// The per-thread log files. A thread that matters opens a log of its own; every other
// thread writes into the registered log with the smallest thread id. A line is the UTC time
// "%Y-%m-%d %H:%M:%S", a blank, the prefix, 2 * depth + 1 blanks and the message.
// A thread's entry ends with the thread (the process's main thread keeps its own for ever), so a
// later thread that gets the same system id never writes into the finished thread's file.
// Lock order: a registry's lifetime link, then its log lock.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "foundation/Locks.h"

// Valid while the thread that opened it runs.
struct LoggerFile {
    int32_t threadId = 0;
    int32_t depth = 0; // never below 0
    std::string path;  // relative to the program folder
};

// The registry behind the free functions. The process has one; tests make their own with
// injected thread ids, clocks and debugger flag.
class LogRegistry {
  public:
    struct Hooks {
        std::function<int32_t()> threadId;     // gettid()
        std::function<int64_t()> utcNow;       // C time for the line stamps
        std::function<std::tm()> localNow;     // local calendar time for file names
        std::function<bool()> debuggerAttached; // echo to stderr when true
    };

    LogRegistry();
    explicit LogRegistry(Hooks hooks);
    ~LogRegistry();
    LogRegistry(const LogRegistry&) = delete;
    LogRegistry& operator=(const LogRegistry&) = delete;

    // The entry is ended when the calling thread ends, unless it is the process's main thread.
    void OpenThreadLog(const std::string& name, const std::string& folder);
    // Removes the entry of the thread id: later lines of that id go where a thread without a log
    // writes. Thread ends call it; a test may call it to stand for one.
    void EndThreadLog(int32_t threadId);
    void WriteLog(const std::string& prefix, const std::string& message, bool newline);
    void LogEnter(const std::string& name);
    void LogLeave(const std::string& name);
    // Raises the depth of GetThreadLogger's log; that log or null.
    LoggerFile* IncreaseLogIndent();
    // The calling thread's log, else the one with the smallest thread id, else null.
    LoggerFile* GetThreadLogger();
    std::string GetThreadLogPath();
    // The log with the smallest thread id (what threads without a log write into); empty when none.
    std::string GetFallbackLogPath();
    bool IsThreadLogPath(const std::string& path);
    // Whether any registered log is the file at path, compared in canonical absolute form, so a
    // log some thread may still write is told apart from a closed one of the same folder.
    bool IsOpenLogPath(const std::string& path);
    // Local time as YYYYMMDD HHMMSS.
    std::string GetFileTimeStamp();

  private:
    Hooks hooks_;
    CriticalSection lock_;
    std::map<int32_t, LoggerFile> logs_;
    // Lets a thread's end reach the registry only while it exists.
    std::shared_ptr<struct LogRegistryLink> link_;
};

// The process's registry; never destroyed, usable from static initialisers.
LogRegistry& ProcessLogRegistry();

// Folder ends in '/' (or '\'); the path is folder + "Logs/" + name + " " + stamp + ".log".
void OpenThreadLog(const std::string& name, const std::string& folder);
void Log(const std::string& message);
void LogWithPrefix(const std::string& prefix, const std::string& message);
void LogWithPrefixText(const std::string& prefix, const char* text);
void LogEnter(const std::string& name);
void LogLeave(const std::string& name);
LoggerFile* IncreaseLogIndent();
void WriteLog(const std::string& prefix, const std::string& message, bool newline);
LoggerFile* GetThreadLogger();
std::string GetThreadLogPath();
bool IsThreadLogPath(const std::string& path);
bool IsOpenLogPath(const std::string& path);
std::string GetFileTimeStamp();
// For the crash handler, which may not lock or allocate: the file name of the calling thread's
// own log (kept in a thread_local buffer by OpenThreadLog), else that of the process's fallback
// log, else null.
const char* CrashLogFileName();
// Runs on every thread that opens its log, after it is registered (the crash handler gives the
// thread its alternate signal stack). Null removes it.
void SetThreadLogOpenedHook(void (*hook)());

// The calling thread's system id.
int32_t CurrentThreadId();
// Whether a debugger (tracer) is attached; read once.
bool IsDebuggerAttached();
