#include "atlas/AtlasHooks.h"

// Never destroyed: a worker may still reach a slot while the process exits.
AtlasHooks& GetAtlasHooks() {
    static AtlasHooks* hooks = new AtlasHooks;
    return *hooks;
}
