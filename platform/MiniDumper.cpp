/*
 * Turns a fatal signal into a text dump with the signal, a backtrace and the memory map, then ends
 * the process. The constructor first prepares the folder paths, time zone offset, unwinder and
 * signal stack, because getting them could allocate or lock, and then installs CrashHandler, which
 * relies on them. The first thread to crash drains the logs, writes the file and exits, while any
 * other crashing thread waits for that exit. The helpers on this path build text in fixed stack
 * buffers and write it with plain system calls.
 */
#include "platform/MiniDumper.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "foundation/Log.h"
#include "foundation/LogWriter.h"
#include "foundation/Paths.h"

namespace {

// Everything the handler needs is fixed at installation: it may not lock or allocate.
constexpr size_t pathSize = 4096;
// Must hold the handler's whole call chain: two SignalText objects of about 8.4 KB each, the frame
// array, the 4 KB copy buffer and the unwinder's own frames. Enlarging any of those buffers eats
// into this.
constexpr size_t signalStackSize = 64 * 1024;
constexpr int handledSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

MiniDumper* s_pMiniDumper = nullptr;
char programFolder[pathSize]; // WorkingDirectory + "/Oculent"
char logsFolder[pathSize];    // programFolder + "/Logs/"
long utcOffsetSeconds = 0;
// Parallel to handledSignals: the same index holds the action to restore for that signal.
struct sigaction previousActions[sizeof handledSignals / sizeof handledSignals[0]];
// Thread id of the first thread to crash; 0 means no crash yet, as no thread has that id.
std::atomic<long> crashingThread{0};

// Text built on the stack with async-signal-safe steps only.
class SignalText {
  public:
    // Text that does not fit is cut off silently; the buffer stays null-terminated.
    void Add(const char* text) {
        while (text && *text && length_ < sizeof buffer_ - 1)
            buffer_[length_++] = *text++;
        buffer_[length_] = 0;
    }
    // Digits come out lowest first and are then reversed. The minimum pads with zeros: 7 with two
    // digits gives "07", and 0 with the default of one gives "0". The cap of 31 is ample for a
    // 64-bit decimal, which needs 20.
    void AddNumber(unsigned long value, int base = 10, int minimumDigits = 1) {
        char digits[32];
        int count = 0;
        while ((value != 0 || count < minimumDigits) && count < 31) {
            digits[count++] = "0123456789abcdef"[value % static_cast<unsigned>(base)];
            value /= static_cast<unsigned>(base);
        }
        char reversed[32];
        for (int i = 0; i < count; ++i)
            reversed[i] = digits[count - 1 - i];
        reversed[count] = 0;
        Add(reversed);
    }
    void AddSigned(long value) {
        if (value < 0) {
            Add("-");
            AddNumber(static_cast<unsigned long>(-value));
        } else {
            AddNumber(static_cast<unsigned long>(value));
        }
    }
    const char* Text() const { return buffer_; }
    size_t Length() const { return length_; }
    void Clear() { length_ = 0, buffer_[0] = 0; }

  private:
    char buffer_[pathSize * 2 + 256] = {};
    size_t length_ = 0;
};

// Continues after partial writes and after interruption by a signal. On an error errno is left as
// write set it, for the caller to report.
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

bool WriteText(int fd, const SignalText& text) {
    return WriteAll(fd, text.Text(), text.Length());
}

const char* SignalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "?";
    }
}

