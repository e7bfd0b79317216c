/*
 * Loads the structure hierarchy into a tree of owned nodes and carries out the operations that run
 * over a whole subtree. BuildTree deciphers the file, Read fills one node per record, Insert hangs
 * it under the parent that FindById finds, and SortChildren orders the siblings once at the end.
 * The first record becomes the root, and a parent must come before its children in the file. The
 * elements are shared with the rest of the program, so their shown flags are read and written
 * under ElementLock.
 */
#include "atlas/HierarchyItem.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "atlas/Element.h"
#include "foundation/DataKeys.h"
#include "foundation/DecryptingFileStream.h"
#include "foundation/Log.h"

namespace {

// The value is left untouched on a short read. The bytes are joined as unsigned numbers and
// converted last, so FF FF FF FF becomes -1.
bool ReadInt32(std::istream& stream, int32_t& value) {
    unsigned char bytes[4];
    if (!stream.read(reinterpret_cast<char*>(bytes), 4))
        return false;
    value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                 static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

void WriteInt32(std::ostream& stream, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    const char bytes[4] = {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF),
                           static_cast<char>((bits >> 16) & 0xFF), static_cast<char>((bits >> 24) & 0xFF)};
    stream.write(bytes, 4);
}

// Poco's string form: the length in 7-bit groups, low group first, high bit on all but the last.
bool ReadLength(std::istream& stream, uint32_t& length) {
    uint64_t value = 0;
    // Five groups of seven bits are the most a 32-bit length needs; a fifth byte that still has
    // its high bit set is refused. Bytes 80 01 give 0 + (1 << 7) = 128.
    for (int shift = 0; shift < 35; shift += 7) {
        const int byte = stream.get();
        if (byte == std::char_traits<char>::eof())
            return false;
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            // Five groups carry up to 35 bits, so a value beyond 32 bits is refused here instead
            // of being cut down to a wrong length.
            if (value > UINT32_MAX)
                return false;
            length = static_cast<uint32_t>(value);
            return true;
        }
    }
    return false;
}

void WriteLength(std::ostream& stream, uint32_t length) {
    // The body runs at least once, so length 0 still writes one zero byte. For 300 the low group
    // is 44, sent as 0xAC with the high bit set, and then 300 >> 7 = 2 is sent as 0x02.
    do {
        auto byte = static_cast<unsigned char>(length & 0x7F);
        length >>= 7;
        if (length != 0)
            byte |= 0x80;
        stream.put(static_cast<char>(byte));
    } while (length != 0);
}

} // namespace

HierarchyItem::~HierarchyItem() {
    // Detach every descendant into one list first, so no destructor recurses.
    std::vector<std::unique_ptr<HierarchyItem>> pending;
    pending.swap(children);
    while (!pending.empty()) {
        std::unique_ptr<HierarchyItem> item = std::move(pending.back());
        pending.pop_back();
        for (auto& child : item->children)
            pending.push_back(std::move(child));
        // The moved-from slots are null. Clearing them leaves the item childless, so its own
        // destructor, run at the end of this pass, has nothing left to walk.
        item->children.clear();
        item->parent = nullptr;
    }
    parent = nullptr;
}

std::unique_ptr<HierarchyItem> HierarchyItem::BuildTree(const std::string& path) {
    DecryptingFileStream stream(path, "aes-256-cbc", GetDataKey(DataKeyNames::HierarchyPassPhrase),
                                GetDataKey(DataKeyNames::HierarchySalt));
    int32_t storedCount = 0;
    if (!ReadInt32(stream, storedCount)) {
        Log("Unable to read the hierarchy file " + path + " at its count");
        return nullptr;
    }
    // The count is unsigned and never reserved: a damaged one ends at the first missing record.
    const auto count = static_cast<uint32_t>(storedCount);
    std::unique_ptr<HierarchyItem> root;
    for (uint32_t i = 0; i < count; ++i) {
        auto item = std::make_unique<HierarchyItem>();
        if (!item->Read(stream)) {
            Log("Unable to read the hierarchy file " + path + " at record " + std::to_string(i));
            return nullptr;
        }
        // The first record is the root whatever its parentId says, and keeps depth 0. A count of 0
        // leaves the root null without a log line.
        if (!root)
            root = std::move(item);
        else
            root->Insert(item); // an item without a parent is dropped with the unique_ptr
    }
    if (root)
        root->SortChildren();
    return root;
}

bool HierarchyItem::Read(std::istream& stream) {
    uint32_t length = 0;
    // The operands are evaluated left to right, which gives the field order that Write produces.
    // The length is checked before the buffer is allocated, so a damaged one cannot demand
    // gigabytes.
    if (!ReadInt32(stream, id) || !ReadInt32(stream, parentId) || !ReadInt32(stream, structureId) ||
        !ReadInt32(stream, order) || !ReadLength(stream, length) || length > MaxNameLength)
        return false;
    std::string text(length, '\0');
    if (length > 0 && !stream.read(text.data(), length))
        return false;
    name = std::move(text);
    // A structureId of 0 means that the item's own id names the element: id 57 with structureId 0
    // looks up 57.
    element = Element::Lookup(structureId != 0 ? structureId : id, true);
    return true;
}

