// Element: the structure context menu and its eight actions.
#include "atlas/ElementContextMenu.h"

#include "atlas/AtlasHooks.h"
#include "atlas/BodyArea.h"
#include "atlas/DataSynk.h"
#include "atlas/Element.h"
#include "foundation/Log.h"
#include "gui/ColorForm.h"
#include "gui/Menu.h"
#include "platform/ShellOpen.h"

namespace {

// Builds the one structure context menu and carries out its entries. BuildContextMenu ties each
// entry to a static handler, which gets back the Element the menu was opened for as its user
// value. Handlers that change or reveal a structure go through ActionElement to the table's own
// element, while the web searches go through OpenSearch, which builds an address from the
// structure's search name and hands it to ShellOpen. Two static pointers are shared: the menu in
// use, which tests may replace, and the menu that was built.
Menu*& MenuSlot() {
    static Menu* menu = nullptr;
    return menu;
}

// The menu BuildContextMenu made; kept for the run even while a test's own menu is in the slot.
Menu*& BuiltMenu() {
    static Menu* menu = nullptr;
    return menu;
}

// The structure id of the menu's user value; nothing without one.
const Element* MenuElement(void* userData) {
    return static_cast<const Element*>(userData);
}

// The element of a menu action that needs the atlas view and a structure id other than 0.
Element* ActionElement(void* userData) {
    const Element* given = MenuElement(userData);
    // Id 0 is turned away before the look-up, which would otherwise create an element for it.
    if (given == nullptr || AtlasView == nullptr || given->id == 0)
        return nullptr;
    // The handlers work on the element the table holds for this id, made now if it has none, and
    // not on the pointer the menu carried.
    return Element::Lookup(given->id, true);
}

void SetBothSides(Element* element, bool shown) {
    // Both flags change under one lock, so nobody holding it sees a half-switched structure.
    // Raising the counter makes the next UpdateVisibleSet rebuild the visible set; relaxed order
    // is enough because readers only compare the number with the one they saw last.
    ScopedLock lock(ElementLock());
    element->shownLeft = shown;
    element->shownRight = shown;
    VisibilityCounter.fetch_add(1, std::memory_order_relaxed);
}

// The root document exists while its hover-text slot is set.
bool RootDocumentExists() {
    return static_cast<bool>(GetAtlasHooks().hoverText);
}

void OpenSearch(void* userData, const char* host, const char* path) {
    const Element* given = MenuElement(userData);
    if (given == nullptr || AtlasView == nullptr || !RootDocumentExists() || given->id == 0)
        return;
    ShellOpen(StructureSearchAddress(host, path, given->id));
}

} // namespace

Menu* ElementContextMenu() {
    return MenuSlot();
}

void SetElementContextMenu(Menu* menu) {
    MenuSlot() = menu;
}

void ResetElementContextMenuForTesting() {
    // The slot is emptied first when it holds the built menu, or it would point at freed memory. A
    // test's own menu stays in place.
    if (MenuSlot() == BuiltMenu())
        MenuSlot() = nullptr;
    delete BuiltMenu();
    BuiltMenu() = nullptr;
}

std::string PercentEncode(const std::string& text) {
    static const char* const Digits = "0123456789ABCDEF";
    std::string encoded;
    // Room for the worst case, in which every byte becomes three characters.
    encoded.reserve(text.size() * 3);
    for (const char c : text) {
        // A plain char may be negative for bytes from 0x80 up, which would index outside Digits.
        // As unsigned, 0xE9 splits into 14 and 9 and gives "%E9".
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += Digits[byte >> 4];
            encoded += Digits[byte & 0x0F];
        }
    }
    return encoded;
}

std::string StructureSearchAddress(const std::string& host, const std::string& path, int32_t structureId) {
    // Only the name is encoded, so host and path must come ready for use, with the path ending in
    // its query key, as in "/search?q=".
    return "http://" + host + path + PercentEncode(Element::GetStructureSearchName(structureId));
}

void Element::BuildContextMenu() {
    if (MenuSlot() != nullptr)
        return;
    // When a test has emptied the slot, the menu made earlier goes back in, so no second one is
    // allocated.
    if (BuiltMenu() != nullptr) {
        MenuSlot() = BuiltMenu();
        return;
    }
    auto* menu = new Menu(nullptr, "ElementContextMenu");
    menu->AddItem("Text", &Element::OnMenuText);
    menu->AddItem("Find Slice", &Element::OnMenuFindSlice);
    menu->AddItem("Structure On/Off", &Element::OnMenuToggle);
    menu->AddItem("Find In Info Panel", &Element::OnMenuFindInInfoPanel);
    menu->AddItem("Change Color", &Element::OnMenuChangeColor);
    menu->AddItem("Yottalook", &Element::OnMenuImageSearch);
    menu->AddItem("PubMed", &Element::OnMenuLiteratureSearch);
    menu->AddItem("Google", &Element::OnMenuWebSearch);
    BuiltMenu() = menu;
    MenuSlot() = menu;
}

void Element::OnMenuText(std::string, void* userData) {
    const Element* given = MenuElement(userData);
    if (given == nullptr || !RootDocumentExists())
        return;
    Log("BezierObject: Right Clicked - URL=" + std::to_string(given->id));
    if (const auto& navigate = GetAtlasHooks().navigatePage)
        navigate(given->id);
}

void Element::OnMenuFindSlice(std::string, void* userData) {
    Element* element = ActionElement(userData);
    if (element == nullptr)
        return;
    // Without a body area there is no slice to find, but the structure is still switched on.
    if (const auto area = AtlasView->GetBodyArea())
        area->FindSliceOfElement(element->id);
    SetBothSides(element, true);
}

void Element::OnMenuToggle(std::string, void* userData) {
    Element* element = ActionElement(userData);
    if (element == nullptr)
        return;
    // A structure shown on one side only goes off on both.
    SetBothSides(element, !(element->shownLeft || element->shownRight));
}

void Element::OnMenuFindInInfoPanel(std::string, void* userData) {
    // The hook is tested before the look-up, so no element is created when nothing can reveal it.
    const auto& reveal = GetAtlasHooks().revealStructure;
    if (!reveal)
        return;
    if (Element* element = ActionElement(userData))
        reveal(element->id);
}

void Element::OnMenuChangeColor(std::string, void* userData) {
    ColorForm* picker = SharedColorForm();
    if (picker == nullptr)
        return;
    // The picker's callback keeps this pointer, so the element must live for as long as the
    // callback can run. A null choice leaves the colour as it was.
    Element* element = ActionElement(userData);
    if (element == nullptr)
        return;
    // Only the shown colour changes: ResetAll brings back defaultColor.
    picker->Open(&element->color, nullptr, [element](Control*, ColorRGBA* chosen) {
        if (chosen != nullptr)
            element->color = *chosen;
    });
}

void Element::OnMenuImageSearch(std::string, void* userData) {
    OpenSearch(userData, "www.yottalook.com", "/results_images.php?q=");
}

void Element::OnMenuLiteratureSearch(std::string, void* userData) {
    OpenSearch(userData, "www.ncbi.nlm.nih.gov", "/pubmed/?term=");
}

void Element::OnMenuWebSearch(std::string, void* userData) {
    OpenSearch(userData, "www.google.com", "/search?q=");
}
