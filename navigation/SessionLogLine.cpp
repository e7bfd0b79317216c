#include "navigation/SessionLogLine.h"

#include <charconv>
#include <cstring>

#include "navigation/IGTLInterface.h"
#include "navigation/NavigationGlobals.h"

std::string SessionLineText(const char* function, int line, const std::string& text) {
    char number[16];
    const char* const digits = std::to_chars(number, number + sizeof number, line).ptr;
    const size_t length = std::strlen(function);
    std::string whole;
    whole.reserve(length + static_cast<size_t>(digits - number) + 4 + text.size());
    whole.append(function, length);
    whole += '(';
    whole.append(number, static_cast<size_t>(digits - number));
    whole += "):  ";
    whole += text;
    return whole;
}

void LogSessionLine(IGTLInterface& session, const char* function, int line, const std::string& text) {
    session.Log(SessionLineText(function, line, text));
}

void LogSessionLine(const char* function, int line, const std::string& text) {
    if (const auto session = FindIGTLInterface())
        LogSessionLine(*session, function, line, text);
}
