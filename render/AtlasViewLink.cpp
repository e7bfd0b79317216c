#include "render/AtlasViewLink.h"

#include <mutex>

namespace {

std::mutex& LinkMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<AtlasViewLink>& LinkSlot() {
    static std::shared_ptr<AtlasViewLink> link;
    return link;
}

} // namespace

void SetAtlasViewLink(std::shared_ptr<AtlasViewLink> link) {
    std::shared_ptr<AtlasViewLink> previous;
    {
        std::lock_guard<std::mutex> lock(LinkMutex());
        previous = std::move(LinkSlot());
        LinkSlot() = std::move(link);
    }
    // The old link goes outside the lock: its destructor may call back in.
}

std::shared_ptr<AtlasViewLink> GetAtlasViewLink() {
    std::lock_guard<std::mutex> lock(LinkMutex());
    return LinkSlot();
}
