/*
 * Sends or receives a folder as a fixed sequence of length-prefixed messages: folder count, folder
 * names, file count, then one digest-checked transfer per file. Both directions must keep exactly
 * this order, because no message says what kind it is. Counts travel as decimal text. A failed
 * message, refused folder name or failed file transfer is logged and ends the whole operation at
 * once; folders and files already handled stay in place.
 */
#include "remote/WinsockDirectory.h"

#include <filesystem>
#include <limits>
#include <vector>

#include "foundation/FileList.h"
#include "foundation/Log.h"
#include "foundation/StringHelpers.h"
#include "remote/WinsockErrors.h"
#include "remote/WinsockFile.h"

namespace {

bool WriteText(const TcpSocket& socket, const std::string& text) {
    return WinsockFile::Write(socket, text.data(), static_cast<uint32_t>(text.size()));
}

// A count as "%d" reads it; values outside 32 bits do not read.
bool ReadCount(const std::string& text, int32_t& count) {
    // Text after the number is ignored, so "12abc" gives 12. The range is tested in 64 bits before
    // the cast, so "3000000000" is refused instead of wrapping to a negative count. On failure the
    // caller's count is left untouched.
    int64_t value = 0;
    if (!ReadLeadingInteger(text, value) || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max())
        return false;
    count = static_cast<int32_t>(value);
    return true;
}

} // namespace

namespace WinsockDirectory {

bool SendDirectory(const TcpSocket& socket, const std::string& folder, bool recursive, const FileNameMapper& mapper,
                   const std::string& subFolder, const std::string& folderText) {
    Log("Loading Directory: " + folder);
    FileList list;
    list.Scan(folder, recursive, "");

    Log("Sending Directory Size: " + std::to_string(list.Folders.size()));
    if (!WriteText(socket, std::to_string(list.Folders.size()))) {
        LogErrorLine(__LINE__, "WinsockDirectory::SendDirectory", LastSocketErrorName());
        return false;
    }
    for (const FileListEntry& entry : list.Folders) {
        Log("Sending Directory: " + entry.Path);
        // An empty mapper falls back to ToWireName, the same choice WinsockFile::Send makes for
        // file names.
        const std::string name = mapper ? mapper(entry.Path, subFolder, folderText) : ToWireName(entry.Path);
        if (!WriteText(socket, name)) {
            LogErrorLine(__LINE__, "WinsockDirectory::SendDirectory", LastSocketErrorName());
            return false;
        }
    }
    Log("Sending File Count: " + std::to_string(list.Files.size()));
    if (!WriteText(socket, std::to_string(list.Files.size()))) {
        LogErrorLine(__LINE__, "WinsockDirectory::SendDirectory", LastSocketErrorName());
        return false;
    }
    // One object serves all files; each Send sets its name and message buffer anew.
    WinsockFile file;
    for (const FileListEntry& entry : list.Files) {
        const std::string phase = "Sending File (" + entry.Path + ")";
        LogEnter(phase);
        if (!file.Send(socket, true, mapper, entry.Path, subFolder, folderText)) {
            LogErrorLine(__LINE__, "WinsockDirectory::SendDirectory", LastSocketErrorName());
            return false;
        }
        LogLeave(phase);
    }
    return true;
}

bool RecvDirectory(const TcpSocket& socket, const std::string& firstText, const std::string& secondText,
                   const ReceiveFolders& folders) {
    Log("Getting Directory: " + firstText + " (" + secondText + ", 1)");
    // Shared by all the messages read here: Read resizes it to each message's length, so no bytes
    // of a longer earlier message remain.
    std::vector<unsigned char> buffer;
    if (!WinsockFile::Read(buffer, socket, WinsockFile::MaxNumberLength)) {
        LogErrorLine(__LINE__, "WinsockDirectory::RecvDirectory", LastSocketErrorName());
        return false;
    }
    const std::string countText = MessageText(buffer);
    int32_t folderCount = 0;
    if (!ReadCount(TrimWhitespace(countText), folderCount)) {
        LogErrorLine(__LINE__, "WinsockDirectory::RecvDirectory", "packet wasn't a number: " + countText);
        return false;
    }
    Log("Read Directory Size: " + std::to_string(folderCount));

    // A negative count passes ReadCount and simply runs no rounds.
    for (int32_t i = 0; i < folderCount; ++i) {
        if (!WinsockFile::Read(buffer, socket, WinsockFile::MaxNameLength)) {
            LogErrorLine(__LINE__, "WinsockDirectory::RecvDirectory", LastSocketErrorName());
            return false;
        }
        const std::string name = MessageText(buffer);
        Log("Read Directory: " + name);
        std::string localPath;
        // The name comes from the peer, so it must be resolved against the receive folders before
        // anything is created on disk.
        if (!ResolveReceivedName(name, folders, localPath)) {
            LogErrorLine(__LINE__, "WinsockDirectory::RecvDirectory", RefusedNameText(name));
            return false;
        }
        // One level only: an existing folder or a missing parent is passed over.
        std::error_code ignored;
        // An error here need not lose files: WinsockFile::Recv creates the missing parent folders
        // of each file it receives.
        std::filesystem::create_directory(localPath, ignored);
    }

    if (!WinsockFile::Read(buffer, socket, WinsockFile::MaxNumberLength)) {
        LogErrorLine(__LINE__, "WinsockDirectory::RecvDirectory", LastSocketErrorName());
        return false;
    }
    int32_t fileCount = 0;
    // Unlike the folder count, an unreadable file count does not fail the transfer: it becomes 0,
    // the loop is skipped and the result is true.
    if (!ReadCount(MessageText(buffer), fileCount))
        fileCount = 0;
    Log("Read File Count: " + std::to_string(fileCount));

    WinsockFile file;
    for (int32_t i = 0; i < fileCount; ++i) {
        LogEnter("Receive File");
        // The true argument must match the one SendDirectory passes to Send, since it adds a
        // digest message and an answer to the exchange.
        if (!file.Recv(socket, true, folders)) {
            LogErrorLine(__LINE__, "WinsockDirectory::RecvDirectory", LastSocketErrorName());
            LogLeave("Receive File");
            return false;
        }
        LogLeave("Receive File");
    }
    return true;
}

} // namespace WinsockDirectory
