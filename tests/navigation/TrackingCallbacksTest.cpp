// The tracking history, the per-instrument flags and the seven callback slots.
#include <gtest/gtest.h>

#include "NavigationTestData.h"
#include "TestNavigationSession.h"
#include "TestSupport.h"

namespace {

// The tests pass a pointer to this as the callback context, and the callbacks below cast it back,
// so the type must match what was registered.
struct Received {
    std::vector<TrackingFrame> frames;
    std::vector<std::vector<NavigationPoint>> points;
    int imageMetaCalls = 0;
    int imageCalls = 0;
    int objectMetaCalls = 0;
    int objectCalls = 0;
    int trajectoryCalls = 0;
    int secondTrackingCalls = 0;
};

void OnFrame(void* context, std::vector<NavigationTrackingData> frame) {
    static_cast<Received*>(context)->frames.push_back(std::move(frame));
}
void OnFrameSecond(void* context, std::vector<NavigationTrackingData>) {
    ++static_cast<Received*>(context)->secondTrackingCalls;
}
void OnPoints(void* context, std::vector<NavigationPoint> points) {
    // A callback owns its vector and may change it.
    points.front().Name = "changed";
    // front() and pop_back() need at least one element, which holds because ReceivePoints does not
    // fire for an empty list.
    points.pop_back();
    static_cast<Received*>(context)->points.push_back(std::move(points));
}
void OnImageMetas(void* context, std::vector<NavigationImageMeta>) {
    ++static_cast<Received*>(context)->imageMetaCalls;
}
void OnImage(void* context, std::shared_ptr<NavigationImage>) {
    ++static_cast<Received*>(context)->imageCalls;
}
void OnObjectMetas(void* context, std::vector<NavigationObjectMeta>) {
    ++static_cast<Received*>(context)->objectMetaCalls;
}
void OnObject(void* context, std::shared_ptr<NavigationObject>) {
    ++static_cast<Received*>(context)->objectCalls;
}
void OnTrajectories(void* context, std::vector<NavigationTrajectory>) {
    ++static_cast<Received*>(context)->trajectoryCalls;
}

class TrackingCallbacks : public testing::Test {
  protected:
    // Members are built in this order and destroyed in reverse: program_ needs the folder's path,
    // and the session is gone before either of them.
    testing_support::TempFolder folder_;
    navigation_test::ScopedProgramFolder program_{folder_.Path()};
    TestNavigationSession session_;
    Received received_;
};

TEST_F(TrackingCallbacks, GetTrackingFrameWrapsAroundTheHistory) {
    // With no history there is nothing to wrap around, so index 5 gives an empty frame instead of
    // a remainder by zero.
    EXPECT_TRUE(session_.GetTrackingFrame(5).empty());
    EXPECT_EQ(session_.GetTrackingFrameCount(), 0u);
    for (int i = 0; i < 3; ++i)
        session_.ReceiveTrackingFrame({navigation_test::SampleTracking("Pointer", static_cast<float>(i))});
    EXPECT_EQ(session_.GetTrackingFrameCount(), 3u);
    const TrackingFrame frame = session_.GetTrackingFrame(5);
    ASSERT_EQ(frame.size(), 1u);
    // Three frames are held and 5 % 3 = 2, so this is the third frame, whose tip x is 2.
    EXPECT_EQ(frame[0].Tip[0], 2.0f);
    // 3 % 3 = 0: one past the end is the first frame again.
    EXPECT_EQ(session_.GetTrackingFrame(3)[0].Tip[0], 0.0f);
}

TEST_F(TrackingCallbacks, ReplayFiresOnlyForAnEnabledInstrumentWithTheWholeFrame) {
    session_.ReceiveTrackingFrame(
        {navigation_test::SampleTracking("Pointer", 1), navigation_test::SampleTracking("Probe", 2)});
    // Registered after the frame was received, so frames holds replayed frames alone.
    session_.SetTrackingDataCallback(&received_, OnFrame);

    // An instrument whose flag was never set counts as not enabled, the same as one set to false
    // just below.
    EXPECT_FALSE(session_.ReplayTrackingFrame(0));
    session_.SetTrackerEnabled("Pointer", false);
    EXPECT_FALSE(session_.ReplayTrackingFrame(0));
    EXPECT_TRUE(received_.frames.empty());

    session_.SetTrackerEnabled("Probe", true);
    // One frame is held, so index 7 wraps to 0. Probe alone is enabled, yet the callback gets
    // Pointer's record too: the flags decide whether a frame fires, not which records it carries.
    EXPECT_TRUE(session_.ReplayTrackingFrame(7));
    ASSERT_EQ(received_.frames.size(), 1u);
    ASSERT_EQ(received_.frames[0].size(), 2u);
    EXPECT_EQ(received_.frames[0][0].Name, "Pointer");
    EXPECT_EQ(received_.frames[0][1].Name, "Probe");
    // Disabling keeps the name in the map with false; it does not remove the entry.
    EXPECT_EQ(session_.GetTrackerFlags(), (std::map<std::string, bool>{{"Pointer", false}, {"Probe", true}}));

    // An empty frame never fires.
    session_.ReceiveTrackingFrame({});
    // The history now has two frames and 1 % 2 = 1 picks the empty one, which has no enabled
    // instrument in it.
    EXPECT_FALSE(session_.ReplayTrackingFrame(1));
    EXPECT_EQ(received_.frames.size(), 1u);
}

TEST_F(TrackingCallbacks, ReplayWithoutHistoryOrCallbackDoesNothing) {
    session_.SetTrackerEnabled("Pointer", true);
    // An enabled flag is not enough: without a frame the replay reports false.
    EXPECT_FALSE(session_.ReplayTrackingFrame(0));
    session_.ReceiveTrackingFrame({navigation_test::SampleTracking("Pointer", 1)});
    // The result says that a frame qualified for replay, not that somebody received it.
    EXPECT_TRUE(session_.ReplayTrackingFrame(0)); // empty slot: nothing is called
}

TEST_F(TrackingCallbacks, SecondRegistrationReplacesTheFirst) {
    session_.SetTrackingDataCallback(&received_, OnFrame);
    // Both registrations share one context, so the empty frames list below shows that the first
    // function was dropped and not called alongside the second.
    session_.SetTrackingDataCallback(&received_, OnFrameSecond);
    session_.ReceiveTrackingFrame({navigation_test::SampleTracking("Pointer", 1)});
    EXPECT_TRUE(received_.frames.empty());
    EXPECT_EQ(received_.secondTrackingCalls, 1);
}

TEST_F(TrackingCallbacks, EachSlotFiresItsOwnCallback) {
    // Nothing registered: firing does nothing.
    session_.ReceiveImageMetas({navigation_test::SampleImageMeta("Head")});
    session_.ReceivePoints({navigation_test::SamplePoint("P1")});

    // A late registration does not deliver what came before it: the Head metas received above stay
    // uncounted, and imageMetaCalls ends at 1, not 2.
    session_.SetImageMetaCallback(&received_, OnImageMetas);
    session_.SetImageCallback(&received_, OnImage);
    session_.SetObjectMetaCallback(&received_, OnObjectMetas);
    session_.SetObjectCallback(&received_, OnObject);
    session_.SetTrajectoriesCallback(&received_, OnTrajectories);
    session_.ReceiveImageMetas({navigation_test::SampleImageMeta("Head")});
    session_.ReceiveImage(navigation_test::SampleImage("Head", 4));
    session_.ReceiveObjectMetas({navigation_test::SampleObjectMeta("Tumour")});
    session_.ReceiveObject(navigation_test::SampleObject("Tumour", 4));
    session_.ReceiveTrajectories({navigation_test::SampleTrajectory("T1")});
    // The empty list clears the held trajectories without firing, which is why trajectoryCalls
    // stays at 1 while GetTrajectories() ends up empty.
    session_.ReceiveTrajectories({});
    EXPECT_EQ(received_.imageMetaCalls, 1);
    EXPECT_EQ(received_.imageCalls, 1);
    EXPECT_EQ(received_.objectMetaCalls, 1);
    EXPECT_EQ(received_.objectCalls, 1);
    EXPECT_EQ(received_.trajectoryCalls, 1);
    EXPECT_EQ(session_.GetImages().count("Head"), 1u);
    EXPECT_EQ(session_.GetObjects().count("Tumour"), 1u);
    EXPECT_EQ(session_.GetImageMetas().size(), 1u);
    EXPECT_EQ(session_.GetObjectMetas().size(), 1u);
    EXPECT_TRUE(session_.GetTrajectories().empty());
}

TEST_F(TrackingCallbacks, CallbackChangesItsCopyOnly) {
    session_.SetPointsCallback(&received_, OnPoints);
    session_.ReceivePoints({navigation_test::SamplePoint("P1"), navigation_test::SamplePoint("P2")});
    ASSERT_EQ(received_.points.size(), 1u);
    // Two points went in and OnPoints removed one from its vector, so one is left there.
    EXPECT_EQ(received_.points[0].size(), 1u);
    const std::vector<NavigationPoint> held = session_.GetPoints();
    // The session still has both points with their old names, so the rename and the removal in
    // OnPoints touched a separate vector.
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].Name, "P1");
    EXPECT_EQ(held[1].Name, "P2");
}

TEST_F(TrackingCallbacks, ManifestNameIsStoredAsGiven) {
    EXPECT_EQ(session_.GetManifestName(), "");
    session_.SetManifestName("Case 12");
    EXPECT_EQ(session_.GetManifestName(), "Case 12");
}

} // namespace
