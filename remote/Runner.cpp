/*
 * Runs the update on a thread of its own: Run reads the settings and the host list, then calls
 * Dialogue for the hosts one after another. Dialogue connects, publishes the socket and lets Talk
 * exchange the messages in a fixed order, with CopyDirectory between the downloads and the log
 * upload. Failures travel up as false, and the atomic flags carry the outcome to the other thread.
 * The stop request touches nothing but the published socket, under socketMutex_; the steps notice
 * the stop flag themselves.
 */
#include "remote/Runner.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <limits>

#include "foundation/FileList.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "platform/Process.h"
#include "remote/FileNameMappers.h"
#include "remote/HostList.h"
#include "remote/PortSettings.h"
#include "remote/WinsockDirectory.h"
#include "remote/WinsockErrors.h"
#include "remote/WinsockFile.h"

namespace fs = std::filesystem;

namespace {

constexpr char DownloadFolder[] = "Download";
constexpr char ProductFolder[] = "Oculent";

} // namespace

// The log phases a dialogue has opened; whatever is still open when it ends is closed as on
// success.
class LogPhases {
  public:
    // Closes the innermost phase first, so the log's nesting stays balanced when Talk returns
    // early or an exception passes through Dialogue.
    ~LogPhases() {
        while (!open_.empty())
            Leave();
    }
    // Opens the phase; it is closed with the closing text.
    void Enter(const std::string& text, const std::string& closingText) {
        LogEnter(text);
        open_.push_back(closingText);
    }
    void Enter(const std::string& text) { Enter(text, text); }
    void Leave() {
        LogLeave(open_.back());
        open_.pop_back();
    }

  private:
    std::vector<std::string> open_;
};

Runner::Runner() : Runner(Options{}) {}

// The PortSettings object is borrowed, not owned, so one passed in the options must outlive the
// runner.
Runner::Runner(Options options) : options_(std::move(options)) {
    if (options_.programFolder.empty())
        options_.programFolder = GetWorkingDirectory();
    settings_ = options_.portSettings ? options_.portSettings : &ProcessPortSettings();
    // The interfaces' own addresses: the host name's lookup gives 127.0.1.1 on Debian.
    localAddress_ = LocalIPv4Address(options_.interfaces ? options_.interfaces() : ListInterfaceAddresses());
    // Received names are relative to the program folder but confined to its download folder:
    // ResolveReceivedName accepts "Download\a" and refuses "Oculent\a". Files reach the product
    // folder through CopyDirectory instead.
    downloads_ = ReceiveFolders{options_.programFolder, options_.programFolder + "/" + DownloadFolder};
}

// Stop is called here because the members and overrides that Run uses still exist at this point;
// in a base class destructor they would already be gone.
Runner::~Runner() {
    Stop(true);
}

// Returns 1 when the last host's dialogue succeeded, otherwise 0. finished_ becomes 1 only when
// the host loop ran through without a stop; an unusable list, a stop or an exception leaves it 0.
// busy_ has to return to 0 on each way out, because the other thread reads it to see whether work
// is still going on.
uint32_t Runner::Run(uint32_t) {
    OpenThreadLog("Rnnr", "Oculent/");
    Log("Version: " __DATE__ " " __TIME__);
    try {
        const int32_t port = settings_->GetConnectionPort();
        // The milliseconds fit 32 bits up to PortSettings::MaxReadTimeout: 2147483 * 1000 =
        // 2147483000, just below 2147483647.
        readTimeoutMs_ = settings_->GetReadTimeout() * 1000;
        succeeded_ = 0;
        finished_ = 0;
        SocketStartup();
        message_.reserve(MessageReserve);

        Log("Using " + options_.programFolder + "/Oculent/Oculent.ini");
        const HostList list = ReadHostList(options_.programFolder, true);
        busy_ = list.opened ? 1 : 0;
        if (!list.opened)
            return 0;
        Log("Minnow Count: " + std::to_string(list.count));
        const bool countValid = list.count >= 1 && list.count <= HostList::MaxHosts;
        busy_ = countValid ? 1 : 0;
        if (!countValid)
            return 0;

        // A list shorter than its count: the hosts that were read, in order.
        bool last = false;
        // A failed host does not end the loop, and each result replaces the one before. If the
        // first of three hosts fails and the third succeeds, the run counts as succeeded.
        for (const std::string& host : list.hosts) {
            if (StopRequested())
                break;
            last = Dialogue(host, static_cast<uint16_t>(port));
        }
        if (StopRequested()) {
            Log("Runr Stopped.");
            succeeded_ = 0;
            busy_ = 0;
            return 0;
        }
        // Old logs are deleted only after a successful last dialogue, which includes the log
        // upload, so a failed one leaves them in place for a later run.
        if (last)
            PruneLogs();
        Log("Runr Quitting.");
        finished_ = 1;
        succeeded_ = last ? 1 : 0;
        busy_ = 0;
        return last ? 1 : 0;
    } catch (const std::exception& problem) {
        LogErrorLine(__LINE__, "Runner::Run", std::string("EXCEPTION ") + problem.what());
    } catch (...) {
        LogErrorLine(__LINE__, "Runner::Run", "EXCEPTION");
    }
    // Reached only after an exception, which may have skipped the CloseSocket call in Dialogue and
    // left the socket published.
    CloseSocket();
    succeeded_ = 0;
    busy_ = 0;
    return 0;
}

