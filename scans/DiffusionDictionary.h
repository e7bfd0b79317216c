// The data-dictionary entries the diffusion import reads: the standard diffusion tags and the
// vendor private tags, with the private creator each vendor writes, so files in implicit VR
// resolve their value representations.
#pragma once

#include <cstdint>
#include <vector>

struct DiffusionDictionaryEntry {
    uint16_t group = 0;
    uint16_t element = 0;          // full element number as the import reads it, e.g. 0x10BB
    const char* creator = nullptr; // private creator; null for standard tags
    const char* vr = "";
    const char* name = "";
    int vmMin = 1;
    int vmMax = 1;
};

const std::vector<DiffusionDictionaryEntry>& DiffusionDictionaryEntries();

// Adds every entry DCMTK's global dictionary lacks, once per process, under the dictionary's
// write lock. Entries DCMTK already knows (standard or from private.dic) are never replaced.
void RegisterDiffusionDictionary();
