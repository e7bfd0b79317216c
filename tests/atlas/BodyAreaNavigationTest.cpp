// Slice navigation and the per-frame update of a body area, the atlas view record and the zlib
// helpers of the body area's files.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <atomic>
#include <random>
#include <thread>

#include "BodyAreaTestSupport.h"
#include "TestLog.h"
#include "gui/GuiClock.h"
#include "platform/KeyState.h"
#include "platform/WindowMessages.h"
#include "render/Camera.h"
#include "render/DrawSettings.h"
#include "render/VolumeTexture.h"

namespace {

// Builds areas by hand instead of from files, so each test chooses its own slice numbers, range
// and thickness.
class BodyAreaNavigationTest : public AtlasViewTest {
  protected:
    // The base SetUp has to run first, because the load on the next step uses its view_.
    void SetUp() override {
        AtlasViewTest::SetUp();
        view_->LoadScene(3); // nothing on disk: an area without slices
    }

    // Slices of the given numbers, mapped as the loader maps them.
    BodyArea& WithSlices(std::vector<int32_t> numbers, int32_t start = 1, int32_t end = 20, double thickness = 2) {
        // Works on the view's own area and appends to its list, so a second call would add to the
        // slices of the first. The area then holds the raw slice pointers.
        BodyArea& area = Area();
        area.SliceStart = start;
        area.SliceEnd = end;
        area.thickness = thickness;
        area.ScaleX = area.ScaleY = 100;
        // Depth of the whole range, both ends counted: 1 to 20 at thickness 2 gives 20 * 2 = 40.
        area.ScaleZ = (end - start + 1) * thickness;
        area.CursorPoint = {50, 50, 0};
        for (int32_t number : numbers) {
            area.slices.push_back(new BodyAreaSlice(&area, 3, number));
            // The position is the size after the push less one. emplace keeps the first position
            // if a number occurs twice.
            area.sliceIndexMap.emplace(number, int32_t(area.slices.size()) - 1);
        }
        return area;
    }
};

// Moves the cursor to a slice and reads back which slice lies at that depth, so one call tests
// both directions. The cursor stays moved afterwards.
int32_t AtSlice(BodyArea& area, int32_t n) {
    area.GoToSlice(n);
    return area.GetSliceAtDepth(area.CursorPoint.z);
}

TEST_F(BodyAreaNavigationTest, NearestSlice) {
    BodyArea& area = WithSlices({10, 12, 15});
    // Slice 13 does not exist; it is 1 away from 12 and 2 away from 15, so 12 wins. Numbers
    // outside the range, such as 1 and 20 below, end at the first or last slice.
    EXPECT_EQ(AtSlice(area, 13), 12);
    EXPECT_EQ(AtSlice(area, 14), 15);
    EXPECT_EQ(AtSlice(area, 11), 12) << "halfway goes to the upper slice";
    EXPECT_EQ(AtSlice(area, 1), 10);
    EXPECT_EQ(AtSlice(area, 20), 15);
    // Relies on the line before, which left the cursor at slice 15, the third in the list.
    EXPECT_EQ(area.GetCurrentSlice(), area.slices[2]);
    EXPECT_EQ(area.GetSliceIndex(12), 1);
    // Unlike the search by depth, the index lookup is exact: a number in a gap gives -1, not the
    // nearest slice.
    EXPECT_EQ(area.GetSliceIndex(13), -1);
    EXPECT_EQ(area.GetSliceIndex(0), -1);
    // Depths beyond any slice number are clamped, not converted undefined.
    for (double z : {1e300, -1e300, std::numeric_limits<double>::infinity(), std::nan("")})
        EXPECT_NE(area.GetSliceAtDepth(z), 0);
}

TEST_F(BodyAreaNavigationTest, SliceRange) {
    BodyArea& area = WithSlices({10, 12, 15}, 11, 13);
    // The usable range is the overlap of the configured range and the slices present: the top is
    // the smaller of 13 and 15, the bottom the larger of 11 and 10.
    EXPECT_EQ(area.GetMaxSlice(), 13) << "SliceEnd below the last slice";
    EXPECT_EQ(area.GetMinSlice(), 11) << "SliceStart above the first slice";
    // Clearing the vector does not free what its pointers refer to, so the slices are deleted
    // first. The list must then be emptied, or the area would keep dangling pointers.
    for (BodyAreaSlice* slice : area.slices)
        delete slice;
    area.slices.clear();
    EXPECT_EQ(area.GetMaxSlice(), -1);
    EXPECT_EQ(area.GetMinSlice(), -1);
    // The map still holds positions in the list just emptied, so it has to be cleared along with
    // it.
    area.sliceIndexMap.clear();
    EXPECT_EQ(area.GetSliceIndex(14), -1) << "above SliceEnd without slices: the map has nothing";
}

TEST_F(BodyAreaNavigationTest, SliceUpAndDown) {
    BodyArea& area = WithSlices({10, 12});
    area.GoToSlice(12);
    const double top = area.CursorPoint.z;
    // At the top, stepping up returns the highest slice again and leaves the cursor where it is.
    EXPECT_EQ(area.SliceUp(), area.GetMaxSlice());
    EXPECT_EQ(area.CursorPoint.z, top) << "the top slice does not move";
    area.GoToSlice(10);
    // Slice 11 is missing, so the step goes straight from 10 to 12.
    EXPECT_EQ(area.SliceUp(), 12);
    EXPECT_EQ(area.GetSliceAtDepth(area.CursorPoint.z), 12);
    EXPECT_EQ(area.SliceDown(), 10);
    EXPECT_EQ(area.GetSliceAtDepth(area.CursorPoint.z), 10);
    EXPECT_EQ(area.SliceDown(), 10);
}

TEST_F(BodyAreaNavigationTest, SliceUpAcrossAWideGap) {
    // One step of a single slice from 2 would reach 3, which is still nearest to 2. Stepping has
    // to go on past the middle of the gap, at 10.5, before 19 becomes the nearest.
    BodyArea& area = WithSlices({2, 19});
    area.GoToSlice(2);
    EXPECT_EQ(area.SliceUp(), 19);
}

TEST_F(BodyAreaNavigationTest, SteppingEndsWithoutSlicesOrStep) {
    BodyArea& area = Area();
    // Without slices there is nothing to arrive at, so both directions must return -1 instead of
    // searching on.
    EXPECT_EQ(area.SliceUp(), -1);
    EXPECT_EQ(area.SliceDown(), -1);
    EXPECT_EQ(area.GetCurrentSlice(), nullptr);
    WithSlices({10, 12});
    area.GoToSlice(10);
    const double depth = area.CursorPoint.z;
    // With no thickness a step has no length and the nearest slice would never change. The call
    // must still return, giving the slice it started from.
    area.thickness = 0;
    EXPECT_EQ(area.SliceUp(), area.GetSliceAtDepth(depth));
    area.thickness = 2;
    // A zero scale also takes the length out of a step. Update is not called here, because it
    // would replace the zero with a tiny positive scale.
    area.SZ = 0;
    EXPECT_EQ(area.SliceDown(), area.GetSliceAtDepth(depth));
}

TEST_F(BodyAreaNavigationTest, GoToSliceRoundTripsUnderATransform) {
    std::vector<int32_t> numbers;
    for (int32_t n = 1; n <= 20; ++n)
        numbers.push_back(n);
    // All 20 numbers are present, so a small error in depth already hits a neighbour: in the scene
    // they lie only 2 * 0.7 = 1.4 apart, while the shift in z is 11.5.
    BodyArea& area = WithSlices(numbers);
    area.TX = 3;
    area.TY = -7;
    area.TZ = 11.5;
    area.SX = 1.3;
    area.SY = 0.8;
    area.SZ = 0.7;
    // Update builds bodyTransform from the six values; without this call the round trip would run
    // on the old matrix.
    area.Update();
    // Makes sure the loop below does not pass merely because the transform is still the identity.
    ASSERT_NE(area.bodyTransform, glm::dmat4(1.0));
    for (int32_t n : numbers)
        EXPECT_EQ(AtSlice(area, n), n);
}

TEST_F(BodyAreaNavigationTest, FindSliceOfElement) {
    BodyArea& area = WithSlices({3, 4, 5});
    // Adds an outline of the given structure to the slice at a list position, not at a slice
    // number.
    auto place = [&](size_t index, int32_t id) {
        BezierObject* object = CreateBezierObject();
        object->structureId = id;
        object->layer = 0;
        // Cleared before every AddObject, so that each outline is added with no previous one set.
        PreviousAddedOutline = nullptr;
        area.slices[index]->AddObject(object);
    };
    // Positions 0 and 2 are slices 3 and 5, so structure 7 lies on two slices with structure 8 on
    // slice 4 between them.
    place(0, 7);
    place(2, 7);
    place(1, 8);
    area.FindSliceOfElement(7);
    EXPECT_EQ(area.GetSliceAtDepth(area.CursorPoint.z), 5) << "the last slice holding it";
    area.FindSliceOfElement(8);
    EXPECT_EQ(area.GetSliceAtDepth(area.CursorPoint.z), 4);
    const double depth = area.CursorPoint.z;
    area.FindSliceOfElement(12345);
    EXPECT_EQ(area.CursorPoint.z, depth) << "an unknown structure does not move";
    // The pointer outlives this test, so it is left null rather than pointing to an outline made
    // here.
    PreviousAddedOutline = nullptr;
}

// --- The per-frame update ---

glm::dmat4 About(const glm::dvec3& centre, const glm::dmat4& m) {
    // Read from right to left: move the centre to the origin, apply m, move back. With the centre
    // at 90 and a scale of 2, x = 100 becomes 10, then 20, then 110, while 90 itself stays put.
    const glm::dmat4 identity(1.0);
    return glm::translate(identity, centre) * m * glm::translate(identity, -centre);
}

// Compares entry by entry with a small tolerance, since the products may be rounded differently.
// glm indexes the column first, then the row.
void ExpectNear(const glm::dmat4& actual, const glm::dmat4& expected, const std::string& what) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(actual[c][r], expected[c][r], 1e-12) << what << " [" << c << "][" << r << "]";
}

