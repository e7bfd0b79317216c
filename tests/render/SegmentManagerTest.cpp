/*
 * Tests the segment list, its signals and the properties of a single segment, without a GL
 * context. Recorded fills a manager and then logs its signals, and the table of moves compares
 * both the resulting order and the log with what is expected. Further tests call back into the
 * manager from a handler, pass it segments it doesn't hold, and use it or a segment from two
 * threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "render/Segment.h"
#include "render/SegmentManager.h"

namespace {

using SegmentList = std::vector<std::shared_ptr<Segment>>;

// A manager with n fresh segments and a record of every signal it emits.
struct Recorded {
    // The signals are connected after the list is filled, so these first additions aren't logged.
    // The handlers capture this, so a Recorded must stay where it was built and not be copied or
    // moved.
    explicit Recorded(int count) {
        for (int i = 0; i < count; ++i) {
            segments.push_back(std::make_shared<Segment>());
            manager.AddSegment(segments.back());
        }
        manager.SegmentAdded.connect([this](const std::shared_ptr<Segment>& s) { added.push_back(s); });
        manager.SegmentMoved.connect([this](const std::shared_ptr<Segment>& s) { moved.push_back(s); });
        manager.SegmentRemoved.connect([this](const std::shared_ptr<Segment>& s) { removed.push_back(s); });
    }
    SegmentManager manager;
    SegmentList segments;
    SegmentList added, moved, removed;
};

// Reads the running number from a default name: "SegmentedObject 7" gives 7. A renamed segment
// fails the check, as sscanf then converts nothing.
int NameNumber(Segment& segment) {
    int number = 0;
    EXPECT_EQ(std::sscanf(segment.GetName().c_str(), "SegmentedObject %d", &number), 1) << segment.GetName();
    return number;
}

} // namespace

struct MoveCase {
    const char* what;
    int count;
    // Up moves a segment towards the end of the list and down towards its start.
    bool up;                // MoveUp, else MoveDown
    int segment;            // index of the moved segment, -1 for one not in the list
    std::vector<int> order; // the list afterwards, as indices of the segments made
    // Whether SegmentMoved is expected. It doesn't follow from the order: a move at the end of a
    // longer list changes nothing yet emits, while one in a list of one is silent.
    bool emitted;
};

class SegmentMoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(SegmentMoveTest, MovesAndSignals) {
    const MoveCase& c = GetParam();
    Recorded r(c.count);
    const auto stranger = std::make_shared<Segment>();
    const auto& segment = c.segment < 0 ? stranger : r.segments[size_t(c.segment)];
    if (c.up)
        r.manager.MoveUp(segment);
    else
        r.manager.MoveDown(segment);
    // Turns the indices into pointers, so the comparison is by identity: {1, 0, 2} means that the
    // second segment made now comes first.
    SegmentList expected;
    for (int i : c.order)
        expected.push_back(r.segments[size_t(i)]);
    EXPECT_EQ(r.manager.GetSegments(), expected);
    if (c.emitted) {
        ASSERT_EQ(r.moved.size(), 1u);
        EXPECT_EQ(r.moved[0], segment);
    } else {
        EXPECT_TRUE(r.moved.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SegmentMoveTest,
                         ::testing::Values(MoveCase{"one segment up", 1, true, 0, {0}, false},
                                           MoveCase{"one segment down", 1, false, 0, {0}, false},
                                           MoveCase{"second of two down swaps", 2, false, 1, {1, 0}, true},
                                           MoveCase{"first of two up swaps", 2, true, 0, {1, 0}, true},
                                           MoveCase{"last up stays and emits", 2, true, 1, {0, 1}, true},
                                           MoveCase{"first down stays and emits", 2, false, 0, {0, 1}, true},
                                           MoveCase{"middle of three down", 3, false, 1, {1, 0, 2}, true},
                                           MoveCase{"middle of three up", 3, true, 1, {0, 2, 1}, true},
                                           MoveCase{"stranger emits, moves nothing", 2, true, -1, {0, 1}, true}),
                         [](const ::testing::TestParamInfo<MoveCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique. "one segment up" becomes
                             // "one_segment_up"; two descriptions that differ only in punctuation
                             // would collide.
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(SegmentManagerTest, AMovedHandlerMayReadTheListWhileTheMoverHoldsIt) {
    Recorded r(2);
    SegmentList seen;
    std::shared_ptr<Segment> selected;
    // The handler runs inside MoveDown and calls the manager again. If the manager held a
    // non-recursive lock while emitting, this would hang; the list read here must also show the
    // finished move.
    r.manager.SegmentMoved.connect([&](const std::shared_ptr<Segment>& s) {
        seen = r.manager.GetSegments();
        r.manager.Select(s);
        selected = r.manager.GetSelected();
    });
    r.manager.MoveDown(r.segments[1]);
    EXPECT_EQ(seen, (SegmentList{r.segments[1], r.segments[0]}));
    EXPECT_EQ(selected, r.segments[1]);
}

TEST(SegmentManagerTest, RemoveAndSelectFollowTheListNotTheCaller) {
    Recorded r(3);
    const auto stranger = std::make_shared<Segment>();

    r.manager.RemoveSegment(stranger);
    ASSERT_EQ(r.removed.size(), 1u) << "removing a non-member still emits";
    EXPECT_EQ(r.removed[0], stranger);
    EXPECT_EQ(r.manager.GetSegments().size(), 3u);
    // Null is ignored in both directions, with no signal, unlike a segment that merely isn't in
    // the list.
    r.manager.RemoveSegment(nullptr);
    r.manager.AddSegment(nullptr);
    EXPECT_EQ(r.removed.size(), 1u);
    EXPECT_TRUE(r.added.empty());

    r.manager.Select(stranger);
    // Selecting a segment that isn't in the list leaves no selection, shown as index -1.
    EXPECT_EQ(r.manager.GetSelectedIndex(), -1);
    EXPECT_EQ(r.manager.GetSelected(), nullptr);

    // The last one selected, then removed: the index stays and points past the list.
    r.manager.Select(r.segments[2]);
    EXPECT_EQ(r.manager.GetSelectedIndex(), 2);
    r.manager.RemoveSegment(r.segments[2]);
    // The selection is kept as a position, so index 2 now lies beyond a list of two. Callers must
    // go by GetSelected, which returns null here, or check the index against the size.
    EXPECT_EQ(r.manager.GetSelectedIndex(), 2);
    EXPECT_EQ(r.manager.GetSelected(), nullptr);
    EXPECT_EQ(r.manager.GetSegments(), (SegmentList{r.segments[0], r.segments[1]}));
}

TEST(SegmentManagerTest, AddEmitsAfterTheSegmentIsInTheList) {
    SegmentManager manager;
    size_t countSeen = 0;
    manager.SegmentAdded.connect([&](const std::shared_ptr<Segment>&) { countSeen = manager.GetSegments().size(); });
    manager.AddSegment(std::make_shared<Segment>());
    // A handler must already find the new segment in the list; a count of 0 would mean that the
    // signal came too early.
    EXPECT_EQ(countSeen, 1u);
}

TEST(SegmentTest, NumbersRunOnAcrossDeletions) {
    SegmentManager manager;
    auto first = std::make_shared<Segment>();
    auto second = std::make_shared<Segment>();
    auto third = std::make_shared<Segment>();
    // Other tests in the same process also create segments, so the numbers are checked relative to
    // the first one.
    const int n = NameNumber(*first);
    EXPECT_EQ(NameNumber(*second), n + 1);
    EXPECT_EQ(NameNumber(*third), n + 2);
    for (const auto& s : {first, second, third})
        manager.AddSegment(s);
    manager.RemoveSegment(second);
    // With the manager's reference gone, this drops the last one and destroys the segment. Its
    // number must not be handed out again, so the next is n + 3.
    second.reset();
    EXPECT_EQ(NameNumber(*std::make_shared<Segment>()), n + 3);
}

TEST(SegmentTest, ANewSegmentIsOpaqueShownAndEmpty) {
    Segment segment;
    EXPECT_EQ(segment.color[3], 255);
    EXPECT_FALSE(segment.hidden.load());
    EXPECT_FALSE(segment.HasGeometry());
    EXPECT_EQ(segment.VertexArray(), 0u);
    EXPECT_EQ(segment.IndexCount(), 0);
    segment.SetName("Tumour bed");
    EXPECT_EQ(segment.GetName(), "Tumour bed");
}

TEST(SegmentTest, RenamingAndReadingFromTwoThreads) {
    auto segment = std::make_shared<Segment>();
    std::atomic<bool> sawTorn{false};
    // The thread holds its own shared pointer, so the segment lives as long as either side uses
    // it.
    std::thread writer([segment] {
        for (int i = 0; i < 2000; ++i)
            segment->SetName(i % 2 ? "Left kidney lower pole" : "Liver");
    });
    for (int i = 0; i < 2000; ++i) {
        const std::string name = segment->GetName();
        // The default name is valid too, as the reader may get here before the first rename. The
        // two other names differ in length, 5 and 22 characters, so a mix of both would match none
        // of the accepted forms.
        if (name != "Liver" && name != "Left kidney lower pole" && name.rfind("SegmentedObject ", 0) != 0)
            sawTorn = true;
    }
    writer.join();
    EXPECT_FALSE(sawTorn.load());
}

TEST(SegmentManagerTest, ListOperationsFromTwoThreads) {
    SegmentManager manager;
    std::thread adder([&manager] {
        for (int i = 0; i < 200; ++i)
            manager.AddSegment(std::make_shared<Segment>());
    });
    for (int i = 0; i < 200; ++i) {
        // This is a copy, so list.back() stays valid while the other thread adds segments. By the
        // time of the calls below it may no longer be the last one in the manager.
        const SegmentList list = manager.GetSegments();
        if (!list.empty()) {
            manager.Select(list.back());
            manager.MoveDown(list.back());
        }
        (void)manager.GetSelected();
    }
    adder.join();
    // Moves only reorder, so the total must be exactly the 200 added; a smaller number would mean
    // that an addition was lost to a simultaneous move.
    EXPECT_EQ(manager.GetSegments().size(), 200u);
}
