#include "foundation/LogWriter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <future>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/Paths.h"

namespace {

using Clock = std::chrono::steady_clock;

// Enough for a flood to batch well; a caller waits beyond it.
constexpr size_t MaximumQueuedBytes = size_t(4) << 20;
// After a batch the writer lets lines gather this long instead of being woken for each one.
constexpr std::chrono::milliseconds GatherPause{1};
// While lines keep coming the writer looks for them this often, unwoken: a logging thread that
// wakes it pays for the wake-up and often waits while the writer runs on its core first.
constexpr std::chrono::milliseconds PollInterval{20};
// So long after its last batch the writer stops looking and sleeps until a caller wakes it.
constexpr std::chrono::seconds QuietSpell{1};
// Queued bytes from which a looking writer is woken at once (well below the bound).
constexpr size_t WakeBytes = size_t(1) << 20;
// A file unused this long is closed, and at most this many stay open.
constexpr std::chrono::seconds IdleClose{2};
constexpr size_t MaximumOpenFiles = 32;

struct LogFile {
    std::string path; // as the log names it
    // Everything below belongs to the writer thread (the crash drain reads it once the writer is
    // parked between batches).
    std::string native; // NativePath(path) when last opened; the crash drain opens it
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    bool truncate = false; // empty the file when it is next opened
    bool failing = false;  // the last write failed: pending holds only kept lines
    bool inBatch = false;
    size_t kept = 0;
    // Lines kept from a failed write (only while failing): each its own string, so that the
    // newest ones can be kept.
    std::deque<std::string> pending;
    // This batch's lines of the file, as places in the batch's bytes (while not failing): a flood
    // allocates no string per line, and a file's run of adjacent lines goes out without a copy.
    std::vector<std::pair<size_t, size_t>> lines;
    Clock::time_point lastUse;
};

// One queued text: its bytes stand in the queue's byte buffer, so that the caller's own string is
// freed by the caller (a string freed by the writer thread goes back to the caller's heap arena
// under its lock, which slowed a logging thread more than the line's formatting).
struct Entry {
    LogFile* file = nullptr;
    size_t offset = 0;
    size_t size = 0;
    size_t kept = 0;
    bool startAfresh = false;
};

struct WriterState {
    std::mutex mutex;
    std::condition_variable wake;    // the writer: lines queued, or stop
    std::condition_variable space;   // callers: the queue was taken
    std::condition_variable written; // FlushLogs: a batch is in its files
    std::vector<Entry> queue;
    std::string queueBytes; // the queued entries' text, back to back
    size_t queuedBytes = 0;
    uint64_t queued = 0; // entries ever queued
    uint64_t done = 0;   // entries written (or given up)
    bool running = false;
    bool stopped = false; // for good: later lines are written directly
    bool stopping = false;
    std::thread thread;
    std::unordered_map<std::string, std::unique_ptr<LogFile>> files; // under mutex; never erased
    std::vector<LogFile*> open;                                      // the writer's
    std::atomic<bool> inFlight{false}; // the writer is between taking a batch and finishing it
    bool held = false;                 // HoldLogWriterForTesting
    bool writerWaiting = false;        // the writer sleeps on wake: a caller must notify it
    bool writerPolling = false;        // the writer looks again within PollInterval by itself
    int flushWaiters = 0;              // FlushLogs callers waiting: a looking writer writes at once
    Clock::time_point lastBatch;       // when the writer last took lines
};

std::atomic<WriterState*> writerState{nullptr};
// Set once the crash drain ran: every later line goes straight to its file.
std::atomic<bool> writeDirectly{false};
thread_local bool onWriterThread = false;
thread_local bool inDirectWrite = false;

void ForkPrepare() {
    writerState.load()->mutex.lock();
}
void ForkParent() {
    writerState.load()->mutex.unlock();
}
// The child has no writer thread; the parent writes what was queued. The old state is left as
// it is (its lock is held and its files may be half updated). A forked child often ends with
// _exit, which runs no exit handler: its lines go straight to their files.
void ForkChild() {
    writerState.store(new WriterState);
    writeDirectly.store(true);
}

WriterState& Writer() {
    static WriterState* const state = [] {
        auto* made = new WriterState; // never destroyed: lines are logged from static destructors
        writerState.store(made);
        ::pthread_atfork(&ForkPrepare, &ForkParent, &ForkChild);
        return made;
    }();
    (void)state;
    return *writerState.load();
}

// Made at start-up, so the fork handlers are in place before any fork: a child forked before the
// first line was logged must write directly too, or its queued lines die with its _exit.
[[maybe_unused]] const bool writerMadeAtStart = (Writer(), true);

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// One open, append and close: lines written when no writer runs.
void WriteDirectly(const std::string& path, const std::string& text, bool truncate) {
    // NativePath may log; a line it logs from here opens the path as written.
    std::string native;
    if (inDirectWrite) {
        native = path;
        std::replace(native.begin(), native.end(), '\\', '/');
    } else {
        inDirectWrite = true;
        native = NativePath(path);
        inDirectWrite = false;
    }
    int fd = ::open(native.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0), 0644);
    if (fd < 0)
        return; // lost, as a line the writer cannot write
    WriteAll(fd, text.data(), text.size());
    ::close(fd);
}