TEST_F(BodyAreaNavigationTest, UpdateBuildsTheTransforms) {
    struct Case {
        const char* what;
        float horizontal, vertical, zoom;
        bool reverse, prone;
        double degrees;
        glm::dvec3 translation, scale;
    } cases[] = {
        {"defaults", 0.5f, 0.5f, 1.0f, false, false, 0, {0, 0, 0}, {1, 1, 1}},
        {"stretched", 0.75f, 0.25f, 2.5f, false, false, 0, {4, -2, 9}, {1.5, 0.5, 2}},
        {"reversed left and right", 0.5f, 0.5f, 3.0f, true, false, 30, {0, 0, 0}, {1, 1, 1}},
        {"prone, 30 degrees", 0.6f, 0.4f, 1.5f, true, true, 30, {1, 2, 3}, {0.9, 1.1, 1.2}},
    };
    BodyArea& area = WithSlices({1, 2}, 1, 20, 2.5);
    // Replaces the scales set by WithSlices. Half of 180, 220 and 200 gives the centre 90, 110,
    // 100 used for all the expected matrices.
    area.ScaleX = 180;
    area.ScaleY = 220;
    area.ScaleZ = 200;
    area.pixelSizeX = 180.0 / 512;
    area.pixelSizeY = 220.0 / 512;
    area.CursorPoint = {70, 90, 33};
    DrawSettings& settings = *view_->GetDrawSettings();
    const glm::dvec3 centre(90, 110, 100);
    const glm::dmat4 identity(1.0);
    for (const Case& c : cases) {
        settings.Zoom2DHorizontalStretch = c.horizontal;
        settings.Zoom2DVerticalStretch = c.vertical;
        settings.Zoom2D = c.zoom;
        settings.ReverseLeftRight = c.reverse;
        settings.DrawProne = c.prone;
        settings.Rotate2DDegrees = c.degrees;
        // Has to be copied before Update overwrites it, because the 3-D offset checked below is
        // still worked out with the old matrix.
        const glm::dmat4 previous = area.bodyTransform;
        area.TX = c.translation.x, area.TY = c.translation.y, area.TZ = c.translation.z;
        area.SX = c.scale.x, area.SY = c.scale.y, area.SZ = c.scale.z;
        area.Update();
        // The translation stays outside the scaling about the centre, so a shift of 4 moves the
        // body by 4 whatever the scale is.
        const glm::dmat4 m = glm::translate(identity, c.translation) * About(centre, glm::scale(identity, c.scale));
        ExpectNear(area.bodyTransform, m, std::string(c.what) + " body");
        // A stretch of 0.5 is neutral, as 0.5 is added to it. In the stretched case 0.75 gives
        // 1.25 * 2.5 = 3.125 across, and 0.25 gives 0.75 * 2.5 = 1.875 down. Reversing or lying
        // prone only flips the sign of its own axis.
        const double k = (double(c.horizontal) + 0.5) * double(c.zoom) * (c.reverse ? -1 : 1);
        const double l = (double(c.vertical) + 0.5) * double(c.zoom) * (c.prone ? -1 : 1);
        ExpectNear(area.viewTransform2D, About(centre, glm::scale(identity, glm::dvec3(k, l, 1))),
                   std::string(c.what) + " 2-D view");
        ExpectNear(area.rotationTransform2D,
                   About(centre, glm::rotate(identity, c.degrees * 3.14159265358979323846 / 180, glm::dvec3(0, 0, 1))),
                   std::string(c.what) + " rotation");
        // The offset follows the body transform of the previous frame.
        EXPECT_NEAR(settings.Translate3DOffsetZ, (previous * glm::dvec4(70, 90, 0, 1)).z - 1 * 2.5, 1e-12);
        // The slab of the slice shown: its plane plus and minus half a slice of scene depth.
        const double half = 2.5 * c.scale.z / 2;
        ASSERT_EQ(area.clippingSlab.size(), 2u);
        // The equations are relative to the slice's own plane. In the stretched case half is 2.5 *
        // 2 / 2 = 2.5, so both sums z + 2.5 and -z + 2.5 are non-negative exactly for z from -2.5
        // to 2.5.
        EXPECT_EQ(area.clippingSlab[0].equation, (std::array<double, 4>{0, 0, 1, half}));
        EXPECT_EQ(area.clippingSlab[1].equation, (std::array<double, 4>{0, 0, -1, half}));
        EXPECT_EQ(area.clippingSlab[0].number, -1);
        EXPECT_EQ(area.clippingSlab[1].translation, glm::dvec3(0));
        // Stays at 90 in all the cases, so neither the translation nor the scale of the body may
        // move it.
        EXPECT_EQ(Midline, 90.0f);
    }
}

