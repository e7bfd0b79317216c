/*
 * Exercises a set of volumes, its renderer and its playback with headless volumes, so no drawing
 * context is needed. The fixture first puts the process-wide state (clock, current indexes, ready
 * flag) at known values, because the sets share it and a test would otherwise inherit the last
 * one's leftovers. Tests then edit a set's lists, call Update, and read back what it prepared,
 * hid, selected or advanced. Playback tests move time by hand through the clock, and two tests add
 * volumes from a short-lived thread to leave preparation to Update. The last test runs list
 * changes and updates on two threads at once.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "TestLog.h"
#include "VolumeSetTesting.h"
#include "gui/GuiClock.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/VolumeRenderer.h"
#include "render/VolumeTextureObject.h"

namespace {

using volume_set_testing::CountingSet;
using volume_set_testing::HeadlessVolume;
using volume_set_testing::MakeHeadlessVolume;
using volume_set_testing::MakeSet;

// Counts matches that do not overlap, since each search resumes behind the whole previous match:
// "aa" in "aaa" gives 1. The part must not be empty, because the search moves on by its length.
size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The playback clock, set by each test.
std::atomic<int64_t> clockNow{0};
// A plain function, so its address can be handed to SetGuiClock; the time itself lives in the
// atomic that the tests write.
int64_t ReadClock() {
    return clockNow;
}

class VolumeTextureTest : public ::testing::Test {
  protected:
    // The clock is installed and set to 0 before the playback clock is reset, so no time from an
    // earlier test or the real clock takes part. The ready flag starts true so that a failed
    // preparation can be seen turning it false.
    void SetUp() override {
        SetGuiClock(&ReadClock);
        clockNow = 0;
        ResetPlaybackClock();
        CurrentVolumeIndex = 0;
        CurrentObjectIndex = -1;
        VolumeRenderingReady = true;
    }
    // These settings outlive the fixture object, so each is put back here for whichever test runs
    // next in the process.
    void TearDown() override {
        SetGuiClock(nullptr);
        ShaderManagerInstance.reset();
        SetShaderGateOverride(std::nullopt);
    }
    // Frames of one series, 2 x 2 x 2 voxels each, added to the set in order.
    static std::vector<std::shared_ptr<HeadlessVolume>> AddFrames(VolumeTexture& set, int count) {
        // The caller keeps pointers of the headless type, which lets it read counters and flags
        // that the set's own list would not give without a cast.
        std::vector<std::shared_ptr<HeadlessVolume>> frames;
        for (int i = 0; i < count; ++i) {
            frames.push_back(MakeHeadlessVolume({2, 2, 2}));
            set.AddVolume(frames.back());
        }
        return frames;
    }
};

TEST_F(VolumeTextureTest, NewSet) {
    const auto set = MakeSet();
    EXPECT_EQ(set->GetTypeName(), "VolumeTexture");
    EXPECT_EQ(set->GetSize(), glm::dvec3(1.0));
    EXPECT_EQ(set->GetMaxSize(), glm::dvec3(1.0));
    EXPECT_EQ(set->GetVolumeId(), "");
    EXPECT_EQ(set->GetFirstVolumeIdentity(), "");
    EXPECT_EQ(set->GetCurrentVolume(), nullptr);
    // SetUp left the index at 0, which no entry of an empty list can match; after the lookup above
    // it reads -1.
    EXPECT_EQ(CurrentVolumeIndex.load(), -1);
    EXPECT_EQ(set->GetCurrentObject(), nullptr);
    EXPECT_TRUE(set->IsPrepared());
    EXPECT_EQ(set->GetRenderer(), nullptr);
    for (const auto& tube : set->axisTubes)
        EXPECT_NE(tube, nullptr);
}

TEST_F(VolumeTextureTest, AddVolumeHidesTheEarlierOnesAndSelectsTheNew) {
    const auto set = MakeSet();
    // The two sizes are chosen so that neither volume is the larger on every axis.
    const auto first = MakeHeadlessVolume({4, 4, 4}, {10, 20, 30});
    const auto second = MakeHeadlessVolume({4, 4, 4}, {40, 5, 6});
    set->AddVolume(nullptr);
    EXPECT_TRUE(set->GetVolumes().empty()) << "an empty pointer changes nothing";
    // The tests here ask only that the counter rises with each added volume, not by how much.
    int32_t before = VolumeSetCounter;
    set->AddVolume(first);
    EXPECT_GT(VolumeSetCounter.load(), before);
    before = VolumeSetCounter;
    set->AddVolume(second);
    EXPECT_GT(VolumeSetCounter.load(), before);
    EXPECT_TRUE(first->hidden);
    EXPECT_FALSE(second->hidden);
    EXPECT_EQ(CurrentVolumeIndex.load(), 1);
    EXPECT_EQ(set->GetCurrentVolume(), second);
    // The size stays that of the first volume although the second is now current, while the
    // maximum is taken per axis: max(10, 40), max(20, 5) and max(30, 6) give 40, 20, 30.
    EXPECT_EQ(set->GetSize(), glm::dvec3(10, 20, 30));
    EXPECT_EQ(set->GetMaxSize(), glm::dvec3(40, 20, 30));
    EXPECT_EQ(first->GetParent(), set);
    first->name = "first";
    EXPECT_EQ(set->FindVolumeByName("first"), first);
    // Names must match in full; a leading part finds nothing.
    EXPECT_EQ(set->FindVolumeByName("firs"), nullptr);
    set->ShowVolumes();
    EXPECT_FALSE(first->hidden);
    // With true the first volume is spared: it stays as ShowVolumes left it, and the second is
    // hidden.
    set->HideVolumes(true);
    EXPECT_FALSE(first->hidden);
    EXPECT_TRUE(second->hidden);
}

TEST_F(VolumeTextureTest, AVolumeAddedWithoutAContextWaitsForTheNextUpdate) {
    const auto set = MakeSet();
    const auto volume = MakeHeadlessVolume({4, 4, 4});
    // Adding from another thread leaves the volume unprepared. The join comes before the checks,
    // so they read a finished list and not one still being changed.
    std::thread([&] { set->AddVolume(volume); }).join();
    EXPECT_FALSE(set->IsPrepared());
    EXPECT_EQ(volume->prepares, 0);
    // The log is made just before the update, so the count below covers the lines of that update.
    testing_support::TestLog log;
    set->Update();
    EXPECT_TRUE(set->IsPrepared());
    EXPECT_EQ(volume->prepares, 1);
    EXPECT_TRUE(volume->textureReady);
    EXPECT_EQ(Occurrences(log.Text(), "Using Volume: 1"), 1u);
    EXPECT_NE(set->GetRenderer(), nullptr);
    // Update gives the renderer the camera of the latest construction.
    EXPECT_EQ(set->GetRenderer()->GetCamera(), GetVolumeSetDefaults().camera);
    EXPECT_EQ(set->GetRenderer()->GetVolumeSet(), set);

    const auto failing = MakeSet();
    // A volume with no voxels along x cannot be prepared. The update then logs 0, makes no
    // renderer and clears the ready flag, which SetUp had set to true.
    failing->AddVolume(MakeHeadlessVolume({0, 4, 4}));
    testing_support::TestLog second;
    failing->Update();
    EXPECT_EQ(Occurrences(second.Text(), "Using Volume: 0"), 1u);
    EXPECT_EQ(failing->GetRenderer(), nullptr);
    EXPECT_FALSE(VolumeRenderingReady.load());
}

TEST_F(VolumeTextureTest, ClearVolumesKeepsTheFirstOrDropsEverything) {
    const auto set = MakeSet();
    for (int i = 0; i < 3; ++i)
        set->AddVolume(MakeHeadlessVolume({2, 2, 2}));
    const auto first = set->GetFirstVolume();
    set->SetReferenceSize(1, 2, 3);
    set->Update();
    // Held here so that the later comparison can tell the same renderer from a newly made one.
    const auto renderer = set->GetRenderer();
    ASSERT_NE(renderer, nullptr);
    // Keeping the first volume also keeps the renderer and the reference size; the full clear
    // further down drops both along with the list.
    set->ClearVolumes(true);
    ASSERT_EQ(set->GetVolumes().size(), 1u);
    EXPECT_EQ(set->GetFirstVolume(), first);
    EXPECT_EQ(set->GetRenderer(), renderer);
    EXPECT_TRUE(set->GetReferenceSize().has_value());
    set->ClearVolumes(false);
    EXPECT_TRUE(set->GetVolumes().empty());
    EXPECT_EQ(set->GetRenderer(), nullptr);
    EXPECT_FALSE(set->GetReferenceSize().has_value());
}

TEST_F(VolumeTextureTest, MovingAtTheEndsOnlyRaisesTheCounter) {
    const auto set = MakeSet();
    const auto a = MakeHeadlessVolume({2, 2, 2});
    const auto b = MakeHeadlessVolume({2, 2, 2});
    set->AddVolume(a);
    // With a single volume the move returns before it touches the counter, unlike the moves at the
    // ends of a longer list below.
    int32_t before = VolumeSetCounter;
    set->MoveVolumeUp(a);
    EXPECT_EQ(VolumeSetCounter.load(), before) << "fewer than two volumes: nothing";
    set->AddVolume(b);
    struct Case {
        const char* what;
        bool up;
        std::shared_ptr<HeadlessVolume> volume;
        std::vector<std::shared_ptr<HeadlessVolume>> order;
    };
    // The cases run in this order on one set and each starts from the order the last one left. The
    // third makes it b, a, so in the fourth b is the first, and moving it down restores a, b.
    const Case cases[] = {
        {"up of the first", true, a, {a, b}},
        {"down of the last", false, b, {a, b}},
        {"up of the second", true, b, {b, a}},
        {"down of the first", false, b, {a, b}},
        {"not in the list", true, MakeHeadlessVolume({1, 1, 1}), {a, b}},
    };
    for (const auto& c : cases) {
        before = VolumeSetCounter;
        if (c.up)
            set->MoveVolumeUp(c.volume);
        else
            set->MoveVolumeDown(c.volume);
        // The counter rises by exactly one even where the order stays the same, including for a
        // volume that is not in the list.
        EXPECT_EQ(VolumeSetCounter.load(), before + 1) << c.what;
        const auto volumes = set->GetVolumes();
        // Stops the test on a wrong size, because the next lines index both entries.
        ASSERT_EQ(volumes.size(), 2u);
        EXPECT_EQ(volumes[0], c.order[0]) << c.what;
        EXPECT_EQ(volumes[1], c.order[1]) << c.what;
    }
}

TEST_F(VolumeTextureTest, ASelectionInOneSetIsSeenByAnother) {
    const auto one = MakeSet();
    const auto other = MakeSet();
    for (int i = 0; i < 3; ++i) {
        one->AddVolume(MakeHeadlessVolume({2, 2, 2}));
        other->AddVolume(MakeHeadlessVolume({2, 2, 2}));
    }
    // The selection is one process-wide index and not a pointer, so choosing entry 1 here makes
    // the other set answer with its own entry 1.
    one->SelectVolume(one->GetVolumes()[1]);
    EXPECT_EQ(other->GetCurrentVolume(), other->GetVolumes()[1]);
    // A volume that the set does not hold selects nothing, which is stored as -1.
    one->SelectVolume(MakeHeadlessVolume({2, 2, 2}));
    EXPECT_EQ(CurrentVolumeIndex.load(), -1);
    // Both lists hold three volumes, so 7 fits neither set.
    one->SetCurrentVolumeIndex(7);
    EXPECT_EQ(other->GetCurrentVolume(), nullptr);
    EXPECT_EQ(CurrentVolumeIndex.load(), -1) << "an index outside the list is repaired";

    auto object = std::make_shared<VolumeTextureObject>();
    object->lookupName = "tool";
    object->hidden = true;
    one->AddObject(nullptr);
    EXPECT_TRUE(one->GetObjects().empty());
    one->AddObject(object);
    EXPECT_FALSE(object->hidden) << "AddObject shows it again";
    EXPECT_EQ(object->GetParent(), one);
    EXPECT_EQ(one->FindObjectByName("tool"), object);
    EXPECT_EQ(one->FindObjectByName("Tool"), nullptr);
    // The order of the two lookups matters. The other set has no objects, so asking it finds
    // nothing and leaves the shared index at -1; the owning set has to be asked first.
    one->SelectObject(object);
    EXPECT_EQ(one->GetCurrentObject(), object);
    EXPECT_EQ(other->GetCurrentObject(), nullptr);
    EXPECT_EQ(CurrentObjectIndex.load(), -1);
    one->RemoveObject(object);
    EXPECT_TRUE(one->GetObjects().empty());
}

TEST_F(VolumeTextureTest, TransformPairStaysInverse) {
    const auto set = MakeSet();
    // A translation and a rotation about a skew axis, so swapped factors or a transposed matrix
    // would show up in the comparison.
    const glm::dmat4 m = glm::rotate(glm::translate(glm::dmat4(1.0), glm::dvec3(5, -3, 2)), 0.7, glm::dvec3(1, 2, 3));
    set->SetInverseTransform(m);
    // Setting one matrix of the pair must update the other. The comparison allows for rounding in
    // the inversion, while after the reset both are exactly the identity and can be compared with
    // ==.
    const glm::dmat4 expected = glm::inverse(m);
    const glm::dmat4 got = set->GetTransform();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(got[c][r], expected[c][r], 1e-12);
    set->userScale = {2, 2, 2};
    set->ResetTransform();
    EXPECT_EQ(set->GetTransform(), glm::dmat4(1.0));
    EXPECT_EQ(set->GetInverseTransform(), glm::dmat4(1.0));
    EXPECT_EQ(set->userScale, glm::dvec3(1.0));
}

TEST_F(VolumeTextureTest, CentringOffsetFollowsTheReferenceSize) {
    const auto set = MakeSet();
    set->AddVolume(MakeHeadlessVolume({2, 2, 2}, {100, 50, 20}));
    set->SetReferenceSize(80, 50, 40);
    set->Update();
    // Half of volume size minus reference size on each axis: (100 - 80) / 2 = 10, (50 - 50) / 2 =
    // 0, (20 - 40) / 2 = -10. Without a reference size the offset is zero.
    EXPECT_EQ(set->GetCentringOffset(), glm::dvec3(10, 0, -10));
    set->ClearReferenceSize();
    set->Update();
    EXPECT_EQ(set->GetCentringOffset(), glm::dvec3(0.0));
}

TEST_F(VolumeTextureTest, DroppingTheLastReferenceFreesSetRendererAndVolumes) {
    std::weak_ptr<VolumeTexture> weakSet;
    std::weak_ptr<HeadlessVolume> weakVolume;
    // Taken as a baseline, so the checks hold even if renderers made elsewhere are still alive.
    const int32_t renderers = VolumeRenderer::LiveCount();
    {
        // The strong pointers end with this block. A strong reference cycle between the set, its
        // volumes and its renderer would keep the weak pointers from expiring.
        const auto set = MakeSet();
        const auto volume = MakeHeadlessVolume({2, 2, 2});
        set->AddVolume(volume);
        set->Update();
        ASSERT_NE(set->GetRenderer(), nullptr);
        EXPECT_EQ(VolumeRenderer::LiveCount(), renderers + 1);
        weakSet = set;
        weakVolume = volume;
    }
    EXPECT_TRUE(weakSet.expired());
    EXPECT_TRUE(weakVolume.expired());
    EXPECT_EQ(VolumeRenderer::LiveCount(), renderers);
}

TEST_F(VolumeTextureTest, RendererProgramsAndModes) {
    // Programs that were made but not compiled (no context): they still sit in the registry.
    SetShaderGateOverride(false);
    ShaderManagerInstance = std::make_shared<ShaderManager>();
    // One of the four programs is left out on purpose. Its slot must stay as a null entry, so that
    // the positions of the others do not shift.
    for (const char* name : {"Volume Octree Depth", "Volume 0D Transfer Function", "Volume 1D Transfer Function"}) {
        auto entry = std::make_shared<ShaderInfo>();
        entry->kind = ShaderManager::Full;
        entry->name = name;
        entry->program = MakeShader("f", "v", "", {});
        ShaderManagerInstance->entries.push_back(entry);
    }
    // Holds the lock for the whole search, because the reference points into the shared list
    // itself.
    const auto registered = [](const std::shared_ptr<Shader>& program) {
        ScopedLock lock(ShaderUsersLock());
        const auto& users = ShaderUsers();
        return std::find(users.begin(), users.end(), program) != users.end();
    };
    VolumeRenderer renderer({}, nullptr);
    ASSERT_EQ(renderer.GetPrograms().size(), 4u);
    EXPECT_NE(renderer.GetPrograms()[0], nullptr);
    EXPECT_EQ(renderer.GetPrograms()[1], nullptr) << "no \"Volume MIP\"";
    EXPECT_NE(renderer.GetPrograms()[2], nullptr);
    EXPECT_NE(renderer.GetPrograms()[3], nullptr);
    EXPECT_EQ(renderer.GetMode(), VolumeRenderer::TransferFunction1D);
    EXPECT_EQ(renderer.GetVolumeSet(), nullptr);
    // A mode outside 0..3 becomes 3 and is not clamped to the nearer end: -1 also gives 3.
    for (int32_t mode : {4, -1}) {
        renderer.SetMode(mode);
        EXPECT_EQ(renderer.GetMode(), 3) << mode;
    }
    renderer.SetMode(0);
    EXPECT_EQ(renderer.GetMode(), 0);

    // A program not in the registry leaves every entry.
    const auto outsider = MakeShader("f", "v", "", {});
    // Takes the program out first, so that the second call below surely meets one that is not
    // registered.
    UnregisterShader(outsider);
    size_t before;
    {
        // The inner block releases the lock before UnregisterShader is called again.
        ScopedLock lock(ShaderUsersLock());
        before = ShaderUsers().size();
    }
    UnregisterShader(outsider);
    UnregisterShader(nullptr);
    {
        ScopedLock lock(ShaderUsersLock());
        EXPECT_EQ(ShaderUsers().size(), before);
    }
    // A copy of the list, which keeps the programs alive after Release and so allows the registry
    // to be searched for them. Slot 1 is null and is left out of that search.
    const auto kept = renderer.GetPrograms();
    EXPECT_TRUE(registered(kept[0]));

    renderer.Release();
    EXPECT_TRUE(renderer.GetPrograms().empty());
    for (size_t i : {0u, 2u, 3u})
        EXPECT_FALSE(registered(kept[i])) << i;
    // Loading after a release fills all four slots again.
    renderer.LoadShaders();
    EXPECT_EQ(renderer.GetPrograms().size(), 4u);
    EXPECT_EQ(renderer.GetMode(), 0) << "LoadShaders keeps the mode";
}

TEST_F(VolumeTextureTest, PlaybackAdvancesOncePerUpdateAfterTheFrameTime) {
    const auto set = MakeSet();
    const auto frames = AddFrames(*set, 3);
    // Only frame 0 gets these values, so finding them on the later frames proves that playback
    // copied them.
    frames[0]->threshold = 0.25f;
    frames[0]->sBand = 0.75f;
    frames[0]->SetWindowMinimum(0.2f);
    frames[0]->SetWindowMaximum(0.6f);
    frames[0]->AddPreset(MakeTransferFunctionPreset(0.5f, 0.5f, {1, 2, 3, 4}));
    // Runs once before playback is switched on, so the steps below start with volumes that have
    // had their update.
    set->Update();
    set->playAs4D = true;
    struct Step {
        int64_t clock;
        uint32_t frameAfter;
    };
    // 10 frames per second: an advance needs more than 100 ms since the last one.
    const Step steps[] = {{1000, 0}, {1100, 0}, {1101, 1}, {1150, 1}, {5000, 2}, {9000, 0}, {9101, 1}};
    // The update at 1000 only starts the timing. At 1100 exactly 100 ms have passed, which is not
    // enough; 1101 advances to 1. At 1150 only 49 ms have passed since then. The long gap up to
    // 5000 still gives a single advance, to 2, and 9000 wraps to 0.
    for (const auto& step : steps) {
        clockNow = step.clock;
        // Read before the update, because an update shows the current frame first and then
        // advances: the visible frame is the old one.
        const uint32_t shown = set->currentFrame;
        set->Update();
        EXPECT_EQ(set->currentFrame.load(), step.frameAfter) << step.clock;
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(frames[i]->hidden, i != shown) << step.clock << " frame " << i;
    }
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(frames[i]->threshold, 0.25f) << i;
        EXPECT_EQ(frames[i]->sBand, 0.75f) << i;
        EXPECT_FLOAT_EQ(frames[i]->GetWindowMinimum(), 0.2f) << i;
        EXPECT_FLOAT_EQ(frames[i]->GetWindowMaximum(), 0.6f) << i;
        // Frame 1 was shown by two updates and still has one preset, so repeated copying does not
        // pile them up.
        EXPECT_EQ(frames[i]->GetPresets().size(), 1u) << i;
        EXPECT_GE(frames[i]->transferUpdates, 1) << i;
    }
    EXPECT_EQ(frames[0]->transferUpdates, 0) << "frame 0 is never written";

    // A frame beyond the list hides every frame, then wraps.
    set->currentFrame = 7;
    // Far more than 100 ms after the last advance at 9101, so the update both shows frame 7, which
    // no volume has, and moves on to (7 + 1) % 3 = 2.
    clockNow = 20000;
    set->Update();
    for (const auto& frame : frames)
        EXPECT_TRUE(frame->hidden);
    EXPECT_EQ(set->currentFrame.load(), 8u % 3u);

    // No advance at a rate that is not a positive finite number.
    for (double rate : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        set->frameRate = rate;
        const uint32_t frame = set->currentFrame;
        // Adds 100 seconds for each rate, so it is the rate and not too short a wait that holds
        // the frame.
        clockNow += 100000;
        set->Update();
        EXPECT_EQ(set->currentFrame.load(), frame) << rate;
    }
}

// A CT window of centre 40, width 400 over values -1000..3000 reaches below 0 of the normalised
// range: every frame shows the first frame's ramp, not the 0..1 it clamps to.
TEST_F(VolumeTextureTest, PlaybackGivesEveryFrameTheFirstFramesWindowReachingPastTheValues) {
    const auto set = MakeSet();
    const auto frames = AddFrames(*set, 3);
    frames[0]->SetWindow(-0.25f, 1.5f);
    set->Update();
    set->playAs4D = true;
    // The steps are 101 ms apart, just over the frame time, so the second and third each advance
    // by one. Frame 2 is reached by the last advance and has not been shown yet, but must already
    // have the ramp.
    for (const int64_t clock : {1000, 1101, 1202}) {
        clockNow = clock;
        set->Update();
    }
    for (size_t i : {1u, 2u}) {
        const auto [low, high] = frames[i]->GetWindowRamp();
        EXPECT_FLOAT_EQ(low, -0.25f) << i;
        EXPECT_FLOAT_EQ(high, 1.5f) << i;
    }
}

TEST_F(VolumeTextureTest, PlaybackOfAnEmptySetChangesNothing) {
    const auto set = MakeSet();
    set->playAs4D = true;
    // A nonzero frame, so a reset to 0 would be noticed. The 4000 ms between the updates would be
    // enough for an advance, and wrapping by the length of an empty list would divide by zero.
    set->currentFrame = 2;
    clockNow = 1000;
    set->Update();
    clockNow = 5000;
    set->Update();
    EXPECT_EQ(set->currentFrame.load(), 2u);
}

TEST_F(VolumeTextureTest, ADerivedSetIsPreparedThroughItsOwnSlots) {
    const auto set = std::make_shared<CountingSet>(nullptr, nullptr);
    const auto volume = MakeHeadlessVolume({2, 2, 2});
    // Added from another thread so that preparation is still open when Update runs and has to go
    // through the derived class.
    std::thread([&] { set->AddVolume(volume); }).join();
    set->Update();
    EXPECT_EQ(set->updates, 1);
    EXPECT_EQ(set->initializations, 1);
    // The volume was prepared too, so the counting overrides still lead to the real work.
    EXPECT_EQ(volume->prepares, 1);
    set->Update();
    EXPECT_EQ(set->updates, 2);
    EXPECT_EQ(set->initializations, 1) << "prepared sets are not prepared again";
    // Hooks stay the base's empty ones.
    set->DrawAxialSlice({}, nullptr);
    EXPECT_EQ(set->GetTypeName(), "VolumeTexture");
}

TEST_F(VolumeTextureTest, WorkersChangeTheListsWhileTheMainThreadUpdates) {
    const auto set = MakeSet();
    std::atomic<bool> done{false};
    // Each round adds and selects a volume and an object, then removes the object and, in odd
    // rounds, the volume, so both lists and both shared indexes keep changing under the main
    // thread.
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            const auto volume = MakeHeadlessVolume({2, 2, 2});
            set->AddVolume(volume);
            set->SelectVolume(volume);
            auto object = std::make_shared<VolumeTextureObject>();
            set->AddObject(object);
            set->SelectObject(object);
            set->GetCurrentVolume();
            if (i % 2)
                set->RemoveVolume(volume);
            set->RemoveObject(object);
        }
        // Set after the last round, so the main loop keeps updating until the worker has finished
        // its changes.
        done = true;
    });
    // The results are ignored because they depend on timing; the calls are here to read and walk
    // the lists while they change.
    while (!done) {
        set->Update();
        set->DrawAxialSlice({}, nullptr);
        set->DrawImages(0, 1.0, {});
        set->GetCurrentObject();
        set->GetMaxSize();
        set->GetFirstVolumeIdentity();
    }
    worker.join();
    // One more update after the join, for volumes added since the loop's last pass.
    set->Update();
    // Of the 200 volumes the 100 from even rounds remain.
    EXPECT_EQ(set->GetVolumes().size(), 100u);
    EXPECT_TRUE(set->GetObjects().empty());
}

} // namespace
