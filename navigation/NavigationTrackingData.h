// One tracked instrument at one moment: name, type, tip and transformation, plus the values
// the scene and the tracking page keep in memory only (direction, colour, distance).
#pragma once

#include <array>
#include <string>

#include "navigation/NavigationBase.h"
#include "navigation/NavigationObjectMeta.h"
#include "navigation/VectorText.h"

class NavigationTrackingData final : public NavigationBase {
  public:
    static constexpr int64_t MinimumRecordSize = 9 + 4 + 16 + 64;

    std::string Name;
    int32_t Type = 0;
    std::array<float, 4> Tip{0, 0, 0, 0};
    std::array<float, 4> Direction{0, 0, 0, 0}; // not written
    Matrix4f Matrix = IdentityMatrix4f();
    RGBAColor RGBA{0x00, 0x00, 0xFF, 0xFF}; // not written
    double Distance = 0;                    // not written

    NavigationTrackingData() = default;
    NavigationTrackingData(const NavigationTrackingData&) = default;
    NavigationTrackingData& operator=(const NavigationTrackingData&) = default;
    ~NavigationTrackingData() = default;

    std::string GetKey() const override;
    std::string ToString(uint32_t number) const override;
    // ToString's text appended in place: the receive thread writes one per tool of every message
    // into a buffer it keeps.
    void AppendText(std::string& text, uint32_t number) const;
    bool Write(std::ostream& stream) const override;
    bool ReadFrom(RecordReader& reader) override;

    // Fills name, type, tip and matrix from "Instrument Name(..)", "Type(..)", "Tip(x,y,z,w)" and
    // "Transformation[16 values]" (each the first match of "Part(...)" with a non-empty inside). False, and nothing
    // changed, when a part is missing, the tip has fewer than 4 values or the transformation fewer than 16.
    virtual bool ParseDescription(const std::string& text);
};
