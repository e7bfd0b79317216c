// The structure hierarchy read from Hierarchy.tss files the generator's writer makes: how the flat
// records become a sorted tree, the record layout itself, and the recursive operations the tree
// view relies on.
#include <gtest/gtest.h>

#include <sstream>

#include "AtlasTestSupport.h"
#include "TestLog.h"
#include "atlas/HierarchyItem.h"
#include "tools/atlasgen/SampleAnatomy.h"

namespace {

using namespace sample_atlas;

// Writes literal records into a Hierarchy.tss file and has HierarchyItem::BuildTree read them
// back, so a tree built here has passed through both the writer and the reader. A literal gives
// id, parent id, structure id, order and name, in that sequence. The first tests build the records
// they need and look at parents, order and elements. The recursion fixture further down builds one
// fixed tree per test and runs the operations that walk it; some of these also change flags on
// elements, which are looked up by structure id.
class HierarchyItemTest : public AtlasTablesTest {
  protected:
    // Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value. After a
    // failed write it still goes on to BuildTree, and the result can be null, so callers assert
    // the tree before they follow it.
    std::unique_ptr<HierarchyItem> Build(const std::vector<HierarchyEntry>& entries, Count count = {}) {
        Bytes bytes;
        EXPECT_TRUE(WriteHierarchyFile(entries, bytes, count));
        WriteTable("Hierarchy.tss", bytes);
        return HierarchyItem::BuildTree(TablePath("Hierarchy.tss"));
    }

    // Takes direct children only, in stored order, so one comparison checks both placement and
    // sorting.
    static std::vector<int32_t> ChildIds(const HierarchyItem& item) {
        std::vector<int32_t> ids;
        for (const auto& child : item.children)
            ids.push_back(child->id);
        return ids;
    }
};

TEST_F(HierarchyItemTest, ChildrenAreSortedByOrderAndPlacedUnderTheirParent) {
    // Item 2 has order 5 and item 3 has order 2, so the root's children come out as 3, 2 although
    // the file has them the other way round. Item 4 names 3 as its parent and lands at depth 2,
    // counting the root as 0.
    const auto root = Build({{1, 0, 0, 0, "Root"}, {2, 1, 0, 5, "A"}, {3, 1, 0, 2, "B"}, {4, 3, 0, 0, "C"}});
    ASSERT_TRUE(root);
    EXPECT_EQ(ChildIds(*root), (std::vector<int32_t>{3, 2}));
    HierarchyItem* c = root->FindById(4);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->parent, root->FindById(3));
    EXPECT_EQ(c->depth, 2);
    EXPECT_TRUE(root->FindById(3)->hasChildren);
    EXPECT_FALSE(root->FindById(2)->hasChildren);
    EXPECT_EQ(root->parent, nullptr);
}

TEST_F(HierarchyItemTest, ItemsWithoutAnEarlierParentAreDroppedWithTheirChildren) {
    // 5 names a parent that comes later; 6 sits under the dropped 5.
    const auto root = Build({{1, 0, 0, 0, "Root"},
                             {5, 7, 0, 0, "Late"},
                             {6, 5, 0, 0, "Under late"},
                             {7, 1, 0, 0, "Parent"},
                             {8, 99, 0, 0, "Nowhere"}});
    ASSERT_TRUE(root);
    // Only 7 is left: 8 names an id that no record has, and 5 is not picked up again once its
    // parent 7 arrives, which the next line checks.
    EXPECT_EQ(ChildIds(*root), (std::vector<int32_t>{7}));
    EXPECT_TRUE(root->children[0]->children.empty());
    EXPECT_EQ(root->FindById(5), nullptr);
    EXPECT_EQ(root->FindById(6), nullptr);
}

TEST_F(HierarchyItemTest, OrdersCompareUnsigned) {
    // Read as a signed number, 4294967295 is -1 and would put item 2 first; compared unsigned it
    // is the largest order and goes last.
    const auto root =
        Build({{1, 0, 0, 0, "Root"}, {2, 1, 0, static_cast<uint32_t>(4294967295u), "Big"}, {3, 1, 0, 1, "Small"}});
    ASSERT_TRUE(root);
    EXPECT_EQ(ChildIds(*root), (std::vector<int32_t>{3, 2}));
}

TEST_F(HierarchyItemTest, ItemsGetTheElementOfTheirStructureOrElseOfTheirOwnId) {
    const auto root = Build({{1, 0, 0, 0, "Root"}, {70005, 1, 0, 0, "Group"}, {70006, 1, 1008, 0, "Larynx"}});
    ASSERT_TRUE(root);
    EXPECT_EQ(root->FindById(70005)->element, Element::Lookup(70005, false));
    EXPECT_EQ(root->FindById(70006)->element, Element::Lookup(1008, false));
    // Without this the comparison above would also pass if both sides were null.
    EXPECT_NE(Element::Lookup(1008, false), nullptr);
}