TEST_F(BodyAreaNavigationTest, TinyTemplateScalesKeepTheirSign) {
    BodyArea& area = Area();
    // This is 2 to the power of -23, about 1.19e-7. Update must raise a smaller scale to this
    // size, keeping a negative sign and treating zero as positive, so no scale stays at zero.
    constexpr double Smallest = 1.0 / 8388608.0;
    area.SX = -1e-9;
    area.SY = 0.0;
    area.SZ = 1e-30;
    area.Update();
    EXPECT_EQ(area.SX, -Smallest);
    EXPECT_EQ(area.SY, Smallest);
    EXPECT_EQ(area.SZ, Smallest);
}

// Time handed out by FakeClock. It is a global because the clock is installed as a plain function,
// which cannot carry state of its own.
std::atomic<int64_t> FakeNow{0};
int64_t FakeClock() {
    return FakeNow.load();
}

TEST_F(BodyAreaNavigationTest, SpinTurnsTwentyDegreesASecond) {
    SetGuiClock(FakeClock);
    BodyArea& area = Area();
    DrawSettings& settings = *view_->GetDrawSettings();
    settings.EnabledSpin = true;
    FakeNow = 5000;
    area.Update();
    // Read after the first update, so the time before it has no influence and only the step from
    // 5000 to 6000 is measured.
    const double start = settings.Rotate3DHorizontalDegrees;
    FakeNow = 6000;
    area.Update();
    // The clock counts milliseconds: 1000 of them make one second and so 20 degrees.
    EXPECT_DOUBLE_EQ(settings.Rotate3DHorizontalDegrees, start + 20);
    settings.EnabledSpin = false;
    // Another second passes with the spin off, and the angle must not change.
    FakeNow = 7000;
    area.Update();
    EXPECT_DOUBLE_EQ(settings.Rotate3DHorizontalDegrees, start + 20);
    // Takes the fake clock out again, so later tests do not run on its frozen time.
    SetGuiClock(nullptr);
}

