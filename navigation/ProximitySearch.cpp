/*
 * Orders a search result by distance and gives a row its colour and distance text.
 */
#include "navigation/ProximitySearch.h"

#include <array>

#include "foundation/StringHelpers.h"

namespace {

struct DistanceBand {
    double below;
    ColorRGBA color;
};

// ProximityBandColor takes the first band whose bound is above the distance, so the bounds must
// rise. The test is strict: 4.99 falls in the first band, 5.0 in the second, and 30.0 or NaN in
// none, which gives white.
constexpr std::array<DistanceBand, 6> Bands{{
    {5.0, {255, 0, 0, 255}},
    {10.0, {255, 128, 0, 255}},
    {15.0, {255, 255, 0, 255}},
    {20.0, {0, 255, 0, 255}},
    {25.0, {128, 128, 255, 255}},
    {30.0, {192, 0, 192, 255}},
}};

} // namespace

ProximityOrderedResult OrderProximityResult(const ProximitySearchResult& result) {
    ProximityOrderedResult ordered;
    // The map walks ids ascending, and a multimap appends equal keys: equal distances list by id.
    for (const auto& [id, distance] : result)
        ordered.emplace(distance, id);
    return ordered;
}

ColorRGBA ProximityBandColor(double distance) {
    for (const DistanceBand& band : Bands)
        if (distance < band.below)
            return band.color;
    return ColorRGBA{255, 255, 255, 255};
}

std::string FormatProximityDistance(double distance) {
    return FormatString("%.2f mm", static_cast<double>(static_cast<float>(distance)));
}
