// The navigation pages' lines in the session's log: "Function(line):  text", the form the
// session's own lines take.
#pragma once

#include <string>

class IGTLInterface;

// "Function(line):  text", built in one buffer (the receive thread writes two per tracking message).
std::string SessionLineText(const char* function, int line, const std::string& text);
// Appends "Function(line):  " (the text goes after it).
void AppendSessionLinePrefix(std::string& whole, const char* function, int line);

void LogSessionLine(IGTLInterface& session, const char* function, int line, const std::string& text);
// Into the process-wide session's log; nothing when there is no session.
void LogSessionLine(const char* function, int line, const std::string& text);
