/*
 * Builds a log line from function name, line number and text and hands it to a session, either the
 * one given or the one FindIGTLInterface returns.
 */
#include "navigation/SessionLogLine.h"

#include <charconv>
#include <cstring>

#include "navigation/IGTLInterface.h"
#include "navigation/NavigationGlobals.h"

std::string SessionLineText(const char* function, int line, const std::string& text) {
    std::string whole;
    // 16 covers the rest of the prefix: the opening bracket, up to 11 characters for an int such
    // as -2147483648, and the 4 of "):  ".
    whole.reserve(std::strlen(function) + 16 + text.size());
    AppendSessionLinePrefix(whole, function, line);
    whole += text;
    return whole;
}

void AppendSessionLinePrefix(std::string& whole, const char* function, int line) {
    char number[16];
    // to_chars adds no terminator, so the digits are appended by length.
    const char* const digits = std::to_chars(number, number + sizeof number, line).ptr;
    whole += function;
    whole += '(';
    whole.append(number, static_cast<size_t>(digits - number));
    whole += "):  ";
}

void LogSessionLine(IGTLInterface& session, const char* function, int line, const std::string& text) {
    session.Log(SessionLineText(function, line, text));
}

void LogSessionLine(const char* function, int line, const std::string& text) {
    if (const auto session = FindIGTLInterface())
        LogSessionLine(*session, function, line, text);
}
