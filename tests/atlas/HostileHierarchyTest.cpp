// Damaged Hierarchy.tss files: every one gives no tree and one log line naming the file and the
// record, never a partial tree, and never a large allocation (the ASan build caps allocations at
// 64 MiB here).
#include <gtest/gtest.h>

#include "AtlasTestSupport.h"
#include "TestLog.h"
#include "atlas/HierarchyItem.h"
#include "foundation/DataKeys.h"
#include "foundation/StringHelpers.h"
#include "tools/atlasgen/SampleAnatomy.h"

namespace {

using namespace sample_atlas;

class HostileHierarchyTest : public AtlasTablesTest {};

Bytes Enciphered(const Bytes& plain) {
    Bytes bytes;
    EXPECT_TRUE(EncipherHierarchyBytes(plain, bytes));
    return bytes;
}

TEST_F(HostileHierarchyTest, DamagedFilesGiveNoTreeAndOneLogLine) {
    const std::vector<HierarchyEntry> entries = SampleHierarchy();
    Bytes valid;
    ASSERT_TRUE(WriteHierarchyFile(entries, valid));
    Bytes otherKey;
    {
        SetDataKeys({{DataKeyNames::HierarchyPassPhrase, std::string(64, 'A')}});
        ASSERT_TRUE(WriteHierarchyFile(entries, otherKey));
        SetDataKeys({});
    }
    // A root record whose name claims 2^32 - 1 bytes.
    Bytes longName = WriteHierarchyRecords({}, 1);
    for (int32_t field = 0; field < 4; ++field)
        longName.insert(longName.end(), {1, 0, 0, 0});
    longName.insert(longName.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'x'});

    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"wrong pass phrase", otherKey},
        {"cut in the middle", Bytes(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(valid.size() / 2))},
        {"count above the records",
         Enciphered(WriteHierarchyRecords(entries, static_cast<int32_t>(entries.size()) + 1))},
        {"count 2^31", Enciphered(WriteHierarchyRecords(entries, INT32_MIN))},
        {"name length 2^32 - 1", Enciphered(longName)},
        {"empty file", Bytes{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteTable("Hierarchy.tss", c.bytes);
        testing_support::TestLog log;
        EXPECT_FALSE(HierarchyItem::BuildTree(TablePath("Hierarchy.tss")));
        // The decrypting stream may log its own failure too; the reader adds exactly one line.
        const std::string text = log.Text();
        EXPECT_EQ(CountOccurrences(text, "Unable to read the hierarchy file " + TablePath("Hierarchy.tss")), 1) << text;
    }
}

} // namespace
