// The storage service's settings in "StoreSCP.cfg" (program folder): top-level XML elements,
// each with its value in "Value". Read once; a missing file gives the defaults and is not
// written.
#pragma once

#include <cstdint>
#include <string>

struct StoreSCPSettings {
    int32_t port = 104;                 // 1-65535; 104 needs privileges on Linux
    std::string aeTitle = "KORVANESCP"; // 1-16 printable ASCII, no '\', not all blank
    bool requireCalledAETitle = false;  // 0 serves any called title
    int32_t maxAssociations = 16;       // 1-256 association threads at once
    int32_t associationTimeout = 30;    // seconds, 1-3600: network and association request
    int32_t dimseTimeout = 60;          // seconds, 1-3600: between commands and within a data set
};

// Reads folder + "/StoreSCP.cfg". A bad value keeps its default and logs
// "StoreSCP.cfg: bad " + name + " '" + text + "'".
StoreSCPSettings ReadStoreSCPSettings(const std::string& programFolder);
