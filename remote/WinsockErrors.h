// Symbolic names of Winsock error numbers and the error lines of the remote-service code:
// "* " + source line + "|" + operation + " " + text.
#pragma once

#include <cstdint>
#include <string>

// The Winsock name of the code ("WSAENOBUFS" for 10055); any other value gives its decimal text.
std::string WinsockErrorName(int32_t code);
// WinsockErrorName of the calling thread's last socket error.
std::string LastSocketErrorName();

// Writes one error line to the calling thread's log.
void LogErrorLine(int line, const char* operation, const std::string& text);

// The text read as "%lld" reads it: leading white space, an optional sign, digits; anything
// after the number is ignored. False when no number starts the text or it does not fit 64 bits.
bool ReadLeadingInteger(const std::string& text, int64_t& value);
