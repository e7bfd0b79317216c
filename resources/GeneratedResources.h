// The byte table the build generates from resources/manifest.
#pragma once

#include <cstddef>
#include <cstdint>

struct GeneratedResource {
    const char* type;
    uint16_t id;
    const unsigned char* data;
    size_t size;
};

extern const GeneratedResource GeneratedResources[];
extern const size_t GeneratedResourceCount;
