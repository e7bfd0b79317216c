// The sample atlas's Larynx found in a frame of the window by its colour, for the runs that
// point at it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "OculentRun.h"

// The sample's Larynx colour (120, 170, 210) drawn at some opacity over a grey (the scan or the
// black background): its differences to green keep the colour's ratio, -50 : 40.
inline bool IsLarynxColour(uint32_t pixel) {
    const int red = int(pixel >> 16 & 0xFF), green = int(pixel >> 8 & 0xFF), blue = int(pixel & 0xFF);
    const int greenOverRed = green - red, blueOverGreen = blue - green;
    return greenOverRed >= 10 && blueOverGreen >= 8 && std::abs(greenOverRed * 40 - blueOverGreen * 50) <= 180;
}

inline size_t CountLarynxPixels(const std::vector<uint32_t>& pixels) {
    size_t count = 0;
    for (const uint32_t pixel : pixels)
        count += IsLarynxColour(pixel) ? 1 : 0;
    return count;
}

// The centre of the Larynx-coloured pixels.
inline ScreenRect LarynxCentre(const std::vector<uint32_t>& pixels, int32_t width) {
    int64_t sumX = 0, sumY = 0, count = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (!IsLarynxColour(pixels[i]))
            continue;
        sumX += int64_t(i % size_t(width));
        sumY += int64_t(i / size_t(width));
        ++count;
    }
    return count == 0 ? ScreenRect{} : ScreenRect{int32_t(sumX / count), int32_t(sumY / count), 1, 1};
}

// The docked key and view controls slid away behind the window's left and bottom edges: the key's
// side views draw the Larynx's outlines in its colour too, which would pull the centre off the
// slice view's Larynx.
inline bool DockedFormsAway(const std::map<std::string, ScreenRect>& controls, int32_t windowHeight) {
    const auto key = controls.find("Doc.KeyForm");
    const auto view = controls.find("Doc.OpacityForm");
    return key != controls.end() && key->second.left + key->second.width <= 3 && view != controls.end() &&
           view->second.top >= windowHeight - 3;
}

// Waits for a frame that `wanted` accepts, read after the docked forms were seen slid away (the
// forms are looked at first, so the frame read after them shows them away too); the frame and
// its size are left in the arguments.
inline bool WaitForFrameFormsAway(const OculentRun& run, std::vector<uint32_t>& frame, int32_t& width,
                                  int32_t& height, const std::function<bool(const std::vector<uint32_t>&)>& wanted) {
    return WaitUntil([&] {
        const bool away = height > 0 && DockedFormsAway(run.Controls(), height);
        frame = run.Pixels(width, height);
        return away && wanted(frame);
    });
}

// Waits for the Larynx drawn in its colour with the docked forms slid away; its frame and size
// are left in the arguments.
inline bool WaitForLarynxFormsAway(const OculentRun& run, std::vector<uint32_t>& frame, int32_t& width,
                                   int32_t& height) {
    return WaitForFrameFormsAway(run, frame, width, height,
                                 [](const std::vector<uint32_t>& pixels) { return CountLarynxPixels(pixels) > 100; });
}
