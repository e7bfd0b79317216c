// What the proximity form and the proximity page share: the search result (element id to its
// smallest distance), the result ordered nearest first, and the distance bands of the rows.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "gui/GuiTheme.h"

// Element id -> smallest distance found, as the atlas view's nearby search fills it.
using ProximitySearchResult = std::map<int32_t, double>;
// Distance -> element id, ascending; equal distances keep ascending id order.
using ProximityOrderedResult = std::multimap<double, int32_t>;

// Elements farther away than this are not listed (atlas millimetres).
inline constexpr double ProximitySearchLimit = 50.0;

ProximityOrderedResult OrderProximityResult(const ProximitySearchResult& result);
// The distance label's colour: red below 5, orange below 10, yellow below 15, green below 20,
// light blue below 25, purple below 30, otherwise white.
ColorRGBA ProximityBandColor(double distance);
// "%.2f mm" of the distance rounded to single precision.
std::string FormatProximityDistance(double distance);
