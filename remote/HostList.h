// The list of remote service hosts, "Oculent/Oculent.ini" in the program folder: line 1 holds
// the count (1 to 25), then one host (a name or a dotted IPv4 address) per line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HostList {
    static constexpr int32_t MaxHosts = 25;
    static constexpr size_t MaxHostLength = 255;

    std::vector<std::string> hosts; // in file order
    bool complete = false;          // the count was valid and every host line was read
    bool opened = false;            // the file could be opened
    int32_t count = 0;              // the count as read (0 for a non-number)
};

// Reads programFolder + "/Oculent/Oculent.ini" and, unless quiet, logs why a list is empty or
// short. A host line is taken whole except for its line end ("\n" or "\r\n"); a last line
// without a line end counts.
HostList ReadHostList(const std::string& programFolder, bool quiet = false);
