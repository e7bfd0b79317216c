#include "navigation/SessionLogLine.h"

#include "foundation/StringHelpers.h"
#include "navigation/IGTLInterface.h"
#include "navigation/NavigationGlobals.h"

void LogSessionLine(IGTLInterface& session, const char* function, int line, const std::string& text) {
    session.Log(FormatString("%s(%d):  ", function, line) + text);
}

void LogSessionLine(const char* function, int line, const std::string& text) {
    if (const auto session = FindIGTLInterface())
        LogSessionLine(*session, function, line, text);
}
