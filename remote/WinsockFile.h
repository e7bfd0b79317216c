// Messages between the workstation and a remote service host (a 4-byte little-endian length and
// the payload), texts carried as messages, and the file transfer exchange: destination name,
// length, optional digest check, contents, acknowledgement.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Sockets.h"
#include "remote/FileNameMappers.h"
#include "remote/ReceivedNames.h"

class WinsockFile {
  public:
    // The largest text the system sends, and the default cap of a message read.
    static constexpr uint32_t MaxTextLength = 134217728;
    // Caps of the messages inside a file transfer.
    static constexpr uint32_t MaxNameLength = 4096;
    static constexpr uint32_t MaxNumberLength = 32;
    static constexpr uint32_t DigestLength = 64;
    static constexpr uint32_t MaxAnswerLength = 65536;
    // A file that can be sent holds 1 to this many bytes.
    static constexpr int64_t MaxFileLength = 2147483647;

    // Milliseconds on a monotonic clock; transfer times are measured with it.
    using MillisecondClock = std::function<int64_t()>;

    WinsockFile();
    explicit WinsockFile(MillisecondClock clock);
    virtual ~WinsockFile();

    // Sends one message with the given payload.
    static bool Write(const TcpSocket& socket, const void* bytes, uint32_t length);
    // Receives one message into the buffer; a length above the maximum is refused before
    // anything is allocated. Reads until the whole message, a close, an error or the time-out.
    static bool Read(std::vector<unsigned char>& buffer, const TcpSocket& socket, uint32_t maximum = MaxTextLength);
    // The buffer becomes the text's bytes; a text over MaxTextLength leaves it empty (false).
    static bool PutText(std::vector<unsigned char>& buffer, const std::string& text);
    static bool SendText(std::vector<unsigned char>& buffer, const TcpSocket& socket, const std::string& text);
    static bool SendMessageBuffer(const std::vector<unsigned char>& buffer, const TcpSocket& socket);
    // The text's bytes and one zero byte, which the length counts.
    static bool SendTextWithZero(const TcpSocket& socket, const std::string& text);

    // The sender's side of one transfer of the local file at path. The contents are read from
    // the file as they go out, in pieces (the digest too); FileData is left empty.
    bool Send(const TcpSocket& socket, bool digestCheck, const FileNameMapper& mapper, const std::string& path,
              const std::string& subFolder, const std::string& folder);
    // The receiver's side: the file is stored under the received name inside the folders given.
    // False when the name is refused, the exchange fails, or the file cannot be saved (the
    // acknowledgement is sent all the same, so the stream stays in step). The contents are
    // written as they arrive, through a temporary file that then replaces the old one; FileData
    // is left empty.
    bool Recv(const TcpSocket& socket, bool digestCheck, const ReceiveFolders& folders = {});

    // Refuses files that are missing, empty, not regular or over MaxFileLength.
    bool Load(const std::string& path);
    // The file's first length bytes; false when it is shorter or cannot be read.
    bool LoadFrom(const std::string& path, int32_t length);
    // Writes FileData to FileName (or the given path) through a temporary file in the same
    // folder that then replaces the old file, so a failed write leaves the old copy in place.
    bool SaveTo();
    bool SaveTo(const std::string& path);
    // The 64-byte file digest of FileData (byte k: XOR of the bytes at positions ≡ k mod 64);
    // empty when FileData is empty.
    std::string Hash();

    std::string FileName;
    std::vector<unsigned char> FileData;
    std::vector<unsigned char> MessageBuffer;

  private:
    // Load's checks and log lines without reading: the open file, or -1 when Load would fail.
    int OpenToSend(const std::string& path);
    // The contents message of a file of length bytes, read from its start as it is sent.
    bool WriteFileContents(const TcpSocket& socket, int descriptor, uint32_t length);
    // Seconds since start, at least 0.01, as the transfer lines and the acknowledgement show.
    double ElapsedSeconds(int64_t start) const;

    MillisecondClock clock_;
};

// The message's payload as text (every byte, zero bytes included).
std::string MessageText(const std::vector<unsigned char>& buffer);
