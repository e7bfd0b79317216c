/*
 * Checks the table that maps a type and number to bytes held elsewhere. Each test installs a table
 * with SetResourceTable, which replaces the previous one whole, and looks entries up through
 * FindResource or LoadTextResource. The last test swaps tables while other threads read.
 */
#include "foundation/Resources.h"
#include "foundation/StringHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

namespace {

const unsigned char tenBytes[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
const unsigned char picture[] = {0x89, 'P', 'N', 'G'};
const unsigned char other[] = {'o', 't', 'h', 'e', 'r'};

class Resources : public testing::Test {
  protected:
    // The table outlives the fixture, so it is emptied here to keep one test's entries out of the
    // next.
    void TearDown() override { SetResourceTable({}); }
};

TEST_F(Resources, FindsByTypeAndNumber) {
    SetResourceTable({{"TEXT", 135, tenBytes, sizeof tenBytes}, {"RCDATA", 135, picture, sizeof picture}});
    const ResourceBytes text = FindResource("TEXT", 135);
    ASSERT_TRUE(text);
    // The lookup hands back the very pointer from the table, not a copy of the bytes.
    EXPECT_EQ(text.data, tenBytes);
    EXPECT_EQ(text.size, sizeof tenBytes);
    EXPECT_EQ(FindResource("RCDATA", 135).data, picture);
    EXPECT_FALSE(FindResource("TEXT", 136));
    EXPECT_FALSE(FindResource("text", 135));
}

TEST_F(Resources, NewTableReplacesTheOld) {
    SetResourceTable({{"TEXT", 1, tenBytes, sizeof tenBytes}});
    SetResourceTable({{"TEXT", 2, other, sizeof other}});
    EXPECT_FALSE(FindResource("TEXT", 1));
    EXPECT_EQ(FindResource("TEXT", 2).data, other);
}

TEST_F(Resources, LoadTextResourceAppendsOneZero) {
    SetResourceTable({{"TEXT", 1000, tenBytes, sizeof tenBytes}, {"RCDATA", 1001, picture, sizeof picture}});
    const std::string text = LoadTextResource(1000);
    // Ten bytes and the appended zero, which counts in the size.
    ASSERT_EQ(text.size(), 11u);
    EXPECT_EQ(text.substr(0, 10), "0123456789");
    EXPECT_EQ(text[10], '\0');
    EXPECT_EQ(LoadTextResource(999), "");
    EXPECT_EQ(LoadTextResource(1001), ""); // not of type "TEXT"
}

TEST_F(Resources, ReadersRunWhileTheTableChanges) {
    const std::vector<ResourceEntry> first = {{"TEXT", 7, tenBytes, sizeof tenBytes}};
    const std::vector<ResourceEntry> second = {{"TEXT", 7, other, sizeof other}};
    SetResourceTable(first);
    constexpr int readers = 4;
    // Counts the readers and this thread, so no table is swapped before every reader is running.
    std::latch started(readers + 1);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < readers; ++i) {
        threads.emplace_back([&] {
            started.arrive_and_wait();
            while (!stop.load()) {
                const std::string text = LoadTextResource(7);
                // A reader may see either table but never a mixture or an empty text. The lengths
                // 11 and 6 take in the appended zero.
                if (text != std::string("0123456789\0", 11) && text != std::string("other\0", 6))
                    wrong.fetch_add(1);
            }
        });
    }
    started.arrive_and_wait();
    for (int round = 0; round < 500; ++round)
        SetResourceTable(round % 2 ? first : second);
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
