// The "rt-study" fixture set: RT studies (CT, dose grids, structure sets under one study) with
// their regions of interest described by one table, so tests can compute what a structure set
// holds without reading it back. Every vertex lies a quarter voxel off the voxel centres.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/dicom_fixtures/FixtureImage.h"

namespace dicom_fixtures {

struct RtContour {
    std::string type = "CLOSED_PLANAR";
    // The Number of Contour Points written; 0: the number of points.
    int announced = 0;
    std::vector<std::array<double, 3>> points;
};

struct RtRoi {
    int number = 0;
    std::string name;
    std::string colour;    // empty: no ROI Display Color
    bool listed = true;    // an item in the StructureSetROISequence
    bool contoured = true; // an item in the ROIContourSequence
    std::vector<RtContour> contours;
};

// The geometry of a CT the set writes: size, pixel spacing along x (columns) and y (rows),
// slice spacing, origin and orientation.
struct RtGeometry {
    std::array<int, 3> size{};
    std::array<double, 3> spacing{};
    std::array<double, 3> origin{};
    std::array<double, 6> orientation{};
};

// The studies of the set, each in its folder rt-study/<folder>: "study" (the CT, two dose series,
// a JPEG 2000 series, the structure set and its copy with Modality "rtstruct"), "spacing" (rows
// 0.8 mm and columns 0.5 mm apart), "prone" and "tie" (two CTs of one size, no structures).
struct RtStudy {
    std::string folder;
    RtGeometry ct;
    std::vector<RtRoi> rois; // in the order of the StructureSetROISequence, then contour-only items
};
const std::vector<RtStudy>& RtStudies();
// The benchmark variant (set "bench-rt-study"): 512 x 512 x 150 with three regions.
const RtStudy& RtBenchStudy();

// Writers shared with other sets; the template carries patient, study and series.
// A regular polygon of many corners around (cx, cy) at height z.
RtContour RoundContour(double z, double cx, double cy, double radius, int corners);
// Stored value of pixel (x, y) of CT slice k.
using SlicePixel = std::function<int32_t(uint32_t x, uint32_t y, uint32_t slice)>;
// The CT as a stack of files in the folder, sized and spaced by the geometry; every slice takes
// the template's pixels unless a slice function is given.
void WriteRtCt(UidSource& uids, FixtureImage base, const RtGeometry& ct, const std::string& folder, uint32_t seed,
               const SlicePixel& slicePixel = {});
void WriteRtStructureSet(UidSource& uids, FixtureImage base, const std::vector<RtRoi>& rois, const std::string& path);
// A multi-frame dose grid of unsigned values: frames `step` mm apart, DoseGridScaling `scaling`.
FixtureImage RtDoseTemplate(FixtureImage base, uint32_t frames, double step, const char* scaling);

void WriteRtStudySet(const std::string& folder);
void WriteRtBenchStudySet(const std::string& folder);

} // namespace dicom_fixtures