void CloseFile(LogFile& file) {
    if (file.fd >= 0)
        ::close(file.fd);
    file.fd = -1;
}

// Opens the file unless the open one is still the file at its path (a file removed or replaced
// behind the writer's back is opened anew, as a per-line open would).
bool EnsureOpen(WriterState& state, LogFile& file) {
    if (file.fd >= 0 && !file.truncate) {
        struct stat now {};
        if (::stat(file.native.c_str(), &now) == 0 && now.st_dev == file.device && now.st_ino == file.inode)
            return true;
    }
    if (file.fd >= 0) {
        CloseFile(file);
        state.open.erase(std::find(state.open.begin(), state.open.end(), &file));
    }
    file.native = NativePath(file.path);
    file.fd =
        ::open(file.native.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | (file.truncate ? O_TRUNC : 0), 0644);
    if (file.fd < 0)
        return false;
    struct stat opened {};
    if (::fstat(file.fd, &opened) == 0)
        file.device = opened.st_dev, file.inode = opened.st_ino;
    file.truncate = false;
    state.open.push_back(&file);
    return true;
}

void KeepNewest(LogFile& file) {
    while (file.pending.size() > file.kept)
        file.pending.pop_front();
}

void CloseIdleFiles(WriterState& state, Clock::time_point now) {
    auto idle = [&](LogFile* file) {
        if (now - file->lastUse < IdleClose)
            return false;
        CloseFile(*file);
        return true;
    };
    state.open.erase(std::remove_if(state.open.begin(), state.open.end(), idle), state.open.end());
    if (state.open.size() <= MaximumOpenFiles)
        return;
    std::sort(state.open.begin(), state.open.end(),
              [](const LogFile* a, const LogFile* b) { return a->lastUse > b->lastUse; });
    for (size_t i = MaximumOpenFiles; i < state.open.size(); ++i)
        CloseFile(*state.open[i]);
    state.open.resize(MaximumOpenFiles);
}

// Each file's lines of the batch (after any it kept) go out in one write.
void WriteBatch(WriterState& state, const std::vector<Entry>& batch, const std::string& batchBytes,
                std::vector<LogFile*>& touched, std::string& bytes) {
    for (const Entry& entry : batch) {
        LogFile& file = *entry.file;
        if (!file.inBatch) {
            file.inBatch = true;
            touched.push_back(&file);
        }
        if (entry.startAfresh) {
            file.truncate = true;
            file.pending.clear();
            file.lines.clear();
            file.failing = false;
        }
        file.kept = entry.kept;
        if (entry.size == 0)
            continue;
        if (file.failing) {
            file.pending.emplace_back(batchBytes, entry.offset, entry.size);
            KeepNewest(file);
        } else {
            file.lines.emplace_back(entry.offset, entry.size);
        }
    }
    const Clock::time_point now = Clock::now();
    for (LogFile* file : touched) {
        file->inBatch = false;
        file->lastUse = now;
        // One stretch of the batch's bytes is written from where it stands.
        const char* data = nullptr;
        size_t size = 0;
        bool adjacent = file->pending.empty() && !file->lines.empty();
        for (size_t i = 1; adjacent && i < file->lines.size(); ++i)
            adjacent = file->lines[i].first == file->lines[i - 1].first + file->lines[i - 1].second;
        if (adjacent) {
            data = batchBytes.data() + file->lines.front().first;
            size = file->lines.back().first + file->lines.back().second - file->lines.front().first;
        } else {
            bytes.clear();
            for (const std::string& text : file->pending)
                bytes += text;
            for (const auto& [offset, length] : file->lines)
                bytes.append(batchBytes, offset, length);
            data = bytes.data();
            size = bytes.size();
        }
        if (size == 0 && !file->truncate)
            continue;
        if (EnsureOpen(state, *file) && WriteAll(file->fd, data, size)) {
            file->pending.clear();
            file->failing = false;
        } else {
            for (const auto& [offset, length] : file->lines)
                file->pending.emplace_back(batchBytes, offset, length);
            file->failing = true;
            KeepNewest(*file);
        }
        file->lines.clear();
        if (file->lines.capacity() > (size_t(1) << 16))
            std::vector<std::pair<size_t, size_t>>().swap(file->lines);
    }
    touched.clear();
    if (bytes.capacity() > MaximumQueuedBytes * 2)
        std::string().swap(bytes);
    CloseIdleFiles(state, now);
}

