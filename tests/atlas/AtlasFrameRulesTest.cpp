// The atlas view's per-frame rules: peeling limits, keyboard flight, frame-time smoothing and
// the outline alpha.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cstring>

#include "atlas/AtlasFrameRules.h"
#include "platform/KeyState.h"
#include "render/Camera.h"
#include "render/DrawSettings.h"

// Checks the calculations the atlas view makes for each frame, mostly by feeding in values and
// comparing with results worked out by hand. The opacity and window rules depend on their
// arguments alone. Keyboard flight and frame timing also depend on earlier calls and on
// process-wide hooks, namely the key-state pointers and the frame clock. Tests that replace a hook
// put it back before they end, because the replacement lives in the test's own storage.
TEST(AtlasFrameRules, PeelingPassesFollowTheStructureOpacity) {
    const struct {
        float opacity;
        int32_t passes;
    } cases[] = {{1.0f, 4}, {0.5f, 5}, {0.1f, 12}, {0.05f, 20}, {0.01f, 20}, {0.0f, 20}};
    for (const auto& entry : cases)
        EXPECT_EQ(PeelingPassCount(entry.opacity), entry.passes) << entry.opacity;
    // 1280 x 1024 is 1310720 pixels; a two-hundredth of that is 6553.6, and the fraction is
    // dropped.
    EXPECT_EQ(PeelingSamplesThreshold(1280, 1024), 6553u);
}

namespace {

// Points the two process-wide key tables at buffers of the fixture, so that key presses can be
// staged frame by frame. The old pointers must be restored, since the buffers die with the
// fixture.
class KeyboardDirectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::memset(current_, 0, sizeof current_);
        std::memset(previous_, 0, sizeof previous_);
        savedKeys_ = KeyState;
        savedPrevious_ = PreviousKeyState;
        KeyState = current_;
        PreviousKeyState = previous_;
    }
    void TearDown() override {
        KeyState = savedKeys_;
        PreviousKeyState = savedPrevious_;
    }
    // One update: the current keys become the previous ones.
    glm::dvec3 Frame(std::initializer_list<char> down) {
        // The copy has to come before the clearing, or a key held over two frames would look newly
        // pressed in the second.
        std::memcpy(previous_, current_, sizeof current_);
        std::memset(current_, 0, sizeof current_);
        // The high bit marks a key as down, as in a Windows keyboard state. The cast keeps the
        // index from going negative where char is signed.
        for (char key : down)
            current_[uint8_t(key)] = 0x80;
        return KeyboardDirection(&camera_);
    }

    uint8_t current_[256];
    uint8_t previous_[256];
    uint8_t* savedKeys_ = nullptr;
    uint8_t* savedPrevious_ = nullptr;
    Camera camera_;
};

} // namespace

TEST_F(KeyboardDirectionTest, OpposingKeysCancelAndOnlyNewPressesStopTheirAxis) {
    camera_.velocity = glm::dvec3(1.0, 2.0, 3.0);
    EXPECT_EQ(Frame({'W'}), glm::dvec3(0.0, 0.0, -1.0));
    // A first press zeroes only its own axis.
    EXPECT_EQ(camera_.velocity, glm::dvec3(1.0, 2.0, 0.0));
    // W is still down from the frame before, so this speed must survive the next call. Only a
    // fresh press brakes.
    camera_.velocity.z = 5.0;
    EXPECT_EQ(Frame({'W'}), glm::dvec3(0.0, 0.0, -1.0));
    EXPECT_EQ(camera_.velocity.z, 5.0);
    // S is new here. It stops the z axis even though the two keys cancel and the direction is
    // zero.
    EXPECT_EQ(Frame({'W', 'S'}), glm::dvec3(0.0));
    EXPECT_EQ(camera_.velocity.z, 0.0);
    camera_.velocity.z = 7.0;
    EXPECT_EQ(Frame({'W', 'S'}), glm::dvec3(0.0));
    // Releasing W with S still down: S was down before, so the velocity is kept.
    EXPECT_EQ(Frame({'S'}), glm::dvec3(0.0, 0.0, 1.0));
    EXPECT_EQ(camera_.velocity.z, 7.0);
    EXPECT_EQ(Frame({'D', 'E'}), glm::dvec3(1.0, 1.0, 0.0));
    EXPECT_EQ(Frame({'A', 'Q'}), glm::dvec3(-1.0, -1.0, 0.0));
    // D, E, A and Q were fresh presses and stopped x and y. Neither z key was down in those two
    // frames, so z keeps its 7.
    EXPECT_EQ(camera_.velocity, glm::dvec3(0.0, 0.0, 7.0));
}