TEST_F(BodyAreaNavigationTest, FollowCursorOnlyWithNoButtonHeld) {
    BodyArea& area = WithSlices({1});
    view_->GetDrawSettings()->FollowCursor = true;
    area.CursorPoint = {40, 30, 20};
    // With the left button held the texture must stay unmoved, although FollowCursor is on.
    SetButtonsDown(MK_LBUTTON);
    area.Update();
    EXPECT_EQ(area.textureTranslation, glm::dvec3(0));
    SetButtonsDown(0);
    area.Update();
    // In x and y this is centre minus cursor, 10 and 20, but in z it is cursor minus centre. The
    // depth is 40 here, so z gives 20 - 20 = 0.
    EXPECT_EQ(area.textureTranslation, glm::dvec3(50 - 40, 50 - 30, 20 - area.ScaleZ / 2));
}

TEST_F(BodyAreaNavigationTest, SharedStateFollowsTheAtlasView) {
    // Emptied first, so the checks at the end can only pass if the shared pointers were set again
    // during this test.
    SharedDrawSettings.reset();
    SharedCamera.reset();
    // A real set: adopting it gives it the body area's size.
    const auto volume = std::make_shared<VolumeTexture>(nullptr, nullptr);
    view_->SetVolume(volume);
    EXPECT_EQ(view_->GetVolume(), nullptr) << "pending until the update takes it";
    // Setting a volume only leaves it waiting; this call makes it the current one, and Update then
    // has it to share.
    view_->AdoptPendingVolume();
    Area().Update();
    EXPECT_EQ(SharedDrawSettings, view_->GetDrawSettings());
    EXPECT_EQ(SharedCamera, view_->GetCamera());
    EXPECT_EQ(AtlasVolumeSet, volume);
}