TEST_F(HierarchyItemTest, NoRecordGivesNoTree) {
    // Build expects the write of the empty list to succeed, so the missing tree comes from reading
    // a valid file with no records.
    EXPECT_FALSE(Build({}));
}

TEST_F(HierarchyItemTest, WriteGivesTheGeneratorsRecordBytesAndReadGivesTheItemsBack) {
    const std::vector<HierarchyEntry> entries = SampleHierarchy();
    const Bytes generated = WriteHierarchyRecords(entries);
    std::ostringstream written;
    const auto count = static_cast<int32_t>(entries.size());
    // An item writes only its own record. The count in front of the records belongs to the file,
    // so the test adds it before comparing with the generator's bytes.
    written.write(reinterpret_cast<const char*>(&count), 4);
    for (const HierarchyEntry& entry : entries) {
        HierarchyItem item;
        item.id = entry.id;
        item.parentId = entry.parentId;
        item.structureId = entry.structureId;
        // The item holds the order signed and the entry holds it unsigned. The cast keeps the
        // bits, and the cast back after reading restores the same value.
        item.order = static_cast<int32_t>(entry.order);
        item.name = entry.name;
        ASSERT_TRUE(item.Write(written));
    }
    EXPECT_EQ(written.str(), AsString(generated));

    // Skips the 4-byte count, so the first Read starts at the first record.
    std::istringstream read(written.str().substr(4));
    for (const HierarchyEntry& entry : entries) {
        HierarchyItem item;
        ASSERT_TRUE(item.Read(read));
        EXPECT_EQ(
            (HierarchyEntry{item.id, item.parentId, item.structureId, static_cast<uint32_t>(item.order), item.name}),
            entry);
        // Read also sets the element: by the structure id, or by the item's own id when the
        // structure id is 0.
        EXPECT_EQ(item.element, Element::Lookup(entry.structureId != 0 ? entry.structureId : entry.id, false));
    }
    // Nothing may be left over; a field read with the wrong size would leave bytes here or fail an
    // earlier comparison.
    EXPECT_EQ(read.peek(), std::char_traits<char>::eof());
}

TEST_F(HierarchyItemTest, TheSampleTreeHasEveryRecordInSiblingOrder) {
    const std::vector<HierarchyEntry> entries = SampleHierarchy();
    const auto root = Build(entries);
    ASSERT_TRUE(root);
    for (const HierarchyEntry& entry : entries) {
        HierarchyItem* item = root->FindById(entry.id);
        ASSERT_NE(item, nullptr) << entry.id;
        // The root has no parent to follow, so it is left out of the parent check.
        if (item != root.get()) {
            EXPECT_EQ(item->parent->id, entry.parentId);
        }
        // Compares neighbours, so items with fewer than two children pass. Equal orders are
        // allowed, and the casts match the unsigned sort.
        for (size_t k = 1; k < item->children.size(); ++k)
            EXPECT_LE(static_cast<uint32_t>(item->children[k - 1]->order),
                      static_cast<uint32_t>(item->children[k]->order));
    }
}

// Root 1; A 2 (structure 20) with A1 4 (structure 40); B 3 (structure 30) with B1 5 (structure
// 50) and B2 6 (structure 60).
class HierarchyRecursionTest : public HierarchyItemTest {
  protected:
    void SetUp() override {
        // The base fixture is set up first because Build writes its table file through it.
        HierarchyItemTest::SetUp();
        root_ = Build({{1, 0, 0, 0, "Root"},
                       {2, 1, 20, 1, "A"},
                       {3, 1, 30, 2, "B"},
                       {4, 2, 40, 0, "A1"},
                       {5, 3, 50, 0, "B1"},
                       {6, 3, 60, 1, "B2"}});
        // A fatal failure in SetUp makes gtest skip the test body, which is why the tests below
        // use root_ without checking it.
        ASSERT_TRUE(root_);
    }
    std::set<int32_t> Expanded() const {
        std::set<int32_t> ids;
        root_->CollectExpanded(ids);
        return ids;
    }
    std::unique_ptr<HierarchyItem> root_;
};