// Local time as YYYYMMDD HHMMSS, like the log file names, from the clock and the offset taken
// at installation (localtime_r may lock).
void AddStamp(SignalText& text) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    long seconds = static_cast<long>(now.tv_sec) + utcOffsetSeconds;
    long days = seconds / 86400;
    long secondOfDay = seconds % 86400;
    if (secondOfDay < 0)
        secondOfDay += 86400, --days;
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    days += 719468;
    // Years are counted from 1 March, which puts the leap day last, in eras of 400 years or 146097
    // days. For day 0 of the Unix clock, days is 719468, era 4, dayOfEra 135080, yearOfEra 369 and
    // dayOfYear 306.
    long era = (days >= 0 ? days : days - 146096) / 146097;
    long dayOfEra = days - era * 146097;
    long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month 0 is March. Continuing the example, monthIndex is 1532 / 153 = 10, so day is 306 - 306
    // + 1 = 1, month is 1 and year is 369 + 1600 + 1 = 1970; January and February belong to the
    // next calendar year.
    long monthIndex = (5 * dayOfYear + 2) / 153;
    long day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    long month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    text.AddNumber(static_cast<unsigned long>(year), 10, 4);
    text.AddNumber(static_cast<unsigned long>(month), 10, 2);
    text.AddNumber(static_cast<unsigned long>(day), 10, 2);
    text.Add(" ");
    text.AddNumber(static_cast<unsigned long>(secondOfDay / 3600), 10, 2);
    text.AddNumber(static_cast<unsigned long>(secondOfDay / 60 % 60), 10, 2);
    text.AddNumber(static_cast<unsigned long>(secondOfDay % 60), 10, 2);
}

void ReportFailure(const char* format, const char* path, int error) {
    // Formats are "...'%s' (error %d)": the text before the path, the path, then the error.
    SignalText text;
    // Only the part before "%s" is read from the format; the rest is added by fixed text below, so
    // a format with another ending would not be printed as written.
    for (const char* c = format; *c && !(c[0] == '%' && c[1] == 's'); ++c) {
        const char one[2] = {*c, 0};
        text.Add(one);
    }
    text.Add(path);
    text.Add("' (error ");
    text.AddSigned(error);
    text.Add(")\n");
    WriteAll(STDERR_FILENO, text.Text(), text.Length());
}

bool WriteDump(int fd, int signal, const siginfo_t* info, long threadId) {
    SignalText text;
    text.Add("Signal: ");
    text.AddSigned(signal);
    text.Add(" (");
    text.Add(SignalName(signal));
    text.Add(")\nCode: ");
    text.AddSigned(info ? info->si_code : 0);
    text.Add("\nAddress: 0x");
    text.AddNumber(info ? reinterpret_cast<unsigned long>(info->si_addr) : 0, 16);
    text.Add("\nThread: ");
    text.AddSigned(threadId);
    text.Add("\nBacktrace:\n");
    // Written before unwinding starts, so the signal and address are already in the file if the
    // backtrace itself crashes.
    if (!WriteText(fd, text))
        return false;
    void* frames[128];
    int count = ::backtrace(frames, 128);
    ::backtrace_symbols_fd(frames, count, fd);
    if (!WriteAll(fd, "Maps:\n", 6))
        return false;
    // The mappings allow the backtrace's addresses to be related to modules loaded at varying
    // bases. If the list cannot be opened, the dump still counts as written.
    int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        char buffer[4096];
        for (;;) {
            ssize_t got = ::read(maps, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            if (!WriteAll(fd, buffer, static_cast<size_t>(got))) {
                ::close(maps);
                return false;
            }
        }
        ::close(maps);
    }
    return true;
}

