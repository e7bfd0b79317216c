// The program's compiled-in resources (pictures, shader documents, the agreement text),
// looked up by type and number as the system always addressed them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ResourceEntry {
    std::string type; // "TEXT", "RCDATA", ...
    uint16_t id = 0;
    const unsigned char* data = nullptr;
    size_t size = 0;
};

struct ResourceBytes {
    const unsigned char* data = nullptr;
    size_t size = 0;
    explicit operator bool() const { return data != nullptr; }
};

// Replaces the process's table (start-up registers the generated one; tests their own).
// The bytes must outlive their use.
void SetResourceTable(std::vector<ResourceEntry> table);
// Null bytes when no resource of that type and number exists.
ResourceBytes FindResource(const std::string& type, uint16_t id);