TEST_F(HierarchyRecursionTest, ExpandToOpensTheAncestorsOfWhatItLooksFor) {
    struct Case {
        const char* what;
        int32_t structure;
        int32_t shown; // structure switched on first, 0 none
        std::set<int32_t> expanded;
        bool result;
    };
    // The number searched for is a structure id, not an item id: 50 belongs to item 5, whose
    // ancestors are 3 and 1. With -1 and structure 40 shown, item 4 opens 2 and 1.
    const Case cases[] = {
        {"found", 50, 0, {1, 3}, true},
        {"the item itself stays closed", 30, 0, {1}, true},
        {"found nowhere", 999, 0, {}, false},
        {"zero opens every item with children", 0, 0, {1, 2, 3}, true},
        {"negative opens above shown structures", -1, 40, {1, 2}, true},
        {"negative with nothing shown", -1, 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Expansion and visibility both outlast a case. If structure 40 stayed shown, the last
        // case would find something to open.
        root_->SetExpandedAll(false);
        root_->SetVisibility(true, true, false, false);
        if (c.shown != 0)
            Element::Lookup(c.shown, true)->shownRight = true;
        EXPECT_EQ(root_->ExpandTo(c.structure), c.result);
        EXPECT_EQ(Expanded(), c.expanded);
    }
}

TEST_F(HierarchyRecursionTest, ExpandToNeverClosesAnItem) {
    root_->SetExpandedAll(false);
    // Item 2 is not on the path to structure 60, which runs through 1 and 3, so it can only be
    // open at the end if ExpandTo left it alone.
    root_->FindById(2)->expanded = true;
    EXPECT_TRUE(root_->ExpandTo(60));
    EXPECT_EQ(Expanded(), (std::set<int32_t>{1, 2, 3}));
}

TEST_F(HierarchyRecursionTest, DepthRestoreAndCollect) {
    root_->SetExpandedAll(true);
    root_->RestoreExpanded({});
    EXPECT_TRUE(Expanded().empty());
    root_->ExpandToDepth(0);
    EXPECT_EQ(Expanded(), (std::set<int32_t>{1}));
    root_->ExpandToDepth(1);
    EXPECT_EQ(Expanded(), (std::set<int32_t>{1, 2, 3}));
    // The given set replaces the old state: 1 and 2 close, and 77, which no item has, is passed
    // over. Item 5 is marked although it has no children, and 3 is collected although its parent
    // is closed.
    root_->RestoreExpanded({3, 5, 77});
    EXPECT_EQ(Expanded(), (std::set<int32_t>{3, 5}));
}

TEST_F(HierarchyRecursionTest, SetVisibilityRaisesTheCounterOncePerNodeAndSetsOnlyTheChosenSide) {
    HierarchyItem* b = root_->FindById(3);
    Element::Lookup(50, false)->shownLeft = true;
    // The test compares differences, so it does not matter what value the counter had before.
    const int32_t before = VisibilityCounter.load();
    b->SetVisibility(false, true, true, true);
    // Items 3, 5 and 6 make up the subtree, one step each.
    EXPECT_EQ(VisibilityCounter.load() - before, 3);
    for (int32_t structure : {30, 50, 60})
        EXPECT_TRUE(Element::Lookup(structure, false)->shownRight) << structure;
    EXPECT_TRUE(Element::Lookup(50, false)->shownLeft);
    EXPECT_FALSE(Element::Lookup(30, false)->shownLeft);
    EXPECT_FALSE(Element::Lookup(20, false)->shownRight);
    const int32_t after = VisibilityCounter.load();
    // With neither side chosen nothing changes, so the counter must stand still.
    b->SetVisibility(false, false, true, true);
    EXPECT_EQ(VisibilityCounter.load(), after);
}

TEST_F(HierarchyRecursionTest, HighlightAllMarksTheSubtreeAndKeepsOtherHighlights) {
    GetAtlasHooks().hoverText = [](const std::string&) {};
    // Structure 40 lies outside the subtree of item 3, so it stays highlighted only if
    // HighlightAll adds to the existing highlights.
    Element::Highlight(Element::Lookup(40, false), false);
    root_->FindById(3)->HighlightAll();
    for (int32_t structure : {30, 50, 60, 40})
        EXPECT_TRUE(Element::Lookup(structure, false)->highlighted) << structure;
    EXPECT_FALSE(Element::Lookup(20, false)->highlighted);
}

TEST_F(HierarchyRecursionTest, ADeepChainIsBuiltAndFreedWithoutRecursionInTheDestructor) {
    std::vector<HierarchyEntry> chain{{1, 0, 0, 0, "Root"}};
    // Each item hangs under the one before it, so its parent is already read and its depth is its
    // id less 1: 2999 for item 3000.
    for (int32_t id = 2; id <= 3000; ++id)
        chain.push_back({id, id - 1, 0, 0, ""});
    auto root = Build(chain);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->FindById(3000)->depth, 2999);
    // Frees the whole chain inside the test body, where a stack overflow would show up as this
    // test's failure.
    root.reset();
}

} // namespace
