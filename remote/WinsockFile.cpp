#include "remote/WinsockFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "foundation/Log.h"
#include "foundation/ParallelParts.h"
#include "foundation/Paths.h"
#include "foundation/StringHelpers.h"
#include "remote/WinsockErrors.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t PieceSize = 32768;
// A sent file is read and sent on in pieces of this size.
constexpr size_t SendPieceSize = size_t(1) << 20;
// Received contents are written on in pieces of this size.
constexpr size_t ReceivePieceSize = size_t(1) << 20;
constexpr char CouldNotLoad[] = "MAJOR PROBLEM FILE COULDN'T LOAD";

int64_t MonotonicMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Under buffer pressure a call is tried again after 1 ms while the socket's time-out allows.
bool MayRetryAfterNoBuffers(const TcpSocket& socket, int64_t firstFailure) {
    if (LastSocketError() != WinsockError::NoBuffers)
        return false;
    if (socket.ioTimeoutMs > 0 && MonotonicMilliseconds() - firstFailure >= socket.ioTimeoutMs)
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

// The part after the last separator ('\' or '/'); the whole name when it has none.
std::string NameAfterSeparator(const std::string& name) {
    size_t at = name.find_last_of("\\/");
    return at == std::string::npos ? name : name.substr(at + 1);
}

std::string RateLine(size_t length, double seconds) {
    const double kilobytes = static_cast<double>(length) / 1024.0;
    return ToString(kilobytes) + " KB in " + ToString(seconds) + " S at " + ToString(kilobytes / seconds) + " KB/S";
}

// XORs rows of DigestLength bytes into the digest, eight bytes at a time; data starts a row.
void XorRows(const unsigned char* data, size_t count, unsigned char* digest) {
    constexpr size_t Words = WinsockFile::DigestLength / sizeof(uint64_t);
    uint64_t sum[Words];
    std::memcpy(sum, digest, sizeof sum);
    size_t position = 0;
    for (; position + WinsockFile::DigestLength <= count; position += WinsockFile::DigestLength) {
        uint64_t row[Words];
        std::memcpy(row, data + position, sizeof row);
        for (size_t k = 0; k < Words; ++k)
            sum[k] ^= row[k];
    }
    std::memcpy(digest, sum, sizeof sum);
    for (size_t k = 0; position + k < count; ++k)
        digest[k] ^= data[position + k];
}

// XORs the rows of bytes [from, to) of an open file into sum, read in pieces; from starts a row.
// False when the file holds fewer bytes.
bool XorRangeOfDescriptor(int descriptor, int64_t from, int64_t to, unsigned char* sum) {
    // A multiple of the digest length, small enough to stay in the processor's cache between the
    // read and the sum.
    std::vector<unsigned char> piece(static_cast<size_t>(std::min<int64_t>(1 << 18, to - from)));
    for (int64_t position = from; position < to;) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(piece.size()), to - position));
        ssize_t count = ::pread(descriptor, piece.data(), want, position);
        if (count < 0 && errno == EINTR)
            continue;
        if (count != static_cast<ssize_t>(want))
            return false; // a short piece would shift the positions: the file was cut
        XorRows(piece.data(), want, sum);
        position += count;
    }
    return true;
}

// The file digest of the first length bytes of an open file; false when it holds fewer. The sum
// of rows does not depend on their order, so a large file is summed as row-aligned ranges on
// several processors: one processor spends longer on the sum than the kernel on the copy.
bool DigestOfDescriptor(int descriptor, int64_t length, std::string& digest) {
    struct Range {
        unsigned char sum[WinsockFile::DigestLength] = {};
        bool complete = false;
    };
    const size_t count = static_cast<size_t>(length);
    std::vector<Range> ranges(std::min<size_t>(ParallelPartCount(count, size_t(4) << 20), 4));
    RunParallelParts(count, ranges.size(), WinsockFile::DigestLength, [&](size_t part, size_t first, size_t last) {
        ranges[part].complete = XorRangeOfDescriptor(descriptor, static_cast<int64_t>(first),
                                                     static_cast<int64_t>(last), ranges[part].sum);
    });
    unsigned char total[WinsockFile::DigestLength] = {};
    bool complete = true;
    for (const Range& range : ranges) {
        for (size_t k = 0; k < WinsockFile::DigestLength; ++k)
            total[k] ^= range.sum[k];
        complete = complete && range.complete;
    }
    digest.assign(reinterpret_cast<const char*>(total), sizeof total);
    return complete;
}

