/*
 * Keeps a map from thread id to log path and indent depth, and turns each logging call into one
 * formatted line for the log writer's queue. The free functions at the end forward to a single
 * process-wide registry. Opening a log also leaves a record in a thread-local object, whose
 * destructor removes the entry when the thread ends. Beside the map, the current log file names
 * are kept in plain buffers and an atomic pointer, so that the crash path can read them without a
 * lock.
 */
#include "foundation/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "foundation/LogWriter.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"

// Shared between a registry and the threads that opened logs in it. The mutex is held for the
// whole of a thread's clean-up, so the registry cannot go away halfway through it.
struct LogRegistryLink {
    std::mutex mutex;
    LogRegistry* registry = nullptr; // null once the registry is destroyed
};

namespace {

void PublishProcessFallbackName();

// The entries a thread opened, ended when the thread ends.
class ThreadLogEnds {
  public:
    ~ThreadLogEnds() {
        for (const auto& [weakLink, threadId] : entries_) {
            // The lock fails once the registry and its link are gone; a link that is still alive
            // may already hold a null registry, hence the second test below.
            const std::shared_ptr<LogRegistryLink> link = weakLink.lock();
            if (!link)
                continue;
            bool process = false;
            {
                std::lock_guard<std::mutex> lock(link->mutex);
                if (!link->registry)
                    continue;
                link->registry->EndThreadLog(threadId);
                process = link->registry == &ProcessLogRegistry();
            }
            // Done after the link's mutex is released. The smallest id may have just left the map,
            // so the name for crashes has to be worked out again.
            if (process)
                PublishProcessFallbackName();
        }
    }
    void Add(const std::shared_ptr<LogRegistryLink>& link, int32_t threadId) { entries_.emplace_back(link, threadId); }

  private:
    std::vector<std::pair<std::weak_ptr<LogRegistryLink>, int32_t>> entries_;
};

thread_local ThreadLogEnds threadLogEnds;

// Thread-local destructors of the main thread run at exit, before static destructors that may
// still log; its id cannot be reused while the process lives.
bool IsProcessMainThread() {
    return CurrentThreadId() == static_cast<int32_t>(::getpid());
}

LogRegistry::Hooks SystemHooks() {
    LogRegistry::Hooks hooks;
    hooks.threadId = [] { return CurrentThreadId(); };
    hooks.utcNow = [] { return static_cast<int64_t>(std::time(nullptr)); };
    // localtime_r fills the caller's own struct, so threads asking at the same time do not share a
    // result buffer.
    hooks.localNow = [] {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return local;
    };
    hooks.debuggerAttached = [] { return IsDebuggerAttached(); };
    return hooks;
}

} // namespace

LogRegistry::LogRegistry() : LogRegistry(Hooks{}) {}

LogRegistry::LogRegistry(Hooks hooks) : hooks_(std::move(hooks)), link_(std::make_shared<LogRegistryLink>()) {
    link_->registry = this;
    // Hooks left empty get the system's version one by one, so a caller may inject just a clock
    // and keep the rest.
    Hooks system = SystemHooks();
    if (!hooks_.threadId)
        hooks_.threadId = system.threadId;
    if (!hooks_.utcNow)
        hooks_.utcNow = system.utcNow;
    if (!hooks_.localNow)
        hooks_.localNow = system.localNow;
    if (!hooks_.debuggerAttached)
        hooks_.debuggerAttached = system.debuggerAttached;
}

LogRegistry::~LogRegistry() {
    // Waits for a thread end that is using the registry; later ones find null and skip it.
    std::lock_guard<std::mutex> lock(link_->mutex);
    link_->registry = nullptr;
}

void LogRegistry::OpenThreadLog(const std::string& name, const std::string& folder) {
    std::string path = ReplaceAll("/", "\\", folder) + "Logs/" + name + " " + GetFileTimeStamp() + ".log";
    bool added = false;
    int32_t id = 0;
    {
        ScopedLock lock(lock_);
        id = hooks_.threadId();
        // emplace leaves an existing entry alone: a thread that opens a second log keeps its first
        // path and depth, and no second end record is added.
        added = logs_.emplace(id, LoggerFile{id, 0, path}).second;
    }
    if (added && !IsProcessMainThread())
        threadLogEnds.Add(link_, id);
    // The name may itself contain '/', so the folder is cut from the finished path:
    // "data/Logs/Main 20240305 140709.log" gives "data/Logs". A failure to create it is ignored
    // here.
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        std::error_code ignored;
        std::filesystem::create_directories(NativePath(path.substr(0, slash)), ignored);
    }
}

