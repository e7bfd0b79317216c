#include "navigation/SessionLogLine.h"

#include <cstdio>
#include <cstring>

#include "navigation/IGTLInterface.h"
#include "navigation/NavigationGlobals.h"

std::string SessionLineText(const char* function, int line, const std::string& text) {
    char number[24];
    const int digits = std::snprintf(number, sizeof number, "(%d):  ", line);
    std::string whole;
    whole.reserve(std::strlen(function) + static_cast<size_t>(digits) + text.size());
    whole += function;
    whole.append(number, static_cast<size_t>(digits));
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
