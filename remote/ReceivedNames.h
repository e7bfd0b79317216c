// Turning a destination name received from a remote service host into a local path that stays
// inside the folder it is confined to.
#pragma once

#include <string>

// Where received names go. Empty texts mean the program folder (the current directory).
struct ReceiveFolders {
    std::string relativeTo; // received names are relative to this folder
    std::string confinedTo; // every received path must stay inside this folder
};

// The local path of a received name, or false when the name is refused: empty, starting with a
// separator, holding ':' (a drive), a ".." component or a byte below 0x20, naming no component,
// or leading (links resolved) outside the confining folder. '\' and '/' both separate; "."
// components and doubled separators are dropped.
bool ResolveReceivedName(const std::string& name, const ReceiveFolders& folders, std::string& localPath);

// The error-line text of a refused name, its control bytes shown as '?'.
std::string RefusedNameText(const std::string& name);