void LogRegistry::EndThreadLog(int32_t threadId) {
    ScopedLock lock(lock_);
    logs_.erase(threadId);
}

void LogRegistry::WriteLog(const std::string& prefix, const std::string& message, bool newline) {
    // Comes before the lookup, so a message is echoed even when no log is open. The echo carries
    // neither stamp nor prefix and ends in a newline whatever the argument says.
    if (hooks_.debuggerAttached()) {
        std::string echo = message + "\n";
        std::fwrite(echo.data(), 1, echo.size(), stderr);
    }
    std::string path;
    std::string line;
    {
        // The lock covers the lookup and the reading of path and depth, since the entry may be
        // erased by its thread's end. It is released before queueing, which can wait while the
        // writer's queue is full.
        ScopedLock lock(lock_);
        LoggerFile* logger = GetThreadLogger();
        if (!logger)
            return;
        path = logger->path;
        line = FormatTime("%Y-%m-%d %H:%M:%S", hooks_.utcNow());
        line += ' ';
        line += prefix;
        // Depth 0 gives 1 blank, depth 2 gives 5.
        line.append(static_cast<size_t>(2 * logger->depth + 1), ' ');
        line += ReplaceAll(" ", "\n", message);
        if (newline)
            line += '\n';
    }
    // The process's writer appends it; the caller does not wait for the file.
    QueueLogText(path, line);
}

// Writes first and indents afterwards, while LogLeave does the reverse, so both lines of a pair
// stand at the same depth: from depth 1 they get 3 blanks and the lines between them 5.
void LogRegistry::LogEnter(const std::string& name) {
    WriteLog("", name, true);
    IncreaseLogIndent();
}

void LogRegistry::LogLeave(const std::string& name) {
    {
        ScopedLock lock(lock_);
        // An unmatched leave stays at depth 0; a negative depth would turn into a huge blank count
        // in WriteLog.
        if (LoggerFile* logger = GetThreadLogger(); logger && logger->depth > 0)
            --logger->depth;
    }
    WriteLog("", name, true);
}

LoggerFile* LogRegistry::IncreaseLogIndent() {
    ScopedLock lock(lock_);
    LoggerFile* logger = GetThreadLogger();
    if (logger)
        ++logger->depth;
    return logger;
}

// The lock is re-entrant, so members that already hold it call this and keep holding it while they
// use the pointer. Map nodes do not move when other threads add entries; only erasing the entry
// invalidates the pointer.
LoggerFile* LogRegistry::GetThreadLogger() {
    ScopedLock lock(lock_);
    if (logs_.empty())
        return nullptr;
    auto own = logs_.find(hooks_.threadId());
    if (own != logs_.end())
        return &own->second;
    // The map is ordered by id, so its first entry has the smallest.
    return &logs_.begin()->second;
}

std::string LogRegistry::GetThreadLogPath() {
    ScopedLock lock(lock_);
    LoggerFile* logger = GetThreadLogger();
    return logger ? logger->path : std::string();
}

bool LogRegistry::IsThreadLogPath(const std::string& path) {
    ScopedLock lock(lock_);
    LoggerFile* logger = GetThreadLogger();
    return logger && logger->path == path;
}

bool LogRegistry::IsOpenLogPath(const std::string& path) {
    auto canonical = [](const std::string& file) {
        std::error_code ignored;
        const std::filesystem::path absolute = std::filesystem::absolute(NativePath(file), ignored);
        // weakly_canonical accepts a path whose last parts do not exist yet, such as a log with no
        // line written. If it fails, the result is empty and the purely textual form is compared
        // instead.
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ignored);
        return resolved.empty() ? absolute.lexically_normal() : resolved;
    };
    if (path.empty())
        return false;
    const std::filesystem::path wanted = canonical(path);
    ScopedLock lock(lock_);
    for (const auto& [id, logger] : logs_) {
        if (canonical(logger.path) == wanted)
            return true;
    }
    return false;
}

std::string LogRegistry::GetFallbackLogPath() {
    ScopedLock lock(lock_);
    return logs_.empty() ? std::string() : logs_.begin()->second.path;
}