// The file digest of a regular file of exactly the given length, read in pieces.
bool DigestOfFile(const std::string& path, int64_t length, std::string& digest) {
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == length;
    if (ok) {
        ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
        ok = DigestOfDescriptor(descriptor, length, digest);
    }
    ::close(descriptor);
    return ok;
}

// Reads up to count bytes, fewer only at the end of the file or on an error.
size_t ReadFully(int descriptor, unsigned char* data, size_t count) {
    size_t have = 0;
    while (have < count) {
        ssize_t got = ::read(descriptor, data + have, count - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        have += static_cast<size_t>(got);
    }
    return have;
}

// Sends every byte, retrying under buffer pressure within the socket's time-out; the failure
// is logged as the message write's.
bool SendAll(const TcpSocket& socket, const unsigned char* data, size_t count) {
    int64_t noBuffersSince = -1;
    while (count > 0) {
        int64_t sent = ::Send(socket, data, count);
        if (sent < 0) {
            if (noBuffersSince < 0)
                noBuffersSince = MonotonicMilliseconds();
            if (MayRetryAfterNoBuffers(socket, noBuffersSince))
                continue;
            LogErrorLine(__LINE__, "WinsockFile::Write", "WRITE ERROR 1 " + LastSocketErrorName());
            return false;
        }
        noBuffersSince = -1;
        data += sent;
        count -= static_cast<size_t>(sent);
    }
    return true;
}

bool WriteAll(int descriptor, const unsigned char* data, size_t count) {
    while (count > 0) {
        ssize_t written = ::write(descriptor, data, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

// Receives exactly count bytes: TCP may deliver any field in parts. Retries under buffer
// pressure within the socket's time-out; logs and fails on an error, a close or a time-out.
bool ReceiveExactly(const TcpSocket& socket, unsigned char* data, size_t count) {
    size_t received = 0;
    int64_t noBuffersSince = -1;
    while (received < count) {
        int64_t got = ::Recv(socket, data + received, count - received);
        if (got < 0) {
            if (noBuffersSince < 0)
                noBuffersSince = MonotonicMilliseconds();
            if (MayRetryAfterNoBuffers(socket, noBuffersSince))
                continue;
        }
        if (got <= 0) {
            LogErrorLine(__LINE__, "WinsockFile::Read", "READ ERROR " + LastSocketErrorName());
            return false;
        }
        noBuffersSince = -1;
        received += static_cast<size_t>(got);
    }
    return true;
}

// The length field of a message, refused above maximum.
bool ReceiveLength(const TcpSocket& socket, uint32_t maximum, uint32_t& length) {
    unsigned char field[4];
    if (!ReceiveExactly(socket, field, sizeof field))
        return false;
    length = static_cast<uint32_t>(field[0]) | (static_cast<uint32_t>(field[1]) << 8) |
             (static_cast<uint32_t>(field[2]) << 16) | (static_cast<uint32_t>(field[3]) << 24);
    if (length > maximum) {
        LogErrorLine(__LINE__, "WinsockFile::Read",
                     "READ ERROR TOO LONG " + std::to_string(length) + " " + std::to_string(maximum));
        return false;
    }
    return true;
}

// A new temporary file beside path, for contents that then replace the file; -1 (logged) when
// none can be made.
int OpenTemporaryBeside(const std::string& path, std::string& temporary) {
    static std::atomic<uint32_t> serial{0};
    int descriptor = -1;
    for (int attempt = 0; attempt < 8 && descriptor < 0; ++attempt) {
        temporary = path + ".~" + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1)) + ".part";
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST)
            break;
    }
    if (descriptor < 0)
        LogErrorLine(__LINE__, "WinsockFile::SaveTo", "Unable to Open Destination File");
    return descriptor;
}

// Closes the temporary file and lets it replace path; a failed write or rename removes it (logged).
bool ReplaceWithTemporary(int descriptor, const std::string& temporary, const std::string& path, bool written) {
    const bool closed = ::close(descriptor) == 0;
    if (!written || !closed) {
        ::unlink(temporary.c_str());
        LogErrorLine(__LINE__, "WinsockFile::SaveTo", "Unable to Write Destination File");
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        LogErrorLine(__LINE__, "WinsockFile::SaveTo", "Unable to Replace Destination File");
        return false;
    }
    return true;
}

} // namespace

