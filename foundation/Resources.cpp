#include "foundation/Resources.h"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace {

struct ResourceTable {
    std::shared_mutex lock;
    std::map<std::pair<std::string, uint16_t>, ResourceBytes> entries;
};

// Never destroyed, so static initialisers and destructors of other files may look up resources.
ResourceTable& Table() {
    static ResourceTable* table = new ResourceTable;
    return *table;
}

} // namespace

void SetResourceTable(std::vector<ResourceEntry> table) {
    std::map<std::pair<std::string, uint16_t>, ResourceBytes> entries;
    for (const ResourceEntry& entry : table) {
        if (entry.data == nullptr)
            continue;
        // The first entry of a type and number wins, as a resource compiler keeps one.
        entries.emplace(std::make_pair(entry.type, entry.id), ResourceBytes{entry.data, entry.size});
    }
    ResourceTable& current = Table();
    std::unique_lock guard(current.lock);
    current.entries.swap(entries);
}

ResourceBytes FindResource(const std::string& type, uint16_t id) {
    ResourceTable& current = Table();
    std::shared_lock guard(current.lock);
    const auto found = current.entries.find(std::make_pair(type, id));
    return found == current.entries.end() ? ResourceBytes{} : found->second;
}