void RunWriter(WriterState& state) {
    onWriterThread = true;
    std::vector<Entry> batch;
    std::string batchBytes;
    std::vector<LogFile*> touched;
    std::string bytes;
    std::unique_lock<std::mutex> lock(state.mutex);
    for (;;) {
        auto ready = [&] { return (!state.queue.empty() && !state.held) || state.stopping; };
        const bool idle = !ready();
        bool polled = false;
        if (idle && Clock::now() - state.lastBatch < QuietSpell) {
            // Lines came lately: look again soon rather than have each caller's first line wake.
            auto urgent = [&] {
                return state.stopping || (!state.held && (state.queuedBytes >= WakeBytes ||
                                                          (state.flushWaiters > 0 && !state.queue.empty())));
            };
            state.writerPolling = true;
            state.wake.wait_for(lock, PollInterval, urgent);
            state.writerPolling = false;
            polled = true;
        } else if (idle) {
            state.writerWaiting = true;
            if (state.open.empty())
                state.wake.wait(lock, ready);
            else
                state.wake.wait_for(lock, IdleClose, ready);
            state.writerWaiting = false;
        }
        if (idle && !polled && !state.stopping && !state.queue.empty()) {
            // Woken by a caller's first line: let it go on first (a writer woken on the caller's
            // core would run ahead of it) and gather the lines that follow it.
            lock.unlock();
            std::this_thread::sleep_for(GatherPause);
            lock.lock();
        }
        if (state.queue.empty() || (state.held && !state.stopping)) {
            if (state.stopping)
                break;
            state.inFlight.store(true);
            lock.unlock();
            CloseIdleFiles(state, Clock::now());
            state.inFlight.store(false, std::memory_order_release);
            lock.lock();
            continue;
        }
        batch.swap(state.queue);
        batchBytes.swap(state.queueBytes);
        state.queuedBytes = 0;
        state.lastBatch = Clock::now();
        const uint64_t upTo = state.queued;
        state.inFlight.store(true);
        lock.unlock();
        state.space.notify_all();
        WriteBatch(state, batch, batchBytes, touched, bytes);
        batch.clear();
        // Both keep their capacity for the batch after next, unless a burst made them large.
        if (batchBytes.capacity() > MaximumQueuedBytes * 2)
            std::string().swap(batchBytes);
        batchBytes.clear();
        state.inFlight.store(false, std::memory_order_release);
        lock.lock();
        state.done = upTo;
        state.written.notify_all();
        if (!state.stopping) {
            lock.unlock();
            std::this_thread::sleep_for(GatherPause);
            lock.lock();
        }
    }
    // The queue is empty: from here on callers write directly.
    state.stopped = true;
    state.running = false;
    state.space.notify_all();
    state.written.notify_all();
    lock.unlock();
    for (LogFile* file : state.open)
        CloseFile(*file);
    state.open.clear();
}

void StartWriter(WriterState& state) {
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(&StopLogWriter); });
    state.running = true;
    // The writer carries its name before the first logging call returns, so whoever counts the
    // process's threads by name never sees it under the name of the thread that started it.
    std::promise<void> named;
    std::future<void> nameSet = named.get_future();
    state.thread = std::thread([&state, &named] {
        ::pthread_setname_np(::pthread_self(), LogWriterThreadName);
        named.set_value();
        RunWriter(state);
    });
    nameSet.wait();
}

LogFile* FindFile(WriterState& state, const std::string& path, std::unique_lock<std::mutex>& lock) {
    auto found = state.files.find(path);
    if (found != state.files.end())
        return found->second.get();
    // Resolved outside the lock: NativePath may log.
    lock.unlock();
    std::string native = NativePath(path);
    lock.lock();
    auto& slot = state.files[path];
    if (!slot) {
        slot = std::make_unique<LogFile>();
        slot->path = path;
        slot->native = std::move(native);
    }
    return slot.get();
}

// Relative paths name a file in the working directory of the moment the line is logged.
std::string AbsolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/')
        return path;
    char folder[4096];
    if (!::getcwd(folder, sizeof folder))
        return path;
    std::string absolute = folder;
    absolute += '/';
    absolute += path;
    return absolute;
}

void SleepOneMillisecond() {
    timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
}

} // namespace