std::string MessageText(const std::vector<unsigned char>& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size());
}

WinsockFile::WinsockFile() : clock_(MonotonicMilliseconds) {}

WinsockFile::WinsockFile(MillisecondClock clock) : clock_(clock ? std::move(clock) : MonotonicMilliseconds) {}

WinsockFile::~WinsockFile() = default;

bool WinsockFile::Write(const TcpSocket& socket, const void* bytes, uint32_t length) {
    // The wire form is one block of length field and payload. The field goes out with the first
    // 32 KiB of the payload; the rest goes straight from the caller's bytes, as much per send as
    // the socket takes (a yield or a small piece per send costs a scheduler slice on a busy machine).
    const unsigned char* payload = static_cast<const unsigned char*>(bytes);
    const size_t firstPayload = std::min<size_t>(PieceSize - 4, length);
    std::vector<unsigned char> first = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                        static_cast<unsigned char>(length >> 16),
                                        static_cast<unsigned char>(length >> 24)};
    first.insert(first.end(), payload, payload + firstPayload);
    return SendAll(socket, first.data(), first.size()) &&
           SendAll(socket, payload + firstPayload, length - firstPayload);
}

bool WinsockFile::Read(std::vector<unsigned char>& buffer, const TcpSocket& socket, uint32_t maximum) {
    uint32_t length = 0;
    if (!ReceiveLength(socket, maximum, length))
        return false;
    try {
        buffer.resize(length);
    } catch (const std::bad_alloc&) {
        buffer.clear();
        LogErrorLine(__LINE__, "WinsockFile::Read", "READ ERROR OUT OF MEMORY " + std::to_string(length));
        return false;
    }
    return ReceiveExactly(socket, buffer.data(), length);
}

bool WinsockFile::PutText(std::vector<unsigned char>& buffer, const std::string& text) {
    if (text.size() > MaxTextLength) {
        buffer.clear();
        return false;
    }
    buffer.assign(text.begin(), text.end());
    return true;
}

bool WinsockFile::SendText(std::vector<unsigned char>& buffer, const TcpSocket& socket, const std::string& text) {
    PutText(buffer, text); // an over-long text goes out as an empty message
    return SendMessageBuffer(buffer, socket);
}

bool WinsockFile::SendMessageBuffer(const std::vector<unsigned char>& buffer, const TcpSocket& socket) {
    return Write(socket, buffer.data(), static_cast<uint32_t>(buffer.size()));
}

