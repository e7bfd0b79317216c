// HierarchyItem: one node of the structure hierarchy (systems, regions, organs, parts) read from
// the encrypted, compressed "Hierarchy.tss", and the recursive operations the hierarchy tree
// uses. A node owns its children; the tree does not own the elements.
//
// Record: int32 id, parentId, structureId, order, then the name as a 7-bit-encoded length and
// its bytes (little-endian throughout). The recursive operations visit children last to first,
// except SortChildren, which recurses first to last after sorting.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct Element;

class HierarchyItem {
  public:
    // A name longer than this is damage.
    static constexpr uint32_t MaxNameLength = 65536;

    HierarchyItem() = default;
    // Frees the subtree iteratively, so a deep chain cannot overflow the stack.
    virtual ~HierarchyItem();
    HierarchyItem(const HierarchyItem&) = delete;
    HierarchyItem& operator=(const HierarchyItem&) = delete;

    // The tree of the file: null when it holds no record, cannot be opened or deciphered, or any
    // record (count included) cannot be read whole; then one log line names the file and the
    // record index, and nothing partial is kept.
    static std::unique_ptr<HierarchyItem> BuildTree(const std::string& path);

    // The five fields in record order, then the element (created when missing). False when the
    // stream ends or fails first, or the name is too long; the item is then incomplete.
    virtual bool Read(std::istream& stream);
    virtual bool Write(std::ostream& stream) const;

    // Places the item under the node whose id is its parentId (this node, then the children last
    // to first, depth first). The item is taken only on success; false leaves it to the caller.
    bool Insert(std::unique_ptr<HierarchyItem>& item);
    HierarchyItem* FindById(int32_t id);
    // Children by order as uint32 (equal keys in any order), then each child's subtree.
    void SortChildren();
    bool ExpandTo(int32_t structureId);
    void ExpandToDepth(int32_t depth);
    void SetExpandedAll(bool flag);
    void SetVisibility(bool setLeft, bool setRight, bool left, bool right);
    void HighlightAll();
    void CollectExpanded(std::set<int32_t>& ids) const;
    void RestoreExpanded(const std::set<int32_t>& ids);

    int32_t id = 0;
    int32_t parentId = 0;
    int32_t structureId = 0;
    int32_t order = 0;
    std::string name;
    bool expanded = false;
    uint16_t depth = 0;
    bool hasChildren = false;
    HierarchyItem* parent = nullptr;
    std::vector<std::unique_ptr<HierarchyItem>> children;
    Element* element = nullptr;
};
