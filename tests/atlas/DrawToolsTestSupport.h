// Sample area 1 loaded for the drawing tools' tests, with helpers that draw strokes and read the
// slices' drawings back.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "AtlasMouseTestSupport.h"
#include "TestLog.h"
#include "atlas/BodyAreaSlice.h"
#include "atlas/DrawMode.h"
#include "atlas/ToolSignals.h"

namespace draw_tools {

// Counts every emission of the tool signals while it lives.
struct SignalCounter {
    SignalCounter()
        : areas(AreasOfInterestChanged().connect([this] { ++areaCount; })),
          drills(DrillChanged().connect([this] { ++drillCount; })) {}
    int areaCount = 0;
    int drillCount = 0;
    boost::signals2::scoped_connection areas;
    boost::signals2::scoped_connection drills;
};

class DrawToolsTest : public atlas_mouse::AtlasMouseTest {
  protected:
    BodyAreaSlice& SliceAt(int32_t number) const {
        const int32_t index = Area().GetSliceIndex(number);
        EXPECT_GE(index, 0) << number;
        return *Area().slices[size_t(index)];
    }
    // Points of every non-empty piece of the slice's free-hand drawing.
    static std::vector<std::vector<DrawPoint>> Strokes(const BodyAreaSlice& slice) {
        std::vector<std::vector<DrawPoint>> strokes;
        for (const auto& piece : slice.drawing.pieces)
            if (!piece.empty())
                strokes.push_back(piece);
        return strokes;
    }
    static size_t PointCount(const BodyArea& area) {
        size_t count = 0;
        for (const BodyAreaSlice* slice : area.slices)
            for (const auto& piece : slice->drawing.pieces)
                count += piece.size();
        return count;
    }
    std::string FilePath(const std::string& name) const { return folder_ / name; }
};

// Little-endian int32 bytes.
inline std::string Int32Bytes(int32_t value) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

} // namespace draw_tools
