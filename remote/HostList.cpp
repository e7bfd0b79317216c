#include "remote/HostList.h"

#include <fstream>

#include "foundation/Log.h"
#include "foundation/Paths.h"

namespace {

// Reads one line without its "\n"; false at the end of the file before any character or when
// the line holds more than maximum characters (not counting a CR before the "\n").
bool ReadLimitedLine(std::istream& stream, size_t maximum, std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        const int c = stream.get();
        if (c == std::char_traits<char>::eof())
            break;
        any = true;
        if (c == '\n')
            break;
        line += static_cast<char>(c);
        if (line.size() > maximum + 1 || (line.size() == maximum + 1 && line.back() != '\r'))
            return false;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return any && line.size() <= maximum;
}

} // namespace

HostList ReadHostList(const std::string& programFolder, bool quiet) {
    HostList list;
    const std::string path = programFolder + "/Oculent/Oculent.ini";
    std::ifstream stream(NativePath(path), std::ios::binary);
    if (!stream) {
        if (!quiet)
            Log(path + " does not exist");
        return list;
    }
    list.opened = true;
    // A non-number reads as 0; an overflowing one as the nearest limit, out of range either way.
    int32_t count = 0;
    stream >> count;
    list.count = count;
    if (count < 1 || count > HostList::MaxHosts) {
        if (!quiet)
            Log("Bogus VuzodaRadCount (" + std::to_string(count) + ")");
        return list;
    }
    // The rest of the count's line: at most 19 more characters and its line end.
    std::string rest;
    const bool restRead = ReadLimitedLine(stream, 19, rest) || stream.eof();
    for (int32_t i = 0; i < count; ++i) {
        std::string host;
        if (!restRead || !ReadLimitedLine(stream, HostList::MaxHostLength, host)) {
            if (!quiet)
                Log("Couldn't load VuzodaRad host (" + std::to_string(i) + ")");
            return list;
        }
        list.hosts.push_back(host);
    }
    list.complete = true;
    return list;
}
