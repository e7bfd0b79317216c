// The folder transfer: the folder count, each folder's destination name, the file count, then
// one file transfer with the digest check per file, so files the receiver holds are skipped.
#pragma once

#include <string>

#include "platform/Sockets.h"
#include "remote/FileNameMappers.h"
#include "remote/ReceivedNames.h"

namespace WinsockDirectory {

// Sends the folder's entries as FileList lists them (one level of sub-folders with recursion,
// links left out), each name mapped by the mapper. True when every message and file went through.
bool SendDirectory(const TcpSocket& socket, const std::string& folder, bool recursive, const FileNameMapper& mapper,
                   const std::string& subFolder, const std::string& folderText);

// Receives one folder transfer; the two texts only appear in the log line. Folder and file
// names are confined as ReceivedNames says; a refused name fails the transfer.
bool RecvDirectory(const TcpSocket& socket, const std::string& firstText, const std::string& secondText,
                   const ReceiveFolders& folders = {});

} // namespace WinsockDirectory
