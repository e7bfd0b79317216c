// Saving a file that a caller saves after every action (the alignment after each key-form event,
// a pointer move included): the write happens only when the bytes differ from what was last saved
// there, so a plain hover writes nothing.
#pragma once

#include <string>

// SaveFileReplacing (foundation/Paths.h), skipped when this process last saved exactly these bytes
// to the path through this function and the file is still the one it wrote (same device, inode,
// size and modification time): a file deleted, replaced or edited from outside is written again
// (an edit in place that keeps the size within one tick of the file system's clock is not seen).
// True when the file holds the bytes. Any thread.
bool SaveFileIfChanged(const std::string& path, const std::string& bytes);