void Runner::OnStopRequested() {
    // A blocked send or receive returns at once; a copy in progress is ended by Run's wait.
    std::lock_guard lock(socketMutex_);
    if (socket_.IsValid())
        ShutdownDescriptor(socket_.descriptor);
}

void Runner::SetSocket(const TcpSocket& socket) {
    std::lock_guard lock(socketMutex_);
    socket_ = socket;
}

void Runner::CloseSocket() {
    std::lock_guard lock(socketMutex_);
    if (socket_.IsValid())
        Close(socket_);
}

bool Runner::ConnectSocket(TcpSocket& socket, uint16_t port, const std::string& host) {
    socket = ConnectTcp(host, port, readTimeoutMs_);
    if (socket.IsValid())
        return true;
    // The code is fetched before anything is logged, since the calls made for logging could
    // replace the last error.
    const int32_t code = LastSocketError();
    Log("Connect Failed with: " + std::to_string(code) + " " + WinsockErrorName(code));
    return false;
}

bool Runner::Dialogue(const std::string& host, uint16_t port) {
    LogPhases phases;
    phases.Enter("Server: " + host + " Port: " + std::to_string(port), "Server: " + host);
    // Downloads land here; made every time, so a run without downloads still has a folder to copy.
    std::error_code ignored;
    fs::create_directories(downloads_.confinedTo, ignored);
    TcpSocket socket;
    if (!ConnectSocket(socket, port, host))
        return false;
    SetSocket(socket);
    // A stop requested before the socket was published finds it here.
    const bool done = !StopRequested() && Talk(socket, phases);
    CloseSocket();
    return done;
}

// Reads one answer into message_, replacing the previous one, and takes the number that starts at
// index 9. Nine bytes of text followed by "12" make 11 bytes and give 12, while a text of nine
// bytes or fewer is refused. count is left alone on failure. Zero and negative numbers pass, and
// the loops in Talk then run no times.
bool Runner::ReadCountReply(const TcpSocket& socket, int32_t& count) {
    if (!WinsockFile::Read(message_, socket, WinsockFile::MaxAnswerLength)) {
        LogErrorLine(__LINE__, "Runner::Run", LastSocketErrorName());
        return false;
    }
    int64_t value = 0;
    const std::string text = MessageText(message_);
    if (text.size() <= CountOffset || !ReadLeadingInteger(text.substr(CountOffset), value) ||
        value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        LogErrorLine(__LINE__, "Runner::Run", "COUNT ERROR " + std::to_string(text.size()) + " B");
        return false;
    }
    count = static_cast<int32_t>(value);
    return true;
}