// --- The atlas view record ---

TEST_F(AtlasViewTest, BodyAreaNumberAndView) {
    // Before a scene is loaded the number is -1, so it cannot be mistaken for a real area.
    EXPECT_EQ(view_->GetBodyAreaNumber(), -1);
    EXPECT_TRUE(view_->IsAlwaysHit());
    view_->LoadScene(4);
    EXPECT_EQ(view_->GetBodyAreaNumber(), 4);
    ASSERT_NE(view_->GetCamera(), nullptr);
    EXPECT_EQ(view_->GetCamera()->settings, view_->GetDrawSettings());
}

TEST_F(AtlasViewTest, VolumeSetsFromWorkerThreads) {
    std::vector<std::shared_ptr<int>> owners;
    for (int i = 0; i < 4; ++i)
        owners.push_back(std::make_shared<int>(i));
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&, i] {
            // Each pointer shares ownership with an int and merely carries its address as a
            // VolumeTexture. The test itself only compares such pointers and never reads through
            // them, and the last owner frees an int.
            for (int k = 0; k < 2000; ++k)
                view_->SetVolume(std::shared_ptr<VolumeTexture>(
                    owners[size_t(i)], reinterpret_cast<VolumeTexture*>(owners[size_t(i)].get())));
        });
    // Adopts on this thread while four workers keep setting new volumes. The address of k is never
    // handed out, so the comparison always holds; its use is to read the volume during the race.
    for (int k = 0; k < 2000; ++k) {
        view_->AdoptPendingVolume();
        EXPECT_NE(view_->GetVolume().get(), reinterpret_cast<VolumeTexture*>(&k));
    }
    // All workers must have ended before the last adoption, so that a volume still waiting is
    // certain to be taken.
    for (std::thread& worker : workers)
        worker.join();
    view_->AdoptPendingVolume();
    EXPECT_NE(view_->GetVolume(), nullptr);
}