// Mirrors Read field by field and must change together with it. It writes this node only, neither
// the children nor the leading count. Read refuses names longer than MaxNameLength.
bool HierarchyItem::Write(std::ostream& stream) const {
    WriteInt32(stream, id);
    WriteInt32(stream, parentId);
    WriteInt32(stream, structureId);
    WriteInt32(stream, order);
    WriteLength(stream, static_cast<uint32_t>(name.size()));
    stream.write(name.data(), static_cast<std::streamsize>(name.size()));
    return static_cast<bool>(stream);
}

bool HierarchyItem::Insert(std::unique_ptr<HierarchyItem>& item) {
    HierarchyItem* match = FindById(item->parentId);
    if (match == nullptr)
        return false;
    // Depth and parent are set before the move, after which item is null. The depth builds on the
    // parent's, so the parent must already have its final place.
    item->depth = static_cast<uint16_t>(match->depth + 1);
    item->parent = match;
    match->children.push_back(std::move(item));
    match->hasChildren = true;
    return true;
}

HierarchyItem* HierarchyItem::FindById(int32_t wanted) {
    // Depth first, children last to first, without recursion (a file may hold a long chain).
    std::vector<HierarchyItem*> pending{this};
    while (!pending.empty()) {
        HierarchyItem* node = pending.back();
        pending.pop_back();
        // If ids repeat, the first node met wins, which among siblings is the one latest in the
        // list. BuildTree searches once per record, so its cost can grow with the square of the
        // record count.
        if (node->id == wanted)
            return node;
        for (auto& child : node->children)
            pending.push_back(child.get());
    }
    return nullptr;
}

void HierarchyItem::SortChildren() {
    std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
        // Compared as unsigned, so a negative order sorts last: -1 counts as 4294967295.
        return static_cast<uint32_t>(a->order) < static_cast<uint32_t>(b->order);
    });
    for (auto& child : children)
        child->SortChildren();
}

// A positive number opens the nodes above each item with that structureId, 0 opens every node that
// has children, and a negative number opens the nodes above shown elements. The result tells the
// parent whether to open. A matching item returns at once, with its own flag and subtree
// unchanged.
bool HierarchyItem::ExpandTo(int32_t wanted) {
    if (wanted > 0 && wanted == structureId)
        return true;
    // The call stands left of the || so that each child is visited even when this node is already
    // open. The flag is never cleared here, so a node that was open before also opens its
    // ancestors.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        expanded = (*it)->ExpandTo(wanted) || expanded;
    if (wanted > 0)
        return expanded;
    if (wanted == 0)
        return true;
    if (expanded)
        return true;
    ScopedLock lock(ElementLock());
    return element != nullptr && (element->shownLeft || element->shownRight);
}

// The limit is inclusive: from the root, 1 opens the root and its children, while -1 opens
// nothing. Depth grows downwards, so a node past the limit ends its branch.
void HierarchyItem::ExpandToDepth(int32_t limit) {
    if (depth > limit)
        return;
    expanded = true;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        (*it)->ExpandToDepth(limit);
}

void HierarchyItem::SetExpandedAll(bool flag) {
    expanded = flag;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        (*it)->SetExpandedAll(flag);
}

// setLeft and setRight choose the sides to change, left and right give their new state: (true,
// false, false, true) hides the left and leaves the right alone, ignoring its value. The lock
// covers the two writes only and is released before the children are visited.
void HierarchyItem::SetVisibility(bool setLeft, bool setRight, bool left, bool right) {
    if (element != nullptr) {
        {
            ScopedLock lock(ElementLock());
            if (setLeft)
                element->shownLeft = left;
            if (setRight)
                element->shownRight = right;
        }
        if (setLeft || setRight)
            VisibilityCounter.fetch_add(1, std::memory_order_relaxed);
    }
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        (*it)->SetVisibility(setLeft, setRight, left, right);
}

void HierarchyItem::HighlightAll() {
    Element::Highlight(element, false);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        (*it)->HighlightAll();
}

// Adds to the set without clearing it, and goes down through closed nodes too, so an open node
// inside a closed one is remembered.
void HierarchyItem::CollectExpanded(std::set<int32_t>& ids) const {
    if (expanded)
        ids.insert(id);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        (*it)->CollectExpanded(ids);
}

// Counterpart of CollectExpanded, matching by id, so the ids can be applied to a newly built tree.
// Nodes not in the set are closed, and an empty set closes all of them.
void HierarchyItem::RestoreExpanded(const std::set<int32_t>& ids) {
    expanded = !ids.empty() && ids.count(id) != 0;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        (*it)->RestoreExpanded(ids);
}