std::string LogRegistry::GetFileTimeStamp() {
    std::tm local = hooks_.localNow();
    // tm_year counts from 1900 and tm_mon from 0: 124, 2, 5 at 14:07:09 becomes "20240305 140709".
    return FormatString("%d%02d%02d %02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec);
}

// Never destroyed, so logging from static initialisers and destructors is safe.
LogRegistry& ProcessLogRegistry() {
    static LogRegistry* registry = new LogRegistry;
    return *registry;
}

namespace {

constexpr size_t crashNameSize = 4096;
// Starts zeroed, so a first byte of 0 means this thread has opened no log.
thread_local char threadLogFileName[crashNameSize];
std::atomic<const char*> fallbackLogFileName{nullptr};
std::atomic<void (*)()> threadLogOpenedHook{nullptr};

void CopyName(char* target, const std::string& name) {
    // Longer names are cut to 4095 bytes, leaving room for the terminating zero.
    size_t length = std::min(name.size(), crashNameSize - 1);
    std::memcpy(target, name.data(), length);
    target[length] = 0;
}

// Fallback names are never freed: a crashing thread may be reading an older one.
void PublishFallbackName(const std::string& name) {
    static std::mutex mutex;
    static std::deque<std::string> names;
    std::lock_guard<std::mutex> lock(mutex);
    const char* current = fallbackLogFileName.load();
    // Skipping an unchanged name keeps the list from growing with every log opened or ended.
    if (current && name == current)
        return;
    // A deque does not move its elements on push_back, so pointers published earlier stay valid; a
    // vector could relocate them.
    names.push_back(name.substr(0, crashNameSize - 1));
    fallbackLogFileName.store(names.back().c_str());
}

void PublishProcessFallbackName() {
    PublishFallbackName(GetFileName(ProcessLogRegistry().GetFallbackLogPath()));
}

} // namespace

void OpenThreadLog(const std::string& name, const std::string& folder) {
    LogRegistry& registry = ProcessLogRegistry();
    registry.OpenThreadLog(name, folder);
    // Reads the path back from the registry instead of rebuilding it, because a repeated open
    // keeps the first path.
    CopyName(threadLogFileName, GetFileName(registry.GetThreadLogPath()));
    PublishProcessFallbackName();
    // Loaded once into a local, so a hook removed meanwhile by another thread cannot become null
    // between test and call.
    if (void (*hook)() = threadLogOpenedHook.load())
        hook();
}

const char* CrashLogFileName() {
    if (threadLogFileName[0] != 0)
        return threadLogFileName;
    return fallbackLogFileName.load();
}

void SetThreadLogOpenedHook(void (*hook)()) {
    threadLogOpenedHook.store(hook);
}

void Log(const std::string& message) {
    ProcessLogRegistry().WriteLog("", message, true);
}
void LogWithPrefix(const std::string& prefix, const std::string& message) {
    ProcessLogRegistry().WriteLog(prefix, message, true);
}
void LogWithPrefixText(const std::string& prefix, const char* text) {
    // A std::string must not be built from a null pointer, so null is logged as an empty message.
    ProcessLogRegistry().WriteLog(prefix, text ? text : "", true);
}
void LogEnter(const std::string& name) {
    ProcessLogRegistry().LogEnter(name);
}
void LogLeave(const std::string& name) {
    ProcessLogRegistry().LogLeave(name);
}
LoggerFile* IncreaseLogIndent() {
    return ProcessLogRegistry().IncreaseLogIndent();
}
void WriteLog(const std::string& prefix, const std::string& message, bool newline) {
    ProcessLogRegistry().WriteLog(prefix, message, newline);
}
LoggerFile* GetThreadLogger() {
    return ProcessLogRegistry().GetThreadLogger();
}
std::string GetThreadLogPath() {
    return ProcessLogRegistry().GetThreadLogPath();
}
bool IsThreadLogPath(const std::string& path) {
    return ProcessLogRegistry().IsThreadLogPath(path);
}
bool IsOpenLogPath(const std::string& path) {
    return ProcessLogRegistry().IsOpenLogPath(path);
}
std::string GetFileTimeStamp() {
    return ProcessLogRegistry().GetFileTimeStamp();
}

int32_t CurrentThreadId() {
    // The kernel's thread id, which on Linux equals the process id on the main thread;
    // IsProcessMainThread relies on that.
    return static_cast<int32_t>(::syscall(SYS_gettid));
}

bool IsDebuggerAttached() {
    static const bool attached = [] {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            // The number follows the 10 characters of "TracerPid:", and atoi skips the tab before
            // it: 0 means no tracer, 1234 means attached. If the file cannot be read, the loop
            // does not run and the answer is false.
            if (line.rfind("TracerPid:", 0) == 0)
                return std::atoi(line.c_str() + 10) != 0;
        }
        return false;
    }();
    return attached;
}