// --- The zlib helpers ---

TEST(BodyAreaZlibTest, RoundTrips) {
    const std::string xml = "<DrawModes><Slice Number=\"12\"/></DrawModes>";
    // One mebibyte of random bytes hardly compresses, so the packed form can be larger than the
    // input and the output buffer must have room for that. The short text covers the other end.
    std::vector<unsigned char> random(1 << 20);
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 generator(7);
    for (unsigned char& byte : random)
        byte = static_cast<unsigned char>(generator());
    for (const std::vector<unsigned char>& input : {std::vector<unsigned char>(xml.begin(), xml.end()), random}) {
        std::vector<unsigned char> packed;
        ASSERT_TRUE(CompressData(input, packed));
        std::vector<unsigned char> unpacked;
        ASSERT_TRUE(DecompressData(packed, input.size(), unpacked));
        EXPECT_EQ(unpacked, input);
    }
}

TEST(BodyAreaZlibTest, FailuresAndTheirTexts) {
    std::vector<unsigned char> input(4000, 'a');
    std::vector<unsigned char> packed;
    ASSERT_TRUE(CompressData(input, packed));
    {
        testing_support::TestLog log;
        std::vector<unsigned char> out;
        // The buffer is one byte too small, 3999 for 4000. The call must fail, but quietly, unlike
        // the damaged data below.
        EXPECT_FALSE(DecompressData(packed, input.size() - 1, out));
        EXPECT_EQ(log.Text().find("deflate"), std::string::npos) << "a short buffer logs nothing";
    }
    {
        testing_support::TestLog log;
        std::vector<unsigned char> damaged = packed;
        // Inverting the first byte spoils the stream at its very start, so the failure is one of
        // bad data and not of a short buffer.
        damaged[0] ^= 0xFF;
        std::vector<unsigned char> out;
        EXPECT_FALSE(DecompressData(damaged, input.size(), out));
        EXPECT_NE(log.Text().find("invalid or incomplete deflate data"), std::string::npos);
    }
    // The negative numbers are zlib's return codes. A null text means nothing may be logged: -5 is
    // the short buffer, which stays silent as above, and 1 is the normal end of a stream.
    struct Code {
        int code;
        const char* text;
    } codes[] = {{-6, "zlib version mismatch!"},
                 {-4, "out of memory"},
                 {-3, "invalid or incomplete deflate data"},
                 {-2, "invalid compression level"},
                 {-1, "error reading stdin"},
                 {-5, nullptr},
                 {1, nullptr}};
    for (const Code& code : codes) {
        // A new log for each code, so a text written for an earlier one cannot satisfy or spoil
        // the check.
        testing_support::TestLog log;
        LogZlibError(code.code);
        if (code.text != nullptr)
            EXPECT_NE(log.Text().find(code.text), std::string::npos) << code.code;
        else
            EXPECT_TRUE(log.Text().empty()) << code.code;
    }
}

TEST(BodyAreaZlibTest, FormatMatrix) {
    // The function takes a pointer to the first of 16 doubles lying in a row. It must write five
    // decimals, single spaces between the numbers and none at the end.
    const glm::dmat4 identity(1.0);
    EXPECT_EQ(FormatMatrix(&identity[0][0]), "1.00000 0.00000 0.00000 0.00000 0.00000 1.00000 0.00000 0.00000 "
                                             "0.00000 0.00000 1.00000 0.00000 0.00000 0.00000 0.00000 1.00000");
    // A null pointer gives an empty string.
    EXPECT_EQ(FormatMatrix(nullptr), "");
}

} // namespace