TEST(AtlasFrameRules, SmoothedFrameTimeKeepsFiftyFramesAndDropsOutliers) {
    int64_t now = 3000000;
    SetFrameClock([&now] { return now; });
    // The first call starts the clock.
    EXPECT_EQ(SmoothedFrameTime(), 0.0);
    now += 10000;
    EXPECT_NEAR(SmoothedFrameTime(), 0.005, 1e-12); // (0 + 0.01) / 2
    // 60 frames of 20 ms: the first two entries fall off, 50 are kept.
    for (int i = 0; i < 60; ++i) {
        // The clock counts microseconds, so this is one frame of 0.02 s.
        now += 20000;
        SmoothedFrameTime();
    }
    now += 20000;
    // Had all 63 entries stayed, the early 0 and 0.01 would pull the mean down to 1.23 / 63, about
    // 0.0195.
    EXPECT_NEAR(SmoothedFrameTime(), 0.02, 1e-12);
    // The clock function refers to a local variable, so it must be removed before the test
    // returns.
    SetFrameClock(nullptr);
}

TEST(AtlasFrameRules, SmoothedFrameTimeDropsALongFrameFromTheAverage) {
    int64_t now = 0;
    SetFrameClock([&now] { return now; });
    SmoothedFrameTime();
    for (int i = 0; i < 50; ++i) {
        now += 40000;
        SmoothedFrameTime();
    }
    now += 40000;
    const double before = SmoothedFrameTime();
    EXPECT_NEAR(before, 0.04, 1e-12);
    // A frame of 2.04 s. Averaged in with 49 frames of 0.04 s it would double the result to 0.08
    // s, but the expected value does not move at all.
    now += 2040000;
    EXPECT_EQ(SmoothedFrameTime(), before);
    SetFrameClock(nullptr);
}

TEST(AtlasFrameRules, BezierAlphaIsOpaqueWithShaders) {
    DrawSettings settings;
    settings.Opacity3DBezier = 0.5f;
    EXPECT_EQ(ComputeBezierAlpha(settings, true), 255);
    // 0.5 x 255 is 127.5, cut down to 127. With shaders the same setting has no effect on the
    // alpha.
    EXPECT_EQ(ComputeBezierAlpha(settings, false), 127);
    settings.Opacity3DBezier = 1.0f;
    EXPECT_EQ(ComputeBezierAlpha(settings, false), 255);
}

TEST(AtlasFrameRules, ARectangleIsOutsideAWindowOnlyWhenItsProjectionMissesItByTwoPixels) {
    // A 100 x 100 viewport; the window is its upper right quarter (50..100 both ways).
    const std::array<int32_t, 4> viewport{0, 0, 100, 100};
    const std::array<int32_t, 4> window{50, 50, 50, 50};
    const glm::dmat4 perspective = glm::perspective(glm::radians(90.0), 1.0, 0.1, 100.0);
    const glm::dmat4 lookingDown = perspective * glm::translate(glm::dmat4(1.0), glm::dvec3(0.0, 0.0, -1.0));
    // Here w is -1, so a plain division would mirror -0.8..-0.2 to 0.2..0.8. A rectangle behind
    // the eye is reported as not outside.
    const glm::dmat4 behindTheEye = perspective * glm::translate(glm::dmat4(1.0), glm::dvec3(0.0, 0.0, 1.0));
    // The quarter turn about x lays the rectangle's y along the depth. All its points then project
    // to y pixel 50, the window's lower edge, and the flat result must not count as a miss.
    const glm::dmat4 edgeOn = perspective * glm::translate(glm::dmat4(1.0), glm::dvec3(0.0, 0.0, -1.0)) *
                              glm::rotate(glm::dmat4(1.0), glm::radians(90.0), glm::dvec3(1.0, 0.0, 0.0));
    struct Case {
        const char* name;
        glm::dmat4 clip;
        glm::dvec2 low, high;
        bool outside;
    };
    // At depth 1 the viewport spans -1..1, one unit is 50 pixels: x = 0 is pixel 50.
    const Case cases[] = {
        {"inside the window", lookingDown, {0.2, 0.2}, {0.4, 0.4}, false},
        {"in the lower left quarter", lookingDown, {-0.8, -0.8}, {-0.2, -0.2}, true},
        {"ending a pixel short of the window", lookingDown, {-0.8, 0.2}, {-0.02, 0.4}, false},
        {"ending three pixels short of the window", lookingDown, {-0.8, 0.2}, {-0.06, 0.4}, true},
        {"below the window only", lookingDown, {0.2, -0.8}, {0.4, -0.1}, true},
        {"spanning the window", lookingDown, {-0.9, -0.9}, {0.9, 0.9}, false},
        {"behind the eye", behindTheEye, {-0.8, -0.8}, {-0.2, -0.2}, false},
        {"edge-on, a line across the window", edgeOn, {0.2, -0.5}, {0.4, 0.5}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RectangleOutsideWindow(c.clip, c.low, c.high, viewport, window), c.outside) << c.name;
}
