// SampleAnatomy: the content of the synthetic sample atlas (body areas, structures with their
// names, layers, slice ranges and forms, colours, knowledge tables, hierarchy, rules and report
// settings). The generator writes these tables; tests compare what the program read with them.
//
// Id ranges: structures below 10,000 plus the reserved reference outline 5004664; hierarchy
// items 70,000 ... 79,999; rules 80,000 ... 89,999.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/atlasgen/PackageWriters.h"
#include "tools/atlasgen/SettingsWriters.h"
#include "tools/atlasgen/TableWriters.h"

namespace sample_atlas {

inline constexpr int32_t ReferenceOutlineId = 5004664;
inline constexpr int32_t FirstHierarchyId = 70000;
inline constexpr int32_t LastHierarchyId = 79999;
inline constexpr int32_t FirstRuleId = 80000;
inline constexpr int32_t LastRuleId = 89999;

struct SampleArea {
    int32_t number = 0;
    std::string name;
    double scaleX = 0;
    double scaleY = 0;
    double scaleZ = 0;
    double sliceThickness = 0;
    int32_t sliceStart = 0;
    int32_t sliceEnd = 0;

    // Body depth of slice s: (s - SliceStart) * thickness + thickness / 2. Slices rise from the
    // area's feet end toward the head.
    double Depth(int32_t slice) const { return (slice - sliceStart) * sliceThickness + sliceThickness / 2; }
    double MidlineX() const { return scaleX / 2; }
};

enum class StructureForm {
    Outline, // closed outline (kind 1)
    Filled,  // filled area with a triangle fan (kind 0)
    Line,    // open line (kind 3)
    Chain,   // chained closed outlines (chain and link keys), drawn as tubes
    Model,   // ready-made meshes only
};

struct SliceRange {
    int32_t area = 0;
    int32_t first = 0;
    int32_t last = 0;
};

struct SampleStructure {
    int32_t id = 0;
    std::string name;
    std::vector<std::string> aliases;
    std::vector<SliceRange> ranges;
    int32_t layer = 0;
    StructureForm form = StructureForm::Filled;
    bool searchable = true;

    bool OnSlice(int32_t area, int32_t slice) const;
};

const std::vector<SampleArea>& SampleAreas();
const SampleArea* FindSampleArea(int32_t number);
// In table order, which is the order of the records within a layer.
const std::vector<SampleStructure>& SampleStructures();
const SampleStructure* FindSampleStructure(int32_t id);
// The primitive kind of a form's outlines; -1 for model-only structures.
int32_t OutlineKind(StructureForm form);
const char* FormName(StructureForm form);

std::vector<LayerEntry> SampleLayers();
std::vector<StructureNameEntry> SampleStructureNames();
std::vector<StructureColorEntry> SampleStructureColors();
// Six layer colours of a body area's colour table.
std::vector<std::array<uint8_t, 3>> SampleLayerColors(int32_t area);
std::vector<int32_t> SampleAvoidanceStructures();
DiagnosticInfoTables SampleDiagnosticInfo();
std::vector<TumorEntry> SampleTumors();
// In file order: parents before children, siblings not in their sort order.
std::vector<HierarchyEntry> SampleHierarchy();
// Root item id per body area, area 1 first.
std::vector<int32_t> SampleHierarchyRoots();
std::vector<LogicEntry> SampleRules();
std::vector<DiagnosticTabEntry> SampleDiagnosticTabs();
std::vector<HeaderDefault> SampleHeaderDefaults();
std::vector<SliceThicknessRow> SampleSliceThicknesses();

} // namespace sample_atlas