bool WinsockFile::SendTextWithZero(const TcpSocket& socket, const std::string& text) {
    std::vector<unsigned char> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return Write(socket, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

double WinsockFile::ElapsedSeconds(int64_t start) const {
    const double seconds = static_cast<double>(clock_() - start) / 1000.0;
    return seconds < 0.01 ? 0.01 : seconds;
}

bool WinsockFile::Send(const TcpSocket& socket, bool digestCheck, const FileNameMapper& mapper, const std::string& path,
                       const std::string& subFolder, const std::string& folder) {
    FileName = path;
    FileData.clear();
    // The file is opened with Load's checks and log lines, but its contents are read only as they
    // go out, a piece at a time: a large file is never held in memory.
    const int descriptor = OpenToSend(path);
    if (descriptor < 0) {
        LogErrorLine(__LINE__, "WinsockFile::Send", std::string(CouldNotLoad) + ": " + path);
        SendText(MessageBuffer, socket, CouldNotLoad);
        return false;
    }
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    struct stat info {};
    ::fstat(descriptor, &info);
    const int64_t size = info.st_size;
    Log("Send: " + path);
    const std::string destination = mapper ? mapper(FileName, subFolder, folder) : ToWireName(FileName);
    if (!SendText(MessageBuffer, socket, destination)) {
        LogErrorLine(__LINE__, "WinsockFile::Send", LastSocketErrorName());
        return false;
    }
    const std::string length = std::to_string(size);
    if (!SendText(MessageBuffer, socket, length)) {
        LogErrorLine(__LINE__, "WinsockFile::Send", LastSocketErrorName());
        return false;
    }
    if (digestCheck) {
        std::string digest;
        if (!DigestOfDescriptor(descriptor, size, digest))
            digest.clear(); // a file cut meanwhile: no held copy matches, and the contents fail below
        if (!SendText(MessageBuffer, socket, digest)) {
            LogErrorLine(__LINE__, "WinsockFile::Send", LastSocketErrorName());
            return false;
        }
        if (!Read(MessageBuffer, socket, MaxAnswerLength)) {
            LogErrorLine(__LINE__, "WinsockFile::Send", LastSocketErrorName());
            return false;
        }
        if (MessageText(MessageBuffer) == "No") {
            Log(path + " " + length + " B has");
            return true;
        }
        Log(path + " " + length + " B needs");
    }

    const std::string phase = NameAfterSeparator(FileName) + ", " + length + "B";
    LogEnter(phase);
    const int64_t start = clock_();
    if (!WriteFileContents(socket, descriptor, static_cast<uint32_t>(size))) {
        LogErrorLine(__LINE__, "WinsockFile::Send", LastSocketErrorName());
        LogLeave("Unable to write file");
        return false;
    }
    Log(RateLine(static_cast<size_t>(size), ElapsedSeconds(start)));
    LogLeave(phase);

    if (!Read(MessageBuffer, socket, MaxAnswerLength)) {
        LogErrorLine(__LINE__, "WinsockFile::Send", LastSocketErrorName());
        return false;
    }
    Log("Send: " + NameAfterSeparator(FileName));
    return true;
}

int WinsockFile::OpenToSend(const std::string& path) {
    const std::string native = NativePath(path);
    std::error_code error;
    const fs::file_status status = fs::status(native, error);
    if (error || !fs::is_regular_file(status))
        return -1;
    const uintmax_t size = fs::file_size(native, error);
    if (error || size > static_cast<uintmax_t>(MaxFileLength)) {
        if (!error)
            LogErrorLine(__LINE__, "WinsockFile::Load", "FILE TOO LONG " + std::to_string(size) + ": " + path);
        return -1;
    }
    if (size < 1)
        return -1;
    const std::string scope = "Buffering File: " + path + " " + std::to_string(size) + " B";
    LogEnter(scope);
    const int descriptor = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        LogErrorLine(__LINE__, "WinsockFile::LoadFrom", "");
        LogLeave(scope + " (File Doesn't Exist)");
        return -1;
    }
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    LogLeave(scope);
    return descriptor;
}

bool WinsockFile::WriteFileContents(const TcpSocket& socket, int descriptor, uint32_t length) {
    // One message as Write sends it, its payload read from the file piece by piece; the length
    // field goes out with the first piece.
    std::vector<unsigned char> piece(4 + std::min<size_t>(length, SendPieceSize));
    piece[0] = static_cast<unsigned char>(length);
    piece[1] = static_cast<unsigned char>(length >> 8);
    piece[2] = static_cast<unsigned char>(length >> 16);
    piece[3] = static_cast<unsigned char>(length >> 24);
    size_t head = 4;
    for (uint32_t sent = 0; sent < length;) {
        const size_t want = std::min<size_t>(piece.size() - head, length - sent);
        const size_t have = ReadFully(descriptor, piece.data() + head, want);
        if (have != want) {
            // A file cut since it was opened: zeros must not go out as its contents.
            LogErrorLine(__LINE__, "WinsockFile::Send",
                         "SHORT READ " + std::to_string(sent + have) + " " + std::to_string(length) + ": " + FileName);
            return false;
        }
        if (!SendAll(socket, piece.data(), head + have))
            return false;
        sent += static_cast<uint32_t>(have);
        head = 0;
    }
    return true;
}

bool WinsockFile::Recv(const TcpSocket& socket, bool digestCheck, const ReceiveFolders& folders) {
    if (!Read(MessageBuffer, socket, MaxNameLength)) {
        LogErrorLine(__LINE__, "WinsockFile::Recv", LastSocketErrorName());
        return false;
    }
    FileName = MessageText(MessageBuffer);
    {
        std::error_code ignored;
        const std::string base = folders.relativeTo.empty() ? fs::current_path(ignored).string() : folders.relativeTo;
        Log("Receive Name: " + base + "/" + FileName);
    }
    if (FileName.find(CouldNotLoad) != std::string::npos) {
        LogErrorLine(__LINE__, "WinsockFile::Recv", CouldNotLoad);
        LogLeave("Receiving File ");
        return false;
    }
    std::string localPath;
    if (!ResolveReceivedName(FileName, folders, localPath)) {
        LogErrorLine(__LINE__, "WinsockFile::Recv", RefusedNameText(FileName));
        return false;
    }
    {
        std::error_code ignored;
        fs::create_directories(fs::path(localPath).parent_path(), ignored);
    }

    if (!Read(MessageBuffer, socket, MaxNumberLength)) {
        LogErrorLine(__LINE__, "WinsockFile::Recv", LastSocketErrorName());
        LogLeave("Unable to read file size");
        return false;
    }
    const std::string lengthText = MessageText(MessageBuffer);
    int64_t announced = 0;
    if (!ReadLeadingInteger(lengthText, announced) || announced < 1 || announced > MaxFileLength) {
        LogErrorLine(__LINE__, "WinsockFile::Recv", "FILE SIZE ERROR = '" + lengthText + "'");
        LogLeave("Unable to interpret file size");
        return false;
    }
    Log("Receive Size: " + std::to_string(announced));

    if (digestCheck) {
        // Only a local file of the announced length can be the same file; it is hashed as it
        // is read, so checking a held file never holds it in memory.
        std::string localDigest;
        const bool loaded = DigestOfFile(localPath, announced, localDigest);
        if (!Read(MessageBuffer, socket, DigestLength)) {
            LogErrorLine(__LINE__, "WinsockFile::Recv", LastSocketErrorName());
            return false;
        }
        const bool held = loaded && localDigest == MessageText(MessageBuffer);
        if (held) {
            Log(FileName + " have");
            SendText(MessageBuffer, socket, "No"); // a peer that has gone is noticed by the next read
            return true;
        }
        Log(FileName + " need");
        SendText(MessageBuffer, socket, "Yes");
    }

    const std::string name = NameAfterSeparator(FileName);
    LogEnter(name + " " + std::to_string(announced) + " B");
    const int64_t start = clock_();
    // The contents go into a temporary file beside the target as they arrive, so receiving and
    // writing overlap and only one piece is held.
    uint32_t length = 0;
    if (!ReceiveLength(socket, static_cast<uint32_t>(announced), length)) {
        LogErrorLine(__LINE__, "WinsockFile::Recv", LastSocketErrorName());
        LogLeave("Unable to read get file");
        return false;
    }
    std::string temporary;
    const int descriptor = OpenTemporaryBeside(localPath, temporary);
    bool written = descriptor >= 0;
    std::vector<unsigned char> piece(std::min<size_t>(length, ReceivePieceSize));
    for (uint32_t received = 0; received < length;) {
        const size_t count = std::min<size_t>(piece.size(), length - received);
        if (!ReceiveExactly(socket, piece.data(), count)) {
            if (descriptor >= 0) {
                ::close(descriptor);
                ::unlink(temporary.c_str());
            }
            LogErrorLine(__LINE__, "WinsockFile::Recv", LastSocketErrorName());
            LogLeave("Unable to read get file");
            return false;
        }
        written = written && WriteAll(descriptor, piece.data(), count); // received on to stay in step
        received += static_cast<uint32_t>(count);
    }
    if (length != announced) {
        if (descriptor >= 0) {
            ::close(descriptor);
            ::unlink(temporary.c_str());
        }
        LogErrorLine(__LINE__, "WinsockFile::Recv",
                     "READ ERROR " + std::to_string(length) + " " + std::to_string(announced));
        LogLeave("Unable to read get file");
        return false;
    }
    const double seconds = ElapsedSeconds(start);
    FileData.clear();
    Log(RateLine(length, seconds));
    LogLeave(name + " " + std::to_string(length) + " B");

    const bool saved = descriptor >= 0 && ReplaceWithTemporary(descriptor, temporary, localPath, written);
    if (!saved)
        LogErrorLine(__LINE__, "WinsockFile::Recv", "SAVE FILE FAILED: " + FileName);

    if (!SendText(MessageBuffer, socket, "Got It In " + ToString(seconds) + " Seconds")) {
        LogErrorLine(__LINE__, "WinsockFile::Recv", LastSocketErrorName());
        Log("Unable to write response");
        return false;
    }
    return saved;
}

bool WinsockFile::Load(const std::string& path) {
    const std::string native = NativePath(path);
    std::error_code error;
    const fs::file_status status = fs::status(native, error);
    if (error || !fs::is_regular_file(status)) {
        FileName = path;
        return false;
    }
    const uintmax_t size = fs::file_size(native, error);
    if (error || size > static_cast<uintmax_t>(MaxFileLength)) {
        FileName = path;
        if (!error)
            LogErrorLine(__LINE__, "WinsockFile::Load", "FILE TOO LONG " + std::to_string(size) + ": " + path);
        return false;
    }
    return LoadFrom(path, static_cast<int32_t>(size));
}

bool WinsockFile::LoadFrom(const std::string& path, int32_t length) {
    FileName = path;
    if (length < 1)
        return false;
    LogEnter("Buffering File: " + path + " " + std::to_string(length) + " B");
    try {
        FileData.resize(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        FileData.clear();
        LogErrorLine(__LINE__, "WinsockFile::LoadFrom", "OUT OF MEMORY");
        LogLeave("Buffering File: " + FileName + " 0 B (Out Of Memory)");
        return false;
    }
    int descriptor = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        LogErrorLine(__LINE__, "WinsockFile::LoadFrom", "");
        LogLeave("Buffering File: " + FileName + " " + std::to_string(FileData.size()) + " B (File Doesn't Exist)");
        FileData.clear();
        return false;
    }
    size_t have = 0;
    while (have < FileData.size()) {
        ssize_t count = ::read(descriptor, FileData.data() + have, FileData.size() - have);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        have += static_cast<size_t>(count);
    }
    ::close(descriptor);
    if (have != FileData.size()) {
        // A short read must not send zeros as the file's contents.
        LogErrorLine(__LINE__, "WinsockFile::LoadFrom",
                     "SHORT READ " + std::to_string(have) + " " + std::to_string(FileData.size()) + ": " + path);
        LogLeave("Buffering File: " + FileName + " " + std::to_string(have) + " B (Short Read)");
        FileData.clear();
        return false;
    }
    LogLeave("Buffering File: " + FileName + " " + std::to_string(FileData.size()) + " B");
    return true;
}

bool WinsockFile::SaveTo() {
    std::string path = FileName;
    std::replace(path.begin(), path.end(), '\\', '/');
    return SaveTo(path);
}

bool WinsockFile::SaveTo(const std::string& path) {
    if (FileData.empty()) {
        LogErrorLine(__LINE__, "WinsockFile::SaveTo", "File Buffer is empty, Why are we in here?");
        return false;
    }
    std::string temporary;
    const int descriptor = OpenTemporaryBeside(path, temporary);
    if (descriptor < 0)
        return false;
    return ReplaceWithTemporary(descriptor, temporary, path, WriteAll(descriptor, FileData.data(), FileData.size()));
}

std::string WinsockFile::Hash() {
    if (FileData.empty()) {
        LogErrorLine(__LINE__, "WinsockFile::Hash", "File Buffer is empty, Why Hash an empty file?");
        return {};
    }
    // The digest is the XOR of the file's 64-byte rows (the last one short).
    unsigned char digest[DigestLength] = {};
    XorRows(FileData.data(), FileData.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), DigestLength);
}
