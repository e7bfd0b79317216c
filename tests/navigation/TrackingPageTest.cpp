// The tracking page and its rows: frames from the receive thread (a real OpenIGTLink stream) or
// handed in from other threads, the rows' colours and distances, the atlas cursor, Track, the
// ordering rule's sort, a session's history and the pointer-history import.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <thread>

#include <glm/gtc/matrix_transform.hpp>

#include "NavigationPageTesting.h"
#include "foundation/FileChooser.h"
#include "foundation/FileDialog.h"
#include "foundation/Paths.h"
#include "gui/Button.h"
#include "gui/ColorForm.h"
#include "gui/GuiState.h"
#include "gui/Label.h"
#include "gui/ToggleButton.h"
#include "navigation/IGTLConnectionForm.h"
#include "navigation/IGTLInterface.h"
#include "navigation/IGTLTrackerListItem.h"
#include "navigation/IGTLTrackingForm.h"
#include "navigation/NavigationPages.h"
#include "navigation/NavigationRecordList.h"
#include "navigation/VectorText.h"
#include "tools/navigation_session/SampleNavigationSession.h"

using namespace navigation_test;
using igtl_test::IgtlTestServer;
using igtl_test::WaitUntil;

namespace {

// Distance keeps its default; the ordering tests set it themselves, and in the page tests it comes
// from the rows.
NavigationTrackingData Tool(const std::string& name, int32_t type, std::array<float, 3> tip, float w = 0) {
    NavigationTrackingData record;
    record.Name = name;
    record.Type = type;
    record.Tip = {tip[0], tip[1], tip[2], w};
    return record;
}

// An unknown name gives a default colour instead of an error, so a misspelt name shows up as a
// failed comparison.
ColorRGBA Named(const char* name) {
    for (const NamedColor& named : NamedColors)
        if (std::string(named.name) == name)
            return named.color;
    return {};
}

bool SameColor(const ColorRGBA& a, const ColorRGBA& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

class TrackingPageTest : public NavigationPageTest {
  protected:
    void TearDown() override {
        // Enable flags belong to the shared session and outlast the page, so the names collected
        // in enabled_ are switched off before the base cleanup.
        for (const std::string& name : enabled_)
            GetIGTLInterface()->SetTrackerEnabled(name, false);
        NavigationPageTest::TearDown();
    }
    // The page is fetched through the global pointer, so the window has to be made first. The
    // caller gets a plain pointer and must not delete it.
    IGTLTrackingForm* MakePage() {
        MakeWindow();
        return TrackingPage.load();
    }
    void Enable(const std::string& name) {
        GetIGTLInterface()->SetTrackerEnabled(name, true);
        enabled_.push_back(name);
    }
    // As the receive or playback thread hands a frame over.
    static void ReceiveOnAnotherThread(IGTLTrackingForm* page, std::vector<NavigationTrackingData> frame) {
        std::thread receiver([page, frame] { page->ReceiveTrackingData(frame); });
        // Waiting here lets the tests read rows and labels straight after the call without racing
        // with the receiver.
        receiver.join();
    }
    // Finds a row by the name in its current record and gives null when there is none. The plain
    // pointer does not keep the row alive.
    IGTLTrackerListItem* Row(IGTLTrackingForm* page, const std::string& name) {
        for (const auto& row : page->GetRows())
            if (row->GetRecord().Name == name)
                return row.get();
        return nullptr;
    }
    // The scene, a body area and a cursor calls count from here on.
    std::shared_ptr<IGTLSet> SceneWithBodyArea() {
        std::shared_ptr<IGTLSet> scene = MakeScene();
        // The middle of this area, 50 on each axis, is the base of the cursor points expected
        // below.
        view_->SetBodyAreaSize({100, 100, 100});
        return scene;
    }
    // Runs the queued main-thread tasks first, because a cursor move is posted and not made at
    // once. The count covers all calls the view has recorded, so a test compares the values from
    // before and after a frame.
    size_t CursorMoves() {
        MainTaskQueue().RunAll();
        size_t moves = 0;
        for (const TestAtlasView::Call& call : view_->Calls()) {
            if (call.name != "SetCurrentPoint")
                continue;
            EXPECT_EQ(call.thread, std::this_thread::get_id()) << "the cursor moves on the main thread only";
            ++moves;
        }
        return moves;
    }

    std::vector<std::string> enabled_;
};

TEST(TrackingDataOrder, TheThreeRecordCaseOutsideAStrictWeakOrderSortsToOneFixedOrder) {
    // c is a Tracker: incomparable with a and b, while b < a.
    const NavigationTrackingData a = [] {
        auto r = Tool("A", 2, {0, 0, 0});
        r.Distance = 2;
        return r;
    }();
    const NavigationTrackingData b = [] {
        auto r = Tool("B", 2, {0, 0, 0});
        r.Distance = 1;
        return r;
    }();
    const NavigationTrackingData c = [] {
        auto r = Tool("C", 1, {0, 0, 0});
        r.Distance = 0;
        return r;
    }();
    // c is neither less nor greater than a or b, yet b is less than a. Being incomparable is
    // therefore not transitive, and std::sort has no defined result for such an order.
    EXPECT_TRUE(TrackingDataLess(b, a));
    EXPECT_FALSE(TrackingDataLess(c, a));
    EXPECT_FALSE(TrackingDataLess(a, c));
    EXPECT_FALSE(TrackingDataLess(c, b));
    EXPECT_FALSE(TrackingDataLess(b, c));
    struct Case {
        std::vector<NavigationTrackingData> input;
        std::string sorted;
    };
    // The input order shows in the result. In ACB no record is less than the one just before it,
    // so B stays behind C although it is less than A. In CAB the neighbours A and B are out of
    // order and swap, which gives CBA.
    const std::vector<Case> cases = {
        {{a, c, b}, "ACB"}, {{a, b, c}, "BAC"}, {{c, a, b}, "CBA"}, {{b, c, a}, "BCA"}, {{c, b, a}, "CBA"}};
    for (const Case& c : cases) {
        std::vector<NavigationTrackingData> frame = c.input;
        // The second pass sorts the result of the first and must leave it as it is.
        for (int run = 0; run < 2; ++run) {
            StableSortByTrackingDataLess(frame);
            std::string names;
            for (const auto& r : frame)
                names += r.Name;
            EXPECT_EQ(names, c.sorted);
        }
    }
}

TEST(TrackingDataOrder, RandomFramesSortToAPermutationWithNoRecordLessThanItsPredecessorAndEqualsInOrder) {
    // The fixed seed repeats the same frames with the same standard library, so the run number in
    // a failure message can be found again.
    std::mt19937 random(20261215);
    // At most 8 records share 4 types and 4 distances, so ties and incomparable pairs come up
    // often. Empty and one-record frames are included.
    std::uniform_int_distribution<int> size(0, 8), type(1, 4), distance(0, 3);
    for (int run = 0; run < 10000; ++run) {
        std::vector<NavigationTrackingData> frame;
        const int count = size(random);
        for (int i = 0; i < count; ++i) {
            // The name is the record's place in the input, which the last check reads back as a
            // number.
            NavigationTrackingData r = Tool(std::to_string(i), type(random), {0, 0, 0});
            r.Distance = distance(random);
            frame.push_back(r);
        }
        std::vector<NavigationTrackingData> sorted = frame;
        StableSortByTrackingDataLess(sorted);
        // The sizes must agree first: is_permutation with three iterators reads as many names from
        // after as before has.
        ASSERT_EQ(sorted.size(), frame.size());
        std::vector<std::string> before, after;
        for (size_t i = 0; i < frame.size(); ++i) {
            before.push_back(frame[i].Name);
            after.push_back(sorted[i].Name);
        }
        ASSERT_TRUE(std::is_permutation(before.begin(), before.end(), after.begin()));
        // Only neighbours are compared. A record may well be less than one further ahead, as B is
        // less than A in ACB, because the order is not transitive across a Tracker.
        for (size_t i = 1; i < sorted.size(); ++i)
            ASSERT_FALSE(TrackingDataLess(sorted[i], sorted[i - 1])) << "run " << run << " at " << i;
        // Records equal in both Type and Distance must keep their input order, and this is checked
        // for all pairs, not just neighbours.
        for (size_t i = 0; i < sorted.size(); ++i)
            for (size_t j = i + 1; j < sorted.size(); ++j)
                if (sorted[i].Type == sorted[j].Type && sorted[i].Distance == sorted[j].Distance) {
                    ASSERT_LT(std::stoi(sorted[i].Name), std::stoi(sorted[j].Name)) << "run " << run;
                }
    }
}

TEST(TrackerRow, DistanceIsTheTipsMoveWithTheRowsFloatRoundings) {
    struct Case {
        std::array<float, 4> from, to;
        float distance;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    // The comparison is exact, so the rounding steps count. In the fourth case the difference is
    // 2e20 and its square 4e40, beyond the largest float of about 3.4e38, so the result is
    // infinity where double arithmetic would give 2e20. In the last case the difference is taken
    // in double and then rounded to float.
    const std::vector<Case> cases = {
        {{0, 0, 0, 0}, {3, 4, 0, 0}, 5.0f},
        {{1, 2, 3, 0}, {1, 2, 3, 1}, 0.0f}, // w is not a coordinate
        {{1, 1, 1, 0}, {2, 3, 3, 0}, 3.0f},
        {{1e20f, 0, 0, 0}, {-1e20f, 0, 0, 0}, infinity}, // the sum of squares is rounded to float
        {{0.1f, 0, 0, 0}, {0.3f, 0, 0, 0}, static_cast<float>(0.3f - static_cast<double>(0.1f))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrackerTipDistance(c.from, c.to), c.distance);
}

TEST_F(TrackingPageTest, RowsFollowTheFramesNamesColoursAndDistances) {
    IGTLTrackingForm* page = MakePage();
    EXPECT_EQ(page->GetName(), "IGTLTrackingForm");
    ReceiveOnAnotherThread(page, {Tool("A", 2, {1, 2, 3}), Tool("B", 4, {4, 5, 6})});
    ASSERT_EQ(page->GetRows().size(), 2u);
    ASSERT_EQ(Rows<IGTLTrackerListItem>(page->GetList()).size(), 2u);
    IGTLTrackerListItem* a = Row(page, "A");
    IGTLTrackerListItem* b = Row(page, "B");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetName(), "IGTLTrackerListItem");
    EXPECT_EQ(a->GetNameLabel()->GetText(), "A");
    EXPECT_EQ(a->GetCoordinatesLabel()->GetText(), FormatVector3f(1, 2, 3, "(%x, %y, %z)"));
    EXPECT_EQ(a->GetTypeLabel()->GetText(), "6D Instrument");
    EXPECT_EQ(b->GetTypeLabel()->GetText(), "5D Instrument");
    // The frame that made a row keeps its distance.
    EXPECT_EQ(a->GetRecord().Distance, 0.0);

    // Known names update their rows in place, so the pointers a and b still refer to the rows of
    // the first frame.
    ReceiveOnAnotherThread(page, {Tool("A", 2, {4, 6, 3}), Tool("B", 4, {4, 5, 6})});
    // The tip went from (1, 2, 3) to (4, 6, 3), a move of (3, 4, 0) and so a distance of 5.
    EXPECT_EQ(a->GetRecord().Distance, 5.0);
    EXPECT_EQ(a->GetCoordinatesLabel()->GetText(), FormatVector3f(4, 6, 3, "(%x, %y, %z)"));
    // A then B: A was offered B after taking its own record.
    EXPECT_TRUE(SameColor(a->GetNameLabel()->GetTextColor(), Named("Light Grey")));
    EXPECT_TRUE(SameColor(b->GetNameLabel()->GetTextColor(), Named("Light Green")));
    ReceiveOnAnotherThread(page, {Tool("B", 4, {4, 5, 6}), Tool("A", 2, {4, 6, 3})});
    // Both are green now. That fits a record being offered to the rows in list order until one
    // takes it: B passes row A and then reaches its own, and A stops at the first row, so row B is
    // never offered A.
    EXPECT_TRUE(SameColor(a->GetNameLabel()->GetTextColor(), Named("Light Green")));
    EXPECT_TRUE(SameColor(b->GetNameLabel()->GetTextColor(), Named("Light Green")));

    // The published frame carries the rows' distances and colours.
    const auto latest = IGTLTrackingForm::GetLatestTracking();
    ASSERT_EQ(latest.size(), 2u);
    EXPECT_EQ(latest[1].Name, "A");
    // A stood at (4, 6, 3) in the last two frames, so the 5 of the earlier frame has given way to
    // 0.
    EXPECT_EQ(latest[1].Distance, 0.0);
    EXPECT_EQ(latest[1].RGBA, a->GetRecord().RGBA);
}

TEST_F(TrackingPageTest, TheCursorFollowsTheRuleOnTheMainThreadWithTheScenesTranslationAndTheHeadUp) {
    IGTLTrackingForm* page = MakePage();
    std::shared_ptr<IGTLSet> scene = SceneWithBodyArea();
    // The three shifts differ, so a mixed-up axis would show in the expected points.
    scene->SetTransform(glm::translate(glm::dmat4(1.0), glm::dvec3(10, 20, 30)));
    Enable("One");
    struct Step {
        const char* what;
        std::vector<NavigationTrackingData> frame;
        size_t moves;
    };
    // Live tips carry w = 0; the cursor still gets the translation. Tips are RAS: each axis runs
    // against the body's in the plane (right toward R, anterior toward A) and with it along the
    // length (the head away from slice 1).
    const std::vector<Step> steps = {
        {"first frame of one enabled", {Tool("One", 2, {1, 2, 3})}, 1},
        {"one enabled, unmoved", {Tool("One", 2, {1, 2, 3})}, 1},
        {"one disabled", {Tool("Off", 2, {7, 7, 7})}, 0},
        {"two enabled, first unmoved", {Tool("One", 2, {1, 2, 3}), Tool("Two", 2, {0, 0, 0})}, 0},
        {"two enabled, Two moved", {Tool("One", 2, {1, 2, 3}), Tool("Two", 2, {5, 0, 0})}, 0},
    };
    // Two is enabled before the first step runs, yet the steps with One alone still behave as one
    // enabled. What counts is the enabled records in the frame, not the flags in the session.
    Enable("Two");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const size_t before = CursorMoves();
        ReceiveOnAnotherThread(page, step.frame);
        EXPECT_EQ(CursorMoves() - before, step.moves);
    }
    // The last step that moved the cursor had the tip (1, 2, 3): middle plus translation gives
    // (60, 70, 80), and the tip turns that into (59, 68, 83).
    EXPECT_EQ(view_->CurrentPoint(), (std::array<double, 3>{50 + 10 - 1, 50 + 20 - 2, 50 + 30 + 3}));

    size_t before = CursorMoves();
    ReceiveOnAnotherThread(page, {Tool("Two", 2, {5, 0, 1}), Tool("One", 2, {1, 2, 5})});
    // Two moved 1, One moved 2: Two is first and moved.
    EXPECT_EQ(CursorMoves() - before, 1u);
    EXPECT_EQ(view_->CurrentPoint(), (std::array<double, 3>{60 - 5, 70 - 0, 80 + 1}));

    // A Tracker never moves to the front, however little it moved: One leads with its move.
    Enable("Base");
    // This frame gives Base a row and a starting tip. The count is taken after it, so a cursor
    // move it causes is not included.
    ReceiveOnAnotherThread(page, {Tool("One", 2, {1, 2, 5}), Tool("Base", 1, {0, 0, 0})});
    before = CursorMoves();
    ReceiveOnAnotherThread(page, {Tool("One", 2, {1, 2, 9}), Tool("Base", 1, {0, 0, 0})});
    // One moved 4 and Base moved 0, but Base has type 1 and is incomparable, so it does not pass
    // One.
    EXPECT_EQ(CursorMoves() - before, 1u);
    EXPECT_EQ(view_->CurrentPoint(), (std::array<double, 3>{60 - 1, 70 - 2, 80 + 9}));
    // An instrument that did not move would lead instead, and keep the cursor still.
    Enable("Still");
    ReceiveOnAnotherThread(page, {Tool("One", 2, {1, 2, 9}), Tool("Still", 2, {0, 0, 0})});
    before = CursorMoves();
    // One moved 3 and Still moved 0. Both have type 2, so Still sorts first, and as it did not
    // move the cursor stays.
    ReceiveOnAnotherThread(page, {Tool("One", 2, {1, 2, 12}), Tool("Still", 2, {0, 0, 0})});
    EXPECT_EQ(CursorMoves() - before, 0u);
}

TEST_F(TrackingPageTest, ABurstOfFramesPostsOneCursorTaskThatEndsOnTheNewestPoint) {
    IGTLTrackingForm* page = MakePage();
    SceneWithBodyArea();
    Enable("Fast");
    MainTaskQueue().RunAll();
    // Taken after the queue was emptied, so the difference below comes from the burst alone.
    const size_t queued = MainTaskQueue().Size();
    std::thread receiver([page] {
        for (int i = 0; i < 500; ++i)
            page->ReceiveTrackingData({Tool("Fast", 2, {static_cast<float>(i), 0, 0})});
    });
    receiver.join();
    // The queue is not run during the burst because this test is on the main thread. 500 frames
    // add a single task, so the task has to pick up the point when it runs, not when it was
    // posted.
    EXPECT_EQ(MainTaskQueue().Size(), queued + 1);
    EXPECT_EQ(CursorMoves(), 1u);
    // 50 - 499 = -449: the point is not clamped to the body area of 100.
    EXPECT_EQ(view_->CurrentPoint(), (std::array<double, 3>{50 - 499, 50, 50}));
}

TEST_F(TrackingPageTest, WithoutASceneRowsUpdateAndTheWorkerIsWokenButTheCursorStays) {
    IGTLTrackingForm* page = MakePage();
    // The body area is set although there is no scene, so a missing size cannot be the reason the
    // cursor stays.
    view_->SetBodyAreaSize({100, 100, 100});
    Enable("Lone");
    const int32_t signals = TrackingUpdateSemaphore().Count();
    ReceiveOnAnotherThread(page, {Tool("Lone", 2, {1, 1, 1})});
    // The semaphore is raised once for the frame even without a scene; the count shows it because
    // nothing has waited on it in between.
    EXPECT_EQ(TrackingUpdateSemaphore().Count(), signals + 1);
    EXPECT_EQ(page->GetRows().size(), 1u);
    EXPECT_EQ(CursorMoves(), 0u);
}

TEST_F(TrackingPageTest, TheEnableToggleSetsTheSessionsFlagAndAFlagSetElsewhereShowsAtTheNextFrame) {
    IGTLTrackingForm* page = MakePage();
    ReceiveOnAnotherThread(page, {Tool("Probe", 3, {0, 0, 0})});
    IGTLTrackerListItem* row = Row(page, "Probe");
    ASSERT_TRUE(row);
    // The flag is set here through the toggle and not through Enable, so the name is noted by hand
    // for TearDown.
    enabled_.push_back("Probe");
    {
        // FocusLock is taken before GuiTreeLock. Code that needs both has to keep one order, or
        // two threads can block each other.
        ScopedLock focus(FocusLock);
        ScopedLock tree(GuiTreeLock);
        row->GetToggle()->PerformClick();
    }
    EXPECT_TRUE(GetIGTLInterface()->GetTrackerFlags().at("Probe"));
    GetIGTLInterface()->SetTrackerEnabled("Probe", false);
    // A flag changed in the session does not reach the toggle by itself; the row takes it over in
    // OnUpdate.
    EXPECT_TRUE(row->GetToggle()->IsChecked());
    row->OnUpdate();
    EXPECT_FALSE(row->GetToggle()->IsChecked());
}

TEST_F(TrackingPageTest, TrackSendsStartAndStopToTheServerAndStreamedToolsBecomeRows) {
    IgtlTestServer server;
    igtl_test::ToolFixture first{"Stream A", 2};
    // Elements 3, 7 and 11 are the last column of a matrix stored row by row, its translation, and
    // come out as the tip (11, 12, 13).
    first.matrix[3] = 11;
    first.matrix[7] = 12;
    first.matrix[11] = 13;
    igtl_test::ToolFixture second{"Stream B", 4};
    server.SetTracking({first, second}, std::chrono::microseconds(5000));
    IGTLTrackingForm* page = MakePage();
    const auto session = GetIGTLInterface();
    ASSERT_EQ(session->Connect("127.0.0.1", server.GetServerPort()), 0);
    ASSERT_TRUE(server.WaitForClient());

    page->GetTrackToggle()->PerformClick();
    EXPECT_TRUE(page->IsTrackingChecked());
    // Rows appear when streamed frames arrive on another thread, so the test has to wait for them.
    ASSERT_TRUE(WaitUntil([&] { return page->GetRows().size() == 2; }));
    IGTLTrackerListItem* a = Row(page, "Stream A");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetCoordinatesLabel()->GetText(), FormatVector3f(11, 12, 13, "(%x, %y, %z)"));
    EXPECT_EQ(Row(page, "Stream B")->GetTypeLabel()->GetText(), "5D Instrument");
    page->GetTrackToggle()->PerformClick();
    EXPECT_FALSE(page->IsTrackingChecked());
    // The stop request goes out after the click has returned, so its arrival is waited for. The
    // start request was sent earlier on the same connection, so its count can then be read without
    // another wait.
    ASSERT_TRUE(WaitUntil([&] {
        const auto types = server.ReceivedTypes();
        return std::count(types.begin(), types.end(), "STP_TDATA") == 1;
    }));
    const auto types = server.ReceivedTypes();
    EXPECT_EQ(std::count(types.begin(), types.end(), "STT_TDATA"), 1);
    const std::string log = session->GetText();
    // The log text is compared as it stands, numbers included, so a change to the logged wording
    // or numbers breaks this check.
    EXPECT_NE(log.find("IGTLTrackingForm::EventOccured(267):  Started Tracking"), std::string::npos);
    EXPECT_NE(log.find("IGTLTrackingForm::EventOccured(272):  Stopped Tracking"), std::string::npos);
    EXPECT_EQ(session->Disconnect(), 0);
}

TEST_F(TrackingPageTest, LoadingTheSampleSessionFillsRowsEndingAtTheLastFramesTips) {
    IGTLTrackingForm* page = MakePage();
    ASSERT_TRUE(WriteSampleNavigationSession(folder_.Path(), "Sample"));
    const std::string manifest = folder_ / "Images/Sample/Manifest.xml";
    IGTLConnectionForm* connection = ConnectionPage.load();
    ASSERT_TRUE(connection);
    // The manifest is loaded on a thread other than the main one, and the join means the whole
    // load is over before the rows are read.
    std::thread worker([connection, manifest] { connection->OnManifestChosen(manifest); });
    worker.join();
    const auto session = GetIGTLInterface();
    // If nothing was loaded, the unsigned count minus one would wrap to a huge index; the frame is
    // then empty and the size check below stops the test.
    const TrackingFrame last = session->GetTrackingFrame(session->GetTrackingFrameCount() - 1);
    ASSERT_EQ(last.size(), 2u);
    ASSERT_EQ(page->GetRows().size(), 2u);
    for (const NavigationTrackingData& record : last) {
        IGTLTrackerListItem* row = Row(page, record.Name);
        ASSERT_TRUE(row) << record.Name;
        // Loading runs through the history, and the rows must be left at the last frame, with all
        // four tip numbers equal.
        EXPECT_EQ(row->GetRecord().Tip, record.Tip);
    }
    EXPECT_TRUE(Row(page, "Pointer") && Row(page, "Reference"));
}

class PointerHistoryImport : public TrackingPageTest {
  protected:
    // Builds one line of a pointer history. std::to_string writes six decimals, so 4 becomes
    // 4.000000 and must read back as exactly 4. The tip's fourth number is 1 here, unlike the 0 of
    // live frames.
    std::string Description(const std::string& name, float x) {
        return "Instrument Name(" + name + ") Type(2) Tip(" + std::to_string(x) +
               ",2,3,1) Transformation[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1]";
    }
    std::vector<NavigationTrackingData> ReadList(const std::string& path) {
        NavigationRecordList<NavigationTrackingData> list;
        // A non-fatal check, because the fatal ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(list.ReadFromFile(path)) << path;
        return list.GetLoaded();
    }
    // The input's extension stays in the name: run1.log becomes Images/run1.log.TrackingData.ihst.
    std::string Output(const std::string& name) { return folder_ / ("Images/" + name + ".TrackingData.ihst"); }
};

TEST_F(PointerHistoryImport, LineEndsNamesAndUnparsableLinesFollowTheTable) {
    IGTLTrackingForm* page = MakePage();
    // Three of the five lines parse. Pen comes twice, so a full import gives three records but
    // only two rows.
    const std::string lines[] = {Description("Pen", 1), "x", Description("Pen", 4), "junk line",
                                 Description("Needle", 7)};
    std::string lf, crlf;
    for (const std::string& line : lines) {
        lf += line + "\n";
        crlf += line + "\r\n";
    }
    // The input lies outside the program folder, while the output is expected in the program
    // folder's Images.
    testing_support::TempFolder elsewhere;
    struct Case {
        const char* what;
        std::string file;
        std::string bytes;
        int records; // -1: no file
    };
    // Two kinds of nothing are kept apart: a .log file without a usable line still produces an
    // output file with 0 records, while a name without .log produces no file.
    const std::vector<Case> cases = {
        {"unix line ends", elsewhere / "run1.log", lf, 3},
        {"windows line ends", elsewhere / "sub/run2.log", crlf, 3},
        {"only unparsable and one-character lines", elsewhere / "bad.log", "a\nnothing here\r\n\n", 0},
        {"no .log in the name", elsewhere / "run3.txt", lf, -1},
    };
    // The folder must not exist yet, so the first import has to create it.
    ASSERT_FALSE(std::filesystem::exists(folder_ / "Images"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(std::filesystem::path(c.file).parent_path());
        testing_support::WriteFileBytes(c.file, c.bytes);
        // Holding c by reference is fine because the thread is joined before the loop moves on.
        std::thread worker([page, &c] { page->ImportPointerHistory(c.file); });
        worker.join();
        const std::string output = Output(GetFileName(c.file));
        // This case leaves the loop early, as ReadList would report a failure for a file that is
        // not there.
        if (c.records < 0) {
            EXPECT_FALSE(std::filesystem::exists(output));
            continue;
        }
        const auto records = ReadList(output);
        ASSERT_EQ(records.size(), static_cast<size_t>(c.records));
        if (c.records == 3) {
            EXPECT_EQ(records[1].Name, "Pen");
            EXPECT_EQ(records[1].Tip, (std::array<float, 4>{4, 2, 3, 1}));
            EXPECT_EQ(records[2].Name, "Needle");
        }
    }
    // The two inputs differ only in their line ends, so equal output shows that no carriage return
    // got into a record.
    EXPECT_EQ(testing_support::ReadFileBytes(Output("run1.log")), testing_support::ReadFileBytes(Output("run2.log")));
    // The import also feeds the page. Both good files hold the same instruments, and the second
    // one reuses the rows instead of adding more.
    ASSERT_EQ(page->GetRows().size(), 2u);
    EXPECT_EQ(Row(page, "Pen")->GetRecord().Tip, (std::array<float, 4>{4, 2, 3, 1}));
}

TEST_F(PointerHistoryImport, TheLoadButtonRunsTheImportOnTheDialogsWorker) {
    IGTLTrackingForm* page = MakePage();
    const std::string log = folder_ / "picked.log";
    testing_support::WriteFileBytes(log, Description("Picked", 2) + "\n");
    // Answers the file request at once with a fixed path, so no real dialog opens during the test.
    struct Answer : FileChooser {
        explicit Answer(std::string path) : path_(std::move(path)) {}
        std::optional<std::string> Choose(const FileChooserRequest&, ChooserStop&) override { return path_; }
        std::string path_;
    };
    InstallFileChooser(std::make_shared<Answer>(log));
    page->GetLoadButton()->PerformClick();
    // The import runs on the dialog's worker, so the output may be read only when the dialog is no
    // longer busy. The chooser is also taken out after this point, not while the worker may still
    // be using it.
    ASSERT_TRUE(WaitUntil([&] { return !page->GetDialog()->IsBusy(); }));
    InstallFileChooser(nullptr);
    EXPECT_EQ(ReadList(Output("picked.log")).size(), 1u);
    EXPECT_EQ(page->GetRows().size(), 1u);
    // The button is checked after an update that follows the end of the worker, so it must be
    // usable again by then.
    page->OnUpdate();
    EXPECT_FALSE(page->GetLoadButton()->IsDisabled());
}

} // namespace
