/*
 * Turns the generated table into ResourceEntry values, passing on each data pointer and size as it
 * stands, and installs the result as the process's resources.
 */
#include "resources/ProgramResources.h"

#include "resources/GeneratedResources.h"

std::vector<ResourceEntry> ProgramResourceTable() {
    std::vector<ResourceEntry> table;
    table.reserve(GeneratedResourceCount);
    for (size_t i = 0; i < GeneratedResourceCount; ++i) {
        const GeneratedResource& entry = GeneratedResources[i];
        table.push_back(ResourceEntry{entry.type, entry.id, entry.data, entry.size});
    }
    return table;
}

void RegisterProgramResources() { SetResourceTable(ProgramResourceTable()); }