// The order of messages is the protocol: each request is followed by reading what the host sends
// for it, so a step added or moved on one side alone would make the other read the wrong data. A
// false return at any step abandons the connection, which Dialogue then closes.
bool Runner::Talk(const TcpSocket& socket, LogPhases& phases) {
    Log("Runr Connected.");
    if (!WinsockFile::SendTextWithZero(socket, "Log Into This: " + localAddress_))
        return false;
    if (!WinsockFile::Read(message_, socket, WinsockFile::MaxAnswerLength)) {
        LogErrorLine(__LINE__, "Runner::Run", LastSocketErrorName());
        return false;
    }
    if (MessageText(message_) != Greeting) {
        LogErrorLine(__LINE__, "Runner::Run", "BAD GREETING " + std::to_string(message_.size()) + " B");
        return false;
    }

    Log("Runr Getting Files.");
    int32_t folders = 0;
    // The stop flag is tested first, so no new request goes out after a stop.
    if (StopRequested() || !WinsockFile::SendTextWithZero(socket, "Get Files") || !ReadCountReply(socket, folders))
        return false;
    phases.Enter("Total Directories: " + std::to_string(folders));
    for (int32_t i = 0; i < folders; ++i) {
        if (StopRequested() || !WinsockDirectory::RecvDirectory(socket, "Download\\", "Oculent\\", downloads_))
            return false;
    }
    phases.Leave();

    int32_t modules = 0;
    if (StopRequested() || !WinsockFile::SendTextWithZero(socket, "Get Modules") || !ReadCountReply(socket, modules))
        return false;
    phases.Enter("Receiving Modules: " + std::to_string(modules));
    WinsockFile file;
    for (int32_t i = 0; i < modules; ++i) {
        if (StopRequested() || !file.Recv(socket, true, downloads_))
            return false;
    }
    phases.Leave();

    if (StopRequested())
        return false;
    // Runs only after the announced folders and modules have been received; a failed transfer or a
    // stop before this point returns without copying into the product folder.
    if (!CopyDirectory(DownloadFolder, ProductFolder)) {
        Log("The File Copy Failed");
        return false;
    }

    Log("Runr Sending Logs.");
    if (StopRequested() || !WinsockFile::SendTextWithZero(socket, "Sending Logs"))
        return false;
    // Waits for the host's answer before the upload begins; its arrival is what counts, as the
    // text is not compared.
    if (!WinsockFile::Read(message_, socket, WinsockFile::MaxAnswerLength)) {
        LogErrorLine(__LINE__, "Runner::Run", LastSocketErrorName());
        return false;
    }
    if (!WinsockDirectory::SendDirectory(socket, options_.programFolder + "/Oculent/Logs/", true, MapLogFilePath,
                                         localAddress_, ""))
        return false;

    if (StopRequested())
        return false;
    Log("Runr Disconnecting.");
    if (!WinsockFile::SendTextWithZero(socket, "Goodbye"))
        return false;
    ShutdownReceive(socket);
    return true;
}

// Blocks the runner's thread until the copy ends, fails, is stopped or passes its time bound. A
// kill can leave the destination with a mixture of new and old files, so false does not mean that
// nothing changed.
bool Runner::CopyDirectory(const std::string& from, const std::string& to) {
    LogEnter("Copy Directory");
    const std::string source = options_.programFolder + "/" + from;
    const std::string destination = options_.programFolder + "/" + to;
    Log("Copy Directory From: '" + source + "'");
    Log("Copy Directory To: '" + destination + "'");
    LogLeave("Copy Directory");

    std::error_code ignored;
    fs::create_directories(source, ignored);
    // An argument vector, never a shell. --remove-destination puts a new file in place of an old
    // one, so a reader holding or mapping the old file never sees it change, and a link in the
    // product folder is replaced rather than followed.
    ChildProcess copy;
    // With -T the destination is the target folder itself, so the contents of "Download" merge
    // into "Oculent" instead of landing in "Oculent/Download". -P copies links as links, and --
    // keeps a path from being read as an option.
    if (!copy.Start(
            {"/bin/cp", "-R", "-P", "--remove-destination", "--preserve=timestamps", "-T", "--", source, destination},
            false))
        return false;
    // The steady clock keeps the bound independent of changes to the system time. The default of
    // 600000 ms is ten minutes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.copyBoundMs);
    int status = -1;
    // Waiting in slices of 50 ms lets a stop request or the deadline be noticed soon, instead of
    // after the whole copy.
    while (!copy.Wait(CopyWaitSliceMs, status)) {
        // Wait gave no status although the child is no longer running, so the outcome is unknown
        // and counts as a failure.
        if (!copy.IsRunning())
            return false;
        if (StopRequested() || std::chrono::steady_clock::now() >= deadline) {
            copy.Kill();
            return false;
        }
    }
    return status == 0;
}

// Deletes from the front of the sorted list until KeptLogFiles entries are left. With 30 files the
// indexes 0 to 4 are visited; with 25 or fewer the limit is zero or negative and the loop does not
// run. Skipped open logs are not made up for by deleting others, so more than 25 may remain.
void Runner::PruneLogs() {
    FileList list;
    list.Scan(options_.programFolder + "/Oculent/Logs/", true, "");
    list.Sort();
    const int32_t count = static_cast<int32_t>(list.Files.size());
    for (int32_t i = 0; i < count - KeptLogFiles; ++i) {
        const std::string path = list.GetFileName(i);
        // A log another thread still writes would lose every later line on Linux.
        if (IsThreadLogPath(path) || IsOpenLogPath(path))
            continue;
        Log("Deleting: " + path);
        std::error_code ignored;
        fs::remove(NativePath(path), ignored);
    }
}

// The factory builds a new runner with default options at each call. It has to be registered
// before ServerInterface needs a runner.
void RegisterUpdateRunner() {
    SetRunnerFactory([] { return std::make_unique<Runner>(); });
}
