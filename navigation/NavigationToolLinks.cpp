/*
 * Holds one process-wide set of callback slots and forwards calls through it, testing each slot
 * first because calling an empty std::function throws.
 */
#include "navigation/NavigationToolLinks.h"

NavigationToolLinks& GetNavigationToolLinks() {
    // Left allocated, so late calls during shutdown still find it.
    static NavigationToolLinks* links = new NavigationToolLinks();
    return *links;
}

void NavigateToStructure(int32_t id) {
    if (const auto& navigate = GetNavigationToolLinks().NavigateToStructure)
        navigate(id);
}

void SetKeyFormStructureText(const std::string& text) {
    if (const auto& set = GetNavigationToolLinks().SetKeyFormStructureText)
        set(text);
}

bool DrillExists() {
    const auto& exists = GetNavigationToolLinks().DrillExists;
    return exists && exists();
}
