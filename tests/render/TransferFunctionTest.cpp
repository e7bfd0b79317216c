/*
 * Checks lookup tables for the default grey ramp and for user-placed points, first through the
 * free build functions and then through the class that holds window and points. Expected entries
 * are worked out from position times table size, with the last entry as upper limit. The window
 * tests cover clamping, ordering and non-finite values. Without an OpenGL context the class must
 * leave its state alone, and a threaded test edits it while tables are built from what is read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "render/TransferFunction.h"

namespace {

const std::array<uint8_t, 4> White{255, 255, 255, 255};

// A tolerance of 0 asks for exact equality. The index only serves the failure message.
void ExpectEntry(const TransferFunctionEntry& entry, const TransferFunctionEntry& expected, float tolerance,
                 size_t index) {
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(entry[c], expected[c], tolerance) << "entry " << index << " component " << c;
}

TEST(TransferFunctionTables, DefaultRampAcrossTheWindow) {
    struct Case {
        float minimum, maximum;
        size_t zeroBelow; // entries [0, zeroBelow) are zero
        size_t fullFrom;  // entries [fullFrom, end) are the colour
        size_t probe;     // an entry inside the ramp
        float probeValue;
    };
    // A window edge falls on entry edge * 4096, limited to 4095. For 0.25 to 0.75 that is 1024 and
    // 3072, so entry 2048 is half way. A window without width becomes a hard step and must not
    // divide by zero.
    const Case cases[] = {
        {0.25f, 0.75f, 1024, 3072, 2048, 0.5f},
        {0.5f, 0.5f, 2048, 2048, 2048, 1.0f},
        {0.0f, 1.0f, 0, 4095, 2047, 2047.0f / 4095.0f},
        {1.0f, 1.0f, 4095, 4095, 4095, 1.0f},
    };
    for (const Case& c : cases) {
        // Copies, because the build function takes both limits by reference and may swap them.
        float minimum = c.minimum, maximum = c.maximum;
        const TransferFunctionTable table = BuildDefaultTable(4096, minimum, maximum, White);
        ASSERT_EQ(table.size(), 4096u);
        for (size_t i = 0; i < table.size(); ++i) {
            for (float v : table[i])
                ASSERT_TRUE(std::isfinite(v)) << i;
            if (i < c.zeroBelow)
                ExpectEntry(table[i], {0, 0, 0, 0}, 0.0f, i);
            else if (i >= c.fullFrom)
                ExpectEntry(table[i], {1, 1, 1, 1}, 0.0f, i);
        }
        // Inside the ramp the colour is scaled but alpha stays 1, so a dark entry is still opaque.
        ExpectEntry(table[c.probe], {c.probeValue, c.probeValue, c.probeValue, 1.0f}, 1e-6f, c.probe);
    }
}

// A window reaching past the values a volume holds keeps its slope: a series' window of 0..1000
// over data of 100..1000 starts its ramp at a ninth of the colour.
TEST(TransferFunctionTables, AWindowPastTheTableKeepsItsSlope) {
    const struct {
        float minimum, maximum;
        std::vector<std::pair<size_t, float>> probes; // entry, grey
        bool fullTop;
    } cases[] = {{-0.25f, 0.75f, {{0, 0.25f}, {2048, 0.75f}, {3072, 1.0f}, {4095, 1.0f}}, true},
                 {0.25f, 1.25f, {{0, 0.0f}, {1023, 0.0f}, {2048, 0.25f}, {4095, 3071.0f / 4096}}, false},
                 {-1.0f / 9, 1.0f, {{0, 0.1f}, {4095, 1.0f}}, true}};
    for (const auto& c : cases) {
        float minimum = c.minimum, maximum = c.maximum;
        const TransferFunctionTable table = BuildDefaultTable(4096, minimum, maximum, White);
        for (const auto& [entry, grey] : c.probes)
            ExpectEntry(table[entry], {grey, grey, grey, grey > 0.0f || entry >= 1024 ? 1.0f : 0.0f}, 1e-3f, entry);
        // The top entry reaches full colour unless the window ends beyond the table.
        EXPECT_EQ(table.back()[0] == 1.0f, c.fullTop) << c.minimum;
    }
    UseTransferFunction function;
    // The class limits its window to 0..1, whereas the build function above accepts limits outside
    // it.
    function.SetWindow(-0.25f, 1.25f);
    EXPECT_EQ(function.GetWindowMinimum(), 0.0f);
    EXPECT_EQ(function.GetWindowMaximum(), 1.0f);
}

TEST(TransferFunctionTables, UpsideDownWindowIsSwappedBack) {
    float minimum = 0.75f, maximum = 0.25f;
    const TransferFunctionTable table = BuildDefaultTable(4096, minimum, maximum, White);
    // The caller's variables are corrected too, not just the table.
    EXPECT_EQ(minimum, 0.25f);
    EXPECT_EQ(maximum, 0.75f);
    ExpectEntry(table[2048], {0.5f, 0.5f, 0.5f, 1.0f}, 1e-6f, 2048);
}

TEST(TransferFunctionTables, PresetTable) {
    // The arguments are position, opacity and colour. Entry 0 below has alpha 0 although the
    // colour's own fourth byte is 255, so alpha comes from the opacity.
    const auto black0 = MakeTransferFunctionPreset(0.0f, 0.0f, {0, 0, 0, 255});
    const auto white1 = MakeTransferFunctionPreset(1.0f, 1.0f, White);
    TransferFunctionTable table = BuildPresetTable(4096, {black0, white1});
    ExpectEntry(table[0], {0, 0, 0, 0}, 0.0f, 0);
    ExpectEntry(table[4095], {1, 1, 1, 1}, 1e-4f, 4095);
    ExpectEntry(table[2047], {0.5f, 0.5f, 0.5f, 0.5f}, 1e-3f, 2047);

    // Two points at one place: only that entry, with the first point's colour.
    const auto red = MakeTransferFunctionPreset(0.5f, 0.25f, {255, 0, 0, 255});
    const auto blue = MakeTransferFunctionPreset(0.5f, 1.0f, {0, 0, 255, 255});
    table = BuildPresetTable(4096, {red, blue});
    // 0.5 * 4096 = 2048 is the one entry filled. It has red's opacity of 0.25 and nothing of blue.
    for (size_t i = 0; i < table.size(); ++i)
        ExpectEntry(table[i], i == 2048 ? TransferFunctionEntry{1, 0, 0, 0.25f} : TransferFunctionEntry{0, 0, 0, 0},
                    0.0f, i);

    // Entries outside the points stay zero; NaN positions count as 0.
    const auto nan = MakeTransferFunctionPreset(std::numeric_limits<float>::quiet_NaN(), 1.0f, White);
    const auto quarter = MakeTransferFunctionPreset(0.25f, 1.0f, White);
    table = BuildPresetTable(16, {nan, quarter});
    // 0.25 * 16 = 4, so the later point lands on entry 4 and entry 5 is the first one past it.
    ExpectEntry(table[4], {1, 1, 1, 1}, 1e-6f, 4);
    ExpectEntry(table[5], {0, 0, 0, 0}, 0.0f, 5);
    EXPECT_TRUE(BuildPresetTable(0, {black0, white1}).empty());
}

TEST(TransferFunctionTables, TableSizeIsClampedByTheTextureLimit) {
    EXPECT_EQ(ClampTableSize(65535, 8192), 8192u);
    EXPECT_EQ(ClampTableSize(8192, 8192), 8192u);
    EXPECT_EQ(ClampTableSize(4096, 8192), 4096u);
    // A limit of 0 gives size 0, not the requested size.
    EXPECT_EQ(ClampTableSize(4096, 0), 0u);
}

TEST(TransferFunctionWindow, SettersKeepTheWindowOrdered) {
    struct Case {
        float startMinimum, startMaximum;
        bool setMinimum;
        float value;
        float minimum, maximum;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A limit moved past the other takes it along: minimum 0.9 over a maximum of 0.5 makes both
    // 0.9. Finite values are clamped to 0..1, so 2.0 becomes 1.0, but NaN and infinities are
    // ignored and leave the window as it was.
    const Case cases[] = {
        {0.0f, 0.5f, true, 0.9f, 0.9f, 0.9f},  {0.3f, 1.0f, false, 2.0f, 0.3f, 1.0f},
        {0.3f, 1.0f, false, 0.1f, 0.1f, 0.1f}, {0.2f, 1.0f, true, -1.0f, 0.0f, 1.0f},
        {0.2f, 0.8f, true, nan, 0.2f, 0.8f},   {0.2f, 0.8f, false, nan, 0.2f, 0.8f},
        {0.2f, 0.8f, false, -inf, 0.2f, 0.8f}, {0.2f, 0.8f, true, inf, 0.2f, 0.8f},
    };
    for (const Case& c : cases) {
        UseTransferFunction function;
        // Minimum first, then maximum: with the start values in order, the second call cannot
        // disturb the first, whatever window the object began with.
        function.SetWindowMinimum(c.startMinimum);
        function.SetWindowMaximum(c.startMaximum);
        if (c.setMinimum)
            function.SetWindowMinimum(c.value);
        else
            function.SetWindowMaximum(c.value);
        EXPECT_EQ(function.GetWindowMinimum(), c.minimum) << c.value;
        EXPECT_EQ(function.GetWindowMaximum(), c.maximum) << c.value;
    }
}

TEST(TransferFunctionPresets, SortedStablyAndRemovedByIdentity) {
    UseTransferFunction function;
    const auto a = MakeTransferFunctionPreset(0.7f, 1, White);
    const auto b = MakeTransferFunctionPreset(0.2f, 1, White);
    const auto c = MakeTransferFunctionPreset(0.2f, 1, White);
    function.AddPreset(a);
    function.AddPreset(b);
    function.AddPreset(c);
    // b and c share a position and stay in the order in which they were added.
    EXPECT_EQ(function.GetPresets(), (TransferFunctionPresetList{b, c, a}));
    // Equal values but a different object, so nothing is removed. Only the pointer that was added
    // identifies a point.
    function.RemovePreset(MakeTransferFunctionPreset(0.2f, 1, White));
    function.RemovePreset(b);
    EXPECT_EQ(function.GetPresets(), (TransferFunctionPresetList{c, a}));
    function.SetPresets({a});
    EXPECT_EQ(function.GetPresets(), (TransferFunctionPresetList{a}));
}

TEST(TransferFunctionWithoutContext, BuildsChangeNothing) {
    UseTransferFunction function;
    function.SetTableSize(65535);
    function.SetWindowMinimum(0.4f);
    function.AddPreset(MakeTransferFunctionPreset(0, 0, White));
    function.AddPreset(MakeTransferFunctionPreset(1, 1, White));
    // Name 0 is OpenGL's value for no texture.
    EXPECT_EQ(function.UpdateLookupTable().name, 0u);
    EXPECT_EQ(function.BuildDefaultLookupTable().name, 0u);
    // The requested size is kept as set, since there is no texture limit to clamp it by yet.
    EXPECT_EQ(function.GetTableSize(), 65535u);
    EXPECT_TRUE(function.GetTable().empty());
}

// Window and preset edits on two threads while a third builds tables from what it reads.
TEST(TransferFunctionThreads, EditsWhileTablesAreBuilt) {
    UseTransferFunction function;
    std::atomic<bool> stop{false};
    std::thread window([&] {
        for (int i = 0; i < 2000; ++i) {
            // The limits cross on purpose: at i % 10 = 9 the minimum becomes 0.9 and then the
            // maximum 0.1, which drags the minimum down.
            function.SetWindowMinimum(static_cast<float>(i % 10) / 10.0f);
            function.SetWindowMaximum(static_cast<float>(10 - i % 10) / 10.0f);
        }
    });
    std::thread presets([&] {
        for (int i = 0; i < 2000; ++i) {
            const auto point = MakeTransferFunctionPreset(static_cast<float>(i % 7) / 7.0f, 0.5f, White);
            function.AddPreset(point);
            if (i % 3 == 0)
                function.RemovePreset(point);
            // Emptying the list now and then keeps it short and lets the builder meet an empty
            // one.
            if (i % 50 == 0)
                function.SetPresets({});
        }
    });
    std::thread builder([&] {
        while (!stop.load()) {
            // The two limits are read in separate calls, so an edit may come in between and leave
            // them upside down. BuildDefaultTable accepts that and swaps these local copies.
            float minimum = function.GetWindowMinimum();
            float maximum = function.GetWindowMaximum();
            const TransferFunctionTable ramp = BuildDefaultTable(256, minimum, maximum, function.GetColor());
            // A local copy of the list, so the table is built from one state while the other
            // thread goes on editing.
            const TransferFunctionPresetList points = function.GetPresets();
            const TransferFunctionTable table = BuildPresetTable(256, points);
            ASSERT_EQ(ramp.size(), 256u);
            ASSERT_EQ(table.size(), 256u);
        }
    });
    window.join();
    presets.join();
    // Set after both editing threads have ended, so the builder overlaps all of their work. Its
    // loop has no other normal end, so joining it before this would hang.
    stop = true;
    builder.join();
    EXPECT_LE(function.GetWindowMinimum(), function.GetWindowMaximum());
}

} // namespace