void QueueLogText(const std::string& path, const std::string& text, size_t keptOnFailure, bool startAfresh) {
    if (text.empty() && !startAfresh)
        return;
    if (onWriterThread || writeDirectly.load(std::memory_order_acquire)) {
        WriteDirectly(path, text, startAfresh);
        return;
    }
    WriterState& state = Writer();
    // A thread usually logs into one file line after line: an absolute path it named last needs
    // no new lookup (files are never erased from their state, and their path never changes).
    // Plain pointers: lines are logged from static destructors, after thread-local objects died.
    thread_local const WriterState* lastState = nullptr;
    thread_local LogFile* lastFile = nullptr;
    const bool known = lastState == &state && !path.empty() && path[0] == '/' && path == lastFile->path;
    const std::string absolute = known ? std::string() : AbsolutePath(path);
    std::unique_lock<std::mutex> lock(state.mutex);
    LogFile* file = known ? lastFile : FindFile(state, absolute, lock);
    lastState = &state;
    lastFile = file;
    if (!state.stopped && !state.running)
        StartWriter(state);
    state.space.wait(lock, [&] { return state.queuedBytes < MaximumQueuedBytes || state.stopped; });
    if (state.stopped) {
        lock.unlock();
        WriteDirectly(path, text, startAfresh);
        return;
    }
    // A looking writer is woken only when the queue grows large.
    const bool wake = state.writerWaiting || (state.writerPolling && state.queuedBytes < WakeBytes &&
                                              state.queuedBytes + text.size() >= WakeBytes);
    state.queuedBytes += text.size();
    state.queue.push_back(Entry{file, state.queueBytes.size(), text.size(), keptOnFailure, startAfresh});
    state.queueBytes += text;
    ++state.queued;
    lock.unlock();
    if (wake)
        state.wake.notify_one();
}

void FlushLogs() {
    if (onWriterThread || writeDirectly.load(std::memory_order_acquire))
        return;
    WriterState& state = Writer();
    std::unique_lock<std::mutex> lock(state.mutex);
    if (!state.running)
        return;
    const uint64_t target = state.queued;
    if (state.done >= target)
        return;
    ++state.flushWaiters;
    state.wake.notify_one();
    state.written.wait(lock, [&] { return state.done >= target || state.stopped; });
    --state.flushWaiters;
}

void StopLogWriter() {
    WriterState& state = Writer();
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (!state.running) {
            state.stopped = true;
            return;
        }
        state.stopping = true;
        thread = std::move(state.thread);
    }
    state.wake.notify_one();
    if (thread.joinable())
        thread.join();
}

void DrainLogsForCrash() {
    WriterState* state = writerState.load();
    if (!state) {
        writeDirectly.store(true);
        return;
    }
    // Never released: the process ends after the dump, and other threads must not queue now.
    bool locked = false;
    for (int i = 0; i < 1000 && !(locked = state->mutex.try_lock()); ++i)
        SleepOneMillisecond();
    if (locked) {
        // The batch in progress goes out first (unless this is the writer, crashed inside it).
        for (int i = 0; i < 1000 && !onWriterThread && state->inFlight.load(std::memory_order_acquire); ++i)
            SleepOneMillisecond();
        // Consecutive lines of one file in one write; static, the signal stack is small.
        static char buffer[64 * 1024];
        size_t used = 0;
        int bufferFd = -1;
        auto flush = [&] {
            if (used > 0 && bufferFd >= 0)
                WriteAll(bufferFd, buffer, used);
            used = 0;
        };
        for (const Entry& entry : state->queue) {
            LogFile& file = *entry.file;
            const char* const text = state->queueBytes.data() + entry.offset;
            if (entry.startAfresh && file.fd >= 0) {
                flush();
                if (::ftruncate(file.fd, 0) != 0) {
                    // kept as it is; the lines are appended
                }
            }
            if (file.fd < 0)
                file.fd = ::open(file.native.c_str(),
                                 O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | (entry.startAfresh ? O_TRUNC : 0), 0644);
            if (file.fd != bufferFd)
                flush(), bufferFd = file.fd;
            if (file.fd < 0)
                continue;
            if (used + entry.size > sizeof buffer) {
                flush();
                if (entry.size > sizeof buffer) {
                    WriteAll(file.fd, text, entry.size);
                    continue;
                }
            }
            std::memcpy(buffer + used, text, entry.size);
            used += entry.size;
        }
        flush();
    }
    writeDirectly.store(true);
}

void HoldLogWriterForTesting(bool hold) {
    WriterState& state = Writer();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.held = hold;
    }
    state.wake.notify_one();
}
