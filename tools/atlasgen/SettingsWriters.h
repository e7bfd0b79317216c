// Writers of the atlas's text and XML files: "SliceThicknesses.xml", the layer colour tables
// "colors<n>.cfg", "DiagnosticTabs.xml", the default report headers "DefaultAoI.xml" and
// "Hierarchies.dat". Numbers are formatted in the C locale whatever the process's locale.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sample_atlas {

struct SliceThicknessRow {
    int32_t area = 0;
    double sliceThickness = 0;
    int32_t sliceStart = 0;
    int32_t sliceEnd = 0;
    double scaleX = 0;
    double scaleY = 0;
    double scaleZ = 0;
};

struct DiagnosticTabEntry {
    std::string name;
    std::string tooltip;
    bool isDefault = false;
    std::vector<int32_t> groupIds;
};

struct HeaderDefault {
    int32_t groupId = 0;
    bool enabled = true;
    int32_t order = 0;
    std::string text;
};

// Reals "%1.5f", in the C locale.
std::string FormatReal(double value, int decimals = 5);

std::string WriteSliceThicknesses(const std::vector<SliceThicknessRow>& rows);
// A decimal count, then one "R G B" line per colour.
std::string WriteLayerColors(const std::vector<std::array<uint8_t, 3>>& colors);
std::string WriteDiagnosticTabs(const std::vector<DiagnosticTabEntry>& tabs);
std::string WriteHeaderDefaults(const std::vector<HeaderDefault>& headers);
// Root item ids by body-area number, comma separated, ended by a line feed.
std::string WriteHierarchyRoots(const std::vector<int32_t>& rootIds);

} // namespace sample_atlas