void CrashHandler(int signal, siginfo_t* info, void*) {
    const long self = ::syscall(SYS_gettid);
    long expected = 0;
    // On failure the exchange puts the owner's thread id into expected, which tells a second crash
    // in the dumping thread from a crash in another thread.
    if (!crashingThread.compare_exchange_strong(expected, self)) {
        if (expected == self)
            ::_exit(128 + signal); // crashed again while writing its dump
        for (;;)
            ::pause(); // the first crashing thread writes the one dump and ends the process
    }

    // The lines logged before the crash go to their files before the dump is written.
    DrainLogsForCrash();

    const char* logName = CrashLogFileName();
    if (!logName || !*logName)
        logName = "crash"; // a crash before any log: no hidden ".<stamp>.dmp"
    SignalText path;
    path.Add(logsFolder);
    path.Add(logName);
    path.Add(".");
    AddStamp(path);
    path.Add(".dmp");

    ::mkdir(programFolder, 0755);
    ::mkdir(logsFolder, 0755);
    // The folders were made parent first with their results ignored, since they usually exist
    // already; a real problem shows up here as a failed open.
    int fd = ::open(path.Text(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        ReportFailure("Failed to create the mini-dump file '%s' (error %d)", path.Text(), errno);
        ::_exit(128 + signal);
    }
    bool written = WriteDump(fd, signal, info, self);
    // Saved before close can overwrite errno. A close error is taken over only when the writing
    // succeeded, so the first failure is the one reported.
    int error = errno;
    if (::close(fd) != 0 && written)
        written = false, error = errno;
    if (!written)
        ReportFailure("Failed to save the mini-dump file to '%s' (error %d)", path.Text(), error);
    ::_exit(128 + signal);
}

// Cuts the text to pathSize - 1 bytes so the terminator fits.
void CopyInto(char* target, const std::string& text) {
    size_t length = std::min(text.size(), pathSize - 1);
    std::memcpy(target, text.data(), length);
    target[length] = 0;
}

struct SignalStack {
    std::unique_ptr<char[]> memory;
    // Runs before the memory member is freed, so the kernel never holds a pointer to released
    // memory when the thread ends.
    ~SignalStack() {
        if (!memory)
            return;
        stack_t disable{};
        disable.ss_flags = SS_DISABLE;
        ::sigaltstack(&disable, nullptr);
    }
};

} // namespace

// An alternate stack belongs to a single thread, so each thread must call this for itself;
// repeated calls do nothing. Without one, a stack overflow would leave the handler no room to run.
void GiveThreadSignalStack() {
    thread_local SignalStack stack;
    if (stack.memory)
        return;
    stack.memory = std::make_unique<char[]>(signalStackSize);
    stack_t alternate{};
    alternate.ss_sp = stack.memory.get();
    alternate.ss_size = signalStackSize;
    // Dropping the memory on failure lets a later call try again and keeps the destructor from
    // disabling a stack that was not set here.
    if (::sigaltstack(&alternate, nullptr) != 0)
        stack.memory.reset();
}

MiniDumper::MiniDumper() {
    if (s_pMiniDumper) {
        static const char message[] = "!s_pMiniDumper\n";
        WriteAll(STDERR_FILENO, message, sizeof message - 1);
        // Restores the default action first, or the existing instance's handler would treat this
        // abort as a crash and write a dump.
        std::signal(SIGABRT, SIG_DFL);
        std::abort();
    }
    s_pMiniDumper = this;

    std::string folder = WorkingDirectory.empty() ? GetWorkingDirectory() : WorkingDirectory;
    // Avoids a double slash: "/opt/app/" gives "/opt/app/Oculent", and the root "/" becomes empty
    // and gives "/Oculent".
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    CopyInto(programFolder, folder + "/Oculent");
    CopyInto(logsFolder, folder + "/Oculent/Logs/");

    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    utcOffsetSeconds = local.tm_gmtoff;

    // backtrace loads its unwinder on first use, which may allocate: do it now, not in the handler.
    void* warm[4];
    ::backtrace(warm, 4);

    GiveThreadSignalStack();
    SetThreadLogOpenedHook(&GiveThreadSignalStack);

    struct sigaction action {};
    action.sa_sigaction = &CrashHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // The empty mask leaves the other handled signals deliverable during a dump, so an abort while
    // handling SIGSEGV reaches the second-crash branch of CrashHandler.
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(handledSignals); ++i)
        ::sigaction(handledSignals[i], &action, &previousActions[i]);
}

MiniDumper::~MiniDumper() {
    for (size_t i = 0; i < std::size(handledSignals); ++i)
        ::sigaction(handledSignals[i], &previousActions[i], nullptr);
    SetThreadLogOpenedHook(nullptr);
    s_pMiniDumper = nullptr;
}

MiniDumper* StartMiniDumper(bool debuggerAttached) {
    if (debuggerAttached)
        return nullptr;
    // Initialised once, so later calls return the same object and do not trip the constructor's
    // single-instance check. As it is never deleted, the handlers stay installed while static
    // destructors run.
    static MiniDumper* dumper = new MiniDumper; // lives as long as the process
    return dumper;
}
